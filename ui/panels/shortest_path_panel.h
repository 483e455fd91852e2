#pragma once

#include <functional>

#include "scene_panel.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

// The "shortest path" tab: what a click in the view means for the path searches (origin,
// destination, furthest node, origin of a return path), the mode the click or a button then runs,
// and the search parameters: cost buffer, Hamiltonian allowance and k. The buffer and k sliders are
// exclusive: moving one sets the other back to its start (buffer 0, k 1), whose slot runs inside.
// Every change that alters found paths goes through EditPanel::restartEvaluation.
class ShortesetPathPanel : public ScenePanel {
    Q_OBJECT

public:
    explicit ShortesetPathPanel(Scene* root, ControlPanel* owner = nullptr);

    QGridLayout* _layout = nullptr;
    int _row = 0;
    QPushButton* _button_0 = nullptr;
    QPushButton* _button_1 = nullptr;
    QPushButton* _button_2 = nullptr;
    QPushButton* _button_4 = nullptr;
    QLabel* _label_slider_0 = nullptr;
    QSlider* _slider_0 = nullptr;
    QPushButton* _button_5 = nullptr;
    QLabel* _label_slider_1 = nullptr;
    QSlider* _slider_1 = nullptr;
    QLabel* _label_slider_2 = nullptr;
    QSlider* _slider_2 = nullptr;
    QPushButton* _button_6 = nullptr;

public slots:
    void slot_button_0();
    void slot_button_1();
    void slot_button_2();
    void slot_button_3();
    void slot_button_4();
    void slot_slider_0(int val);
    void slot_button_5();
    void slot_button_6();
    void slot_button_7();
    void slot_slider_1(int val);
    void slot_slider_2(int val);

private:
    // Current index of the element layer panel's origin (0) or destination (1) combo; 0 without one.
    int layerIndex(int which) const;
    void setLayerIndex(int which, int index);
    // Through the edit panel's restart (the job stopped, the path cache emptied, `apply`, started).
    void restart(const std::function<void()>& apply);
    void zeroDisplayValues();
};
