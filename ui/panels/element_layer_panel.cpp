/*
 * Builds the "element layer(s)" tab as three labelled combo boxes and turns a choice into City
 * state. refresh and setLayerNames rebuild the items under signal blockers, so no slot runs while
 * the lists change. Slot 0 (origins) and slot 1 (destinations) both go through chooseLayer.
 * chooseLayer records the layer id and adjusts the visual panel's checkboxes and slider. It then
 * refills the City's pickup or destination set with each element's nearest node, writing under the
 * City's mutex. Slot 2 only stores the weight column index.
 */
#include "element_layer_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QSlider>

#include "app.h"
#include "city.h"
#include "control_panel.h"
#include "network_tool.h"
#include "panel_layout.h"
#include "scene.h"
#include "visual_panel.h"

ElementLayerPanel::ElementLayerPanel(Scene* root, ControlPanel* owner) : ScenePanel(root, owner) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("element layer(s)"));
    using K = PanelWidgetKind;
    // clang-format off
    buildPanel(this, layout, {
        {K::Label, "_label_cbbox_0", "origin(s) from layer", 0, 0, 0, 0, 1, 1},
        {K::Combo, "_cbbox_0", "", 0, 0, 0, 1, 1, 1, "slot_cbbox_0(int)"},
        {K::Label, "_label_cbbox_1", "destination(s) from layer", 0, 0, 0, 2, 1, 1},
        {K::Combo, "_cbbox_1", "", 0, 0, 0, 3, 1, 1, "slot_cbbox_1(int)"},
        {K::Label, "_label_cbbox_2", "apply element value on layer", 0, 0, 0, 4, 1, 1},
        {K::Combo, "_cbbox_2", "", 0, 0, 0, 5, 1, 1, "slot_cbbox_2(int)"},
    },
    [this] {
        // The pointers are looked up by the object names given in the list above; refresh and
        // setLayerNames use them without a null check.
        _cbbox_0 = panelWidget<QComboBox>(this, "_cbbox_0");
        _cbbox_1 = panelWidget<QComboBox>(this, "_cbbox_1");
        _cbbox_2 = panelWidget<QComboBox>(this, "_cbbox_2");
    });
    // clang-format on
}

void ElementLayerPanel::refresh() {
    // Each combo ends with a single empty item, so index 0 always means no layer, and the blocker
    // keeps slot_cbbox_* from reacting to the clear.
    for (QComboBox* combo : {_cbbox_0, _cbbox_1, _cbbox_2}) {
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItem(QString());
    }
}

void ElementLayerPanel::setLayerNames(const QStringList& names) {
    for (QComboBox* combo : {_cbbox_0, _cbbox_1}) {
        const QSignalBlocker block(combo);
        while (combo->count() > 1) combo->removeItem(combo->count() - 1);
        // A combo that had no items gets its empty item back, so the names always start at index
        // 1; the third combo is left as it is.
        if (combo->count() == 0) combo->addItem(QString());
        combo->setItemText(0, QString());
        combo->addItems(names);
    }
}

void ElementLayerPanel::chooseLayer(QComboBox* combo, int val, bool destinations) {
    City* c = city();
    // Nothing is changed without a City or while the worker runs.
    if (!c || c->isRunning()) return;
    VisualPanel* visual = _owner ? _owner->_visualpanel : nullptr;
    const int layers = c->_generatrixpoints.size();
    // An index past the City's layers (a list from an older load) counts as no layer.
    const int id = val >= 1 && val - 1 < layers ? val - 1 : -1;
    (destinations ? c->_destination_layer_id : c->_origin_layer_id) = id;
    // With id -1 (the empty item, or an index past the layers) the node values are shown for no
    // layer; for example val 0, or val 3 with two layers, both give -1.
    NetworkTool::showNodeValues(id, c->_cnetwork, layers);
    std::set<Node*, NodeOrder>& set = destinations ? c->_network_destinations : c->_network_pickups;
    {
        QMutexLocker lock(&c->_mutex);
        // The set is emptied under the City's mutex, as every write to the picked sets in these
        // panels is.
        set.clear();
    }
    // No layer: both checkboxes are unchecked, the status text is emptied, and the set stays
    // empty.
    if (id < 0) {
        if (visual) {
            visual->_check_03->setChecked(false);
            visual->_check_04->setChecked(false);
        }
        c->_status_text = QString();
        c->touchDrawing();
        return;
    }
    if (visual) {
        visual->_check_03->setChecked(true);
        visual->_check_04->setChecked(true);
        visual->_check_01->setChecked(false);
        visual->_slider_0->setValue(5);
    }
    // The root and the routes are dropped before the set is refilled.
    c->resetNodeRoot();
    c->clearRoutes();
    {
        QMutexLocker lock(&c->_mutex);
        // Read again: the slots above may have changed the choice.
        const int current = combo->currentIndex() - 1;
        if (current >= 0 && current < c->_generatrixpoints.size()) {
            const ElementLayer& layer = c->_generatrixpoints[current];
            // Elements with no nearest node are skipped, and a node shared by several elements
            // enters the set once.
            for (const Element& e : layer.elements)
                if (e._nearest) set.insert(e._nearest);
            // For example, a layer named shops with 12 elements shows "shops spheres(12)".
            c->_status_text =
                layer.name + QStringLiteral(" spheres") + QStringLiteral("(%1)").arg(layer.elements.size());
        }
    }
    c->touchDrawing();
}

void ElementLayerPanel::slot_cbbox_0(int val) {
    chooseLayer(_cbbox_0, val, false);
}

void ElementLayerPanel::slot_cbbox_1(int val) {
    chooseLayer(_cbbox_1, val, true);
}

void ElementLayerPanel::slot_cbbox_2(int val) {
    City* c = city();
    if (!c || c->isRunning()) return;
    // The empty item stores -1; unlike chooseLayer, the index is neither checked against the layer
    // count nor applied to any set.
    c->_element_weight_id = val - 1;
}
