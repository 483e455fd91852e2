// End to end on the real window: the peninsula model dropped on the view, a root and a target at the
// two ends of the network, and the agent simulation started from its tool panel; the walking agents
// are drawn and saved as a picture, and at the end their pass counts show as betweenness. Needs an X
// display with OpenGL (xvfb-run) and ../shared/data; skipped without them.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUrl>

#include "agent.h"
#include "app/app_test_util.h"
#include "app_window.h"
#include "city.h"
#include "eval_mode.h"
#include "evaluation_slot.h"
#include "graphics_view.h"
#include "mas_tool_panel.h"
#include "measure_values.h"
#include "node.h"
#include "opengl_draw.h"
#include "scene.h"

namespace {

struct SwapSwitchAgents : OpenglDraw {
    static void set(OpenglDraw* gl, bool on) { (gl->*(&SwapSwitchAgents::setAutoBufferSwap))(on); }
};

QImage grabView(Scene* scene, GraphicsView* view) {
    OpenglDraw* gl = scene->_opengldraw;
    SwapSwitchAgents::set(gl, false);
    view->viewport()->repaint();
    QImage image = gl->grabFrameBuffer();
    SwapSwitchAgents::set(gl, true);
    return image;
}

using AgentsEndToEndGlTest = AppWindowTest;

TEST_F(AgentsEndToEndGlTest, AgentsWalkAcrossThePeninsulaModel) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/peninsula.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    ASSERT_TRUE(open(model));
    ASSERT_GT(city->_cnetwork._nodes.size(), 1000u);

    // Root and target: the nodes furthest west and east.
    Node* west = nullptr;
    Node* east = nullptr;
    for (Node* n : city->_cnetwork._nodes) {
        if (!n->_active) continue;
        if (!west || n->_pos.x < west->_pos.x) west = n;
        if (!east || n->_pos.x > east->_pos.x) east = n;
    }
    ASSERT_TRUE(west && east);
    city->_root_node = west;
    city->_target_node = east;

    MASToolPanel panel(scene);
    panel.slot_lineedit_0(QStringLiteral("50"));
    panel.slot_slider_0(20);
    EXPECT_EQ(city->_agent_count, 50);
    panel.slot_button_0();

    // Wait until every agent is under way, then look at them.
    QElapsedTimer clock;
    clock.start();
    bool walking = false;
    while (!walking && clock.elapsed() < 120000 && city->isRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QMutexLocker lock(&city->_mutex);
        walking = city->_agents.size() == 50u && city->_progress.value() > 0.0;
        if (!walking && city->_agents.size() == 50u && city->_root_node == nullptr) walking = true;
    }
    ASSERT_TRUE(walking) << city->_status_text.get().toStdString();
    QTest::qWait(500);
    const QImage picture = grabView(scene, view);
    EXPECT_TRUE(picture.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/agents_peninsula.png")));

    while (city->isRunning() && clock.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    ASSERT_FALSE(city->isRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(city->_eval_mode, mode_betweenness);
    EXPECT_EQ(city->_root_node, west);
    EXPECT_EQ(city->_target_node, east);
    double peak = 0.0;
    for (const Node* n : city->_cnetwork._nodes) peak = std::max(peak, NetworkTool::slotValue(n, eval_betweenness));
    EXPECT_DOUBLE_EQ(peak, 1.0);
    EXPECT_DOUBLE_EQ(NetworkTool::slotValue(east, eval_betweenness), 1.0);  // every agent arrives there
}

}  // namespace
