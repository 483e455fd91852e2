/*
 * Holds the openness controls: a slider that sets the City's check range in 10 m steps, a button
 * that requests the openness job, and a button that readies a local check for the next clicked
 * node. The slider and its label start from the City's range when the panel is built.
 */
#include "spatial_tool_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>

#include "app.h"
#include "city.h"
#include "control_panel.h"
#include "eval_mode.h"
#include "panel_layout.h"
#include "scene.h"
#include "selection_mode.h"
#include "spatial_tool_base.h"
#include "visual_panel.h"

SpatialToolPanel::SpatialToolPanel(Scene* root, ControlPanel* owner) : ScenePanel(root, owner) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("openness"));
    const City* c = city();
    const double range = c ? c->_check_range : 0.0;
    // The label and the slider start from the City's range: 250 m starts the slider at 25, 255 m
    // truncates to 25 too, and without a City both start at 0.
    const QByteArray label = rangeText(range).toUtf8();
    using K = PanelWidgetKind;
    // The slider moves in steps of 10 m; 0 is the tool's own range.
    // clang-format off
    buildPanel(this, layout, {
        {K::Label,  "_label_slider_0", label.constData(), 0, 0, 0, 0, 1, 2},
        {K::Slider, "_slider_0", "", 0, 100, int(range / 10), 1, 1, 2, "slot_slider_0(int)"},
        {K::Button, "_button_0", "openness check", 0, 0, 0, 2, 1, 2, "slot_button_0()"},
        {K::Button, "_button_1", "local check", 0, 0, 0, 3, 1, 2, "slot_button_1()"},
    },
    [this] { _label_slider_0 = panelWidget<QLabel>(this, "_label_slider_0"); });
    // clang-format on
}

QString SpatialToolPanel::rangeText(double metres) {
    if (metres == 0.0) return QStringLiteral("check range = infinity");
    // Format 'g' prints 250 as "check range 250 m".
    return QStringLiteral("check range %1 m").arg(metres, 0, 'g');
}

void SpatialToolPanel::slot_slider_0(int val) {
    // Slider 25 gives 250 m; 0 gives 0, which is shown as infinity.
    const double range = val * 10.0;
    if (City* c = city()) c->_check_range = range;
    _label_slider_0->setText(rangeText(range));
}

void SpatialToolPanel::slot_button_0() {
    City* c = city();
    if (!c || c->isRunning()) return;
    c->requestJob(mode_spatialcheck);
    // Once the job is requested, the visual panel's first combo is switched to index 4.
    if (_owner && _owner->_visualpanel) _owner->_visualpanel->_cbbox_0->setCurrentIndex(4);
}

void SpatialToolPanel::slot_button_1() {
    City* c = city();
    if (!c) return;
    // An openness job writes the rays: it has ended before they are emptied.
    c->stopJob();
    c->_eval_mode = mode_local_check;
    if (_root) _root->_sel_mode = sel_mode_spatial_check_origin;
    {
        // The rays and hit points are emptied under _mutex; a redraw is then asked for.
        QMutexLocker lock(&c->_mutex);
        if (c->_spatial_tool) {
            c->_spatial_tool->_rayLines.clear();
            c->_spatial_tool->_hitPoints.clear();
        }
    }
    c->touchDrawing();
}
