// The spanning tree and complete graph jobs: the status counts the nodes they connect and says why
// they found nothing; a stopped job publishes nothing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <cmath>

#include "common/prompt_stop.h"
#include "eval_mode.h"
#include "model_fixtures.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

//   0 --- 1 --- 2        a path of three nodes (1 has two edges),
//   3 --- 4              a pair apart from it,
//   5                    and a node without edges.
void twoPieces(City& city) {
    cNetwork& net = city._cnetwork;
    for (int i = 0; i < 6; ++i) net._nodes.push_back(new Node(i, {10.0 * i, 0, 0}, 0));
    net.addEdge(net._nodes[0], net._nodes[1], false, 0, 0, 0);
    net.addEdge(net._nodes[1], net._nodes[2], false, 0, 0, 0);
    net.addEdge(net._nodes[3], net._nodes[4], false, 0, 0, 0);
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
}

TEST(CityTrees, TheStatusCountsTheNodesTheTreeConnects) {
    SettingsFixture fx;
    const struct {
        int mode;
        const char* name;
    } modes[] = {{mode_MST, "MST"}, {mode_fullgraph, "mode_fullgraph"}};
    for (const auto& m : modes) {
        City city;
        twoPieces(city);
        // Nothing picked: the ends 0, 2, 3 and 4 stand in for the picked nodes (not 1 with its two
        // edges, not 5 without any).
        ASSERT_TRUE(runJob(city, m.mode));
        EXPECT_EQ(city._status_text.get(), QString("generated %1 from 4 node(s)").arg(m.name));
        EXPECT_FALSE(city._routes.empty());

        // Two picked nodes in one piece.
        city._network_pickups = {city._cnetwork._nodes[0], city._cnetwork._nodes[2]};
        ASSERT_TRUE(runJob(city, m.mode));
        EXPECT_EQ(city._status_text.get(), QString("generated %1 from 2 node(s)").arg(m.name));
        ASSERT_EQ(city._routes.size(), 1u);
        EXPECT_EQ(city._routes[0]._nodes.size(), 3u);
    }
}

TEST(CityTrees, NothingToConnectSaysWhy) {
    SettingsFixture fx;
    const struct {
        int mode;
        const char* name;
    } modes[] = {{mode_MST, "MST"}, {mode_branched_MST, "branched MST"}, {mode_fullgraph, "complete graph"}};
    for (const auto& m : modes) {
        City city;
        twoPieces(city);
        city._routes.resize(2);
        // One picked node.
        city._network_pickups = {city._cnetwork._nodes[0]};
        ASSERT_TRUE(runJob(city, m.mode));
        EXPECT_EQ(city._status_text.get(),
                  QString("%1: 1 node(s) to connect, at least 2 are needed (pick them with \"set nodes\")")
                      .arg(m.name));
        // Two picked nodes that no street joins: no route, and the reason.
        city._network_pickups = {city._cnetwork._nodes[0], city._cnetwork._nodes[3]};
        ASSERT_TRUE(runJob(city, m.mode));
        EXPECT_EQ(city._status_text.get(),
                  QString("%1: none of the 2 node(s) can be reached from another").arg(m.name));
        EXPECT_TRUE(city._routes.empty()) << m.name;
    }
}

// A grid of side x side nodes 50 m apart, shifted a little so that paths rarely tie.
void grid(City& city, int side) {
    cNetwork& net = city._cnetwork;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            net._nodes.push_back(
                new Node(r * side + c, {50.0 * c + std::fmod(7.3 * r * c, 5.0), 0, 50.0 * r}, 0));
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            Node* n = net._nodes[static_cast<std::size_t>(r * side + c)];
            if (c + 1 < side)
                net.addEdge(n, net._nodes[static_cast<std::size_t>(r * side + c + 1)], false, 0, 0, 0);
            if (r + 1 < side)
                net.addEdge(n, net._nodes[static_cast<std::size_t>((r + 1) * side + c)], false, 0, 0, 0);
        }
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
}

// A stop during the searches of the complete graph (every junction of a 100,000-node grid) and of
// the branched tree (a third of the nodes picked) publishes nothing and says so; the job's threads
// spend little processor time after the request, however busy the machine.
TEST(CityTrees, AStopPublishesNothing) {
    SettingsFixture fx;
    for (int mode : {mode_fullgraph, mode_branched_MST}) {
        SCOPED_TRACE(mode);
        City city;
        grid(city, 316);
        if (mode == mode_branched_MST)
            for (std::size_t i = 0; i < city._cnetwork._nodes.size(); i += 3)
                city._network_pickups.insert(city._cnetwork._nodes[i]);
        StopWatch watch(city, &city._progress);
        const std::uint64_t generation = city.jobGeneration();
        city.requestJob(mode);
        QElapsedTimer waited;
        waited.start();
        while ((city.jobGeneration() == generation || city._progress.value() == 0.0) &&
               waited.elapsed() < 120000)
            QThread::usleep(100);
        ASSERT_TRUE(city.isRunning());
        const StopRecord stop = watch.stop([&] { city.stopJob(); });
        EXPECT_TRUE(stop.runningAtRequest);
        EXPECT_TRUE(servedPromptly(stop));
        QMutexLocker lock(&city._mutex);
        EXPECT_TRUE(city._routes.empty());
        EXPECT_TRUE(city._status_text.get().startsWith("stopped: ")) << city._status_text.get().toStdString();
    }
}

}  // namespace
