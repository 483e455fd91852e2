#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QThread>

#include "agent.h"
#include "common/prompt_stop.h"
#include "edge.h"
#include "evaluation_range.h"
#include "evaluation_slot.h"
#include "measure_values.h"
#include "model_fixtures.h"
#include "node.h"
#include "search.h"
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

// Agents whose destination cannot be reached (another piece of the network) cannot start: the run
// ends and the status says how many found no route; agents that arrive add nothing to it.
//
//   0 - 1 - 2     3 - 4
TEST(CityAgents, AgentsWithoutARouteAreNamedInTheStatus) {
    SettingsFixture fx;
    City city;
    street(city, 3);
    cNetwork& net = city._cnetwork;
    net._nodes.push_back(new Node(3, {500.0, 0, 0}, 0));
    net._nodes.push_back(new Node(4, {600.0, 0, 0}, 0));
    net.addEdge(net._nodes[3], net._nodes[4], false, 0, 0, 0);
    city._sorted_nodes = net._nodes;
    city._agent_count = 3;
    city._agent_interval_ms = 1;
    city._root_node = net._nodes[0];
    city._target_node = net._nodes[4];
    ASSERT_TRUE(runJob(city, mode_agents));
    ASSERT_EQ(city._agents.size(), 3u);
    for (const Agent* a : city._agents) EXPECT_FALSE(a->_arrived);
    EXPECT_TRUE(city._status_text.get().endsWith("\n3 of 3 agent(s) found no route from node 0 to node 4"))
        << qPrintable(city._status_text.get());

    city._target_node = net._nodes[2];
    ASSERT_TRUE(runJob(city, mode_agents));
    for (const Agent* a : city._agents) EXPECT_TRUE(a->_arrived);
    EXPECT_FALSE(city._status_text.get().contains("agent(s)")) << qPrintable(city._status_text.get());
}

// A long pause between steps does not hold up a stop: the run ends soon, the routes and the root
// come back and the node values and pass counts are untouched.
TEST(CityAgents, StopIsServedDuringTheLongPause) {
    SettingsFixture fx;
    City city;
    street(city, 30);
    city._agent_count = 3;
    city._agent_interval_ms = 3600000;  // an hour: far beyond the stop's guard against a hang
    StopWatch watch(city, &city._progress);
    for (Node* n : city._cnetwork._nodes) {
        NetworkTool::setSlot(n, eval_betweenness, 0.25);
        n->_pass_count = 7.0;
    }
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
    // The pause sleeps in slices of 20 ms: the stop is served within one, not after the hour (the
    // watch's guard would end the program long before).
    const StopRecord stop = watch.stop([&] { city.stopJob(); });
    EXPECT_TRUE(stop.runningAtRequest);
    EXPECT_TRUE(servedPromptly(stop)) << "the stop waited for the pause";
    EXPECT_FALSE(city.isRunning());
    EXPECT_TRUE(city._agents.empty());
    EXPECT_EQ(city._root_node, root);
    for (const Node* n : city._cnetwork._nodes) {
        EXPECT_EQ(NetworkTool::slotValue(n, eval_betweenness), 0.25);
        EXPECT_EQ(n->_pass_count, 7.0) << "the walkers' passes are not kept";
    }
}

// On sf.3dm with k = 3 the agents re-plan among three routes at most junctions and wander, some far
// longer than a walk along their first path; every one of them still arrives, each passes the
// destination once, and the status says nothing of a cap. An agent walking a given route against a
// one-way street stops at once, and the status says so.
TEST(CityAgents, EveryAgentArrivesOnSf) {
    const QString sf = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFile::exists(sf)) GTEST_SKIP() << "no real models here";
    SettingsFixture fx;
    City city;
    ASSERT_TRUE(loadAndWait(city, sf));
    cNetwork& net = city._cnetwork;
    // From a junction to the node furthest from it.
    Node* root = nullptr;
    for (Node* n : net._nodes)
        if (n->_active && n->degree() >= 4) {
            root = n;
            break;
        }
    ASSERT_NE(root, nullptr);
    NetworkTool::dijkstra(root, net);
    Node* target = root;
    for (Node* n : net._nodes)
        if (n->_distance < DBL_MAX && n->_distance > target->_distance) target = n;
    // Without root and target (from the last node to the first), and from the junction to the node
    // furthest from it.
    for (bool picked : {false, true})
        for (int k : {3, 5}) {
            SCOPED_TRACE(testing::Message() << "k " << k << (picked ? " picked" : " last to first"));
            city._root_node = picked ? root : nullptr;
            city._target_node = picked ? target : nullptr;
            Node* destination = picked ? target : net._nodes.front();
            city._routes.clear();
            city._k_paths = k;
            city._agent_count = 100;
            // A pause of 1 ms between steps: each step rolls with another millisecond of the clock.
            city._agent_interval_ms = 1;
            ASSERT_TRUE(runJob(city, mode_agents));
            ASSERT_EQ(city._agents.size(), 100u);
            int longWalks = 0;
            for (const Agent* a : city._agents) {
                EXPECT_TRUE(a->_arrived) << a->_id;
                EXPECT_FALSE(a->_capped) << a->_id;
                EXPECT_EQ(a->_at_node, destination);
                // What a cap of four walks along the first path would have cut short.
                const long long walk = (a->_max_steps - Agent::kStepCapFloor) / Agent::kStepCapFactor;
                longWalks += a->_steps > 4 * walk + 100 ? 1 : 0;
            }
            std::printf("%d of 100 agents walked more than four times their first path\n", longWalks);
            EXPECT_EQ(destination->_pass_count, 100.0);
            EXPECT_FALSE(city._status_text.get().contains("agent(s) stopped"))
                << qPrintable(city._status_text.get());
        }

    // A given route from the root's neighbour back to the root over a one-way street, against it.
    Edge* oneWay = nullptr;
    for (auto& entry : net._edges) {
        Edge* e = entry.second;
        if (e->_active && (e->_cost_ab >= DBL_MAX) != (e->_cost_ba >= DBL_MAX)) {
            oneWay = e;
            break;
        }
    }
    ASSERT_NE(oneWay, nullptr);
    Node* from = oneWay->_cost_ab >= DBL_MAX ? oneWay->_node_a : oneWay->_node_b;
    Node* to = oneWay->other(from);
    city._root_node = from;
    city._target_node = to;
    city._routes = {Route(std::vector<Edge*>{oneWay}, from)};
    city._agent_count = 4;
    {
        QMutexLocker lock(&city._mutex);
        city._map_path.clear();
    }
    ASSERT_TRUE(runJob(city, mode_agents));
    for (const Agent* a : city._agents) EXPECT_TRUE(a->_blocked);
    EXPECT_TRUE(
        city._status_text.get().endsWith("\n4 of 4 agent(s) stopped before a street they may not enter"))
        << qPrintable(city._status_text.get());
}

// Agents that all walk a long street arrive only at the end: the progress follows how far they have
// walked, so it moves while none has arrived yet.
TEST(CityAgents, ProgressMovesBeforeAnyAgentArrives) {
    SettingsFixture fx;
    City city;
    street(city, 80);
    city._agent_count = 3;
    city._agent_interval_ms = 5;
    city._root_node = city._cnetwork._nodes[0];
    city._target_node = city._cnetwork._nodes.back();
    city.requestJob(mode_agents);
    double movedWhileAllWalk = 0.0;
    QElapsedTimer waited;
    waited.start();
    while (city.isRunning() && waited.elapsed() < 60000 && movedWhileAllWalk == 0.0) {
        {
            QMutexLocker lock(&city._mutex);
            bool allWalking = city._agents.size() == 3u;
            for (const Agent* a : city._agents) allWalking = allWalking && a->_active;
            const double p = city._progress.value();
            if (allWalking && p > 0.0 && p < 100.0) movedWhileAllWalk = p;
        }
        QThread::msleep(2);
    }
    city.stopJob();
    EXPECT_GT(movedWhileAllWalk, 0.0) << "no progress before the first agent arrived";
}

// A run whose agents have all arrived is published whole (betweenness range and status, node order),
// also when a stop comes after the last step: the stop is requested the moment the progress shows
// every agent arrived, while the run writes its values.
//
//   0 - 1 - 2 - ... - 39999   (agents from 0 to 2)
TEST(CityAgents, ARunThatEndedIsPublishedWholeUnderALateStop) {
    SettingsFixture fx;
    City city;
    street(city, 40000);
    const std::vector<Node*> nodes = city._cnetwork._nodes;
    for (Node* n : nodes) n->_value = 0.5;
    city._agent_count = 3;
    city._agent_interval_ms = 1;
    city._eval_2edgenodes = true;  // the street's nodes count
    city._root_node = nodes[0];
    city._target_node = nodes[2];
    city._status_text = "before";
    city.requestJob(mode_agents);
    // Wait (generously) for every agent to arrive, then ask for a stop at once.
    QElapsedTimer waited;
    waited.start();
    while (city._progress.value() < 100.0 && city.isRunning() && waited.elapsed() < 60000) {
    }
    city._progress.requestStop();
    ASSERT_TRUE(city.wait(60000));
    ASSERT_EQ(city._agents.size(), 3u);
    for (const Agent* a : city._agents) EXPECT_TRUE(a->_arrived);
    EXPECT_EQ(city._eval_mode, mode_betweenness);
    EXPECT_TRUE(city._status_text.get().startsWith("Betweenness Centrality"))
        << qPrintable(city._status_text.get());
    EXPECT_EQ(nodes[1]->_pass_count, 3.0);
    EXPECT_DOUBLE_EQ(NetworkTool::slotValue(nodes[1], eval_betweenness), 1.0);
    EXPECT_EQ(nodes[1]->_value, 1.0);
    EXPECT_EQ(nodes[5]->_value, 0.0);
    EXPECT_EQ(city._peak, 1.0);
    EXPECT_TRUE(std::is_sorted(city._sorted_nodes.begin(), city._sorted_nodes.end(), nodeValueLess));
}
