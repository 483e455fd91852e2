/*
 * Builds the "evaluation(specify)" tab, whose buttons fall into three groups. prepareClicks,
 * slot_button_6 and slot_button_7 stop the job and set the Scene's selection mode and the City's
 * evaluation mode; the clicks in the view then pick nodes and start the job. Buttons 9 to 15
 * request a closeness or layer-based job directly. The unsolved-nodes controls store the slider
 * range in metres in City::_unsolved_range and, in mark-within mode, re-mark nodes at once. The
 * parking button locates the "parking" element layer and starts its capacity job. The picked sets
 * are written under the City's mutex, followed by touchDrawing.
 */
#include "evaluation_panel2.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QSlider>

#include "app.h"
#include "city.h"
#include "control_panel.h"
#include "eval_mode.h"
#include "network_tool.h"
#include "panel_layout.h"
#include "panel_notice.h"
#include "scene.h"
#include "selection_mode.h"
#include "visual_panel.h"

EvaluationPanel2::EvaluationPanel2(Scene* root, ControlPanel* owner) : ScenePanel(root, owner) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("evaluation(specify)"));
    using K = PanelWidgetKind;
    // clang-format off
    buildPanel(this, layout, {
        {K::Label,  "_label_0", "set by clicking", 0, 0, 0, 0, 0, 2},
        {K::Button, "_button_4", "set origin for Betweenness to everywhere", 0, 0, 0, 1, 0, 2, "slot_button_4()"},
        {K::Button, "_button_5", "set destinations(Betweenness)", 0, 0, 0, 2, 0, 1, "slot_button_5()"},
        {K::Button, "_button_6", "set origins(Betweenness)", 0, 0, 0, 2, 1, 1, "slot_button_6()"},
        {K::Button, "_button_7", "set nodes(Closeness)", 0, 0, 0, 3, 0, 2, "slot_button_7()"},
        {K::Button, "_button_9", "Minisum Closeness to come", 0, 0, 0, 4, 0, 1, "slot_button_9()"},
        {K::Button, "_button_10", "Minisum Closeness to go", 0, 0, 0, 4, 1, 1, "slot_button_10()"},
        {K::Button, "_button_14", "Minimax Closeness to come", 0, 0, 0, 5, 0, 1, "slot_button_14()"},
        {K::Button, "_button_15", "Minimax Closeness to go", 0, 0, 0, 5, 1, 1, "slot_button_15()"},
        {K::Label,  "_label_1", "set from layers", 0, 0, 0, 6, 0, 2},
        {K::Button, "_button_11", "pass count layer origin(s) to layer destination(s)", 0, 0, 0, 7, 0, 2,
                    "slot_button_11()"},
        {K::Button, "_button_12", "minisum to go from layer origin(s)", 0, 0, 0, 8, 0, 2, "slot_button_12()"},
        {K::Button, "_button_13", "minisum to go to layer destination(s)", 0, 0, 0, 9, 0, 2, "slot_button_13()"},
        // Unsolved nodes: pick the nodes, see the ones within the range (in tens of metres), then find
        // the nodes whose routes from the two picked ones coincide. Parking capacity of the parking layer.
        {K::Label,  "_label_2", "unsolved nodes and parking", 0, 0, 0, 10, 0, 2},
        {K::Button, "_button_0", "set nodes(unsolved)", 0, 0, 0, 11, 0, 2, "slot_button_0()"},
        {K::Label,  "_label_slider_0", "0 m", 0, 0, 0, 12, 0, 1},
        {K::Slider, "_slider_0", "", 0, 100, 0, 13, 0, 1, "slot_slider_0(int)"},
        {K::Button, "_button_1", "unsolved nodes", 0, 0, 0, 13, 1, 1, "slot_button_1()"},
        {K::Button, "_button_16", "parking capacity", 0, 0, 0, 14, 0, 2, "slot_button_16()"},
        {K::Label,  "_label_slider_2", ""},
        // Set to 5, connected, then set to 1: the slot runs once and the node count starts at 1.
        {K::Slider, "_slider_2", "", 1, 16, 1, -1, 0, 2, "slot_slider_2(int)", true, 5},
        {K::Label,  "_label_slider_1", ""},
    },
    [this] {
        // Only the widgets used after construction are kept; the other buttons reach their slots
        // through the connections made by buildPanel.
        _button_0 = panelWidget<QPushButton>(this, "_button_0");
        _button_1 = panelWidget<QPushButton>(this, "_button_1");
        _button_16 = panelWidget<QPushButton>(this, "_button_16");
        _label_slider_0 = panelWidget<QLabel>(this, "_label_slider_0");
        _label_slider_1 = panelWidget<QLabel>(this, "_label_slider_1");
        _slider_0 = panelWidget<QSlider>(this, "_slider_0");
        _label_slider_2 = panelWidget<QLabel>(this, "_label_slider_2");
        _slider_2 = panelWidget<QSlider>(this, "_slider_2");
    });
    // clang-format on
}

void EvaluationPanel2::slot_button_0() {
    City* c = city();
    if (!c || c->isRunning()) return;
    _root->_sel_mode = sel_mode_mark_within;
    if (ControlPanel* panels = _owner)
        if (panels->_visualpanel) panels->_visualpanel->_cbbox_0->setCurrentIndex(3);
    {
        QMutexLocker lock(&c->_mutex);
        NetworkTool::setDisplayValues(c->_cnetwork, true);
        // Clearing the picks makes a new marking start from no nodes.
        c->_network_pickups.clear();
    }
    c->touchDrawing();
}

void EvaluationPanel2::slot_slider_0(int val) {
    // For example, val 25 shows "250 m"; the label changes even without a City.
    _label_slider_0->setText(QStringLiteral("%1 m").arg(val * 10));
    City* c = city();
    if (!c) return;
    // The range is stored before the mode check, so a later marking uses it even when this call
    // marks nothing.
    c->_unsolved_range = val * 10;
    // Marking runs its searches here: never while the worker uses the nodes.
    if (_root->_sel_mode != sel_mode_mark_within || c->isRunning()) return;
    // Re-marks around the current picks straight away, so moving the slider after picking updates
    // the marks; the distances go to _within_distances.
    NetworkTool::markWithinDistance(c->_cnetwork, c->_unsolved_range, c->_network_pickups,
                                    &c->_within_distances);
    c->touchDrawing();
}

void EvaluationPanel2::slot_button_1() {
    City* c = city();
    if (!c || c->isRunning()) return;
    // The measure compares the routes from exactly two picked nodes.
    const std::size_t picked = c->_network_pickups.size();
    // Each refusal names its reason; for example, with 3 picked the message reads "...and 3 are
    // picked...".
    if (picked == 0)
        return sayWhyNothingHappened(
            c, _button_1->text(),
            QStringLiteral("no node is picked; pick two nodes with \"set nodes(unsolved)\" first"));
    if (picked != 2)
        return sayWhyNothingHappened(
            c, _button_1->text(),
            QStringLiteral("it compares the routes from two picked nodes, and %1 are picked; pick two with "
                           "\"set nodes(unsolved)\"")
                .arg(picked));
    c->requestJob(mode_unsolved_nodes);
}

void EvaluationPanel2::slot_button_16() {
    City* c = city();
    if (!c) return;
    // The measure runs on the element layer "parking" (the first layer when the model has one).
    int parking = -1;
    {
        QMutexLocker lock(&c->_mutex);
        // The loop stops at the first layer named "parking", so a later layer with the same name
        // is never used.
        for (int i = 0; i < c->_generatrixpoints.size() && parking < 0; ++i)
            if (c->_generatrixpoints[i].name == QLatin1String("parking")) parking = i;
    }
    // Without the layer, the running job is left alone and only the toast appears.
    if (parking < 0) {
        _root->showToast(QStringLiteral("no parking layer in this model"));
        return;
    }
    // Unlike slot_button_1, a running job does not block this button; it is stopped first.
    c->stopJob();
    _root->_sel_mode = sel_mode_none;
    c->_element_layer_id = parking;
    c->requestJob(mode_parking_capacity);
}

void EvaluationPanel2::slot_slider_1(int val) {
    City* c = city();
    // The job is stopped before the label changes; without a City only the label is updated.
    if (c) c->stopJob();
    _label_slider_1->setText(QStringLiteral("%1 m").arg(val * 10));
    if (!c) return;
    c->_unsolved_range = val * 10;
    // The parking job is requested again only when the last mode was parking capacity; for
    // example, val 5 sets 50 m and restarts it.
    if (c->_eval_mode == mode_parking_capacity) c->requestJob(mode_parking_capacity);
}

void EvaluationPanel2::slot_slider_2(int val) {
    City* c = city();
    if (c) c->stopJob();
    _label_slider_2->setText(QStringLiteral("minisum factor: %1").arg(val));
    // The slider's range 1 to 16 bounds _closeness_node_count, although the label calls it the
    // minisum factor.
    if (c) c->_closeness_node_count = val;
}

void EvaluationPanel2::prepareClicks(int selMode, int evalMode, bool resetRoot) {
    City* c = city();
    if (!c) return;
    c->stopJob();
    _root->_sel_mode = selMode;
    c->_eval_mode = evalMode;
    {
        QMutexLocker lock(&c->_mutex);
        c->_network_pickups.clear();
        c->_network_destinations.clear();
        c->_trace_destinations.clear();
    }
    // The root is reset between the two locked blocks, not inside either of them.
    if (resetRoot) c->resetNodeRoot();  // which also empties the routes
    {
        QMutexLocker lock(&c->_mutex);
        NetworkTool::setDisplayValues(c->_cnetwork, false);
        NetworkTool::resetPassCounts(c->_cnetwork);
    }
    c->touchDrawing();
}

void EvaluationPanel2::slot_button_3() {
    // Same as slot_button_4 but with the single-path betweenness mode; the root is kept.
    prepareClicks(sel_mode_second_node, mode_betweenness_to_destination_single, false);
}

void EvaluationPanel2::slot_button_4() {
    prepareClicks(sel_mode_second_node, mode_betweenness_to_destination, false);
}

void EvaluationPanel2::slot_button_5() {
    // Here resetRoot is true, so the root and the routes are emptied along with the picked sets.
    prepareClicks(sel_mode_add_origin_2, mode_betweenness_to_destinations, true);
}

// Only the job is stopped and the two modes set; the picked sets, the root and the display values
// are kept as they are.
void EvaluationPanel2::slot_button_6() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    _root->_sel_mode = sel_mode_destination_start;
    c->_eval_mode = mode_betweenness_to_destinations;
}

// Follows the steps of prepareClicks with resetRoot, but keeps the current evaluation mode and
// also empties no trace destinations.
void EvaluationPanel2::slot_button_7() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    {
        QMutexLocker lock(&c->_mutex);
        c->_network_destinations.clear();
        c->_network_pickups.clear();
    }
    c->resetNodeRoot();  // which also empties the routes
    {
        QMutexLocker lock(&c->_mutex);
        NetworkTool::setDisplayValues(c->_cnetwork, false);
        NetworkTool::resetPassCounts(c->_cnetwork);
    }
    c->touchDrawing();
    _root->_sel_mode = sel_mode_add_destination;
    // QSlider emits valueChanged only when the value changes, so slot_slider_2 runs with 1 only if
    // the slider was elsewhere.
    _slider_2->setValue(1);
}

void EvaluationPanel2::slot_button_9() {
    // Buttons 9 to 15 request their mode at once, without stopping a running job, changing the
    // selection mode or clearing the picks.
    if (City* c = city()) c->requestJob(mode_minisum_from_o);
}

void EvaluationPanel2::slot_button_10() {
    if (City* c = city()) c->requestJob(mode_minisum_to_d);
}

void EvaluationPanel2::slot_button_11() {
    if (City* c = city()) c->requestJob(mode_betweeness_layer_o_d);
}

void EvaluationPanel2::slot_button_12() {
    if (City* c = city()) c->requestJob(mode_minisum_layer_o);
}

void EvaluationPanel2::slot_button_13() {
    if (City* c = city()) c->requestJob(mode_minisum_layer_d);
}

void EvaluationPanel2::slot_button_14() {
    if (City* c = city()) c->requestJob(mode_minimax_to_come_origins);
}

void EvaluationPanel2::slot_button_15() {
    if (City* c = city()) c->requestJob(mode_minimax_to_go_destinations);
}
