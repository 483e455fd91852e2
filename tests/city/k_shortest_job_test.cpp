#include <gtest/gtest.h>

#include <QFile>
#include <QMutexLocker>
#include <cfloat>
#include <cstdio>
#include <set>
#include <random>

#include "edge.h"
#include "k_shortest.h"
#include "model_fixtures.h"
#include "node.h"
#include "search.h"
#include "settings_test_util.h"

namespace {

// A side x side street grid in a City, blocks about 10 m with some jitter (so that routes rarely
// tie) unless `regular`, where many routes between far corners cost the same.
//
//   o - o - o - ... - o
//   |   |   |         |
//   o - o - o - ... - o
//   ...
void streetGrid(City& city, int side, bool regular) {
    cNetwork& net = city._cnetwork;
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = regular ? 0.0 : jitter(rng), dy = regular ? 0.0 : jitter(rng);
            net._nodes.push_back(new Node(y * side + x, {10.0 * x + dx, 0, -10.0 * y + dy}, 0));
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) net.addEdge(net._nodes[y * side + x], net._nodes[y * side + x + 1], false, 0, 0, 0);
            if (y + 1 < side)
                net.addEdge(net._nodes[y * side + x], net._nodes[(y + 1) * side + x], false, 0, 0, 0);
        }
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
}

std::vector<std::vector<Node*>> nodeLists(const std::vector<Route>& routes) {
    std::vector<std::vector<Node*>> out;
    for (const Route& r : routes) out.push_back(r._nodes);
    return out;
}

}  // namespace

// The k shortest (or buffered) routes from the root to the target replace _routes and go into the
// path cache under [root, target]; a second job with the same pair reads the cache.
TEST(KShortestJob, FindsTheRoutesAndCachesThem) {
    SettingsFixture fx;
    City city;
    streetGrid(city, 8, false);
    cNetwork& net = city._cnetwork;
    Node* root = net._nodes[0];
    Node* target = net._nodes[63];
    const std::vector<Node*> key{root, target};
    struct Case {
        int k;
        double buffer;
    };
    for (const Case& c : {Case{1, 0.0}, Case{4, 0.0}, Case{1, 8.0}}) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " buffer " << c.buffer);
        city._map_path.clear();
        city._routes.assign(3, Route());  // replaced, not appended to
        city._root_node = root;
        city._target_node = target;
        city._k_paths = c.k;
        city._path_buffer = c.buffer;
        ASSERT_TRUE(runJob(city, mode_shortestpath_complex));
        // The status tells what was found, not what the job was doing.
        EXPECT_EQ(city._status_text.get(),
                  QString("%1 shortest path(s) from node 0 to node 63").arg(city._routes.size()));
        EXPECT_EQ(city._progress.value(), 100.0);
        const std::vector<Route> expected = NetworkTool::kShortestPaths(net, root, target, c.k, c.buffer);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(nodeLists(city._routes), nodeLists(expected));
        if (c.k == 4) {
            EXPECT_EQ(city._routes.size(), 4u);  // real costs: one route per cost
        }
        for (const Route& r : city._routes) {
            EXPECT_EQ(r._first, root);
            EXPECT_EQ(r._last, target);
        }
        ASSERT_EQ(city._map_path.count(key), 1u);
        EXPECT_EQ(nodeLists(city._map_path[key]), nodeLists(city._routes));
    }

    // The cached list is used as it stands.
    std::vector<Route> marker(1, city._routes.back());
    city._map_path[key] = marker;
    city._routes.clear();
    ASSERT_TRUE(runJob(city, mode_shortestpath_complex));
    EXPECT_EQ(nodeLists(city._routes), nodeLists(marker));
}

// Without a root or a target the job says what is missing; an unreachable target gives no route.
TEST(KShortestJob, MissingOrUnreachableTarget) {
    SettingsFixture fx;
    City city;
    streetGrid(city, 4, false);
    cNetwork& net = city._cnetwork;
    city._k_paths = 3;
    city._root_node = net._nodes[0];
    city._target_node = nullptr;
    ASSERT_TRUE(runJob(city, mode_shortestpath_complex));
    EXPECT_EQ(city._status_text.get(), "no target node: pick a target first");
    EXPECT_TRUE(city._routes.empty());

    // A target in a group of its own.
    Node* far = new Node(99, {1000, 0, 0}, 0);
    net._nodes.push_back(far);
    city._target_node = far;
    ASSERT_TRUE(runJob(city, mode_shortestpath_complex));
    EXPECT_TRUE(city._routes.empty());
    EXPECT_EQ(city._status_text.get(), "no path from node 0 to node 99");
    EXPECT_FALSE(city.isRunning());
}

// A stop while the routes are searched ends the job soon; it leaves no route and no cache entry.
TEST(KShortestJob, StoppedSearchLeavesNoRoutesAndNoCacheEntry) {
    SettingsFixture fx;
    City city;
    streetGrid(city, 150, true);  // equally long blocks: a vast number of equally cheap routes
    cNetwork& net = city._cnetwork;
    city._root_node = net._nodes.front();
    city._target_node = net._nodes.back();
    city._k_paths = 50;
    const std::uint64_t generation = city.jobGeneration();
    city._eval_mode = mode_shortestpath_complex;
    city.start();
    while (city.jobGeneration() == generation) QThread::usleep(100);
    QThread::msleep(30);
    ASSERT_TRUE(city.isRunning()) << "the search ended before it could be stopped";
    city.stopJob();
    EXPECT_FALSE(city.isRunning());
    EXPECT_TRUE(city._routes.empty()) << city._routes.size() << " route(s) left by a stopped job";
    EXPECT_TRUE(city._map_path.empty());
    ASSERT_TRUE(city._mutex.tryLock());
    city._mutex.unlock();
}

// On a real model: the k shortest and the buffered routes between two far nodes of San Francisco,
// as jobs of the worker. The cheapest route costs what a plain search says, the routes are found
// cheapest first, and the k-shortest job shows exactly k distinct costs.
TEST(KShortestJob, SfRoutesBetweenFarNodes) {
    const QString sf = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFile::exists(sf)) GTEST_SKIP() << "no real models here";
    SettingsFixture fx;
    ASSERT_TRUE(fx.evaluate("finesegments = 0.01;"));
    City city;
    ASSERT_TRUE(loadAndWait(city, sf));
    ASSERT_TRUE(city._isLoaded);
    cNetwork& net = city._cnetwork;
    // The root: the first active node; the target: the furthest node it reaches.
    Node* root = nullptr;
    for (Node* n : net._nodes)
        if (n->_active && n->degree() > 2) {
            root = n;
            break;
        }
    ASSERT_NE(root, nullptr);
    NetworkTool::dijkstra(root, net);
    Node* target = nullptr;
    for (Node* n : net._nodes)
        if (n->_active && n->_distance < DBL_MAX && (!target || n->_distance > target->_distance)) target = n;
    ASSERT_NE(target, nullptr);
    const double best = target->_distance;

    city._root_node = root;
    city._target_node = target;
    city._k_paths = 5;
    city._path_buffer = 0.0;
    ASSERT_TRUE(runJob(city, mode_shortestpath_complex));
    ASSERT_FALSE(city._routes.empty());
    std::set<Route> found(city._routes.begin(), city._routes.end());
    EXPECT_EQ(found.size(), city._routes.size());
    EXPECT_EQ(NetworkTool::countDistinctCosts(found, nullptr), 5);
    EXPECT_NEAR(city._routes.front()._cost, best, 1e-6);
    for (std::size_t i = 0; i < city._routes.size(); ++i) {
        EXPECT_EQ(city._routes[i]._first, root);
        EXPECT_EQ(city._routes[i]._last, target);
        EXPECT_EQ(city._routes[i].repeatedEdgeCount(), 0);
        if (i > 0) {
            EXPECT_GE(city._routes[i]._cost, city._routes[i - 1]._cost - 1e-9);
        }
    }

    // A buffer of 1 % of the cheapest cost: every route within it, cheapest first.
    city._map_path.clear();
    city._path_buffer = 0.01 * best;
    ASSERT_TRUE(runJob(city, mode_shortestpath_complex));
    ASSERT_FALSE(city._routes.empty());
    EXPECT_LE(city._routes.size(), 300u);
    for (const Route& r : city._routes) {
        EXPECT_EQ(r._first, root);
        EXPECT_EQ(r._last, target);
        EXPECT_LE(r._cost, best + city._path_buffer + 1e-6);
    }
    std::printf("sf: cheapest %.1f m, %zu route(s) within %.1f m\n", best, city._routes.size(),
                city._path_buffer);
}

// A grid of equal blocks has far more than 10,000 equally cheap routes between far corners: the job
// shows the first ones, says in its status that more qualify, and keeps nothing in the path cache,
// so that the next search says so again. A pair that is not cut is kept and says nothing.
TEST(KShortestJob, ARouteCapThatCutsIsToldAndNotCached) {
    SettingsFixture fx;
    for (int mode : {int(mode_shortestpath_complex), int(mode_shortestpath_complex_add)}) {
        City city;
        streetGrid(city, 30, true);
        cNetwork& net = city._cnetwork;
        city._root_node = net._nodes.front();
        city._target_node = net._nodes.back();
        city._k_paths = 2;
        ASSERT_TRUE(runJob(city, mode));
        const QString status = city._status_text.get();
        EXPECT_TRUE(status.startsWith(QString("10000 shortest path(s) from node %1 to node %2\n")
                                          .arg(city._root_node->_id)
                                          .arg(city._target_node->_id)))
            << qPrintable(status);
        EXPECT_TRUE(status.contains("10000")) << qPrintable(status);
        EXPECT_EQ(city._routes.size(), NetworkTool::kMaxEqualCostPaths);
        EXPECT_TRUE(city._map_path.empty());

        city._routes.clear();
        city._target_node = net._nodes[2];
        ASSERT_TRUE(runJob(city, mode));
        EXPECT_TRUE(city._status_text.get().endsWith(QString("to node %1").arg(city._target_node->_id)))
            << qPrintable(city._status_text.get());
        EXPECT_EQ(city._map_path.size(), 1u);
    }
}

// Route-mode betweenness from one origin to two destinations, one of them the far corner of a grid
// of equal blocks: the status says that one pair was cut at 10,000 routes.
TEST(KShortestJob, BetweennessSaysHowManyPairsWereCut) {
    SettingsFixture fx;
    City city;
    streetGrid(city, 20, true);
    cNetwork& net = city._cnetwork;
    city._k_paths = 2;
    city._eval_2edgenodes = true;
    city._target_node = net._nodes.front();
    city._network_pickups = {net._nodes.back(), net._nodes[1]};
    ASSERT_TRUE(runJob(city, mode_betweenness_to_destinations));
    const QString status = city._status_text.get();
    EXPECT_TRUE(status.endsWith("\nroutes not all found: 1 pair(s) cut at 10000 routes"))
        << qPrintable(status);
}
