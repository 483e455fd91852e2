#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <initializer_list>

class QGridLayout;
class QObject;

// What every control panel does first: no parent, stays on top, its title (which is also the text
// of its tab), and a top-aligned grid layout whose widgets go one per row into column 1.
QGridLayout* setupPanel(QWidget* panel, const QString& title);

// The kinds of widget a panel is built from, each with the signal its slot is connected to:
// a button pressed(), a check box stateChanged(int), a slider and a spin box valueChanged(int), a
// combo box currentIndexChanged(int), a line edit textChanged(QString).
enum class PanelWidgetKind { Label, Button, Check, Slider, Combo, Spin, LineEdit };

// One widget of a panel's table.
//
// - member: the panel member that holds the widget; the widget's objectName, by which the panel
//   takes it back (panelWidget).
// - text: the text of a label, button or check box; the items of a combo box separated by '|'.
// - minimum, maximum: the range of a slider or spin box.
// - initial: the value of a slider or spin box, the index of a combo box, a check box ticked when 1.
// - row, column, span: the place in the grid; a row below 0 builds the widget hidden, out of the
//   layout (a widget that slots read but that the panel does not show).
// - slot: the slot's signature without the code prefix ("slot_slider_0(int)"), or null for none.
// - slotAtStart: false sets the initial state before connecting, so no slot runs; true connects
//   first and then sets it, so the slot runs when the state differs from `preset`, the value set
//   before connecting (for sliders and spin boxes; by default the range minimum).
struct PanelWidgetEntry {
    PanelWidgetKind kind;
    const char* member;
    const char* text = "";
    int minimum = 0;
    int maximum = 99;
    int initial = 0;
    int row = -1;
    int column = 0;
    int span = 2;
    const char* slot = nullptr;
    bool slotAtStart = false;
    int preset = kNoPreset;

    static constexpr int kNoPreset = -2147483647 - 1;
};

// Builds the widgets of the table in order as children of the panel, places them in the layout and
// sets the states that run no slot; then calls bind (where the panel takes its members back with
// panelWidget), connects each widget to its slot with the string form of QObject::connect (signal
// code 2, slot code 1, direct connection), and sets the states whose slots run at construction, in
// table order. Every connection is checked (panelConnect). Returns the number of failed connections.
int buildPanel(QWidget* panel, QGridLayout* layout, std::initializer_list<PanelWidgetEntry> table,
               const std::function<void()>& bind);

// A checked string connection: the signal and slot signatures without their code prefix. A failure
// is counted, reported as a warning, and is fatal while panelConnectFailuresAreFatal is set (the
// default of debug builds).
bool panelConnect(QObject* sender, const char* signal, QObject* receiver, const char* slot);
// Failed panel connections since the program started.
int panelConnectFailures();
void setPanelConnectFailuresFatal(bool fatal);
bool panelConnectFailuresFatal();

// The widget the table built for `member`; fatal when there is none (a table and its panel that
// disagree are a programming error).
QWidget* panelWidgetByName(QWidget* panel, const char* member);
template <class T>
T* panelWidget(QWidget* panel, const char* member) {
    T* widget = qobject_cast<T*>(panelWidgetByName(panel, member));
    if (!widget) qFatal("panel widget %s has another kind", member);
    return widget;
}
