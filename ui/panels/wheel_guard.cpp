#include "wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>

#include "control_panel_area.h"
#include "routing_setting_panel.h"

namespace {

bool inPanelWindow(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<const ControlPanelArea*>(w) || qobject_cast<const RoutingSettingPanel*>(w))
            return true;
    return false;
}

// The scroll area whose page holds the widget, or null. For the names of a tab widget, the tab shown
// when it is a scroll area (as the control panel's tabs are).
QAbstractScrollArea* scrollAreaOf(QWidget* widget) {
    if (auto* bar = qobject_cast<QTabBar*>(widget))
        if (auto* tabs = qobject_cast<QTabWidget*>(bar->parentWidget()))
            if (auto* page = qobject_cast<QAbstractScrollArea*>(tabs->currentWidget())) return page;
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (area && area->viewport()->isAncestorOf(widget)) return area;
    }
    return nullptr;
}

}  // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {}

void WheelGuard::install() {
    QCoreApplication* app = QCoreApplication::instance();
    // The guard lives as long as the application; one made for an earlier application is gone.
    static QPointer<WheelGuard> guard;
    if (!app || guard) return;
    guard = new WheelGuard(app);
    app->installEventFilter(guard);
}

bool WheelGuard::guards(const QWidget* widget) {
    if (!widget) return false;
    const bool control =
        (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget)) ||
        qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QTabBar*>(widget);  // the wheel would switch tabs
    return control && inPanelWindow(widget);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!guards(widget)) return false;
    if (type == QEvent::Show) {
        // A wheel turned over the control would otherwise give it the focus, and then the wheel. (The
        // control sets its policy again when it is polished, before it is shown.)
        if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    // A focused control takes the wheel; the tab bar never does (the window gives it the focus when it
    // is activated, and tabs are chosen by a click).
    if (widget->hasFocus() && !qobject_cast<QTabBar*>(widget)) return false;
    // Otherwise the panel scrolls instead.
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (QAbstractScrollArea* area = scrollAreaOf(widget)) {
        QWidget* viewport = area->viewport();
        const QPoint at = viewport->isAncestorOf(widget)
                              ? widget->mapTo(viewport, wheel->position().toPoint())
                              : viewport->rect().center();
        QWheelEvent copy(QPointF(at), wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                         wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                         wheel->source());
        QCoreApplication::sendEvent(viewport, &copy);
    }
    return true;
}
