#pragma once

#include "scene_panel.h"

class ControlPanel;
class QComboBox;

// The "element layer(s)" tab: which element layer is the origin, which the destination, and which
// attribute column weights the elements. Item 0 of every combo box is the empty item (no layer);
// the scene appends the layer names after each load. Choosing an origin or destination layer, while
// no job runs, fills the City's origins or destinations with the nodes nearest to the layer's
// elements.
class ElementLayerPanel : public ScenePanel {
    Q_OBJECT

public:
    ElementLayerPanel(Scene* root, ControlPanel* owner);

    // Empties the three combo boxes to one empty item each, running no slot.
    void refresh();
    // The origin and destination combos become one empty item followed by the layer names.
    void setLayerNames(const QStringList& names);

    QComboBox* _cbbox_0 = nullptr;
    QComboBox* _cbbox_1 = nullptr;
    QComboBox* _cbbox_2 = nullptr;

public slots:
    void slot_cbbox_0(int val);
    void slot_cbbox_1(int val);
    void slot_cbbox_2(int val);

private:
    // The origin (destinations false) or destination layer chosen at combo index val.
    void chooseLayer(QComboBox* combo, int val, bool destinations);
};
