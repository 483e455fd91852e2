/*
 * Builds the "area" tab from a widget table and turns its buttons into City jobs. Each start
 * method sets the scene's selection mode, clears earlier results, sets the City's evaluation mode
 * and calls requestJob, or explains through sayWhyNothingHappened why nothing started. Several
 * City fields that a running job reads are written under City::_mutex. The cluster combo's items
 * map to City choices by an offset of two, and the tab reaches sibling tabs through the owning
 * ControlPanel to read the origin layer and to set the edge colour.
 */
#include "area_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalBlocker>

#include "app.h"
#include "city.h"
#include "cluster_items.h"
#include "control_panel.h"
#include "element_layer_panel.h"
#include "eval_mode.h"
#include "mode_table.h"
#include "network_tool.h"
#include "panel_layout.h"
#include "panel_notice.h"
#include "scene.h"
#include "selection_mode.h"
#include "visual_panel.h"

AreaPanel::AreaPanel(Scene* root, ControlPanel* owner) : ScenePanel(root, owner) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("area"));
    // The tab keeps a fixed width and takes its preferred height.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    using K = PanelWidgetKind;
    // The cluster field shows "5" and the cluster combo its default before they are connected, so no
    // slot runs at construction.
    // clang-format off
    buildPanel(this, layout, {
        {K::Button,   "_button_0", "set nodes", 0, 0, 0, 0, 1, 2, "slot_button_0()"},
        {K::Button,   "_button_1", "sphere(to go)", 0, 0, 0, 2, 1, 2, "slot_button_1()"},
        {K::Button,   "_button_2", "sphere(to come)", 0, 0, 0, 3, 1, 2, "slot_button_2()"},
        {K::Label,    "_label_sphere", "sphere", 0, 0, 0, 1, 1, 2},
        {K::Label,    "_label_edit_0", "number of clusters", 0, 0, 0, 4, 1, 2},
        {K::LineEdit, "_edit_0", "5", 0, 0, 0, 5, 1, 2, "slot_edit_0(QString)"},
        {K::Combo,    "_cbbox_0", "cluster: layer, else picked nodes|cluster: picked nodes", 0, 0, 0, 6, 1, 2, "slot_cbbox_0(int)"},
        {K::Button,   "_button_3", "k_means (Euclid)", 0, 0, 0, 7, 1, 2, "slot_button_3()"},
        {K::Button,   "_button_4", "k_means (network)", 0, 0, 0, 8, 1, 2, "slot_button_4()"},
        {K::Button,   "_button_5", "k_means++ (network)", 0, 0, 0, 9, 1, 2, "slot_button_5()"},
        {K::Button,   "_button_6", "ward method (network)", 0, 0, 0, 10, 1, 2, "slot_button_6()"},
        {K::Button,   "_button_7", "ward method (Euclid)", 0, 0, 0, 11, 1, 2, "slot_button_7()"},
        {K::Button,   "_button_8", "custom method (k+w)", 0, 0, 0, -1, 1, 2, "slot_button_8()"},
        {K::Label,    "_label_network", "network", 0, 0, 0, 12, 1, 2},
        {K::Button,   "_button_9", "MST", 0, 0, 0, 13, 1, 2, "slot_button_9()"},
        {K::Button,   "_button_10", "MST2", 0, 0, 0, -1, 1, 2, "slot_button_10()"},
        {K::Button,   "_button_11", "complete graph", 0, 0, 0, 14, 1, 2, "slot_button_11()"},
    },
    [this] {
        // Each field is filled by looking up the table's widget by its object name.
        _button_0 = panelWidget<QPushButton>(this, "_button_0");
        _button_1 = panelWidget<QPushButton>(this, "_button_1");
        _button_2 = panelWidget<QPushButton>(this, "_button_2");
        _edit_0 = panelWidget<QLineEdit>(this, "_edit_0");
        _cbbox_0 = panelWidget<QComboBox>(this, "_cbbox_0");
        _button_3 = panelWidget<QPushButton>(this, "_button_3");
        _button_4 = panelWidget<QPushButton>(this, "_button_4");
        _button_5 = panelWidget<QPushButton>(this, "_button_5");
        _button_6 = panelWidget<QPushButton>(this, "_button_6");
        _button_7 = panelWidget<QPushButton>(this, "_button_7");
        _button_8 = panelWidget<QPushButton>(this, "_button_8");
        _button_9 = panelWidget<QPushButton>(this, "_button_9");
        _button_10 = panelWidget<QPushButton>(this, "_button_10");
        _button_11 = panelWidget<QPushButton>(this, "_button_11");
    });
    // clang-format on
}

namespace {

// The text of the button that starts a clustering mode.
QString clusteringName(int mode) {
    // So that messages name the clustering by the text of its button.
    return QString(modeFacts(mode).clusterButton);
}

}  // namespace

void AreaPanel::setLayerNames(const QStringList& names, int choice) {
    // Without the blocker, every removeItem, addItem and setCurrentIndex could run slot_cbbox_0
    // and overwrite the City's choice.
    const QSignalBlocker block(_cbbox_0);
    // The default and the picked nodes stay; the layers of the model follow them.
    while (_cbbox_0->count() > 2) _cbbox_0->removeItem(_cbbox_0->count() - 1);
    // With names A and B the items are: 0 default, 1 picked nodes, 2 "cluster: layer A", 3
    // "cluster: layer B"; a choice of 1 selects item 3.
    for (const QString& name : names) _cbbox_0->addItem(QStringLiteral("cluster: layer ") + name);
    const int item = itemOfChoice(choice);
    // A choice with no item, such as a layer the new model lacks, shows item 0; as no slot runs,
    // the City keeps its own choice.
    _cbbox_0->setCurrentIndex(item >= 0 && item < _cbbox_0->count() ? item : 0);
}

void AreaPanel::slot_cbbox_0(int val) {
    City* c = city();
    // A negative index, as when the combo has no current item, is ignored.
    if (!c || val < 0) return;
    // Read by the clustering job when it starts.
    QMutexLocker lock(&c->_mutex);
    // Item 0 becomes choice -2, item 1 becomes -1, and item k becomes layer k-2.
    c->_cluster_items = choiceOfItem(val);
}

int AreaPanel::originLayerIndex() const {
    ControlPanel* panels = _owner;
    if (!panels || !panels->_elementlayerpanel) return 0;
    return panels->_elementlayerpanel->_cbbox_0->currentIndex();
}

void AreaPanel::showEdgeColour(int index) {
    ControlPanel* panels = _owner;
    if (panels && panels->_visualpanel) panels->_visualpanel->_cbbox_0->setCurrentIndex(index);
}

void AreaPanel::slot_button_0() {
    City* c = city();
    // Ignored while a job runs, unlike the clustering and tree buttons, which stop it.
    if (!c || c->isRunning()) return;
    _root->_sel_mode = sel_mode_add_origin;
    c->resetNodeRoot();  // which also empties the routes
    c->resetNodeSelection();
    {
        // Cleared under the mutex because a job reads these lists.
        QMutexLocker lock(&c->_mutex);
        c->_network_pickups.clear();
        c->_network_destinations.clear();
        c->_trace_destinations.clear();
        c->_spheres_evaluated = false;
    }
    ControlPanel* panels = _owner;
    // With the origin layer back at 0, a later default clustering uses the picked nodes instead of
    // letting the City choose a layer.
    if (panels && panels->_elementlayerpanel) panels->_elementlayerpanel->_cbbox_0->setCurrentIndex(0);
    {
        QMutexLocker lock(&c->_mutex);
        NetworkTool::setDisplayValues(c->_cnetwork, false);
    }
    c->touchDrawing();
}

void AreaPanel::startSphere(int mode) {
    City* c = city();
    if (!c || c->isRunning()) return;
    _root->_sel_mode = sel_mode_none;
    c->clearRoutes();
    c->_eval_mode = mode;
    // The evaluation mode is set and the edge colour switched to 3 even when no job starts.
    if (!c->_network_pickups.empty())
        c->requestJob(mode);
    else
        sayWhyNothingHappened(
            c,
            mode == mode_sphere_to_go ? QStringLiteral("sphere(to go)") : QStringLiteral("sphere(to come)"),
            QStringLiteral("no node is picked; pick nodes with \"set nodes\" first"));
    showEdgeColour(3);
}

void AreaPanel::slot_button_1() {
    startSphere(mode_sphere_to_go);
}

void AreaPanel::slot_button_2() {
    startSphere(mode_sphere_to_come);
}

void AreaPanel::startClustering(int mode) {
    City* c = city();
    if (!c) return;
    c->stopJob();
    _root->_sel_mode = sel_mode_none;
    const int layer = originLayerIndex();
    int choice;
    QString noItems;  // why the chosen layer gives nothing to cluster
    c->clearRoutes();
    {
        QMutexLocker lock(&c->_mutex);
        c->_ward_clusters.clear();
        choice = c->_cluster_items;
        // A choice past the model's layer list and a layer without elements are both recorded here
        // and reported after the lock is released; negative choices skip both checks.
        if (choice >= c->_generatrixpoints.size())
            noItems = QStringLiteral("the model has no such element layer; choose another in the list above");
        else if (choice >= 0 && c->_generatrixpoints[choice].elements.isEmpty())
            noItems = QStringLiteral("the layer %1 has no elements").arg(c->_generatrixpoints[choice].name);
    }
    c->touchDrawing();
    c->_eval_mode = mode;
    // A layer index: the job starts only when that layer has elements.
    if (choice >= 0) {
        if (!noItems.isEmpty()) return sayWhyNothingHappened(c, clusteringName(mode), noItems);
        c->requestJob(mode);
        return;
    }
    // By default an origin layer chosen in the element-layer tab lets the City decide.
    if (choice != cluster_items_picked_nodes && layer != 0) {
        c->requestJob(mode);
        return;
    }
    const int picked = int(c->_network_pickups.size());
    if (picked == 0) {
        sayWhyNothingHappened(
            c, clusteringName(mode),
            choice == cluster_items_picked_nodes
                ? QStringLiteral("no node is picked; pick nodes with \"set nodes\" first")
                : QStringLiteral("no node is picked and no origin layer is chosen; pick nodes with \"set "
                                 "nodes\" or choose an origin layer in the \"element layer(s)\" tab"));
        return;
    }
    // The cluster count never exceeds the number of picked nodes: with 3 picked and a count of 5,
    // the count and the field both become 3.
    if (picked < c->_cluster_count) {
        c->_cluster_count = picked;
        _edit_0->setText(QString::number(picked));
    }
    c->requestJob(mode);
}

void AreaPanel::slot_button_3() {
    startClustering(mode_kmeans_euclid);
}

void AreaPanel::slot_button_4() {
    startClustering(mode_kmeans_network);
}

void AreaPanel::slot_button_5() {
    startClustering(mode_kmeanspp_network);
}

void AreaPanel::slot_button_6() {
    startClustering(mode_ward_network);
}

void AreaPanel::slot_button_7() {
    startClustering(mode_ward_euclid);
}

void AreaPanel::slot_button_8() {
    startClustering(mode_ward_kmeans);
}

void AreaPanel::startTree(int mode) {
    City* c = city();
    if (!c) return;
    // The job writes the routes: it has ended before they are cleared.
    c->stopJob();
    c->clearRoutes(true);
    c->requestJob(mode);
}

void AreaPanel::slot_button_9() {
    startTree(mode_MST);
}

void AreaPanel::slot_button_10() {
    City* c = city();
    // MST2 does nothing, silently, when no node is picked.
    if (!c || c->_network_pickups.empty()) return;
    startTree(mode_branched_MST);
}

void AreaPanel::slot_button_11() {
    startTree(mode_fullgraph);
}

void AreaPanel::slot_edit_0(QString str) {
    City* c = city();
    bool ok = false;
    // Base 10: "05" gives 5, while "0", "-2", "abc" and an empty field all give 1, so clearing the
    // field writes "1" back.
    const int n = str.toInt(&ok, 10);
    // No clustering makes fewer than one cluster: anything else than a positive count becomes 1.
    if (ok && n >= 1) {
        if (c) c->_cluster_count = n;
        return;
    }
    if (c) c->_cluster_count = 1;
    _edit_0->setText(QStringLiteral("1"));  // runs this slot again with "1"
}
