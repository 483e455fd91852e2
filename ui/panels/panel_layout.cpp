/*
 * Builds control panels from tables of widget entries and ties each widget to its slot with a
 * checked string connection. buildPanel works in a fixed order. First it creates every widget,
 * places or hides it, applies the preset, and sets the initial state of entries without
 * slotAtStart. Then bind takes the members back by name, the connections are made, and the
 * remaining initial states are set so that their slots fire. Connection failures are counted in a
 * process-wide atomic. Whether a failure is fatal or only warned about depends on a flag, which is
 * on by default in debug builds.
 */
#include "panel_layout.h"

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>
#include <atomic>
#include <vector>

namespace {

std::atomic<int> g_connect_failures{0};
#ifdef QT_DEBUG
// In debug builds the first failed connection ends the program through qFatal.
std::atomic<bool> g_connect_failures_fatal{true};
#else
std::atomic<bool> g_connect_failures_fatal{false};
#endif

// Label returns null, so buildPanel connects no slot to a label even when its entry names one.
const char* signalOf(PanelWidgetKind kind) {
    switch (kind) {
        case PanelWidgetKind::Button:
            return "pressed()";
        case PanelWidgetKind::Check:
            return "stateChanged(int)";
        case PanelWidgetKind::Slider:
        case PanelWidgetKind::Spin:
            return "valueChanged(int)";
        case PanelWidgetKind::Combo:
            return "currentIndexChanged(int)";
        case PanelWidgetKind::LineEdit:
            return "textChanged(QString)";
        case PanelWidgetKind::Label:
            break;
    }
    return nullptr;
}

QWidget* makeWidget(const PanelWidgetEntry& entry, QWidget* parent) {
    const QString text = QString::fromUtf8(entry.text);
    switch (entry.kind) {
        case PanelWidgetKind::Label:
            return new QLabel(text, parent);
        case PanelWidgetKind::Button:
            return new QPushButton(text, parent);
        case PanelWidgetKind::Check:
            return new QCheckBox(text, parent);
        case PanelWidgetKind::Slider: {
            auto* slider = new QSlider(Qt::Horizontal, parent);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setRange(entry.minimum, entry.maximum);
            return slider;
        }
        case PanelWidgetKind::Combo: {
            auto* combo = new QComboBox(parent);
            // The text "a|b|c" becomes three items; an empty text gives a single empty item.
            combo->addItems(text.split(QLatin1Char('|')));
            return combo;
        }
        case PanelWidgetKind::Spin: {
            auto* spin = new QSpinBox(parent);
            spin->setRange(entry.minimum, entry.maximum);
            return spin;
        }
        case PanelWidgetKind::LineEdit:
            return new QLineEdit(text, parent);
    }
    return nullptr;
}

// The value a widget shows before its initial state is set.
void setPreset(QWidget* widget, const PanelWidgetEntry& entry) {
    // kNoPreset, the lowest int, marks an entry that sets no preset. Only sliders and spin boxes
    // take one.
    if (entry.preset == PanelWidgetEntry::kNoPreset) return;
    if (auto* slider = qobject_cast<QSlider*>(widget)) slider->setValue(entry.preset);
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) spin->setValue(entry.preset);
}

void setInitial(QWidget* widget, const PanelWidgetEntry& entry) {
    switch (entry.kind) {
        case PanelWidgetKind::Check:
            // The static_cast matches because makeWidget built this widget from the same entry
            // kind.
            static_cast<QCheckBox*>(widget)->setChecked(entry.initial != 0);
            break;
        case PanelWidgetKind::Slider:
            static_cast<QSlider*>(widget)->setValue(entry.initial);
            break;
        case PanelWidgetKind::Spin:
            static_cast<QSpinBox*>(widget)->setValue(entry.initial);
            break;
        case PanelWidgetKind::Combo:
            static_cast<QComboBox*>(widget)->setCurrentIndex(entry.initial);
            break;
        case PanelWidgetKind::Label:
        case PanelWidgetKind::Button:
        case PanelWidgetKind::LineEdit:
            break;
    }
}

}  // namespace

QGridLayout* setupPanel(QWidget* panel, const QString& title) {
    panel->setWindowFlags(Qt::WindowStaysOnTopHint);
    panel->setWindowTitle(title);
    auto* layout = new QGridLayout;
    layout->setAlignment(Qt::AlignTop);
    panel->setLayout(layout);
    return layout;
}

bool panelConnect(QObject* sender, const char* signal, QObject* receiver, const char* slot) {
    // "2" and "1" are the codes that Qt's SIGNAL and SLOT macros put in front of a signature, so
    // the plain signatures from the tables work with the string form of connect.
    const QByteArray signalCode = QByteArray("2") + signal;
    const QByteArray slotCode = QByteArray("1") + slot;
    // A direct connection runs the slot inside the emitting call, on the emitting thread.
    if (QObject::connect(sender, signalCode.constData(), receiver, slotCode.constData(),
                         Qt::DirectConnection))
        return true;
    ++g_connect_failures;
    const QByteArray senderName = sender ? sender->objectName().toUtf8() : QByteArray("(none)");
    const char* receiverClass = receiver ? receiver->metaObject()->className() : "(none)";
    // qFatal aborts, so the warning below is reached only when failures are not fatal.
    if (g_connect_failures_fatal)
        qFatal("panel connection failed: %s %s -> %s::%s", senderName.constData(), signal, receiverClass,
               slot);
    qWarning("panel connection failed: %s %s -> %s::%s", senderName.constData(), signal, receiverClass, slot);
    return false;
}

int panelConnectFailures() {
    return g_connect_failures;
}

void setPanelConnectFailuresFatal(bool fatal) {
    g_connect_failures_fatal = fatal;
}

bool panelConnectFailuresFatal() {
    return g_connect_failures_fatal;
}

int buildPanel(QWidget* panel, QGridLayout* layout, std::initializer_list<PanelWidgetEntry> table,
               const std::function<void()>& bind) {
    std::vector<QWidget*> widgets;
    widgets.reserve(table.size());
    for (const PanelWidgetEntry& entry : table) {
        QWidget* widget = makeWidget(entry, panel);
        widget->setObjectName(QString::fromLatin1(entry.member));
        // A negative row keeps the widget out of the layout and hidden. It is still a child of the
        // panel, so panelWidgetByName finds it.
        if (entry.row >= 0)
            layout->addWidget(widget, entry.row, entry.column, 1, entry.span);
        else
            widget->hide();
        setPreset(widget, entry);
        // These states are set before any connection exists, so setting them runs no slot.
        if (!entry.slotAtStart) setInitial(widget, entry);
        widgets.push_back(widget);
    }
    // Every member is set before the first slot can run.
    if (bind) bind();
    int failures = 0;
    // The widgets vector is in table order, so moving entry forward in step pairs each widget with
    // its own entry.
    const PanelWidgetEntry* entry = table.begin();
    for (QWidget* widget : widgets) {
        const char* signal = signalOf(entry->kind);
        if (entry->slot && signal && !panelConnect(widget, signal, panel, entry->slot)) ++failures;
        ++entry;
    }
    entry = table.begin();
    for (QWidget* widget : widgets) {
        // The connection exists now, so a state that differs from the current value emits. For
        // example, a slider with range 0..1000, no preset and initial 50 calls its slot with 50.
        if (entry->slotAtStart) setInitial(widget, *entry);
        ++entry;
    }
    return failures;
}

QWidget* panelWidgetByName(QWidget* panel, const char* member) {
    // Only direct children are searched, which matches makeWidget giving every widget the panel as
    // its parent.
    auto* widget = panel->findChild<QWidget*>(QString::fromLatin1(member), Qt::FindDirectChildrenOnly);
    if (!widget) qFatal("panel has no widget %s", member);
    return widget;
}
