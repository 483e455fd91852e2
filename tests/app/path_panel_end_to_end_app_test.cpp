// End to end on the real window: the San Francisco model dropped on the view, a root chosen with the
// "origin" button of the "shortest path" tab and a click on a node (the distances from it), then a
// target chosen with "destination" and a click (the shortest route to it). Needs an X display with
// OpenGL (xvfb-run) and ../shared/data; skipped without them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <set>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "edit_panel.h"
#include "element_layer_panel.h"
#include "eval_mode.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "pick.h"
#include "scene.h"
#include "selection_mode.h"
#include "shortest_path_panel.h"

namespace {

QPointF screenOf(const Node* n) {
    return QPointF(n->_screen_pos[0], n->_screen_pos[1]);
}

void moveAndClick(GraphicsView* view, QPointF p) {
    QWidget* vp = view->viewport();
    QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p.toPoint()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QMouseEvent press(QEvent::MouseButtonPress, p, vp->mapToGlobal(p.toPoint()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, vp->mapToGlobal(p.toPoint()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
}

// Nodes the hover picks at their own position, inside the window, nearest to `towards` first; only
// those that `accept`s.
std::vector<Node*> pickable(Scene* scene, QPointF towards, const std::function<bool(Node*)>& accept) {
    City* city = app()._city;
    const QRectF inner = scene->sceneRect().adjusted(30, 30, -30, -30);
    std::vector<Node*> found;
    for (Node* n : city->_cnetwork._nodes) {
        if (!n->_active || !inner.contains(screenOf(n)) || !accept(n)) continue;
        if (pickHoverNode(city->_cnetwork._nodes, n->_screen_pos[0], n->_screen_pos[1], scene->_hit_range2,
                          city->_eval_2edgenodes) == n)
            found.push_back(n);
    }
    std::sort(found.begin(), found.end(), [&](Node* a, Node* b) {
        return QLineF(screenOf(a), towards).length() < QLineF(screenOf(b), towards).length();
    });
    return found;
}

void press(QPushButton* button) {
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

using PathPanelEndToEndGlTest = AppWindowTest;

TEST_F(PathPanelEndToEndGlTest, ARootAndATargetClickedFromTheShortestPathTabShowDistancesAndARoute) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    ASSERT_TRUE(open(model));
    ASSERT_GT(city->_cnetwork._nodes.size(), 1000u);
    ASSERT_TRUE(stillFrame(scene));       // the nodes on the screen
    scene->_opengldraw->_label_mode = 1;  // no node labels over the picture

    ControlPanel* panels = windows->_controlpanel;
    ShortesetPathPanel* path = panels->_shortestpathpanel;
    panels->showPanel(path);
    press(path->_button_0);
    EXPECT_EQ(scene->_sel_mode, sel_mode_root);
    EXPECT_EQ(city->_eval_mode, mode_cost);

    const QPointF centre = scene->sceneRect().center();
    const std::vector<Node*> roots = pickable(scene, centre, [](Node* n) { return n->degree() > 2; });
    ASSERT_FALSE(roots.empty());
    Node* root = roots.front();
    const auto generation = city->jobGeneration();
    moveAndClick(view, screenOf(root));
    ASSERT_TRUE(waitForIdle(scene, 300000));
    EXPECT_EQ(city->jobGeneration(), generation + 1) << "the click started one job";
    EXPECT_EQ(city->_root_node, root);
    EXPECT_EQ(city->_eval_mode, mode_cost);
    const QString status = city->_status_text.get();
    EXPECT_TRUE(status.startsWith(QStringLiteral("0 ~ "))) << status.toStdString();
    std::set<int> buckets;
    for (const Node* n : city->_cnetwork._nodes)
        if (n->_active && n->_value >= 0.0 && n->_value <= 1.0) buckets.insert(int(n->_value * 20));
    EXPECT_GE(buckets.size(), 10u) << "distances spread over the scale";
    grab(scene, view).save(QStringLiteral(ORLAQUIN_BINARY_DIR "/path_panel_distances_sf.png"));

    // A reached target far from the root, then the simple shortest path to it.
    press(path->_button_1);
    EXPECT_EQ(scene->_sel_mode, sel_mode_trace_route);
    EXPECT_EQ(city->_eval_mode, mode_shortestpath_simple);
    const QPointF corner = scene->sceneRect().topLeft() + QPointF(60, 60);
    const std::vector<Node*> targets = pickable(scene, corner, [&](Node* n) {
        return n != root && n->_value > 0.3 && QLineF(screenOf(n), screenOf(root)).length() > 200;
    });
    ASSERT_FALSE(targets.empty());
    Node* target = targets.front();
    moveAndClick(view, screenOf(target));
    ASSERT_TRUE(waitForIdle(scene, 300000));
    EXPECT_EQ(city->_target_node, target);
    EXPECT_EQ(city->_eval_mode, mode_shortestpath_simple);
    ASSERT_EQ(city->_routes.size(), 1u);
    EXPECT_GT(city->_routes[0]._nodes.size(), 2u);
    EXPECT_EQ(city->_routes[0]._nodes.front() == root || city->_routes[0]._nodes.back() == root, true);
    grab(scene, view).save(QStringLiteral(ORLAQUIN_BINARY_DIR "/path_panel_route_sf.png"));

    // A weight change on the edit tab while the route is shown: the job is run again, and the route
    // is traced again from the same root to the same target with the new costs.
    EditPanel* edit = panels->_editpanel;
    panels->showPanel(edit);
    ASSERT_FALSE(edit->_edge_type_sliders.empty());
    const double cost = city->_routes[0]._cost;
    const int type = edit->_edge_type_ids.back();
    const auto before = city->jobGeneration();
    edit->_edge_type_sliders.back()->setValue(50);  // ten times cheaper
    ASSERT_TRUE(waitForIdle(scene, 300000));
    EXPECT_GT(city->jobGeneration(), before);
    EXPECT_DOUBLE_EQ(city->_cnetwork._edge_types.at(type), type == 0 ? 1.0 : 0.1);
    EXPECT_EQ(city->_root_node, root);
    ASSERT_EQ(city->_routes.size(), 1u);
    EXPECT_LE(city->_routes[0]._cost, cost + 1e-9);
    grab(scene, view).save(QStringLiteral(ORLAQUIN_BINARY_DIR "/path_panel_weight_sf.png"));
    edit->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/path_panel_edit_tab.png"));
    path->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/path_panel_path_tab.png"));

    // k to 3 on the shortest-path tab: the same root and target, now with the three shortest routes.
    panels->showPanel(path);
    path->_slider_2->setValue(3);
    EXPECT_EQ(city->_eval_mode, mode_shortestpath_complex);
    ASSERT_TRUE(waitForIdle(scene, 300000));
    EXPECT_EQ(city->_k_paths, 3);
    EXPECT_EQ(city->_routes.size(), 3u) << city->_status_text.get().toStdString();
    for (const Route& r : city->_routes) EXPECT_GE(r._cost, city->_routes[0]._cost - 1e-9);
    grab(scene, view).save(QStringLiteral(ORLAQUIN_BINARY_DIR "/path_panel_k3_sf.png"));
    path->_slider_2->setValue(1);
    ASSERT_TRUE(waitForIdle(scene, 300000));

    // An origin layer from the element-layer tab, when the model has element layers.
    if (!city->_generatrixpoints.isEmpty()) {
        ElementLayerPanel* layers = panels->_elementlayerpanel;
        panels->showPanel(layers);
        ASSERT_EQ(layers->_cbbox_0->count(), city->_generatrixpoints.size() + 1);
        layers->_cbbox_0->setCurrentIndex(1);
        const ElementLayer& first = city->_generatrixpoints[0];
        EXPECT_EQ(city->_status_text.get(),
                  first.name + QStringLiteral(" spheres(%1)").arg(first.elements.size()));
        EXPECT_FALSE(city->_network_pickups.empty());
        grab(scene, view).save(QStringLiteral(ORLAQUIN_BINARY_DIR "/path_panel_layer_sf.png"));
        layers->_cbbox_0->setCurrentIndex(0);
    }
    scene->_sel_mode = sel_mode_none;
    scene->_opengldraw->_label_mode = 0;
}

}  // namespace
