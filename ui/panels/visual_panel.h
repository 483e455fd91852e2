#pragma once

#include "scene_panel.h"

class OpenglDraw;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

// The "visualize" tab: how the network is drawn. Its slots write the drawing settings of the view
// (OpenglDraw), the scene's display flags and a few City members; the contour, kriging-contour and
// gravity boxes start their jobs. The keys of the view step the "node circle size" slider, toggle
// the "black background" box and move the "edge color" box through these widgets.
//
// The contour, kriging-contour, grid-surface, kriging-surface, obstacles and gravity boxes, the
// gravity-index spin box and the flow slider are built hidden: their slots read them.
class VisualPanel : public ScenePanel {
    Q_OBJECT

public:
    explicit VisualPanel(Scene* root, ControlPanel* owner = nullptr);

    QSlider* _slider_0 = nullptr;  // node circle size
    QSlider* _slider_8 = nullptr;  // node font size
    QCheckBox* _check_01 = nullptr;
    QCheckBox* _check_15 = nullptr;
    QCheckBox* _check_16 = nullptr;
    QCheckBox* _check_02 = nullptr;
    QCheckBox* _check_03 = nullptr;
    QCheckBox* _check_04 = nullptr;
    QCheckBox* _check_05 = nullptr;
    QCheckBox* _check_07 = nullptr;
    QComboBox* _cbbox_0 = nullptr;   // edge color
    QCheckBox* _check_06 = nullptr;  // black background
    QPushButton* _button_0 = nullptr;
    QPushButton* _button_1 = nullptr;
    QPushButton* _button_4 = nullptr;
    QSlider* _slider_6 = nullptr;  // edge opacity
    QSlider* _slider_1 = nullptr;  // spectrum opacity
    QSlider* _slider_2 = nullptr;  // grid opacity
    QSlider* _slider_3 = nullptr;  // texture opacity
    QLabel* _label_slider_4 = nullptr;
    QSlider* _slider_4 = nullptr;  // high rank
    QLabel* _label_slider_5 = nullptr;
    QSlider* _slider_5 = nullptr;  // height
    QCheckBox* _check_10 = nullptr;
    QPushButton* _button_2 = nullptr;
    QPushButton* _button_3 = nullptr;
    QCheckBox* _check_17 = nullptr;  // node labels
    // Built hidden.
    QCheckBox* _check_08 = nullptr;  // contour
    QCheckBox* _check_09 = nullptr;  // kriging contour
    QCheckBox* _check_11 = nullptr;  // grid surface
    QCheckBox* _check_12 = nullptr;  // kriging surface
    QCheckBox* _check_13 = nullptr;  // gravity
    QCheckBox* _check_14 = nullptr;  // obstacles
    QSpinBox* _spin_0 = nullptr;     // gravity index
    QSlider* _slider_7 = nullptr;    // flow
    // The camera path of "cambox/" and the recording of frames.
    QLabel* _label_button_5 = nullptr;  // camera keys: N
    QPushButton* _button_5 = nullptr;   // add camera key
    QPushButton* _button_6 = nullptr;   // clear camera keys
    QPushButton* _button_7 = nullptr;   // play camera path
    QCheckBox* _check_18 = nullptr;     // record frames
    QPushButton* _button_8 = nullptr;   // frames folder

    // The "node labels" box follows the drawing's label mode (a drop turns the labels on again).
    void syncLabelMode();
    // The label counting the key files of "cambox/".
    void refreshCameraKeys();
    // The "record frames" box follows the scene's recording (a recorded flight's end ends it).
    void syncRecording();

public slots:
    void slot_slider_0(int val);
    void slot_check_00(int);
    void slot_check_01(int);
    void slot_check_02(int);
    void slot_check_03(int);
    void slot_check_04(int);
    void slot_check_05(int);
    void slot_check_06(int);
    void slot_check_07(int);
    void slot_check_08(int);
    void slot_check_09(int);
    void slot_check_10(int);
    void slot_check_11(int);
    void slot_check_12(int);
    void slot_check_13(int);
    void slot_check_14(int);
    void slot_check_15(int);
    void slot_check_16(int);
    void slot_check_17(int);
    void slot_cbbox_0(int index);
    void slot_spin_0(int val);
    void slot_button_0();
    void slot_button_1();
    void slot_slider_1(int val);
    void slot_slider_2(int val);
    void slot_slider_3(int val);
    void slot_button_2();
    void slot_button_3();
    void slot_button_4();
    void slot_slider_4(int val);
    void slot_slider_5(int val);
    void slot_slider_6(int val);
    void slot_slider_7(int val);
    void slot_slider_8(int val);
    void slot_button_5();
    void slot_button_6();
    void slot_button_7();
    void slot_check_18(int);
    void slot_button_8();

private:
    OpenglDraw* draw() const;
    // Checking a contour or kriging-contour box starts its job (the other box is unticked first);
    // unchecking stops a running job and leaves no mode.
    void switchContour(QCheckBox* box, QCheckBox* other, int mode);
    // The gravity job with the spin box's index, started afresh.
    void startGravity();
};
