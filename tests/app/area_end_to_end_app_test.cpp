// End to end on the real window: the San Francisco model dropped on the view, five nodes picked with
// the "area" tab's "set nodes" and clicks in the view, the cluster count typed, and k-means over the
// network started from the tab; the clusters drawn and saved as a picture. And the sample town, whose
// element layers are clustered by default, with six picked nodes chosen as the items instead. Needs
// an X display with OpenGL (xvfb-run); the San Francisco test also needs ../shared/data.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QLineF>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <set>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "area_panel.h"
#include "city.h"
#include "cluster_items.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "eval_mode.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "pick.h"
#include "scene.h"
#include "selection_mode.h"
#include "visual_panel.h"

namespace {

using AreaEndToEndGlTest = AppWindowTest;

TEST_F(AreaEndToEndGlTest, KMeansFromTheAreaTabClustersTheSanFranciscoModel) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    onClose([] { app()._city->_cluster_seed = -1; });
    ASSERT_TRUE(open(model));
    ASSERT_GT(city->_cnetwork._nodes.size(), 1000u);
    ASSERT_TRUE(stillFrame(scene));  // the nodes on the screen

    // The "area" tab: "set nodes", then five clicks in the view.
    ControlPanel* panels = windows->_controlpanel;
    AreaPanel* area = panels->_areapanel;
    panels->showPanel(area);
    ASSERT_TRUE(area->_button_0->isVisible());
    QTest::mouseClick(area->_button_0, Qt::LeftButton);
    EXPECT_EQ(scene->_sel_mode, sel_mode_add_origin);
    EXPECT_TRUE(city->_network_pickups.empty());
    const std::vector<Node*> nodes = spreadNodes(scene, 5, 120);
    ASSERT_EQ(nodes.size(), 5u);
    for (Node* n : nodes) {
        const QPointF p(n->_screen_pos[0] + 2, n->_screen_pos[1] + 1);
        mouse(view, QEvent::MouseMove, p, Qt::NoButton);
        mouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, p, Qt::LeftButton);
    }
    ASSERT_EQ(city->_network_pickups.size(), 5u);

    // Four clusters, typed into the field.
    area->_edit_0->selectAll();
    QTest::keyClicks(area->_edit_0, QStringLiteral("4"));
    EXPECT_EQ(city->_cluster_count, 4);

    ASSERT_EQ(area->_button_4->text(), QStringLiteral("k_means (network)"));
    city->_cluster_seed = 7;  // the same draws every run
    const auto generation = city->jobGeneration();
    QTest::mouseClick(area->_button_4, Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    EXPECT_EQ(city->jobGeneration(), generation + 1) << "exactly one job";
    EXPECT_EQ(city->_eval_mode, mode_kmeans_network);
    EXPECT_EQ(scene->_sel_mode, sel_mode_none);
    EXPECT_EQ(city->_cluster_count, 4) << "five picks are more than the count";
    // The items are the model's first element layer (the City's choice); k-means leaves out a
    // cluster that ends empty, so there may be fewer than four.
    ASSERT_FALSE(city->_generatrixpoints.isEmpty());
    EXPECT_GE(city->_clusters.size(), 2u);
    EXPECT_LE(city->_clusters.size(), 4u);
    for (const Cluster& c : city->_clusters) EXPECT_NE(c._center, nullptr);
    EXPECT_TRUE(city->_status_text.get().contains(QStringLiteral("k-means")))
        << city->_status_text.get().toStdString();

    // The picture without the red labels of the fragmented model, and the tab as the user sees it.
    panels->_visualpanel->_check_17->setChecked(false);
    const QImage picture = grab(scene, view);
    panels->_visualpanel->_check_17->setChecked(true);
    EXPECT_TRUE(windows->_controlpanelarea->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/area_tab.png")));
    EXPECT_TRUE(picture.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/area_kmeans_sf.png")));
}

// Up to `count` nodes near the top left corner of the view, at least `spacing` pixels apart, each
// the node a click on it picks.
std::vector<Node*> cornerNodes(Scene* scene, int count, double spacing) {
    City* city = app()._city;
    const QRectF inner = scene->sceneRect().adjusted(40, 40, -40, -40);
    std::vector<Node*> candidates;
    for (Node* n : city->_cnetwork._nodes)
        if (n->_active && inner.contains(QPointF(n->_screen_pos[0], n->_screen_pos[1])))
            candidates.push_back(n);
    std::sort(candidates.begin(), candidates.end(), [](const Node* a, const Node* b) {
        return a->_screen_pos[0] + a->_screen_pos[1] < b->_screen_pos[0] + b->_screen_pos[1];
    });
    std::vector<Node*> chosen;
    for (Node* n : candidates) {
        const QPointF p(n->_screen_pos[0], n->_screen_pos[1]);
        bool far = true;
        for (Node* c : chosen)
            if (QLineF(p, QPointF(c->_screen_pos[0], c->_screen_pos[1])).length() < spacing) far = false;
        if (!far || pickHoverNode(city->_cnetwork._nodes, p.x(), p.y(), scene->_hit_range2,
                                  city->_eval_2edgenodes) != n)
            continue;
        chosen.push_back(n);
        if (int(chosen.size()) == count) break;
    }
    return chosen;
}

// The sample town has element layers, which the clustering takes by default even beside picked
// nodes; with "cluster: picked nodes" chosen beside the buttons, "k_means (network)" clusters the six
// nodes picked in one corner, and the status and the data board say so.
TEST_F(AreaEndToEndGlTest, PickedNodesChosenBesideTheButtonsAreClusteredInATownWithElementLayers) {
    onClose([] {
        app()._city->_cluster_seed = -1;
        app()._city->_network_pickups.clear();
    });
    ASSERT_TRUE(open(sampleModel()));
    ASSERT_TRUE(stillFrame(scene));

    // The combo beside the clustering buttons lists the town's element layers after the load.
    ControlPanel* panels = windows->_controlpanel;
    AreaPanel* area = panels->_areapanel;
    panels->_tab->setCurrentWidget(area);
    ASSERT_FALSE(city->_generatrixpoints.isEmpty());
    ASSERT_EQ(area->_cbbox_0->count(), 2 + city->_generatrixpoints.size());
    for (int i = 0; i < city->_generatrixpoints.size(); ++i)
        EXPECT_EQ(area->_cbbox_0->itemText(2 + i),
                  QStringLiteral("cluster: layer ") + city->_generatrixpoints[i].name);
    EXPECT_EQ(area->_cbbox_0->currentIndex(), 0);
    EXPECT_EQ(city->_cluster_items, cluster_items_default);

    // "set nodes", then six clicks in the top left corner of the town.
    QTest::mouseClick(area->_button_0, Qt::LeftButton);
    const std::vector<Node*> corner = cornerNodes(scene, 6, 16);
    ASSERT_EQ(corner.size(), 6u);
    for (Node* n : corner) {
        const QPointF p(n->_screen_pos[0], n->_screen_pos[1]);
        mouse(view, QEvent::MouseMove, p, Qt::NoButton);
        mouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, p, Qt::LeftButton);
    }
    const std::set<Node*, NodeOrder> picked(corner.begin(), corner.end());
    ASSERT_EQ(city->_network_pickups, picked);
    area->_edit_0->selectAll();
    QTest::keyClicks(area->_edit_0, QStringLiteral("3"));
    city->_cluster_seed = 5;

    // By default the town's element layer is clustered, and the status names it.
    ASSERT_EQ(city->_element_layer_id, 0);
    const QString byDefault = QStringLiteral("clustered by k-means (network) of %1 element(s) of layer %2: ")
                                  .arg(city->_generatrixpoints[0].elements.size())
                                  .arg(city->_generatrixpoints[0].name);
    QTest::mouseClick(area->_button_4, Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(scene, 300000));
    EXPECT_TRUE(city->_status_text.get().startsWith(byDefault)) << city->_status_text.get().toStdString();

    // "cluster: picked nodes", chosen with the keyboard, and the same button again.
    area->_cbbox_0->setFocus();
    QTest::keyClick(area->_cbbox_0, Qt::Key_Down);
    ASSERT_EQ(area->_cbbox_0->currentText(), QStringLiteral("cluster: picked nodes"));
    EXPECT_EQ(city->_cluster_items, cluster_items_picked_nodes);
    const auto generation = city->jobGeneration();
    QTest::mouseClick(area->_button_4, Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(scene, 300000));
    EXPECT_EQ(city->jobGeneration(), generation + 1) << "exactly one job";
    EXPECT_EQ(city->_eval_mode, mode_kmeans_network);
    EXPECT_EQ(city->_cluster_count, 3);

    // Every member of every cluster is a picked node, and every picked node is in a cluster.
    ASSERT_GE(city->_clusters.size(), 1u);
    ASSERT_LE(city->_clusters.size(), 3u);
    std::set<Node*, NodeOrder> members;
    for (const Cluster& c : city->_clusters) {
        EXPECT_NE(c._center, nullptr);
        members.insert(c._nodes.begin(), c._nodes.end());
    }
    EXPECT_EQ(members, picked);
    const QString of = QStringLiteral("k-means (network) of 6 picked node(s)");
    EXPECT_EQ(city->_status_text.get(),
              QStringLiteral("clustered by %1: %2 cluster(s)").arg(of).arg(city->_clusters.size()));
    ASSERT_NE(scene->_databoard, nullptr);
    EXPECT_TRUE(waitFor(
        [&] { return scene->_databoard->toPlainText().contains(QLatin1Char('\n') + of + QLatin1Char('\n')); },
        10000))
        << scene->_databoard->toPlainText().toStdString();
    EXPECT_TRUE(scene->_databoard->toPlainText().startsWith(
        QStringLiteral("cluster id,cluster center node id, sum distance(assuming distance),\n")));
}

}  // namespace
