#pragma once

#include "scene_panel.h"

class QLabel;
class QPushButton;
class QSlider;

// The "evaluation(specify)" tab: measures from picked nodes (the buttons set what a click in the view
// picks and which job it starts) or from the origin and destination element layers.
//
// Below the layer buttons: "set nodes(unsolved)" (the click marks the nodes within the range of the
// picked ones), the range slider in tens of metres with its label, "unsolved nodes" beside it, and
// "parking capacity" (the measure of the parking layer).
//
// Built hidden: the closeness label and slider (the number of nodes of the mini-sum closeness of the
// picked nodes) and the second range label.
class EvaluationPanel2 : public ScenePanel {
    Q_OBJECT

public:
    explicit EvaluationPanel2(Scene* root, ControlPanel* owner = nullptr);

    QPushButton* _button_0 = nullptr;   // set nodes(unsolved)
    QPushButton* _button_1 = nullptr;   // unsolved nodes
    QPushButton* _button_16 = nullptr;  // parking capacity
    QLabel* _label_slider_0 = nullptr;  // unsolved range
    QLabel* _label_slider_1 = nullptr;  // second range label
    QSlider* _slider_0 = nullptr;       // unsolved range, x 10 m
    QLabel* _label_slider_2 = nullptr;  // closeness
    QSlider* _slider_2 = nullptr;       // closeness node count

public slots:
    void slot_button_0();
    void slot_slider_0(int val);
    void slot_button_1();
    void slot_button_2() {}
    void slot_slider_1(int val);
    void slot_slider_2(int val);
    void slot_button_3();
    void slot_button_4();
    void slot_button_5();
    void slot_button_6();
    void slot_button_7();
    void slot_button_8() {}
    void slot_button_9();
    void slot_button_10();
    void slot_button_11();
    void slot_button_12();
    void slot_button_13();
    void slot_button_14();
    void slot_button_15();
    // Parking capacity of the element layer "parking": stops a running job and starts the measure; a
    // model without that layer gets a message and nothing starts.
    void slot_button_16();

private:
    // Stops the running job, sets the selection and evaluation modes, empties the picked sets (and,
    // with resetRoot, the root and the routes), and zeroes the display values and pass counts. The
    // clicks in the view start the job.
    void prepareClicks(int selMode, int evalMode, bool resetRoot);
};
