// End to end on the real window: the San Francisco model dropped on the view, five nodes picked with
// the "area" tab's "set nodes" and clicks in the view, the cluster count typed, and k-means over the
// network started from the tab; the clusters drawn and saved as a picture. Needs an X display with
// OpenGL (xvfb-run) and ../shared/data; skipped without them.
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

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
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

TEST(AreaEndToEndGlTest, KMeansFromTheAreaTabClustersTheSanFranciscoModel) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    if (!app()._city) app().createCity();
    City* city = app()._city;
    auto* scene = new Scene(app());
    auto* view = new GraphicsView(scene, QStringLiteral("Orlaquin"));
    // The window goes with the test: left open, it would keep drawing the shared City's network and
    // writing its nodes' screen positions for the windows of later tests.
    struct Cleanup {
        Scene* scene;
        GraphicsView* view;
        ~Cleanup() {
            app()._city->stopJob();
            app()._city->_cluster_seed = -1;
            delete view;
            delete scene;
        }
    } cleanup{scene, view};
    view->move(700, 0);
    view->resize(880, 660);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    ASSERT_TRUE(scene->dropUrls({QUrl::fromLocalFile(model)}));
    ASSERT_TRUE(waitForJob(scene, model, 300000));
    ASSERT_GT(city->_cnetwork._nodes.size(), 1000u);
    ASSERT_TRUE(stillFrame(scene));  // the nodes on the screen

    // The "area" tab: "set nodes", then five clicks in the view.
    ControlPanel* panels = scene->_controlpanel;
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
    EXPECT_TRUE(scene->_controlpanelarea->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/area_tab.png")));
    EXPECT_TRUE(picture.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/area_kmeans_sf.png")));
}

}  // namespace
