#include "control_panel_area.h"

#include <QResizeEvent>

ControlPanelArea::ControlPanelArea(QWidget* inner) : QScrollArea(nullptr), _inner(inner) {
    setWindowFlags(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Control Panel"));
}

void ControlPanelArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (_inner) _inner->resize(event->size().width(), _inner->height());
}
