/*
 * Sets up the main window around a scene. A Scene is linked back to the view and, when it has a
 * drawing widget, that widget becomes the viewport. The window frame and placement come from the
 * settings "screen_frame" and "screen", and every resize resets the scene rectangle to the new
 * window size.
 */
#include "graphics_view.h"

#include <QResizeEvent>

#include "opengl_draw.h"
#include "scene.h"
#include "settings_store.h"

GraphicsView::GraphicsView(QGraphicsScene* scene, QString title) : QGraphicsView(scene, nullptr) {
    setScene(scene);
    if (auto* s = qobject_cast<Scene*>(scene)) {
        s->_view = this;
        // The scene's background and overlay passes draw into the drawing widget's GL context.
        if (s->_opengldraw) setViewport(s->_opengldraw);
    }
    setWindowTitle(title);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setAttribute(Qt::WA_MouseTracking, true);
    setFrameStyle(0);
    if (!scriptBool(QStringLiteral("screen_frame"), true)) setWindowFlags(Qt::FramelessWindowHint);
    const std::vector<int> screen = scriptIntArray(QStringLiteral("screen"), false);
    // The setting must hold exactly four numbers (x, y, width, height); any other count leaves the
    // default placement.
    if (screen.size() == 4) {
        move(screen[0], screen[1]);
        resize(screen[2], screen[3]);
    }
}

bool GraphicsView::isFrameless() const {
    return windowFlags().testFlag(Qt::FramelessWindowHint);
}

void GraphicsView::setFrameless(bool frameless) {
    // Changing the flags hides a top-level window; it is shown again when it was visible.
    const bool wasVisible = isVisible();
    if (frameless)
        setWindowFlags(Qt::FramelessWindowHint);
    else
        setWindowFlags(windowFlags() & ~Qt::FramelessWindowHint);
    if (wasVisible) show();
}

void GraphicsView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (QGraphicsScene* s = scene()) s->setSceneRect(0, 0, event->size().width(), event->size().height());
}
