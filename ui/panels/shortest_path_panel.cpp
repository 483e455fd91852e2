/*
 * Turns each button into a meaning for the next click in the view. A button either stops the
 * running job or does nothing unless the City is idle. It then empties the routes and picked nodes
 * it replaces, and sets the Scene's selection mode and the City's eval mode. Origin and
 * destination layers are read from the element layer panel's two combos, where index 0 means no
 * layer. Slider changes that alter found paths go through restart, which falls back from the edit
 * panel to the City and finally to applying the change directly.
 */
#include "shortest_path_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QSlider>

#include "app.h"
#include "city.h"
#include "control_panel.h"
#include "edit_panel.h"
#include "element_layer_panel.h"
#include "eval_mode.h"
#include "network_tool.h"
#include "opengl_draw.h"
#include "panel_layout.h"
#include "panel_notice.h"
#include "scene.h"
#include "selection_mode.h"

ShortesetPathPanel::ShortesetPathPanel(Scene* root, ControlPanel* owner) : ScenePanel(root, owner) {
    _layout = setupPanel(this, QStringLiteral("shortest path"));
    using K = PanelWidgetKind;
    // The sliders reach their start values (the range minimum) before they are connected.
    // clang-format off
    buildPanel(this, _layout, {
        {K::Button, "_button_0", "origin", 0, 0, 0, 0, 1, 2, "slot_button_0()"},
        {K::Button, "_button_1", "destination", 0, 0, 0, 1, 1, 2, "slot_button_1()"},
        {K::Button, "_button_2", "destinations", 0, 0, 0, 2, 1, 2, "slot_button_2()"},
        {K::Button, "_button_4", "find furthest", 0, 0, 0, 3, 1, 2, "slot_button_4()"},
        {K::Label,  "_label_slider_0", "buffer: 0 m", 0, 0, 0, 4, 1, 2},
        {K::Slider, "_slider_0", "", 0, 150, 0, 5, 1, 2, "slot_slider_0(int)"},
        {K::Button, "_button_5", "origin for finding return path", 0, 0, 0, 6, 1, 2, "slot_button_5()"},
        {K::Label,  "_label_slider_1", "buffer: 0 (0 for hamilton path)", 0, 0, 0, 7, 1, 2},
        {K::Slider, "_slider_1", "", 0, 10, 0, 8, 1, 2, "slot_slider_1(int)"},
        {K::Label,  "_label_slider_2", "k: 1 (1 for shortest)", 0, 0, 0, 9, 1, 2},
        {K::Slider, "_slider_2", "", 1, 50, 1, 10, 1, 2, "slot_slider_2(int)"},
        {K::Button, "_button_6", "find shortest pathes between layer elements", 0, 0, 0, 11, 1, 2,
         "slot_button_6()"},
    },
    [this] {
        // Fetched by object name once buildPanel has made the widgets.
        _button_0 = panelWidget<QPushButton>(this, "_button_0");
        _button_1 = panelWidget<QPushButton>(this, "_button_1");
        _button_2 = panelWidget<QPushButton>(this, "_button_2");
        _button_4 = panelWidget<QPushButton>(this, "_button_4");
        _label_slider_0 = panelWidget<QLabel>(this, "_label_slider_0");
        _slider_0 = panelWidget<QSlider>(this, "_slider_0");
        _button_5 = panelWidget<QPushButton>(this, "_button_5");
        _label_slider_1 = panelWidget<QLabel>(this, "_label_slider_1");
        _slider_1 = panelWidget<QSlider>(this, "_slider_1");
        _label_slider_2 = panelWidget<QLabel>(this, "_label_slider_2");
        _slider_2 = panelWidget<QSlider>(this, "_slider_2");
        _button_6 = panelWidget<QPushButton>(this, "_button_6");
    });
    // clang-format on
    _row = 12;
}

int ShortesetPathPanel::layerIndex(int which) const {
    const ControlPanel* panels = _owner;
    if (!panels || !panels->_elementlayerpanel) return 0;
    const QComboBox* combo =
        which == 0 ? panels->_elementlayerpanel->_cbbox_0 : panels->_elementlayerpanel->_cbbox_1;
    // No selection (-1) counts as 0, the empty first item, which means no layer is chosen.
    return std::max(combo->currentIndex(), 0);
}

void ShortesetPathPanel::setLayerIndex(int which, int index) {
    ControlPanel* panels = _owner;
    if (!panels || !panels->_elementlayerpanel) return;
    QComboBox* combo =
        which == 0 ? panels->_elementlayerpanel->_cbbox_0 : panels->_elementlayerpanel->_cbbox_1;
    combo->setCurrentIndex(index);
}

// Without an edit panel, the City's changePathInputs runs the change; without a City, apply runs
// directly.
void ShortesetPathPanel::restart(const std::function<void()>& apply) {
    ControlPanel* panels = _owner;
    if (panels && panels->_editpanel) {
        panels->_editpanel->restartEvaluation(apply);
    } else if (City* c = city()) {
        c->changePathInputs(apply);
    } else if (apply) {
        apply();
    }
}

// Callers check city() first, because c is used here without a null test.
void ShortesetPathPanel::zeroDisplayValues() {
    City* c = city();
    NetworkTool::setDisplayValues(c->_cnetwork, false);
    c->touchDrawing();
}

void ShortesetPathPanel::slot_button_0() {
    City* c = city();
    if (!c) return;
    // Stops a running job, where buttons 1, 2 and 4 instead need the City idle.
    c->stopJob();
    // Read before the origin combo is cleared. With a destination layer chosen, the
    // layer-destination mode runs; otherwise the cost mode runs.
    const int destination = layerIndex(1);
    setLayerIndex(0, 0);
    c->_origin_layer_id = -1;
    c->clearRoutes(true);
    c->resetNodeRoot();
    {
        QMutexLocker lock(&c->_mutex);
        c->_network_pickups.clear();
    }
    _root->_sel_mode = sel_mode_root;
    c->_eval_mode = destination != 0 ? mode_shortestpath_layer_d : mode_cost;
    zeroDisplayValues();
}

void ShortesetPathPanel::slot_button_1() {
    if (!idle()) return;
    City* c = city();
    const int origin = layerIndex(0);
    setLayerIndex(1, 0);
    c->_destination_layer_id = -1;
    c->clearRoutes();
    _root->_sel_mode = sel_mode_trace_route;
    // With an origin layer chosen, the layer-origin mode runs and the display values start from
    // zero. Otherwise the picked nodes are emptied and the simple mode runs.
    if (origin != 0) {
        c->_eval_mode = mode_shortestpath_layer_o;
        zeroDisplayValues();
    } else {
        {
            QMutexLocker lock(&c->_mutex);
            c->_network_pickups.clear();
        }
        c->_eval_mode = mode_shortestpath_simple;
    }
}

void ShortesetPathPanel::slot_button_2() {
    if (!idle()) return;
    // The picked nodes are kept here; only the routes are cleared.
    _root->_sel_mode = sel_mode_trace_route_add;
    city()->_eval_mode = mode_shortestpath_simple;
    city()->clearRoutes();
}

void ShortesetPathPanel::slot_button_3() {
    OpenglDraw* draw = _root ? _root->_opengldraw : nullptr;
    if (!draw) return;
    draw->toggleDeformedView();
    // Labels are switched to mode 0 only when the toggle turned the deformed view on.
    if (draw->_deformed) draw->_label_mode = 0;
}

void ShortesetPathPanel::slot_button_4() {
    if (!idle()) return;
    City* c = city();
    {
        // The three lists are emptied together under one lock.
        QMutexLocker lock(&c->_mutex);
        c->_trace_destinations.clear();
        c->_network_pickups.clear();
        c->_network_destinations.clear();
    }
    c->clearRoutes();
    _root->_sel_mode = sel_mode_shortestpath_furthest;
    c->_eval_mode = mode_shortestpath_furthest;
}

void ShortesetPathPanel::slot_button_5() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    _root->_sel_mode = sel_mode_isochrone_root;
    c->clearRoutes();
    {
        QMutexLocker lock(&c->_mutex);
        c->_network_pickups.clear();
    }
    zeroDisplayValues();
    c->_eval_mode = mode_return_path;
}

void ShortesetPathPanel::slot_button_6() {
    City* c = city();
    if (!c) return;
    const int origin = layerIndex(0), destination = layerIndex(1);
    // Both layers are needed. Otherwise the reason goes to sayWhyNothingHappened with the button's
    // text, and no job starts.
    if (origin == 0 || destination == 0) {
        // The combos list the model's element layers after their empty first item.
        const ControlPanel* panels = _owner;
        const bool anyLayer =
            panels && panels->_elementlayerpanel && panels->_elementlayerpanel->_cbbox_0->count() > 1;
        QString why;
        // A model without layers is reported first, since no choice in the combos could help then.
        if (!anyLayer)
            why = QStringLiteral("the model has no element layer");
        else if (origin == 0 && destination == 0)
            why = QStringLiteral(
                "no origin and no destination layer is chosen; choose both in the \"element layer(s)\" tab");
        else if (origin == 0)
            why = QStringLiteral("no origin layer is chosen; choose one in the \"element layer(s)\" tab");
        else
            why =
                QStringLiteral("no destination layer is chosen; choose one in the \"element layer(s)\" tab");
        sayWhyNothingHappened(c, _button_6->text(), why);
        return;
    }
    // Stopped before the routes are cleared, so the old job ends before the layer-to-layer job is
    // requested.
    c->stopJob();
    _root->_sel_mode = sel_mode_none;
    c->clearRoutes();
    zeroDisplayValues();
    c->requestJob(mode_shortestpath_layer_o_d);
}

void ShortesetPathPanel::slot_button_7() {
    // Requests the job with no idle check.
    if (City* c = city()) c->requestJob(mode_shortestpath_all);
}

void ShortesetPathPanel::slot_slider_0(int val) {
    City* c = city();
    if (!c) return;
    // The change runs inside restart, so the job is stopped and the cached paths are dropped
    // before the buffers change.
    restart([this, c, val] {
        // Both buffers take the slider's value in metres: 40 gives 40 for the search and the path,
        // and the label "buffer: 40 m".
        c->_buffer_dijkstra = val;
        c->_path_buffer = val;
        _label_slider_0->setText(QStringLiteral("buffer: %1 m").arg(val));
        // k back to 1; its slot runs here when k was above 1.
        _slider_2->setValue(1);
        // A nonzero buffer turns a simple search into the complex one; other modes are kept.
        if (val > 0 && c->_eval_mode == mode_shortestpath_simple) c->_eval_mode = mode_shortestpath_complex;
        // The betweenness result is marked as not evaluated, so it is computed again.
        c->_isEvaluated[evaluated_betweenness] = false;
        c->_isEvaluated[9] = false;
    });
}

void ShortesetPathPanel::slot_slider_1(int val) {
    // Only stored: unlike the other two sliders, this one does not restart the evaluation.
    if (City* c = city()) c->_hamilton_buffer = val;
    _label_slider_1->setText(QStringLiteral("buffer: %1 (0 for hamilton path)").arg(val));
}

void ShortesetPathPanel::slot_slider_2(int val) {
    City* c = city();
    if (!c) return;
    restart([this, c, val] {
        c->_k_paths = val;
        _label_slider_2->setText(QStringLiteral("k: %1 (1 for shortest)").arg(val));
        // The buffer back to 0; its slot runs here when the buffer was above 0.
        _slider_0->setValue(0);
        // k above 1 likewise turns a simple search into the complex one; k equal to 1 leaves the
        // mode as it is.
        if (val > 1 && c->_eval_mode == mode_shortestpath_simple) c->_eval_mode = mode_shortestpath_complex;
        c->_isEvaluated[evaluated_betweenness] = false;
        c->_isEvaluated[9] = false;
    });
}
