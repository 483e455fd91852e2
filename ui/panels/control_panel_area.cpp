#include "control_panel_area.h"

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "wheel_guard.h"

ControlPanelArea::ControlPanelArea(QWidget* inner) : QScrollArea(nullptr), _inner(inner) {
    setWindowFlags(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Control Panel"));
    // The wheel scrolls the panel; only a focused control takes it.
    WheelGuard::install();
}

bool ControlPanelArea::event(QEvent* event) {
    // The panel's widgets changed (rows added after a load, for one): its size hint has changed.
    const bool done = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest) fitInner();
    return done;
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
