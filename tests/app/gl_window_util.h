#pragma once
// What the tests on the real window share: grabbing a frame, sending mouse events, waiting for the
// City's job to be handled, and picking nodes spread over the window.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineF>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <vector>

#include "app/app_test_util.h"
#include "city.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "pick.h"
#include "scene.h"

// Reaches the buffer-swap switch of the drawing widget.
struct SwapSwitch : OpenglDraw {
    static void set(OpenglDraw* gl, bool on) { (gl->*(&SwapSwitch::setAutoBufferSwap))(on); }
};

inline bool waitForIdle(const Scene* scene, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    City* city = app()._city;
    while (clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!city->isRunning() && scene->handledJobGeneration() == city->jobGeneration()) return true;
        QThread::msleep(10);
    }
    return false;
}

// One frame of the still view rendered into the back buffer and read back before it is swapped.
inline QImage grab(Scene* scene, GraphicsView* view) {
    EXPECT_TRUE(waitUntilStill(scene));
    OpenglDraw* gl = scene->_opengldraw;
    SwapSwitch::set(gl, false);
    view->viewport()->repaint();
    QImage image = gl->grabFrameBuffer();
    SwapSwitch::set(gl, true);
    return image;
}

inline void mouse(GraphicsView* view, QEvent::Type type, QPointF p, Qt::MouseButton button) {
    QWidget* vp = view->viewport();
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, p, vp->mapToGlobal(p.toPoint()), button, held, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// Nodes inside the window that the hover picks, each at least `spacing` pixels from the others.
inline std::vector<Node*> spreadNodes(Scene* scene, int count, double spacing) {
    City* city = app()._city;
    const QRectF inner = scene->sceneRect().adjusted(60, 60, -60, -60);
    std::vector<Node*> chosen;
    for (Node* n : city->_cnetwork._nodes) {
        const QPointF p(n->_screen_pos[0], n->_screen_pos[1]);
        if (!n->_active || !inner.contains(p) || n->degree() == 2) continue;
        bool far = true;
        for (Node* c : chosen)
            if (QLineF(p, QPointF(c->_screen_pos[0], c->_screen_pos[1])).length() < spacing) far = false;
        if (!far) continue;
        if (pickHoverNode(city->_cnetwork._nodes, p.x(), p.y(), scene->_hit_range2, city->_eval_2edgenodes) !=
            n)
            continue;
        chosen.push_back(n);
        if (int(chosen.size()) == count) break;
    }
    return chosen;
}
