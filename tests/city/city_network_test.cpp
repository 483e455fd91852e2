#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "city.h"
#include "edge.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

// Fills a City with a small network:
//
//   a ---- b ---- c        a, b, c at height 0; d at height 5
//          |
//          d               edge b-d has type 3, the others type 0
//
void buildNetwork(City& city, Node*& a, Node*& b, Node*& c, Node*& d) {
    cNetwork& net = city._cnetwork;
    a = new Node(0, {0, 0, 0}, 0);
    b = new Node(1, {10, 0, 0}, 0);
    c = new Node(2, {20, 0, 0}, 0);
    d = new Node(3, {10, 5, 10}, 0);
    net._nodes = {a, b, c, d};
    net.addEdge(a, b, false, 0, 0, 0);
    net.addEdge(b, c, false, 0, 0, 0);
    net.addEdge(b, d, false, 3, 0, 0);
    net._edge_types = {{0, 1.0}, {3, 1.0}};
}

TEST(City, StartsWithTheDocumentedValues) {
    SettingsFixture fx;
    City city;
    EXPECT_EQ(city._eval_mode, mode_none);
    ASSERT_EQ(city._isEvaluated.size(), 12u);
    for (bool f : city._isEvaluated) EXPECT_FALSE(f);
    EXPECT_EQ(city._cluster_count, 5);
    EXPECT_EQ(city._k_paths, 1);
    EXPECT_EQ(city._sphere_radius, DBL_MAX);
    EXPECT_EQ(city._peak, 1.0);
    EXPECT_EQ(city._bottom, 0.0);
    EXPECT_EQ(city._raw_peak, 1.0);
    EXPECT_EQ(city._raw_bottom, 0.0);
    EXPECT_TRUE(city._picture_frame.isEmpty());
    EXPECT_EQ(city._picture_frame.getMin(), Point3d());
    EXPECT_TRUE(city._directedgraph);
    EXPECT_EQ(city._origin_layer_id, -1);
    EXPECT_EQ(city._destination_layer_id, -1);
    EXPECT_EQ(city._element_weight_id, -1);
    EXPECT_EQ(city._closeness_node_count, 1);
    EXPECT_EQ(city._agent_count, 10);
    EXPECT_EQ(city._agent_interval_ms, 100);
    EXPECT_EQ(city._sa_initial_temperature, 1000.0);
    EXPECT_EQ(city._sa_cooling_ratio, 0.99);
    EXPECT_FALSE(city._isLoaded);
    EXPECT_TRUE(city._status_text.get().isEmpty());
    EXPECT_EQ(city._progress.value(), 0.0);
    EXPECT_FALSE(city.isRunning());
    // No settings read: the getter's 0 would take no PageRank step, so the steps of null are taken.
    EXPECT_EQ(city._max_pagerank_steps, 10000);
}

TEST(City, PageRankStepsComeFromTheSettings) {
    SettingsFixture fx;
    ASSERT_TRUE(fx.evaluate("max_pagerank_steps = null;"));
    EXPECT_EQ(City()._max_pagerank_steps, 10000);
    ASSERT_TRUE(fx.evaluate("max_pagerank_steps = 25;"));
    EXPECT_EQ(City()._max_pagerank_steps, 25);
}

// Every holder of a node or edge pointer is empty after clearNetwork (run under the sanitizer build
// too: anything that still pointed at a freed node would be read below).
TEST(City, ClearNetworkEmptiesEveryHolder) {
    City city;
    Node *a, *b, *c, *d;
    buildNetwork(city, a, b, c, d);
    city._sorted_nodes = city._cnetwork._nodes;
    city._network_pickups = {a, c};
    city._network_destinations = {b};
    city._trace_destinations = {d, a};
    city._betweenness_routes = {{city._cnetwork.findEdge(a, b)}};
    city._routes.emplace_back(
        std::vector<Edge*>{city._cnetwork.findEdge(a, b), city._cnetwork.findEdge(b, c)});
    city._map_path[{a, c}] = city._routes;
    city._off_edges = {city._cnetwork.findEdge(b, d)};
    city._root_node = a;
    city._target_node = c;
    ElementLayer layer;
    layer.name = "parking";
    layer.elements.append(Element({1, 0, 1}, "p1"));
    layer.elements[0].attachToNearestNode(city._cnetwork._nodes);
    city._generatrixpoints.append(layer);
    city._hold_peak_bottom = true;
    city._origin_layer_id = 0;
    city._element_weight_id = 2;
    city._gravity_index = 3;

    city.clearNetwork();

    EXPECT_TRUE(city._cnetwork._nodes.empty());
    EXPECT_TRUE(city._cnetwork._edges.empty());
    EXPECT_TRUE(city._sorted_nodes.empty());
    EXPECT_TRUE(city._network_pickups.empty());
    EXPECT_TRUE(city._network_destinations.empty());
    EXPECT_TRUE(city._trace_destinations.empty());
    EXPECT_TRUE(city._betweenness_routes.empty());
    EXPECT_TRUE(city._routes.empty());
    EXPECT_TRUE(city._map_path.empty());
    EXPECT_TRUE(city._off_edges.empty());
    EXPECT_EQ(city._root_node, nullptr);
    EXPECT_EQ(city._target_node, nullptr);
    ASSERT_EQ(city._generatrixpoints.size(), 1);  // the element layers belong to the model and stay
    EXPECT_EQ(city._generatrixpoints[0].elements[0]._nearest, nullptr);
    EXPECT_FALSE(city._hold_peak_bottom);
    EXPECT_EQ(city._origin_layer_id, -1);
    EXPECT_EQ(city._element_weight_id, -1);
    EXPECT_EQ(city._gravity_index, 0);
    // The lock is free again, and whatever reads the holders afterwards finds nothing to follow.
    EXPECT_TRUE(city._mutex.tryLock());
    city._mutex.unlock();
    city._eval_mode = mode_sphere_to_come;
    city.evaluationTail();
    city.resetNodeRoot();
    city.updateNetworkStats();
    EXPECT_EQ(city._node_count, 0);
}

TEST(City, EdgeTypeWeightAtMostOneSwitchesOnAndRecomputesCosts) {
    City city;
    Node *a, *b, *c, *d;
    buildNetwork(city, a, b, c, d);
    Edge* bd = city._cnetwork.findEdge(b, d);
    const double length = bd->_length;
    city._isEvaluated[evaluated_pagerank] = true;
    bd->setOff(false);

    city.setEdgeTypeWeight(3, 0.0, 0.0, 1.0);
    EXPECT_TRUE(bd->_active);
    EXPECT_DOUBLE_EQ(bd->_cost_ab, length);
    EXPECT_FALSE(city._isEvaluated[evaluated_pagerank]);

    city.setEdgeTypeWeight(3, 0.0, 0.0, 0.5);
    EXPECT_DOUBLE_EQ(bd->_cost_ab, 0.5 * length);
    EXPECT_DOUBLE_EQ(city._cnetwork.findEdge(a, b)->_cost_ab, 10.0);  // other types untouched
}

TEST(City, EdgeTypeWeightAboveOneOrNaNSwitchesOffWithoutCascade) {
    for (double weight : {1.5, std::nan("")}) {
        City city;
        Node *a, *b, *c, *d;
        buildNetwork(city, a, b, c, d);
        city.setEdgeTypeWeight(3, 0.0, 0.0, weight);
        EXPECT_FALSE(city._cnetwork.findEdge(b, d)->_active) << weight;
        EXPECT_TRUE(d->_active);  // the dead end stays on: no cascade
        EXPECT_TRUE(b->_active);
        EXPECT_TRUE(city._cnetwork.findEdge(a, b)->_active);
    }
}

TEST(City, WaterLevelSwitchesOffNodesAtOrBelowIt) {
    City city;
    Node *a, *b, *c, *d;
    buildNetwork(city, a, b, c, d);
    city.setWaterLevel(0.0);
    EXPECT_FALSE(a->_active);
    EXPECT_FALSE(b->_active);
    EXPECT_FALSE(c->_active);
    EXPECT_TRUE(d->_active);
    EXPECT_EQ(a->_group, -1);  // groups labelled again
    EXPECT_EQ(d->_group, 0);
    city.setWaterLevel(-1.0);
    for (Node* n : city._cnetwork._nodes) EXPECT_TRUE(n->_active);
    for (auto& e : city._cnetwork._edges) EXPECT_TRUE(e.second->_active);
}

TEST(City, NetworkStatsCountWithOrWithoutPassThroughNodes) {
    City city;
    Node *a, *b, *c, *d;
    buildNetwork(city, a, b, c, d);
    city.updateNetworkStats();
    EXPECT_EQ(city._node_count, 4);  // no node has degree 2
    EXPECT_EQ(city._edge_count, 3);
    city._cnetwork.findEdge(b, d)->setOff(true);  // d goes dark, b is now a pass-through node
    city.updateNetworkStats();
    EXPECT_EQ(city._node_count, 2);
    EXPECT_EQ(city._edge_count, 1);
    city._eval_2edgenodes = true;
    city.updateNetworkStats();
    EXPECT_EQ(city._node_count, 3);
    EXPECT_EQ(city._edge_count, 2);
}

TEST(City, MarksAndRootsAreCleared) {
    City city;
    Node *a, *b, *c, *d;
    buildNetwork(city, a, b, c, d);
    for (Node* n : city._cnetwork._nodes) {
        n->_selected = true;
        n->_search_root = a;
    }
    city._root_node = a;
    city._target_node = b;
    city.resetNodeSelection();
    EXPECT_FALSE(b->_selected);
    EXPECT_EQ(b->_search_root, a);
    city.clearNodeMarks();
    EXPECT_EQ(b->_search_root, nullptr);
    city._cnetwork._nodes[0]->_search_root = a;
    city._routes.emplace_back(std::vector<Edge*>{city._cnetwork.findEdge(a, b)});
    city.resetNodeRoot();
    EXPECT_TRUE(city._routes.empty());
    EXPECT_EQ(a->_search_root, nullptr);
    EXPECT_EQ(city._root_node, nullptr);
    EXPECT_EQ(city._target_node, nullptr);
}

TEST(City, PageRankStepsAreCounted) {
    City city;
    Node *a, *b, *c, *d;
    buildNetwork(city, a, b, c, d);
    city.resetPageRank();
    EXPECT_EQ(a->_pr, 1.0);
    city.stepPageRank();
    city.stepPageRank();
    EXPECT_EQ(city._pagerank_step, 2);
    EXPECT_GT(b->_pr, a->_pr);  // the hub ranks highest
    city.resetPageRank();
    EXPECT_EQ(city._pagerank_step, 0);
}

TEST(City, EvaluationFlagsResetEmptiesThePathCache) {
    City city;
    Node *a, *b, *c, *d;
    buildNetwork(city, a, b, c, d);
    city._map_path[{a, b}] = {Route(std::vector<Edge*>{city._cnetwork.findEdge(a, b)})};
    city._isEvaluated[evaluated_betweenness] = true;
    city._spheres_evaluated = true;
    city.resetEvaluationFlags();
    EXPECT_TRUE(city._map_path.empty());
    EXPECT_FALSE(city._isEvaluated[evaluated_betweenness]);
    EXPECT_FALSE(city._spheres_evaluated);
    EXPECT_EQ(city._node_count, 4);
}

}  // namespace

namespace {

void runJobAndWait(City& city, int mode) {
    city._eval_mode = mode;
    city.start();
    city.wait();
}

}  // namespace

// The path cache is kept while nothing it depends on changes, and emptied by any change of k, the
// buffer, costs, on/off state or the water level, however it was made.
TEST(City, PathCacheFollowsWhatPathsDependOn) {
    City city;
    Node *a, *b, *c, *d;
    buildNetwork(city, a, b, c, d);
    city._root_node = a;
    city._target_node = c;
    auto sentinel = [&] { city._map_path[{c, d}] = {}; };
    auto kept = [&] { return city._map_path.count({c, d}) == 1; };

    runJobAndWait(city, mode_shortestpath_complex_add);
    EXPECT_EQ(city._map_path.count({a, c}), 1u);  // the pair's routes are kept
    sentinel();
    runJobAndWait(city, mode_shortestpath_complex_add);
    EXPECT_TRUE(kept());

    const std::vector<std::function<void()>> changes = {
        [&] { city._k_paths = 3; },
        [&] { city._path_buffer = 10.0; },
        [&] { city._cnetwork.findEdge(a, b)->_cost_ab = 7.0; },
        [&] { city._cnetwork.findEdge(b, c)->_active = false; },
        [&] { d->_active = false; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        sentinel();
        changes[i]();
        runJobAndWait(city, mode_shortestpath_complex_add);
        EXPECT_FALSE(kept());
    }
    // The betweenness jobs use their own buffer: a different one empties the cache too.
    sentinel();
    city._buffer_dijkstra = 5.0;
    city._k_paths = 2;
    city._eval_mode = mode_betweenness_to_destination;
    runJobAndWait(city, mode_betweenness_to_destination);
    EXPECT_FALSE(kept());

    sentinel();
    city.setWaterLevel(-1.0);
    EXPECT_FALSE(kept());
}

// k routes appended: each job appends the routes of its pair to those already shown, from the path
// cache when the pair was searched before; the routes of a pair shown already are replaced, not drawn
// twice.
TEST(City, KRoutesAreAppended) {
    City city;
    cNetwork& net = city._cnetwork;
    //   a -- b
    //   |    |     two equally cheap routes from a to c
    //   d -- c
    Node* a = new Node(0, {0, 0, 0}, 0);
    Node* b = new Node(1, {10, 0, 0}, 0);
    Node* c = new Node(2, {10, 0, 10}, 0);
    Node* d = new Node(3, {0, 0, 10}, 0);
    net._nodes = {a, b, c, d};
    net.addEdge(a, b, false, 0, 0, 0);
    net.addEdge(b, c, false, 0, 0, 0);
    net.addEdge(c, d, false, 0, 0, 0);
    net.addEdge(d, a, false, 0, 0, 0);
    city._root_node = a;
    city._target_node = c;
    runJobAndWait(city, mode_shortestpath_complex_add);
    ASSERT_EQ(city._routes.size(), 2u);
    // The job has ended: the status tells what it found.
    EXPECT_EQ(city._status_text.get(), "2 shortest path(s) from node 0 to node 2");
    city._target_node = b;
    runJobAndWait(city, mode_shortestpath_complex_add);
    ASSERT_EQ(city._routes.size(), 3u);
    EXPECT_EQ(city._routes.back()._last, b);
    EXPECT_EQ(city._map_path.size(), 2u);
    city._target_node = c;
    runJobAndWait(city, mode_shortestpath_complex_add);
    ASSERT_EQ(city._routes.size(), 3u);
    EXPECT_EQ(city._routes[0]._last, b);
    EXPECT_EQ(city._routes[1]._last, c);
    EXPECT_EQ(city._routes[2]._last, c);
    EXPECT_NE(city._routes[1]._nodes, city._routes[2]._nodes);
    EXPECT_EQ(city._map_path.size(), 2u);
}
