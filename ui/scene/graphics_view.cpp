#include "graphics_view.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include "opengl_draw.h"
#include "scene.h"
#include "settings_store.h"
#include "window_geometry.h"

namespace {

// Where the window opens: the "screen" setting kept inside the desktop, or most of the screen beside
// `panel` (the control-panel window) when it is shown.
QRect openingGeometry(const QWidget* panel) {
    const std::vector<int> screen = scriptIntArray(QStringLiteral("screen"), false);
    QScreen* display = panel && panel->screen() ? panel->screen() : QGuiApplication::primaryScreen();
    if (!display) return mainWindowGeometry(screen, QRect(), QRect());
    const QRect panelFrame = panel && panel->isVisible() ? panel->frameGeometry() : QRect();
    const QRect set = clampedScreenGeometry(screen, display->availableVirtualGeometry());
    return set.isValid() ? set : defaultMainWindowGeometry(display->availableGeometry(), panelFrame);
}

}  // namespace

GraphicsView::GraphicsView(QGraphicsScene* scene, QString title, const QWidget* panel)
    : QGraphicsView(scene, nullptr) {
    setScene(scene);
    auto* s = qobject_cast<Scene*>(scene);
    // The flags and the geometry come before the drawing widget: that widget has a native window of
    // its own, so taking it in makes this window native at its current size, and a window manager
    // that saw a first size can send it back after the window is shown.
    if (!scriptBool(QStringLiteral("screen_frame"), true)) setWindowFlags(Qt::FramelessWindowHint);
    const QRect geometry = openingGeometry(panel);
    move(geometry.topLeft());
    resize(geometry.size());
    if (s) {
        s->_view = this;
        // The scene's background and overlay passes draw into the drawing widget's GL context.
        if (s->_opengldraw) setViewport(s->_opengldraw);
    }
    setWindowTitle(title);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setAttribute(Qt::WA_MouseTracking, true);
    setFrameStyle(0);
    // The scene rectangle is the window: there is never anything to scroll to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool GraphicsView::isFrameless() const {
    return windowFlags().testFlag(Qt::FramelessWindowHint);
}

void GraphicsView::setFrameless(bool frameless) {
    // Changing the flags hides a top-level window and gives it a new native window, which a window
    // manager may place and size anew: the window keeps its place and size, and getting its frame
    // back returns it to where it was with the frame.
    const bool wasVisible = isVisible();
    const QRect before = geometry();
    if (frameless) {
        _framed_geometry = before;
        setWindowFlags(Qt::FramelessWindowHint);
    } else {
        setWindowFlags(windowFlags() & ~Qt::FramelessWindowHint);
    }
    setGeometry(!frameless && _framed_geometry.isValid() ? _framed_geometry : before);
    if (wasVisible) show();
}

bool GraphicsView::viewportFollowsWindow() const {
    const QWidget* vp = viewport();
    return !vp || vp->geometry() == contentsRect().marginsRemoved(viewportMargins());
}

void GraphicsView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // The drawing widget's native window can report a size it had before it became the viewport (a
    // late event of its creation): the viewport then no longer covers the window. Laying it out
    // again gives it the window's size, and the resize that follows comes back here.
    if (!viewportFollowsWindow()) {
        setViewportMargins(viewportMargins());
        return;
    }
    if (QGraphicsScene* s = scene()) s->setSceneRect(0, 0, viewport()->width(), viewport()->height());
}

void GraphicsView::closeEvent(QCloseEvent* event) {
    auto* s = qobject_cast<Scene*>(scene());
    if (s && !s->_quit_confirmed && !s->confirmQuit()) {
        event->ignore();
        return;
    }
    QGraphicsView::closeEvent(event);
}

bool GraphicsView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave)
        if (auto* s = qobject_cast<Scene*>(scene())) s->pointerLeft();
    return QGraphicsView::viewportEvent(event);
}
