#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "graph_fixture.h"
#include "progress.h"
#include "route.h"
#include "search.h"

using namespace NetworkTool;

namespace {

// The wave search as first written: whole frontiers relaxed in node order until nothing improves.
// Kept as an independent reference for distances and predecessors.
struct WaveResult {
    std::vector<double> distance;
    std::vector<int> parent;
};

WaveResult waveSearch(TestGraph& g, int source) {
    const size_t n = g.n.size();
    WaveResult r{std::vector<double>(n, DBL_MAX), std::vector<int>(n, -1)};
    std::vector<char> settled(n);
    for (size_t i = 0; i < n; ++i) settled[i] = !g.n[i]->_active;
    r.distance[source] = 0;
    r.parent[source] = source;
    std::set<Node*, NodeOrder> frontier{g.n[source]};
    while (!frontier.empty()) {
        std::set<Node*, NodeOrder> next;
        for (Node* i : frontier) {
            for (Edge* e : i->_connections) {
                if (!e->_active) continue;
                Node* k = e->other(i);
                const double l = r.distance[i->_id] + e->cost(i);
                bool improved = false;
                if (l < r.distance[k->_id]) {
                    r.distance[k->_id] = l;
                    r.parent[k->_id] = i->_id;
                    improved = true;
                }
                if (!settled[k->_id] || improved) next.insert(k);
            }
            settled[i->_id] = 1;
        }
        frontier.swap(next);
    }
    return r;
}

// Every simple path from `from` to `to` with exactly the given cost (integer costs: exact sums).
std::set<std::vector<Node*>> equalCostPaths(Node* from, Node* to, double cost) {
    std::set<std::vector<Node*>> out;
    std::vector<Node*> path{from};
    std::function<void(Node*, double)> walk = [&](Node* x, double c) {
        if (x == to) {
            if (c == cost) out.insert(path);
            return;
        }
        for (Edge* e : x->_connections) {
            if (!e->_active) continue;
            Node* k = e->other(x);
            const double w = e->cost(x);
            if (w == DBL_MAX || !k->_active || c + w > cost) continue;
            if (std::find(path.begin(), path.end(), k) != path.end()) continue;
            path.push_back(k);
            walk(k, c + w);
            path.pop_back();
        }
    };
    walk(from, 0.0);
    return out;
}

double search(Node* s, cNetwork& net, bool ties = false, bool passes = false, bool degree2 = true) {
    return dijkstra(s, net, SearchOptions().ties(ties).countPasses(passes).passesAtDegree2(degree2));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Brute force on random graphs.

class RandomSearch : public ::testing::TestWithParam<int> {};

TEST_P(RandomSearch, DistancesMatchFloydWarshallAndTheWaveSearch) {
    TestGraph g;
    randomGraph(g, 12, 14, static_cast<std::uint32_t>(GetParam()), false);
    const auto fw = floydWarshall(g);
    for (int s = 0; s < 12; ++s) {
        if (!g.n[s]->_active) continue;
        const WaveResult wave = waveSearch(g, s);
        search(g.n[s], g.net, false, true);
        for (int t = 0; t < 12; ++t) {
            Node* node = g.n[t];
            SCOPED_TRACE(testing::Message() << "seed " << GetParam() << " from " << s << " to " << t);
            EXPECT_EQ(node->_distance, wave.distance[t]);
            if (fw[s][t] == DBL_MAX) {
                EXPECT_EQ(node->_distance, DBL_MAX);
                EXPECT_TRUE(tracePath(node, g.net).empty());
                continue;
            }
            EXPECT_NEAR(node->_distance, fw[s][t], 1e-9);
            // Real costs have no ties, so the predecessor is the wave search's.
            EXPECT_EQ(node->_parent->_id, wave.parent[t]);
            if (t != s) {
                const std::vector<Edge*> path = tracePath(node, g.net);
                ASSERT_FALSE(path.empty());
                // A route of one edge always runs from the edge's first end; skip those.
                if (path.size() < 2) continue;
                const Route r(path);
                EXPECT_EQ(r._first, g.n[s]);
                EXPECT_EQ(r._last, node);
                EXPECT_NEAR(r._cost, node->_distance, 1e-9);
            }
        }
    }
}

TEST_P(RandomSearch, PassCountsEqualWalkingEveryPredecessorChain) {
    TestGraph g;
    randomGraph(g, 14, 12, static_cast<std::uint32_t>(GetParam()) + 100, true);
    for (bool degree2 : {true, false}) {
        std::vector<double> expected(14, 0.0);
        for (Node* node : g.n) node->_pass_count = 0;
        for (int s = 0; s < 14; ++s) {
            if (!g.n[s]->_active) continue;
            search(g.n[s], g.net, false, true, degree2);
            for (Node* t : g.n) {
                if (!t->_active || t->_distance == DBL_MAX) continue;
                // The predecessor is a true shortest-path predecessor.
                if (t != g.n[s]) {
                    EXPECT_EQ(t->_parent->_distance + g.net.findEdge(t->_parent, t)->cost(t->_parent),
                              t->_distance);
                }
                for (Node* x = t->_parent; x != g.n[s]; x = x->_parent)
                    if (degree2 || x->degree() != 2) expected[x->_id] += 1;
            }
        }
        for (int i = 0; i < 14; ++i) EXPECT_EQ(g.n[i]->_pass_count, expected[i]) << "node " << i;
    }
}

TEST_P(RandomSearch, TieSetsAndEqualCostPathsMatchEnumeration) {
    TestGraph g;
    randomGraph(g, 8, 10, static_cast<std::uint32_t>(GetParam()) + 200, true);
    const auto fw = floydWarshall(g);
    for (int s = 0; s < 8; ++s) {
        if (!g.n[s]->_active) continue;
        search(g.n[s], g.net, true);
        for (int t = 0; t < 8; ++t) {
            Node* node = g.n[t];
            if (t == s || fw[s][t] == DBL_MAX) {
                EXPECT_TRUE(traceAllNodePaths(node).empty());
                continue;
            }
            // Tie parents: every neighbour on some shortest path (costs are positive integers).
            std::set<Node*, NodeOrder> ties;
            for (Edge* e : node->_connections) {
                Node* k = e->other(node);
                if (e->_active && fw[s][k->_id] < DBL_MAX && e->cost(k) < DBL_MAX &&
                    fw[s][k->_id] + e->cost(k) == fw[s][t])
                    ties.insert(k);
            }
            EXPECT_EQ(node->_parents, ties) << "from " << s << " to " << t;
            // Equal-cost paths: the enumerated ones with the most edges.
            auto all = equalCostPaths(g.n[s], node, fw[s][t]);
            size_t most = 0;
            for (const auto& p : all) most = std::max(most, p.size());
            std::set<std::vector<Node*>> longest;
            for (const auto& p : all)
                if (p.size() == most) longest.insert(p);
            const auto traced = traceAllNodePaths(node);
            EXPECT_EQ(std::set<std::vector<Node*>>(traced.begin(), traced.end()), longest);
            EXPECT_EQ(traced.size(), longest.size());
            EXPECT_EQ(traceAllPaths(node, g.net).size(), longest.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSearch, ::testing::Range(1, 21));

// ---------------------------------------------------------------------------------------------
// The small cases.

//  0 --1-- 1
//  |       |
//  1       1
//  |       |
//  2 --1-- 3
TEST(Search, SquareHasTwoEqualCostPathsToTheOppositeCorner) {
    TestGraph g;
    g.nodes(4);
    g.edge(0, 1, 1);
    g.edge(0, 2, 1);
    g.edge(1, 3, 1);
    g.edge(2, 3, 1);
    search(g.n[0], g.net, true, true, true);
    EXPECT_EQ(g.n[3]->_parents, (std::set<Node*, NodeOrder>{g.n[1], g.n[2]}));
    const auto paths = traceAllPaths(g.n[3], g.net);
    ASSERT_EQ(paths.size(), 2u);
    for (const auto& p : paths) EXPECT_EQ(p.size(), 2u);
    // Only the opposite corner's predecessor is passed through.
    Node* via = g.n[3]->_parent;
    EXPECT_TRUE(via == g.n[1] || via == g.n[2]);
    for (Node* x : g.n) EXPECT_EQ(x->_pass_count, x == via ? 1.0 : 0.0);

    for (Node* x : g.n) x->_pass_count = 0;
    search(g.n[0], g.net, true, true, false);  // every corner has degree 2
    for (Node* x : g.n) EXPECT_EQ(x->_pass_count, 0.0);
}

//  a --2-- b
//   \     /
//    1   1
//     \ /
//      c
TEST(Search, TriangleReturnsOnlyThePathWithMoreEdges) {
    TestGraph g;
    g.nodes(3);
    g.edge(0, 1, 2);
    g.edge(0, 2, 1);
    g.edge(2, 1, 1);
    search(g.n[0], g.net, true);
    EXPECT_EQ(g.n[1]->_parents.size(), 2u);
    const auto paths = traceAllNodePaths(g.n[1]);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], (std::vector<Node*>{g.n[0], g.n[2], g.n[1]}));
}

//  a ---> b   (one-way, length 7, cost 10)
TEST(Search, OneWayEdgeReachAndLengthMode) {
    TestGraph g;
    g.nodes(2);
    g.edge(0, 1, 10, DBL_MAX, 7);
    search(g.n[1], g.net);
    EXPECT_EQ(g.n[0]->_distance, DBL_MAX);
    EXPECT_TRUE(tracePath(g.n[0], g.net).empty());
    EXPECT_TRUE(traceAllNodePaths(g.n[0]).empty());
    dijkstra(g.n[1], g.net, SearchOptions().byLength());
    EXPECT_EQ(g.n[0]->_distance, 7.0);
    dijkstraTo(g.n[1], g.net);
    EXPECT_EQ(g.n[0]->_distance, 10.0);
    EXPECT_EQ(g.n[0]->_parent, g.n[1]);
    dijkstraTo(g.n[0], g.net);
    EXPECT_EQ(g.n[1]->_distance, DBL_MAX);
}

TEST(Search, TowardSearchStaysInTheTargetsGroup) {
    //  0 --1-- 1     2 --1-- 3   (group labels written by hand: 0 0 1 1; a stale label on 1)
    TestGraph g;
    g.nodes(4);
    g.edge(0, 1, 1);
    g.edge(2, 3, 1);
    g.edge(1, 2, 1);
    g.n[2]->_group = g.n[3]->_group = 1;
    dijkstraTo(g.n[0], g.net);
    EXPECT_EQ(g.n[1]->_distance, 1.0);
    EXPECT_EQ(g.n[2]->_distance, DBL_MAX);
    EXPECT_EQ(g.n[2]->_search_root, nullptr);
    dijkstraTo(nullptr, g.net);  // nothing happens
    EXPECT_EQ(g.n[1]->_distance, 1.0);
}

TEST(Search, NullSourceAndNoActiveNode) {
    TestGraph g;
    g.nodes(2);
    g.edge(0, 1, 1);
    EXPECT_EQ(dijkstra(nullptr, g.net, SearchOptions().furthest()), DBL_MAX);
    g.n[0]->setOff();
    g.n[1]->setOff();
    EXPECT_EQ(dijkstra(g.n[0], g.net, SearchOptions().furthest()), 0.0);
}

// 0 --30-- 1 --20-- 2 ---> 3 (one-way away from 3: 3 is a dead end that cannot be left)
TEST(Search, ReportFurthestIgnoresUnreachedNodes) {
    TestGraph g;
    g.node(0, 0);
    g.node(30, 0);
    g.node(30, 20);
    g.node(60, 20);
    g.edge(0, 1, 30);
    g.edge(1, 2, 20);
    g.edge(2, 3, 5, DBL_MAX);
    Node* off = g.node(100, 100);
    off->setOff();
    const double far = dijkstra(g.n[3], g.net, SearchOptions().furthest().radial());
    EXPECT_EQ(far, 0.0);  // nothing else is reachable from the dead end
    const double far2 = dijkstra(g.n[0], g.net, SearchOptions().furthest().radial());
    EXPECT_EQ(far2, 55.0);
    EXPECT_DOUBLE_EQ(g.n[1]->_value, 30.0 / 55.0);
    EXPECT_DOUBLE_EQ(g.n[3]->_value, 1.0);
    EXPECT_LT(off->_value, 0.0);

    dijkstra(g.n[1], g.net, SearchOptions().furthest().radial().normedBy(1000.0));
    EXPECT_DOUBLE_EQ(g.n[0]->_value, 0.03);
    // Radial layout: the source stays, a node at distance 50 lies 50 units toward it.
    EXPECT_EQ(g.n[1]->_radial_pos, g.n[1]->_pos);
    EXPECT_NEAR(distance3d(g.n[2]->_radial_pos, g.n[1]->_pos), 20.0, 1e-12);
    EXPECT_NEAR(g.n[3]->_radial_pos.x, 30 + 25 * 30 / std::sqrt(30.0 * 30 + 20 * 20), 1e-9);

    dijkstra(g.n[3], g.net, SearchOptions().furthest().radial());
    EXPECT_EQ(g.n[0]->_radial_pos, g.n[0]->_pos);  // unreached: left in place
    EXPECT_LT(g.n[0]->_value, 0.0);
    EXPECT_EQ(g.n[3]->_value, 0.0);
}

TEST(Search, TracePathOfSourceAndNeighbour) {
    TestGraph g;
    g.nodes(3);
    Edge* e01 = g.edge(0, 1, 1);
    Edge* e12 = g.edge(1, 2, 1);
    search(g.n[0], g.net);
    EXPECT_TRUE(tracePath(g.n[0], g.net).empty());
    EXPECT_EQ(tracePath(g.n[1], g.net), std::vector<Edge*>{e01});
    EXPECT_EQ(tracePath(g.n[2], g.net), (std::vector<Edge*>{e01, e12}));
    // Without tie collection the only sequence is the node itself, which makes no edge path.
    EXPECT_EQ(traceAllNodePaths(g.n[2]), std::vector<std::vector<Node*>>{{g.n[2]}});
    EXPECT_TRUE(traceAllPaths(g.n[2], g.net).empty());
}

TEST(Search, TracePathStopsOnABrokenPredecessorChain) {
    TestGraph g;
    g.nodes(4);
    g.edge(0, 1, 1);
    g.edge(1, 2, 1);
    g.edge(2, 3, 1);
    search(g.n[0], g.net);
    g.n[1]->_parent = g.n[2];  // a cycle 1 <-> 2 that never meets the root
    EXPECT_TRUE(tracePath(g.n[3], g.net).empty());
    g.n[1]->_parent = g.n[1];  // a node that is its own parent
    EXPECT_TRUE(tracePath(g.n[3], g.net).empty());
}

//  0 --1-- 1 ==0== 2 --1-- 3    (1-2 costs 0 both ways)
TEST(Search, ZeroCostEdgesNeverMakeTieParentsACycle) {
    TestGraph g;
    g.nodes(4);
    g.edge(0, 1, 1);
    g.edge(1, 2, 0);
    g.edge(2, 3, 1);
    search(g.n[0], g.net, true);
    EXPECT_FALSE(g.n[1]->_parents.count(g.n[2]) && g.n[2]->_parents.count(g.n[1]));
    const auto paths = traceAllNodePaths(g.n[3]);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], (std::vector<Node*>{g.n[0], g.n[1], g.n[2], g.n[3]}));
}

TEST(Search, EqualCostPathsAreCappedOnALargeGrid) {
    // A 16 x 16 grid of unit edges: C(30, 15) equal-cost paths between opposite corners.
    TestGraph g;
    const int w = 16;
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < w; ++c) g.node(c, r);
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < w; ++c) {
            if (c + 1 < w) g.edge(r * w + c, r * w + c + 1, 1);
            if (r + 1 < w) g.edge(r * w + c, (r + 1) * w + c, 1);
        }
    search(g.n[0], g.net, true);
    const auto paths = traceAllNodePaths(g.n[w * w - 1]);
    EXPECT_EQ(paths.size(), kMaxEqualCostPaths);
    for (const auto& p : paths) {
        EXPECT_EQ(p.front(), g.n[0]);
        EXPECT_EQ(p.size(), static_cast<size_t>(2 * w - 1));
    }
}

// The enumeration of a capped grid looks for a stop: with a stop requested it returns nothing, and
// without one it gives the same paths as without a progress.
TEST(Search, EqualCostPathEnumerationEndsOnAStop) {
    TestGraph g;
    const int w = 16;
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < w; ++c) g.node(c, r);
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < w; ++c) {
            if (c + 1 < w) g.edge(r * w + c, r * w + c + 1, 1);
            if (r + 1 < w) g.edge(r * w + c, (r + 1) * w + c, 1);
        }
    search(g.n[0], g.net, true);
    Progress progress;
    EXPECT_EQ(traceAllNodePaths(g.n[w * w - 1], &progress), traceAllNodePaths(g.n[w * w - 1]));
    EXPECT_EQ(traceAllPaths(g.n[w * w - 1], g.net, &progress).size(), kMaxEqualCostPaths);
    progress.requestStop();
    EXPECT_TRUE(traceAllNodePaths(g.n[w * w - 1], &progress).empty());
    EXPECT_TRUE(traceAllPaths(g.n[w * w - 1], g.net, &progress).empty());
}

//  0 --1-- 1 --1-- 2 --1-- 3     4 --1-- 5    (1 -> 2 one way; 4, 5 another group)
//          |               |
//          +-------5-------+
// After the toward search to 3, each node's path follows its parents to 3 in travel order.
TEST(Search, PathToTheTargetOfATowardSearch) {
    TestGraph g;
    g.nodes(6);
    g.edge(0, 1, 1);
    g.edge(1, 2, 1, DBL_MAX);
    g.edge(2, 3, 1);
    g.edge(1, 3, 5);
    g.edge(4, 5, 1);
    g.n[4]->_group = g.n[5]->_group = 1;
    dijkstraTo(g.n[3], g.net);
    EXPECT_EQ(tracePathToTarget(g.n[0], g.net), (std::vector<Node*>{g.n[0], g.n[1], g.n[2], g.n[3]}));
    EXPECT_EQ(tracePathToTarget(g.n[2], g.net), (std::vector<Node*>{g.n[2], g.n[3]}));
    EXPECT_TRUE(tracePathToTarget(g.n[3], g.net).empty());  // the target itself
    EXPECT_TRUE(tracePathToTarget(g.n[4], g.net).empty());  // not reached
    EXPECT_TRUE(tracePathToTarget(nullptr, g.net).empty());
    // The one-way edge is not taken against its direction: from 3 back toward 0 it is the long edge.
    dijkstraTo(g.n[0], g.net);
    EXPECT_EQ(tracePathToTarget(g.n[2], g.net), (std::vector<Node*>{g.n[2], g.n[3], g.n[1], g.n[0]}));
    g.n[1]->_parent = g.n[2];  // a broken chain
    EXPECT_TRUE(tracePathToTarget(g.n[2], g.net).empty());
}

//  0 --1-- 1
//  |       |
//  1       1
//  |       |
//  2 --1-- 3
// Node 0 gets tie parents {1, 2} in a search from 3, is then switched off, and its edge to 1 is
// switched on again by hand (the view's "connect nodes" on an existing edge does that). A search from
// the switched-off node must not leave it the stale root and tie parents of the earlier search: a
// walk through them runs back into this search's tie parents without end.
TEST(Search, SwitchedOffSourceKeepsNoTieParentsOfAnEarlierSearch) {
    TestGraph g;
    g.nodes(4);
    Edge* e01 = g.edge(0, 1, 1);
    g.edge(0, 2, 1);
    g.edge(1, 3, 1);
    g.edge(2, 3, 1);
    search(g.n[3], g.net, true);
    ASSERT_EQ(g.n[0]->_parents.size(), 2u);
    g.n[0]->setOff();
    e01->setOn(false);
    search(g.n[0], g.net, true);
    EXPECT_EQ(g.n[1]->_distance, 1.0);
    ASSERT_EQ(g.n[0]->_search_root, g.n[0]);
    ASSERT_TRUE(g.n[0]->_parents.empty());
    EXPECT_TRUE(traceAllNodePaths(g.n[0]).empty());
    const auto paths = traceAllNodePaths(g.n[1]);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], (std::vector<Node*>{g.n[0], g.n[1]}));
}
