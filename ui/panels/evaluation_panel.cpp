/*
 * Builds the "evaluation(total)" tab as eight rows of button, value label and mix slider. The
 * widgets of each row are found by object name into three vectors indexed by row. A button stops
 * the running job, drops picked origins and the origin layer choice, and requests the row's mode
 * from kRowModes. A slider goes through setMixWeight, which stores its value in _pending_weights.
 * applyMix then writes those values into the network's evaluation weights and re-mixes under the
 * City's mutex, but only while the worker is idle. The City thread's finished signal, queued to
 * this panel, calls applyMix again so that weights moved during a job are still applied.
 */
#include "evaluation_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <algorithm>
#include <limits>

#include "app.h"
#include "city.h"
#include "control_panel.h"
#include "degree.h"
#include "element_layer_panel.h"
#include "eval_mode.h"
#include "evaluation_slot.h"
#include "panel_layout.h"
#include "scene.h"
#include "selection_mode.h"
#include "value_order.h"
#include "visual_panel.h"

namespace {

// The row count must match the eight rows of the build list, the eight entries of kRowModes and
// the slot suffixes 0 to 7.
constexpr int kRows = 8;
// This marks "no pending weight"; it lies outside the sliders' 0 to 100 range, so it cannot be
// mistaken for a real value.
constexpr int kNoWeight = std::numeric_limits<int>::min();
// The mode each row's button starts.
constexpr int kRowModes[kRows] = {
    mode_degree,        mode_minisum_to_come, mode_minisum_to_go,           mode_minimax_to_come,
    mode_minimax_to_go, mode_pagerank,        mode_betweenness_single_path, mode_betweenness};

}  // namespace

// Every row starts at kNoWeight, so applyMix does nothing until a slider has moved.
EvaluationPanel::EvaluationPanel(Scene* root, ControlPanel* owner) : ScenePanel(root, owner), _pending_weights(kRows, kNoWeight) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("evaluation(total)"));
    using K = PanelWidgetKind;
    // Buttons at row i, column 1; "Page Rank", "Betweenness(single path)", the labels and the
    // sliders are not placed.
    // clang-format off
    buildPanel(this, layout, {
        {K::Button, "_eval_button_0", "Degree", 0, 0, 0, 0, 1, 1, "slot_button_0()"},
        {K::Label,  "_value_label_0", "__0"},
        {K::Slider, "_mix_slider_0", "", 0, 100, 0, -1, 0, 2, "slot_slider_0(int)"},
        {K::Button, "_eval_button_1", "mini-sum to come", 0, 0, 0, 1, 1, 1, "slot_button_1()"},
        {K::Label,  "_value_label_1", "__0"},
        {K::Slider, "_mix_slider_1", "", 0, 100, 0, -1, 0, 2, "slot_slider_1(int)"},
        {K::Button, "_eval_button_2", "mini-sum to go", 0, 0, 0, 2, 1, 1, "slot_button_2()"},
        {K::Label,  "_value_label_2", "__0"},
        {K::Slider, "_mix_slider_2", "", 0, 100, 0, -1, 0, 2, "slot_slider_2(int)"},
        {K::Button, "_eval_button_3", "mini-max to come", 0, 0, 0, 3, 1, 1, "slot_button_3()"},
        {K::Label,  "_value_label_3", "__0"},
        {K::Slider, "_mix_slider_3", "", 0, 100, 0, -1, 0, 2, "slot_slider_3(int)"},
        {K::Button, "_eval_button_4", "mini-max to go", 0, 0, 0, 4, 1, 1, "slot_button_4()"},
        {K::Label,  "_value_label_4", "__0"},
        {K::Slider, "_mix_slider_4", "", 0, 100, 0, -1, 0, 2, "slot_slider_4(int)"},
        {K::Button, "_eval_button_5", "Page Rank", 0, 0, 0, -1, 1, 1, "slot_button_5()"},
        {K::Label,  "_value_label_5", "__0"},
        {K::Slider, "_mix_slider_5", "", 0, 100, 0, -1, 0, 2, "slot_slider_5(int)"},
        {K::Button, "_eval_button_6", "Betweenness(single path)", 0, 0, 0, -1, 1, 1, "slot_button_6()"},
        {K::Label,  "_value_label_6", "__0"},
        {K::Slider, "_mix_slider_6", "", 0, 100, 0, -1, 0, 2, "slot_slider_6(int)"},
        {K::Button, "_eval_button_7", "Betweenness", 0, 0, 0, 7, 1, 1, "slot_button_7()"},
        {K::Label,  "_value_label_7", "__0"},
        {K::Slider, "_mix_slider_7", "", 0, 100, 0, -1, 0, 2, "slot_slider_7(int)"},
    },
    [this] {
        // The names run from "_eval_button_0" to "_eval_button_7", so index i of each vector is
        // row i; setMixWeight relies on this when it picks the label.
        for (int i = 0; i < kRows; ++i) {
            const QByteArray n = QByteArray::number(i);
            _eval_buttons.push_back(panelWidget<QPushButton>(this, ("_eval_button_" + n).constData()));
            _value_labels.push_back(panelWidget<QLabel>(this, ("_value_label_" + n).constData()));
            _mix_sliders.push_back(panelWidget<QSlider>(this, ("_mix_slider_" + n).constData()));
        }
    });
    // clang-format on
    // Weights moved while a job ran are applied when it has ended.
    if (City* c = city())
        connect(c, &QThread::finished, this, &EvaluationPanel::applyMix, Qt::QueuedConnection);
}

void EvaluationPanel::requestMeasure(int row) {
    City* c = city();
    if (!c || row < 0 || row >= kRows) return;
    _root->_sel_mode = sel_mode_none;
    c->stopJob();
    // Row 0 (Degree) keeps the picked origins; every other row drops them under the mutex.
    if (row != 0) {
        QMutexLocker lock(&c->_mutex);
        c->_network_pickups.clear();
        c->touchDrawing();
    }
    if (ControlPanel* panels = _owner) {
        // If the origin combo was on a layer, this change runs slot_cbbox_0 with 0, and
        // chooseLayer then clears the origin layer and its set unless a job still runs.
        if (panels->_elementlayerpanel) panels->_elementlayerpanel->_cbbox_0->setCurrentIndex(0);
        if (panels->_visualpanel) panels->_visualpanel->_check_03->setChecked(false);
    }
    c->requestJob(kRowModes[row]);
}

void EvaluationPanel::setMixWeight(QString slotName, int val) {
    bool ok = false;
    // For example, "EvaluationPanel::slot_slider_3" splits on '_' into "EvaluationPanel::slot",
    // "slider" and "3", so index is 3; a name with fewer fields yields an empty string, ok stays
    // false, and nothing happens.
    const int index = slotName.split(QLatin1Char('_')).value(2).toInt(&ok);
    if (!ok || index < 0 || index >= kRows) return;
    // The label shows the new value at once, while the weight only waits in _pending_weights.
    _value_labels[index]->setText(QStringLiteral("%1").arg(val));
    _pending_weights[index] = val;
    applyMix();
}

void EvaluationPanel::applyMix() {
    City* c = city();
    // While a job runs, the pending weights stay as they are until the queued finished signal
    // calls this again.
    if (!c || c->isRunning()) return;
    // Nothing is pending, so there is no re-mix and no redraw.
    if (std::all_of(_pending_weights.begin(), _pending_weights.end(), [](int v) { return v == kNoWeight; }))
        return;
    {
        QMutexLocker lock(&c->_mutex);
        std::vector<double>& weights = c->_cnetwork._evaluation_weights;
        // An emptied network has no weights left: every slot starts again at 0.
        if (weights.size() < size_t(kEvaluationSlotCount)) weights.resize(kEvaluationSlotCount, 0.0);
        for (int i = 0; i < kRows; ++i) {
            if (_pending_weights[i] == kNoWeight) continue;
            // For example, a pending 35 becomes 0.35; resetting the entry to the marker keeps a
            // later call from writing it twice.
            weights[i] = _pending_weights[i] / 100.0;
            _pending_weights[i] = kNoWeight;
        }
        // The mix and the re-sort of _sorted_nodes happen inside the same lock as the weight
        // writes.
        NetworkTool::mixEvaluations(c->_cnetwork, c->_eval_2edgenodes);
        sortByDisplayValue(c->_sorted_nodes);
    }
    c->touchDrawing();
}
