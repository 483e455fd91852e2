#pragma once

#include <QWidget>

class ControlPanel;
class QComboBox;
class Scene;

// The "element layer(s)" tab: which element layer is the origin, which the destination, and which
// attribute column weights the elements. Item 0 of every combo box is the empty item (no layer);
// the scene appends the layer names after each load. The choices have no slots: choosing changes
// nothing else.
class ElementLayerPanel : public QWidget {
    Q_OBJECT

public:
    ElementLayerPanel(Scene* root, ControlPanel* owner);

    // Empties the three combo boxes to one empty item each, running no slot.
    void refresh();
    // The origin and destination combos become one empty item followed by the layer names.
    void setLayerNames(const QStringList& names);

    Scene* _root;
    ControlPanel* _owner;
    QComboBox* _cbbox_0 = nullptr;
    QComboBox* _cbbox_1 = nullptr;
    QComboBox* _cbbox_2 = nullptr;
};
