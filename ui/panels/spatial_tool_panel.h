#pragma once

#include <QString>

#include "scene_panel.h"

class ControlPanel;
class QLabel;

// The openness controls: the check range, the openness of every node, and the local check that a
// click on a node starts. The control panel does not show it.
class SpatialToolPanel : public ScenePanel {
    Q_OBJECT

public:
    SpatialToolPanel(Scene* root, ControlPanel* owner);

    // "check range %1 m", or "check range = infinity" for 0 (the tool's own range).
    static QString rangeText(double metres);

    QLabel* _label_slider_0 = nullptr;

public slots:
    void slot_slider_0(int val);
    void slot_button_0();
    void slot_button_1();
};
