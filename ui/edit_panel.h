#pragma once

#include <QWidget>
#include <vector>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;
class Scene;

// The "edit" tab: editing the street network and its costs. Holds the up- and down-load sliders and
// one slider row per edge type, rebuilt by the scene after every network generation. The buttons are
// disabled, and the sliders only show their values.
class EditPanel : public QWidget {
    Q_OBJECT

public:
    explicit EditPanel(Scene* root);

    // Appends the row of one edge type: its label ("edge_<type>: <speed>" or "edge_<type>: off"),
    // a colour bar in the type's palette colour and a slider holding int(5 / weight) in 4..100.
    void addEdgeTypeRow(int type, double weight);
    // Removes and deletes every edge-type row; the next row is 12 again.
    void clearEdgeTypeRows();
    // Sets both load sliders (factor x 10) without running their slots, and updates their labels.
    void setLoadSliders(int up, int down);

    // Highest type id whose label is placed at its own index by padding with empty labels.
    static constexpr int kMaxPaddedEdgeType = 1023;

    static QString edgeTypeLabelText(int type, double weight);
    static QString upLoadLabelText(int value);
    static QString downLoadLabelText(int value);

    Scene* _root;
    QPushButton* _button_0 = nullptr;
    QPushButton* _button_1 = nullptr;
    QPushButton* _button_2 = nullptr;
    QPushButton* _button_3 = nullptr;
    QLabel* _label_slider_0 = nullptr;
    QSlider* _slider_0 = nullptr;
    QLabel* _label_slider_1 = nullptr;
    QSlider* _slider_1 = nullptr;
    QLabel* _label_slider_3 = nullptr;
    int _next_row = 0;
    QGridLayout* _layout = nullptr;
    // Indexed by edge type; types without a row hold empty labels that are never shown.
    std::vector<QLabel*> _edge_type_labels;
    std::vector<QSlider*> _edge_type_sliders;
    std::vector<QFrame*> _edge_type_colorbars;

public slots:
    void slot_slider_0(int val);
    void slot_slider_1(int val);
};
