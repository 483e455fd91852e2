#pragma once

#include <QString>
#include <vector>

#include "scene_panel.h"

class QLabel;
class QPushButton;
class QSlider;

// The "evaluation(total)" tab: measures over the whole network (degree, mini-sum and mini-max
// closeness, PageRank, betweenness), one button per measure, and the mix weights of the composite
// value. The "Page Rank" and "Betweenness(single path)" buttons, the weight sliders and their
// labels are built and connected but not shown.
class EvaluationPanel : public ScenePanel {
    Q_OBJECT

public:
    explicit EvaluationPanel(Scene* root, ControlPanel* owner = nullptr);

    // The weight of evaluation slot i (from the slot name's third "_" field) := val / 100, its label
    // shows val, and every node's display value is mixed again and _sorted_nodes re-sorted. While a
    // job runs, only the label changes: the weight and the mix follow when the job has ended.
    void setMixWeight(QString slotName, int val);

    std::vector<QPushButton*> _eval_buttons;
    std::vector<QLabel*> _value_labels;
    std::vector<QSlider*> _mix_sliders;

public slots:
    void slot_button_0() { requestMeasure(0); }
    void slot_button_1() { requestMeasure(1); }
    void slot_button_2() { requestMeasure(2); }
    void slot_button_3() { requestMeasure(3); }
    void slot_button_4() { requestMeasure(4); }
    void slot_button_5() { requestMeasure(5); }
    void slot_button_6() { requestMeasure(6); }
    void slot_button_7() { requestMeasure(7); }
    void slot_slider_0(int val) { setMixWeight(QStringLiteral("EvaluationPanel::slot_slider_0"), val); }
    void slot_slider_1(int val) { setMixWeight(QStringLiteral("EvaluationPanel::slot_slider_1"), val); }
    void slot_slider_2(int val) { setMixWeight(QStringLiteral("EvaluationPanel::slot_slider_2"), val); }
    void slot_slider_3(int val) { setMixWeight(QStringLiteral("EvaluationPanel::slot_slider_3"), val); }
    void slot_slider_4(int val) { setMixWeight(QStringLiteral("EvaluationPanel::slot_slider_4"), val); }
    void slot_slider_5(int val) { setMixWeight(QStringLiteral("EvaluationPanel::slot_slider_5"), val); }
    void slot_slider_6(int val) { setMixWeight(QStringLiteral("EvaluationPanel::slot_slider_6"), val); }
    void slot_slider_7(int val) { setMixWeight(QStringLiteral("EvaluationPanel::slot_slider_7"), val); }

private:
    // The whole-network request of row i: no selection mode, the running job stopped, the picked
    // origins dropped (all rows but Degree), no origin layer, no fixed circle size, then the row's job.
    void requestMeasure(int row);
    // Writes the pending weights and mixes again, when the worker is idle.
    void applyMix();

    // Per slot the weight (x 100) still to be written, or the smallest int for none.
    std::vector<int> _pending_weights;
};
