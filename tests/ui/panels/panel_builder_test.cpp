// Panels built from a table of their widgets: placement, initial states with and without their slot
// running at construction, hidden widgets, and checked string connections.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>

#include "panel_layout.h"

namespace {

// A panel whose slots record what they were called with.
class RecordingPanel : public QWidget {
    Q_OBJECT

public:
    // Each slot appends one entry naming itself and its argument, so a test can compare the whole
    // list, and with it the order of the calls.
    QStringList calls;
    // Only the callback given to buildPanel sets this. slot_slider_0 reports whether it was set
    // when the slot ran, which shows whether that callback came before the slots run at
    // construction.
    QSlider* slider = nullptr;

public slots:
    void slot_button_0() { calls << "button_0"; }
    void slot_check_00(int state) { calls << QString("check_00 %1").arg(state); }
    void slot_slider_0(int val) {
        calls << QString("slider_0 %1 member %2").arg(val).arg(slider ? "set" : "unset");
    }
    void slot_cbbox_0(int index) { calls << QString("cbbox_0 %1").arg(index); }
    void slot_spin_0(int val) { calls << QString("spin_0 %1").arg(val); }
    void slot_lineedit_0(QString text) { calls << "lineedit_0 " + text; }
};

using K = PanelWidgetKind;

// As the assertions below bear out, each row reads: kind, object name, text, minimum, maximum,
// initial value, grid row, column, column span, slot signature, whether the slot runs at
// construction, and a preset value. For example, the label sits at row 0, column 1, span 1, and
// the combo's text a|b|c gives three items with index 2 current.
TEST(PanelBuilder, PlacesWidgetsConnectsThemAndRunsOnlyTheSlotsMarkedForConstruction) {
    RecordingPanel panel;
    QGridLayout* layout = setupPanel(&panel, "demo");
    // The failure count is process-wide, so only its change across this one build is checked.
    const int before = panelConnectFailures();
    const int failures =
        buildPanel(&panel, layout,
                   {
                       {K::Label, "_label_0", "a label", 0, 0, 0, 0, 1, 1},
                       {K::Button, "_button_0", "press", 0, 0, 0, 1, 0, 2, "slot_button_0()"},
                       {K::Check, "_check_00", "box", 0, 0, 1, 2, 0, 2, "slot_check_00(int)"},
                       {K::Slider, "_slider_0", "", 0, 20, 7, 3, 0, 2, "slot_slider_0(int)", true},
                       {K::Combo, "_cbbox_0", "a|b|c", 0, 0, 2, 4, 0, 2, "slot_cbbox_0(int)"},
                       {K::Spin, "_spin_0", "", 1, 16, 1, -1, 0, 2, "slot_spin_0(int)", true, 5},
                       {K::LineEdit, "_lineedit_0", "x", 0, 0, 0, 5, 0, 2, "slot_lineedit_0(QString)"},
                   },
                   [&] { panel.slider = panelWidget<QSlider>(&panel, "_slider_0"); });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(panelConnectFailures(), before);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("demo"));
    EXPECT_EQ(layout->alignment(), Qt::AlignTop);

    // Only the slider (start 0 -> 7) and the spin box (preset 5 -> 1) ran their slots, after binding.
    EXPECT_EQ(panel.calls, QStringList({"slider_0 7 member set", "spin_0 1"}));
    auto* label = panelWidget<QLabel>(&panel, "_label_0");
    EXPECT_EQ(label->text(), QStringLiteral("a label"));
    int row, column, rowSpan, columnSpan;
    layout->getItemPosition(layout->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(columnSpan, 1);
    auto* slider = panelWidget<QSlider>(&panel, "_slider_0");
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(slider->maximum(), 20);
    EXPECT_TRUE(panelWidget<QCheckBox>(&panel, "_check_00")->isChecked());
    auto* combo = panelWidget<QComboBox>(&panel, "_cbbox_0");
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 2);
    auto* spin = panelWidget<QSpinBox>(&panel, "_spin_0");
    EXPECT_EQ(layout->indexOf(spin), -1) << "row -1: built, not placed";
    // Visibility is only known once the panel is shown. The spin box, built but not placed, stays
    // hidden while the placed combo box shows.
    panel.show();
    EXPECT_FALSE(spin->isVisible());
    EXPECT_TRUE(combo->isVisible());

    // Cleared so that only the changes made below are recorded, in the order they are made.
    panel.calls.clear();
    emit panelWidget<QPushButton>(&panel, "_button_0")->pressed();
    // The check box started checked (initial value 1), so unchecking it changes its state and the
    // int slot receives 0.
    panelWidget<QCheckBox>(&panel, "_check_00")->setChecked(false);
    slider->setValue(3);
    combo->setCurrentIndex(0);
    spin->setValue(9);
    panelWidget<QLineEdit>(&panel, "_lineedit_0")->setText("y");
    EXPECT_EQ(panel.calls, QStringList({"button_0", "check_00 0", "slider_0 3 member set", "cbbox_0 0",
                                        "spin_0 9", "lineedit_0 y"}));
}

TEST(PanelBuilder, AConnectionToNoSuchSlotIsCounted) {
    // The fatal setting is process-wide. It is turned off so that a bad connection is counted
    // rather than fatal, and it is put back right after the build.
    const bool fatal = panelConnectFailuresFatal();
    setPanelConnectFailuresFatal(false);
    RecordingPanel panel;
    QGridLayout* layout = setupPanel(&panel, "demo");
    const int before = panelConnectFailures();
    const int failures =
        buildPanel(&panel, layout,
                   {
                       {K::Button, "_button_0", "press", 0, 0, 0, 0, 0, 2, "slot_button_9()"},
                       {K::Slider, "_slider_0", "", 0, 9, 0, 1, 0, 2, "slot_slider_0(QString)"},
                       {K::Check, "_check_00", "box", 0, 0, 0, 2, 0, 2, "slot_check_00(int)"},
                   },
                   nullptr);
    setPanelConnectFailuresFatal(fatal);
    // Two of the three rows fail: slot_button_9() does not exist, and slot_slider_0 takes an int,
    // not a QString. The check box connection matches.
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(panelConnectFailures(), before + 2);
    EXPECT_FALSE(panelConnect(&panel, "nosuchsignal()", &panel, "slot_button_0()"));
    // A slot may take fewer arguments than the signal, so toggled(bool) connects to the
    // argument-less slot_button_0().
    EXPECT_TRUE(panelConnect(panelWidget<QCheckBox>(&panel, "_check_00"), "toggled(bool)", &panel,
                             "slot_button_0()"));
}

}  // namespace

#include "panel_builder_test.moc"
