#pragma once

#include <QString>
#include <QStringList>

#include "scene_panel.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// The "area" tab: picking nodes, sphere division to go and to come from them, the six clustering
// methods with their cluster count and what they cluster, and the minimum spanning trees and the
// complete graph over the picked nodes. "custom method (k+w)" and "MST2" are built and connected but
// not shown.
class AreaPanel : public ScenePanel {
    Q_OBJECT

public:
    explicit AreaPanel(Scene* root, ControlPanel* owner = nullptr);

    // The cluster combo lists the default, the picked nodes and the layers of a new load, and shows
    // the item of the City's `choice` (a ClusterItemsChoice or a layer index); no slot runs.
    void setLayerNames(const QStringList& names, int choice);
    // The combo item of a choice, and the choice of a combo item.
    static int itemOfChoice(int choice) { return choice + 2; }
    static int choiceOfItem(int item) { return item - 2; }

    QPushButton* _button_0 = nullptr;   // set nodes
    QPushButton* _button_1 = nullptr;   // sphere(to go)
    QPushButton* _button_2 = nullptr;   // sphere(to come)
    QLineEdit* _edit_0 = nullptr;       // number of clusters
    // What the clustering buttons cluster: item 0 the City's default (its element layer while the
    // model has element layers, else the picked nodes), item 1 the picked nodes, then one item per
    // element layer of the model.
    QComboBox* _cbbox_0 = nullptr;
    QPushButton* _button_3 = nullptr;   // k_means (Euclid)
    QPushButton* _button_4 = nullptr;   // k_means (network)
    QPushButton* _button_5 = nullptr;   // k_means++ (network)
    QPushButton* _button_6 = nullptr;   // ward method (network)
    QPushButton* _button_7 = nullptr;   // ward method (Euclid)
    QPushButton* _button_8 = nullptr;   // custom method (k+w), not shown
    QPushButton* _button_9 = nullptr;   // MST
    QPushButton* _button_10 = nullptr;  // MST2, not shown
    QPushButton* _button_11 = nullptr;  // complete graph

public slots:
    void slot_button_0();
    void slot_button_1();
    void slot_button_2();
    void slot_button_3();
    void slot_button_4();
    void slot_button_5();
    void slot_button_6();
    void slot_button_7();
    void slot_button_8();
    void slot_button_9();
    void slot_button_10();
    void slot_button_11();
    void slot_edit_0(QString str);
    void slot_cbbox_0(int val);

private:
    // The current index of the origin-layer combo of the element-layer tab (0: no layer).
    int originLayerIndex() const;
    // Sets the edge-colour combo of the visualize tab (its slot runs when the index changes).
    void showEdgeColour(int index);
    // A sphere button: idle only; the job starts when nodes are picked.
    void startSphere(int mode);
    // A clustering button: the running job stopped, the results cleared, then the job of `mode`
    // over the chosen items: by default the origin layer or the picked nodes, else the picked nodes
    // (whose number caps the cluster count) or one element layer. Nothing to cluster: says why and
    // starts nothing.
    void startClustering(int mode);
    // A spanning-tree or complete-graph button: the running job stopped, the routes cleared, the job
    // started.
    void startTree(int mode);
};
