#pragma once

#include <QString>

#include "scene_panel.h"

class QLabel;

// The agent simulation's controls: the number of agents, the pause between their steps and the
// start button. The control panel does not show it.
class MASToolPanel : public ScenePanel {
    Q_OBJECT

public:
    explicit MASToolPanel(Scene* root, ControlPanel* owner = nullptr);

    // The agent counts the field accepts; others are brought to the nearest end.
    static constexpr int kMinAgents = 1;
    static constexpr int kMaxAgents = 10000;

    QLabel* _label_slider_0 = nullptr;

public slots:
    void slot_slider_0(int val);
    void slot_lineedit_0(QString str);
    void slot_button_0();
};
