#pragma once

#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "scene_panel.h"

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

// The "edit" tab: editing the street network and its costs. Two buttons choose the connect and
// disconnect click modes, "Revert Street" loads the model file again (asking first when edits are
// not saved), "Export(.3dm)" writes the network; the up- and down-load sliders and one slider row
// per edge type (rebuilt by the scene after every network generation) set the costs. Every cost
// change goes through City::changePathInputs: the running job is stopped, the change applied and the
// job started again.
class EditPanel : public ScenePanel {
    Q_OBJECT

public:
    explicit EditPanel(Scene* root, ControlPanel* owner = nullptr);

    // Appends the row of one edge type: its label ("edge_<type>: <speed>" or "edge_<type>: off"),
    // a colour bar in the type's palette colour and a slider holding 5 / weight in 4..100. A weight
    // that is not positive and finite is refused: the row shows weight 1.
    void addEdgeTypeRow(int type, double weight);
    // Removes and deletes every edge-type row; the next row is 12 again.
    void clearEdgeTypeRows();
    // Sets both load sliders (factor x 10) without running their slots, and updates their labels.
    void setLoadSliders(int up, int down);

    // Reads the speed factors of the edge-type rows from an edge-weight file (one per line; a line
    // that is no positive number leaves its row as it is) and applies the weights 1 / factor with the
    // load factors 3 and -1 (setEdgeTypeFactors). A file that cannot be read still sets the load
    // factors. A toast (and a console line) says what was set (edgeWeightsSetText).
    void loadEdgeWeights(const QString& path);
    // Load factors 0, every edge-type row weight 1.
    void resetEdgeWeights();
    // Shows the load sliders (x 10) and the speed factors of the rows in row order (slider
    // int(factor x 5); NaN: the row keeps its weight), then applies the weights 1 / factor in one
    // restart of the job. Returns the number of rows that got a weight.
    int setEdgeTypeFactors(int upLoad, int downLoad, const std::vector<double>& factors);

    // Restarts the current job after a cost change: City::changePathInputs with `apply` (the job
    // stopped, the path cache emptied, the change applied, the job started again), then a deformed
    // view moves to the new distances.
    void restartEvaluation(const std::function<void()>& apply = {});
    // Highest type id whose label is placed at its own index by padding with empty labels.
    static constexpr int kMaxPaddedEdgeType = 1023;
    // Slots exist for the edge types 0..kEdgeTypeSlots - 1; rows of other types change nothing.
    static constexpr int kEdgeTypeSlots = 62;

    static QString edgeTypeLabelText(int type, double weight);
    static QString upLoadLabelText(int value);
    static QString downLoadLabelText(int value);
    // The weight a slider value stands for: 5 / value, never below 1 for type 0.
    static double sliderWeight(int type, int value);
    // The slider value of a weight: 5 / weight held in 4..100 (a weight that is not positive and
    // finite gives 5).
    static int weightSliderValue(double weight);

    QPushButton* _button_0 = nullptr;
    QPushButton* _button_1 = nullptr;
    QPushButton* _button_2 = nullptr;
    QPushButton* _button_3 = nullptr;
    QPushButton* _button_4 = nullptr;  // "Save Street": the network file
    QLabel* _label_slider_0 = nullptr;
    QSlider* _slider_0 = nullptr;
    QLabel* _label_slider_1 = nullptr;
    QSlider* _slider_1 = nullptr;
    QLabel* _label_slider_3 = nullptr;  // the water level; built, not shown
    int _next_row = 0;
    QGridLayout* _layout = nullptr;
    // Indexed by edge type (up to kMaxPaddedEdgeType; larger ids follow unpadded); types without a
    // row hold empty labels that are never shown. The data text reads this list.
    std::vector<QLabel*> _edge_type_labels;
    // The label of each edge-type row by its type id.
    std::map<int, QLabel*> _edge_type_label_by_id;
    std::vector<QSlider*> _edge_type_sliders;
    // The type id of each row, in row order.
    std::vector<int> _edge_type_ids;
    std::vector<QFrame*> _edge_type_colorbars;

public slots:
    void slot_button_0();
    void slot_button_1();
    void slot_button_2();
    void slot_button_3();
    void slot_button_4();
    void slot_slider_0(int val);
    void slot_slider_1(int val);
    void slot_slider_3(int val);
    void slot_slider_edge_0(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_0"), val); }
    void slot_slider_edge_1(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_1"), val); }
    void slot_slider_edge_2(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_2"), val); }
    void slot_slider_edge_3(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_3"), val); }
    void slot_slider_edge_4(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_4"), val); }
    void slot_slider_edge_5(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_5"), val); }
    void slot_slider_edge_6(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_6"), val); }
    void slot_slider_edge_7(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_7"), val); }
    void slot_slider_edge_8(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_8"), val); }
    void slot_slider_edge_9(int val) { edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_9"), val); }
    void slot_slider_edge_10(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_10"), val);
    }
    void slot_slider_edge_11(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_11"), val);
    }
    void slot_slider_edge_12(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_12"), val);
    }
    void slot_slider_edge_13(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_13"), val);
    }
    void slot_slider_edge_14(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_14"), val);
    }
    void slot_slider_edge_15(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_15"), val);
    }
    void slot_slider_edge_16(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_16"), val);
    }
    void slot_slider_edge_17(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_17"), val);
    }
    void slot_slider_edge_18(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_18"), val);
    }
    void slot_slider_edge_19(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_19"), val);
    }
    void slot_slider_edge_20(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_20"), val);
    }
    void slot_slider_edge_21(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_21"), val);
    }
    void slot_slider_edge_22(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_22"), val);
    }
    void slot_slider_edge_23(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_23"), val);
    }
    void slot_slider_edge_24(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_24"), val);
    }
    void slot_slider_edge_25(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_25"), val);
    }
    void slot_slider_edge_26(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_26"), val);
    }
    void slot_slider_edge_27(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_27"), val);
    }
    void slot_slider_edge_28(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_28"), val);
    }
    void slot_slider_edge_29(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_29"), val);
    }
    void slot_slider_edge_30(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_30"), val);
    }
    void slot_slider_edge_31(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_31"), val);
    }
    void slot_slider_edge_32(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_32"), val);
    }
    void slot_slider_edge_33(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_33"), val);
    }
    void slot_slider_edge_34(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_34"), val);
    }
    void slot_slider_edge_35(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_35"), val);
    }
    void slot_slider_edge_36(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_36"), val);
    }
    void slot_slider_edge_37(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_37"), val);
    }
    void slot_slider_edge_38(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_38"), val);
    }
    void slot_slider_edge_39(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_39"), val);
    }
    void slot_slider_edge_40(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_40"), val);
    }
    void slot_slider_edge_41(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_41"), val);
    }
    void slot_slider_edge_42(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_42"), val);
    }
    void slot_slider_edge_43(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_43"), val);
    }
    void slot_slider_edge_44(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_44"), val);
    }
    void slot_slider_edge_45(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_45"), val);
    }
    void slot_slider_edge_46(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_46"), val);
    }
    void slot_slider_edge_47(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_47"), val);
    }
    void slot_slider_edge_48(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_48"), val);
    }
    void slot_slider_edge_49(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_49"), val);
    }
    void slot_slider_edge_50(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_50"), val);
    }
    void slot_slider_edge_51(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_51"), val);
    }
    void slot_slider_edge_52(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_52"), val);
    }
    void slot_slider_edge_53(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_53"), val);
    }
    void slot_slider_edge_54(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_54"), val);
    }
    void slot_slider_edge_55(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_55"), val);
    }
    void slot_slider_edge_56(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_56"), val);
    }
    void slot_slider_edge_57(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_57"), val);
    }
    void slot_slider_edge_58(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_58"), val);
    }
    void slot_slider_edge_59(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_59"), val);
    }
    void slot_slider_edge_60(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_60"), val);
    }
    void slot_slider_edge_61(int val) {
        edgeFunction1(QStringLiteral("EditPanel::slot_slider_edge_61"), val);
    }
    // Applies a new slider value to the edge type named by the slot name's fourth "_" field.
    void edgeFunction1(QString functionname, int val);

private:
    // Re-costs every edge-type row with the load factors (x 10) and restarts the job.
    void applyLoads(int up, int down);
};
