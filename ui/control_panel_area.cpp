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
    fitInner();
}

void ControlPanelArea::fitInner() {
    if (!_inner || widget() != _inner) return;
    // The window is never narrower than the panel's widgets want beside the scroll bar, so that no
    // text of the panel is cut.
    if (_inner->layout()) {
        const int wanted =
            _inner->sizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
        if (minimumWidth() < wanted) setMinimumWidth(wanted);
    }
    // A panel without a layout tells nothing of what it needs: it keeps its own height.
    const int needed = _inner->layout() ? _inner->sizeHint().expandedTo(_inner->minimumSizeHint()).height()
                                        : _inner->height();
    const int width = std::max(viewport()->width(), _inner->minimumWidth());
    const int height = std::max(viewport()->height(), needed);
    if (_inner->size() != QSize(width, height)) _inner->resize(width, height);
}
