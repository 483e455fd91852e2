#include "control_panel_area.h"

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "wheel_guard.h"
#include "window_geometry.h"

namespace {

// A shown window looks for the window manager's frame this often, and this many times at most.
constexpr int kFrameWatchMs = 50;
constexpr int kFrameWatchTicks = 60;

}  // namespace

ControlPanelArea::ControlPanelArea(QWidget* inner) : QScrollArea(nullptr), _inner(inner) {
    setWindowFlags(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Control Panel"));
    // The wheel scrolls the panel; only a focused control takes it.
    WheelGuard::install();
    _frame_watch = new QTimer(this);
    _frame_watch->setInterval(kFrameWatchMs);
    connect(_frame_watch, &QTimer::timeout, this, &ControlPanelArea::watchFrame);
}

bool ControlPanelArea::event(QEvent* event) {
    // The panel's widgets changed (rows added after a load, for one): its size hint has changed.
    const bool done = QScrollArea::event(event);
    switch (event->type()) {
        case QEvent::LayoutRequest:
            fitInner();
            break;
        case QEvent::Show:
            // The window manager's frame is known only once the window is shown and framed, which
            // the window is not told of: it looks for the frame for a while.
            if (_placed) {
                _frame_ticks = 0;
                watchFrame();
                if (frameMargins().isNull()) _frame_watch->start();
            }
            break;
        default:
            break;
    }
    return done;
}

QMargins ControlPanelArea::frameMargins() const {
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void ControlPanelArea::placeOnScreen(const QPoint& at, const QSize& size) {
    _placed = true;
    _placed_at = at;
    _placed_size = size;
    fitScreen();
}

void ControlPanelArea::watchFrame() {
    const QMargins frame = frameMargins();
    if (frame != _placed_frame) fitScreen();
    if (!frame.isNull() || ++_frame_ticks >= kFrameWatchTicks) _frame_watch->stop();
}

void ControlPanelArea::fitScreen() {
    QScreen* display = screen();
    if (!display) return;
    _placed_frame = frameMargins();
    const QRect frame =
        panelWindowFrame(_placed_at, _placed_size, _placed_frame, display->availableGeometry());
    move(frame.topLeft());
    resize(frame.size().shrunkBy(_placed_frame).expandedTo(minimumSize()));
}

void ControlPanelArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeFooter();
    fitInner();
}

void ControlPanelArea::setFooter(QWidget* footer) {
    _footer = footer;
    if (!footer) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    footer->setParent(this);
    setViewportMargins(0, 0, 0, footer->sizeHint().height());
    placeFooter();
    footer->show();
}

void ControlPanelArea::placeFooter() {
    if (!_footer) return;
    // Under the viewport, beside the vertical scroll bar (which runs down to the window's bottom).
    const QRect inside = contentsRect();
    const QRect view = viewport()->geometry();
    const int h = _footer->sizeHint().height();
    _footer->setGeometry(view.left(), inside.bottom() + 1 - h, view.width(), h);
}

bool ControlPanelArea::viewportEvent(QEvent* event) {
    // The viewport narrows and widens as the vertical scroll bar comes and goes.
    if (event->type() == QEvent::Resize) placeFooter();
    return QScrollArea::viewportEvent(event);
}

void ControlPanelArea::fitInner() {
    if (!_inner || widget() != _inner) return;
    // The window is never narrower than the panel's widgets want (beside the scroll bar while it is
    // shown), so that no text of the panel is cut.
    if (_inner->layout()) {
        const QScrollBar* bar = verticalScrollBar();
        const Qt::ScrollBarPolicy policy = verticalScrollBarPolicy();
        const bool barShown =
            policy == Qt::ScrollBarAlwaysOn || (policy == Qt::ScrollBarAsNeeded && bar->maximum() > 0);
        const int wanted = _inner->sizeHint().expandedTo(_inner->minimumSizeHint()).width() +
                           (barShown ? bar->sizeHint().width() : 0) + 2 * frameWidth();
        if (minimumWidth() < wanted) setMinimumWidth(wanted);
    }
    // A panel without a layout tells nothing of what it needs: it keeps its own height. A panel with
    // one is never squeezed below what its widgets cannot do without; what scrolls inside it (the
    // tabs' pages) takes the rest.
    const int needed = _inner->layout() ? _inner->minimumSizeHint().height() : _inner->height();
    const int width = std::max(viewport()->width(), _inner->minimumWidth());
    const int height = std::max(viewport()->height(), needed);
    if (_inner->size() != QSize(width, height)) _inner->resize(width, height);
}
