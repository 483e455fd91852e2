// End to end on the real window: the San Francisco model dropped on the view, three nodes picked
// with the "area" tab's "set nodes", then "sphere(to go)" and "MST" started from the tab; the
// catchment areas and the tree drawn and saved as pictures. Needs an X display with OpenGL
// (xvfb-run) and ../shared/data; skipped without them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <map>
#include <set>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "area_panel.h"
#include "city.h"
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

using SpheresEndToEndGlTest = AppWindowTest;

TEST_F(SpheresEndToEndGlTest, SpheresAndMstFromTheAreaTabOnTheSanFranciscoModel) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    ASSERT_TRUE(open(model));
    ASSERT_GT(city->_cnetwork._nodes.size(), 1000u);
    ASSERT_TRUE(stillFrame(scene));  // the nodes on the screen

    // "set nodes", three clicks in the view, then "sphere(to go)".
    ControlPanel* panels = windows->_controlpanel;
    AreaPanel* area = panels->_areapanel;
    panels->showPanel(area);
    QTest::mouseClick(area->_button_0, Qt::LeftButton);
    const std::vector<Node*> nodes = spreadNodes(scene, 3, 120);
    ASSERT_EQ(nodes.size(), 3u);
    for (Node* n : nodes) {
        const QPointF p(n->_screen_pos[0] + 2, n->_screen_pos[1] + 1);
        mouse(view, QEvent::MouseMove, p, Qt::NoButton);
        mouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, p, Qt::LeftButton);
    }
    ASSERT_EQ(city->_network_pickups.size(), 3u);
    const std::set<Node*, NodeOrder> picked = city->_network_pickups;

    auto generation = city->jobGeneration();
    QTest::mouseClick(area->_button_1, Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    EXPECT_EQ(city->jobGeneration(), generation + 1);
    EXPECT_EQ(city->_eval_mode, mode_sphere_to_go);
    // Three catchment areas: 0, 0.5 and 1; nodes that no seed reaches have no value.
    std::map<double, int> areas;
    for (const Node* n : city->_cnetwork._nodes) ++areas[n->_value];
    for (const auto& a : areas) EXPECT_TRUE(a.first == 0.0 || a.first == 0.5 || a.first == 1.0 || a.first == -1.0);
    // A seed at the end of a dead end may keep only itself; most nodes belong to some seed.
    EXPECT_GT(areas[0.0] + areas[0.5] + areas[1.0], 1000);
    EXPECT_GE((areas[0.0] > 10) + (areas[0.5] > 10) + (areas[1.0] > 10), 2);
    int i = 0;
    for (const Node* p : picked) EXPECT_EQ(p->_value, 0.5 * i++);
    panels->_visualpanel->_check_17->setChecked(false);
    EXPECT_TRUE(grab(scene, view).save(QStringLiteral(ORLAQUIN_BINARY_DIR "/spheres_sf.png")));

    // "MST" over the same picks: paths joining all three.
    generation = city->jobGeneration();
    QTest::mouseClick(area->_button_9, Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    EXPECT_EQ(city->jobGeneration(), generation + 1);
    EXPECT_EQ(city->_eval_mode, mode_MST);
    // The ended job counts the three nodes it joined.
    EXPECT_EQ(city->_status_text.get(), QStringLiteral("generated MST from 3 node(s)"));
    ASSERT_FALSE(city->_routes.empty());
    std::set<const Node*> joined;
    for (const Route& r : city->_routes) {
        EXPECT_FALSE(r.empty());
        EXPECT_EQ(r._nodes.size(), r._edges.size() + 1);
        joined.insert(r._nodes.begin(), r._nodes.end());
    }
    for (const Node* p : picked) EXPECT_TRUE(joined.count(p));
    EXPECT_TRUE(grab(scene, view).save(QStringLiteral(ORLAQUIN_BINARY_DIR "/mst_sf.png")));
    panels->_visualpanel->_check_17->setChecked(true);
}

}  // namespace
