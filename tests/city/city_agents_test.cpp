#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include "agent.h"
#include "edge.h"
#include "evaluation_slot.h"
#include "measure_values.h"
#include "model_fixtures.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

// A street of `count` nodes 100 apart, 0 - 1 - ... - (count − 1).
void street(City& city, int count) {
    cNetwork& net = city._cnetwork;
    for (int i = 0; i < count; ++i) net._nodes.push_back(new Node(i, {100.0 * i, 0, 0}, 0));
    for (int i = 0; i + 1 < count; ++i) net.addEdge(net._nodes[i], net._nodes[i + 1], false, 0, 0, 0);
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
}

}  // namespace

// Without root and target the agents walk from the last node to the first; the pass counts,
// normalised, become the betweenness values and the display shows betweenness.
TEST(CityAgents, WalkFromTheLastNodeToTheFirstAndCountPasses) {
    SettingsFixture fx;
    City city;
    street(city, 4);
    city._agent_count = 5;
    city._agent_interval_ms = 1;
    Route kept;
    city._routes = {kept};
    ASSERT_TRUE(runJob(city, mode_agents));
    EXPECT_EQ(city._eval_mode, mode_betweenness);
    ASSERT_EQ(city._agents.size(), 5u);
    const cNetwork& net = city._cnetwork;
    for (const Agent* a : city._agents) {
        EXPECT_FALSE(a->_active);
        EXPECT_EQ(a->_at_node, net._nodes.front());
    }
    EXPECT_EQ(net._nodes.back()->_pass_count, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(net._nodes[i]->_pass_count, 5.0);
        EXPECT_DOUBLE_EQ(NetworkTool::slotValue(net._nodes[i], eval_betweenness), 1.0);
    }
    EXPECT_EQ(city._routes.size(), 1u);  // the routes are back
    EXPECT_EQ(city._root_node, nullptr);
    EXPECT_EQ(city._progress.value(), 100.0);
}

// No agents, and agents that cannot walk (start equal to destination): the run ends with every
// value 0 and no division by zero.
TEST(CityAgents, NoAgentsOrNoPassesGiveZeroValues) {
    SettingsFixture fx;
    for (int count : {0, 3}) {
        City city;
        street(city, 3);
        city._agent_count = count;
        city._agent_interval_ms = 1;
        city._root_node = city._target_node = city._cnetwork._nodes[1];
        ASSERT_TRUE(runJob(city, mode_agents));
        EXPECT_EQ(city._agents.size(), static_cast<size_t>(count));
        for (const Node* n : city._cnetwork._nodes)
            EXPECT_EQ(NetworkTool::slotValue(n, eval_betweenness), 0.0);
        EXPECT_EQ(city._root_node, city._cnetwork._nodes[1]);
        EXPECT_EQ(city._eval_mode, mode_betweenness);
    }
}

// A long pause between steps does not hold up a stop: the run ends soon, the routes and the root
// come back and the node values are untouched.
TEST(CityAgents, StopIsServedDuringTheLongPause) {
    SettingsFixture fx;
    City city;
    street(city, 30);
    city._agent_count = 3;
    city._agent_interval_ms = 10000;
    for (Node* n : city._cnetwork._nodes) NetworkTool::setSlot(n, eval_betweenness, 0.25);
    Node* root = city._cnetwork._nodes[0];
    city._root_node = root;
    city._target_node = city._cnetwork._nodes.back();
    city.requestJob(mode_agents);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        if (city._status_text.get().endsWith("agents processing....") && city._progress.value() >= 0.0) {
            QMutexLocker lock(&city._mutex);
            if (city._agents.size() == 3u && city._root_node == nullptr) break;
        }
        QThread::msleep(2);
    }
    QThread::msleep(30);  // into the pause
    QElapsedTimer stop;
    stop.start();
    city.stopJob();
    // The pause sleeps in slices of 20 ms: the stop is served within one, not after the 10 s pause.
    // The bound is generous for a loaded machine.
    EXPECT_LT(stop.elapsed(), 2500) << "the stop waited for the pause";
    EXPECT_FALSE(city.isRunning());
    EXPECT_TRUE(city._agents.empty());
    EXPECT_EQ(city._root_node, root);
    for (const Node* n : city._cnetwork._nodes) EXPECT_EQ(NetworkTool::slotValue(n, eval_betweenness), 0.25);
}
