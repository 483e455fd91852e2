#include <gtest/gtest.h>

#include <QMutex>
#include <algorithm>
#include <cfloat>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "graph_fixture.h"
#include "k_shortest.h"
#include "path_cache.h"
#include "progress.h"
#include "route.h"
#include "search.h"
#include "subtrack.h"
#include "trail_enumeration.h"

using namespace NetworkTool;

namespace {

// Checks every route of the result: from origin to destination, no edge twice, no route twice, the
// cost of its edges; returns the node lists.
std::set<NodeList> checkedNodeLists(const std::vector<Route>& routes, Node* from, Node* to) {
    std::set<NodeList> out;
    for (const Route& r : routes) {
        EXPECT_EQ(r._first, from);
        EXPECT_EQ(r._last, to);
        EXPECT_EQ(r.repeatedEdgeCount(), 0);
        EXPECT_EQ(r._edges.size() + 1, r._nodes.size());
        double cost = 0.0;
        for (std::size_t i = 0; i < r._edges.size(); ++i) cost += r._edges[i]->cost(r._nodes[i]);
        EXPECT_DOUBLE_EQ(cost, r._cost);
        EXPECT_TRUE(out.insert(r._nodes).second) << "a route appears twice";
    }
    return out;
}

// A rows x cols street grid with distinct real costs, some sloped (a different cost per direction)
// and some one-way streets.
//
//   0 - 1 - 2 - 3
//   |   |   |   |
//   4 - 5 - 6 - 7
//   ...
void streetGrid(TestGraph& g, int rows, int cols, std::uint32_t seed, bool oneWays) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> cost(1.0, 10.0);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) g.node(c * 10.0, r * 10.0);
    auto link = [&](int a, int b) {
        double ab = cost(rng), ba = ab;
        const int k = kind(rng);
        if (k < 2) ba = cost(rng);
        if (oneWays && k == 2) ba = DBL_MAX;
        g.edge(a, b, ab, ba, ab);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (c + 1 < cols) link(r * cols + c, r * cols + c + 1);
            if (r + 1 < rows) link(r * cols + c, (r + 1) * cols + c);
        }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Brute force: every trail of small grids and random graphs.

struct BruteCase {
    int rows, cols;
    bool randomGraph;  // randomGraph(rows nodes, cols extra edges) instead of a grid
};

class KShortestBruteForce : public ::testing::TestWithParam<std::tuple<BruteCase, int>> {
protected:
    void SetUp() override {
        const BruteCase bc = std::get<0>(GetParam());
        seed = static_cast<std::uint32_t>(std::get<1>(GetParam()));
        if (bc.randomGraph)
            randomGraph(g, bc.rows, bc.cols, seed, false);
        else
            streetGrid(g, bc.rows, bc.cols, seed, true);
    }
    // Origin and destination pairs: opposite corners, and a few more.
    std::vector<std::pair<Node*, Node*>> pairs() {
        const int n = static_cast<int>(g.n.size());
        return {{g.n[0], g.n[n - 1]}, {g.n[n - 1], g.n[0]}, {g.n[1], g.n[n / 2]}, {g.n[n / 2], g.n[2]}};
    }
    TestGraph g;
    std::uint32_t seed = 0;
};

TEST_P(KShortestBruteForce, KModeGivesTheTrailsOfTheKCheapestCosts) {
    for (auto [from, to] : pairs()) {
        const std::vector<Trail> trails = allTrails(from, to);
        for (int k : {1, 2, 3, 5, 8}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " from " << from->_id << " to " << to->_id
                                            << " k " << k << " (" << trails.size() << " trails)");
            std::vector<Route> routes;
            Progress progress;
            kShortestPaths(g.net, from, to, k, 0.0, routes, &progress, nullptr);
            EXPECT_EQ(checkedNodeLists(routes, from, to), cheapestDistinct(trails, k));
            EXPECT_EQ(progress.value(), trails.empty() ? 0.0 : 100.0);
            // Found cheapest first: the list is in ascending cost.
            for (std::size_t i = 1; i < routes.size(); ++i)
                EXPECT_LE(routes[i - 1]._cost, routes[i]._cost + 1e-9);
        }
    }
}

TEST_P(KShortestBruteForce, BufferModeGivesEveryTrailWithinTheBuffer) {
    for (auto [from, to] : pairs()) {
        const std::vector<Trail> trails = allTrails(from, to);
        if (trails.empty()) continue;
        const double best = trails.front().cost;
        // Buffers half-way between distinct trail costs, so that rounding cannot decide.
        std::vector<double> buffers;
        for (std::size_t i = 1; i < trails.size() && buffers.size() < 6; ++i)
            if (trails[i].cost - trails[i - 1].cost > 1e-6 && i % 3 == 1)
                buffers.push_back((trails[i].cost + trails[i - 1].cost) / 2 - best);
        for (double buffer : buffers) {
            std::set<NodeList> expected;
            for (const Trail& t : trails)
                if (t.cost - best <= buffer) expected.insert(t.nodes);
            if (expected.size() >= 300) continue;  // the buffered search stops at 300 routes
            SCOPED_TRACE(testing::Message() << "seed " << seed << " from " << from->_id << " to " << to->_id
                                            << " buffer " << buffer);
            // k has no effect in buffered mode.
            const std::vector<Route> routes = kShortestPaths(g.net, from, to, 3, buffer);
            EXPECT_EQ(checkedNodeLists(routes, from, to), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Graphs, KShortestBruteForce,
                         ::testing::Combine(::testing::Values(BruteCase{3, 3, false}, BruteCase{3, 4, false},
                                                              BruteCase{4, 4, false}, BruteCase{9, 8, true}),
                                            ::testing::Range(1, 7)),
                         [](const auto& info) {
                             const BruteCase& c = std::get<0>(info.param);
                             return std::string(c.randomGraph ? "random" : "grid") + std::to_string(c.rows) +
                                    "x" + std::to_string(c.cols) + "_seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------------------------
// Exact cost ties: integer costs make many routes equally cheap, with different numbers of edges.

// A rows x cols grid with integer costs 1..maxCost per direction (maxCost 1: every street alike), and
// a few one-way streets when `oneWays`.
void integerGrid(TestGraph& g, int rows, int cols, int maxCost, std::uint32_t seed, bool oneWays) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cost(1, maxCost);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) g.node(c * 10.0, r * 10.0);
    auto link = [&](int a, int b) {
        const double ab = cost(rng);
        double ba = kind(rng) < 2 ? cost(rng) : ab;
        if (oneWays && kind(rng) == 0) ba = DBL_MAX;
        g.edge(a, b, ab, ba, ab);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (c + 1 < cols) link(r * cols + c, r * cols + c + 1);
            if (r + 1 < rows) link(r * cols + c, (r + 1) * cols + c);
        }
}

struct TieCase {
    const char* name;
    int rows, cols, maxCost;
    bool randomGraph;
};

class KShortestTies : public ::testing::TestWithParam<std::tuple<TieCase, int>> {};

// Every equally cheap route comes once, whatever its number of edges: k-shortest mode (k = 1 gives
// the equally cheapest routes alone) and buffered mode, against every trail of the graph.
TEST_P(KShortestTies, EveryEquallyCheapRouteOnce) {
    const TieCase tc = std::get<0>(GetParam());
    const std::uint32_t seed = static_cast<std::uint32_t>(std::get<1>(GetParam()));
    TestGraph g;
    if (tc.randomGraph)
        randomGraph(g, tc.rows, tc.cols, seed, true);
    else
        integerGrid(g, tc.rows, tc.cols, tc.maxCost, seed, seed % 2 == 0);
    const int n = static_cast<int>(g.n.size());
    const std::pair<int, int> pairs[] = {{0, n - 1}, {n - 1, 0}, {1, n / 2}, {n / 2, 2}, {n / 3, n - 2}};
    for (auto [a, b] : pairs) {
        Node* from = g.n[static_cast<std::size_t>(a)];
        Node* to = g.n[static_cast<std::size_t>(b)];
        const std::vector<Trail> trails = allTrails(from, to);
        for (int k : {1, 2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << tc.name << " seed " << seed << " from " << a << " to " << b
                                            << " k " << k << " (" << trails.size() << " trails)");
            KShortestOutcome outcome;
            std::vector<Route> routes;
            kShortestPaths(g.net, from, to, k, 0.0, routes, nullptr, nullptr, &outcome);
            EXPECT_EQ(checkedNodeLists(routes, from, to), cheapestDistinct(trails, k));
            EXPECT_FALSE(outcome.cut());
        }
        if (trails.empty()) continue;
        for (double buffer : {0.5, 1.5, 3.5}) {
            const std::vector<Trail> within = trailsWithin(trails, buffer);
            if (within.size() >= kMaxBufferedRoutes) continue;
            SCOPED_TRACE(testing::Message() << tc.name << " seed " << seed << " from " << a << " to " << b
                                            << " buffer " << buffer);
            EXPECT_EQ(checkedNodeLists(kShortestPaths(g.net, from, to, 1, buffer), from, to),
                      nodeLists(within));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(IntegerCosts, KShortestTies,
                         ::testing::Combine(::testing::Values(TieCase{"alike3x3", 3, 3, 1, false},
                                                              TieCase{"alike3x4", 3, 4, 1, false},
                                                              TieCase{"alike4x4", 4, 4, 1, false},
                                                              TieCase{"costs3x4", 3, 4, 3, false},
                                                              TieCase{"costs4x4", 4, 4, 2, false},
                                                              TieCase{"random", 9, 9, 0, true}),
                                            ::testing::Range(1, 5)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The tie triangle: a-b costs 2 directly and 2 through c. The direct edge has fewer edges than the
// route through c, and both are returned, for any k and in buffered mode.
//
//     a
//  1 / \ 2
//   c - b
//     1
TEST(KShortest, TieTriangleGivesBothEquallyCheapRoutes) {
    TestGraph g;
    g.nodes(3);  // a, b, c
    g.edge(0, 1, 2.0);
    g.edge(0, 2, 1.0);
    g.edge(2, 1, 1.0);
    const std::set<NodeList> both{{g.n[0], g.n[1]}, {g.n[0], g.n[2], g.n[1]}};
    for (int k : {1, 2, 4})
        for (double buffer : {0.0, 0.5}) {
            SCOPED_TRACE(testing::Message() << "k " << k << " buffer " << buffer);
            EXPECT_EQ(checkedNodeLists(kShortestPaths(g.net, g.n[0], g.n[1], k, buffer), g.n[0], g.n[1]),
                      both);
        }
}

// A cap that cuts the routes is told: the 10,000-route cap of a grid with countless equally cheap
// routes, and the candidate cap of a pair with few acceptable routes; a small grid is cut by neither.
TEST(KShortest, TheOutcomeTellsWhichCapCutTheRoutes) {
    TestGraph grid;
    integerGrid(grid, 30, 30, 1, 1, false);
    KShortestOutcome outcome;
    std::vector<Route> routes;
    kShortestPaths(grid.net, grid.n.front(), grid.n.back(), 1, 0.0, routes, nullptr, nullptr, &outcome);
    EXPECT_EQ(routes.size(), kMaxEqualCostPaths);
    EXPECT_TRUE(outcome.routeCap);
    EXPECT_FALSE(outcome.candidateCap);

    // Exactly kMaxEqualCostPaths routes would qualify in no grid here; a 3 x 3 grid has 6 equally
    // cheap corner routes and nothing is cut.
    TestGraph small;
    integerGrid(small, 3, 3, 1, 1, false);
    kShortestPaths(small.net, small.n.front(), small.n.back(), 1, 0.0, routes, nullptr, nullptr, &outcome);
    EXPECT_EQ(routes.size(), 6u);
    EXPECT_FALSE(outcome.cut());
}

// Where one-way streets or a bridge leave fewer routes than k, the search ends by itself, without
// the candidate cap, and finds what there is:
//  - "one-way": 0 - 1 - 2 - 3 (two-way), a one-way street 1 -> 4 into a 6 x 6 block of two-way
//    streets (4 ...) and a two-way street from the block's far corner back to 0; from the block, 3 can
//    only be reached over 0 - 1 again, so 0 - 1 - 2 - 3 is the only route;
//  - "bridge": the same block hung on 2 by a single street (a bridge): 0 - 1 - 2 - 3 is the only
//    route again, the block lies off every route.
TEST(KShortest, FewRoutesEndWithoutTheCandidateCap) {
    for (bool oneWay : {true, false}) {
        SCOPED_TRACE(oneWay ? "one-way" : "bridge");
        TestGraph g;
        g.nodes(4);
        g.edge(0, 1, 1.0);
        g.edge(1, 2, 1.0);
        g.edge(2, 3, 1.0);
        const int side = 6;
        for (int i = 0; i < side * side; ++i) g.node(100.0 + i % side, 100.0 + i / side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int v = 4 + y * side + x;
                if (x + 1 < side) g.edge(v, v + 1, 1.0 + (x + y) % 3);
                if (y + 1 < side) g.edge(v, v + side, 1.0 + (x * y) % 2);
            }
        if (oneWay) {
            g.edge(1, 4, 1.0, DBL_MAX);
            g.edge(3 + side * side, 0, 1.0);
        } else {
            g.edge(2, 4, 1.0);
        }
        for (int k : {2, 3, 5}) {
            KShortestOutcome outcome;
            std::vector<Route> routes;
            kShortestPaths(g.net, g.n[0], g.n[3], k, 0.0, routes, nullptr, nullptr, &outcome);
            ASSERT_EQ(routes.size(), 1u) << k;
            EXPECT_EQ(routes[0]._nodes, (NodeList{g.n[0], g.n[1], g.n[2], g.n[3]}));
            EXPECT_FALSE(outcome.cut()) << k;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Termination and the empty cases.

// No alternative: a line with dead-end branches; every detour would come back over the edge it left
// by, so only the cheapest route exists, whatever k or the buffer.
//
//   0 - 1 - 2 - 3
//       |   |
//       4   5 - 6
TEST(KShortest, WithoutAlternativeOnlyTheCheapestRoute) {
    TestGraph g;
    g.nodes(7);
    g.edge(0, 1, 1.0);
    g.edge(1, 2, 2.0);
    g.edge(2, 3, 3.0);
    g.edge(1, 4, 1.5);
    g.edge(2, 5, 1.0);
    g.edge(5, 6, 1.0);
    for (int k : {1, 2, 5, 50})
        for (double buffer : {0.0, 1.0, 1000.0}) {
            SCOPED_TRACE(testing::Message() << "k " << k << " buffer " << buffer);
            const std::vector<Route> routes = kShortestPaths(g.net, g.n[0], g.n[3], k, buffer);
            ASSERT_EQ(routes.size(), 1u);
            EXPECT_EQ(routes[0]._nodes, (NodeList{g.n[0], g.n[1], g.n[2], g.n[3]}));
            EXPECT_DOUBLE_EQ(routes[0]._cost, 6.0);
        }
}

// Nothing to find: unreachable destinations (another group, a one-way street the wrong way, a
// switched-off node), the origin itself, null nodes. No route, never an empty one.
//
//   0 -> 1 - 2      3 - 4
TEST(KShortest, UnreachableOrSameNodeGivesNoRoute) {
    TestGraph g;
    g.nodes(6);
    g.edge(0, 1, 1.0, DBL_MAX);
    g.edge(1, 2, 1.0);
    g.edge(3, 4, 1.0);
    g.edge(2, 5, 1.0);
    g.n[5]->setOff();
    const std::pair<int, int> cases[] = {{0, 3}, {2, 0}, {1, 0}, {0, 5}, {5, 2}, {0, 0}, {2, 2}};
    for (auto [from, to] : cases)
        for (int k : {1, 3})
            for (double buffer : {0.0, 10.0}) {
                SCOPED_TRACE(testing::Message() << from << " -> " << to << " k " << k << " buffer " << buffer);
                std::vector<Route> routes(1);  // emptied by the search
                Progress progress;
                kShortestPaths(g.net, g.n[from], g.n[to], k, buffer, routes, &progress, nullptr);
                EXPECT_TRUE(routes.empty());
            }
    EXPECT_TRUE(kShortestPaths(g.net, nullptr, g.n[1], 3, 0.0).empty());
    EXPECT_TRUE(kShortestPaths(g.net, g.n[0], nullptr, 3, 0.0).empty());
}

// Loop edges at the origin, on the way and at the destination take no part in any route, and the
// search ends.
//
//   (0) - 1 - (2)      (x): a loop edge at x
//    |         |
//    +--- (3) -+
TEST(KShortest, LoopEdgesAreNeverTravelled) {
    TestGraph g;
    g.nodes(4);
    g.edge(0, 1, 1.0);
    g.edge(1, 2, 1.0);
    g.edge(0, 3, 2.0);
    g.edge(3, 2, 2.0);
    Edge* loops[] = {g.edge(0, 0, 0.5), g.edge(3, 3, 0.5), g.edge(2, 2, 0.5)};
    for (Edge* l : loops) ASSERT_NE(l, nullptr);
    for (double buffer : {0.0, 100.0}) {
        const std::vector<Route> routes = kShortestPaths(g.net, g.n[0], g.n[2], 10, buffer);
        ASSERT_EQ(routes.size(), 2u);
        EXPECT_EQ(routes[0]._nodes, (NodeList{g.n[0], g.n[1], g.n[2]}));
        EXPECT_EQ(routes[1]._nodes, (NodeList{g.n[0], g.n[3], g.n[2]}));
        for (const Route& r : routes)
            for (Edge* l : loops) EXPECT_EQ(std::count(r._edges.begin(), r._edges.end(), l), 0);
    }
}

// A route may pass a node twice on different edges, but never an edge twice.
//
//   0 - 1 - 2 - 5
//      /  \  (1-3, 3-4, 4-1)
//     3 - 4
TEST(KShortest, ARouteMayPassANodeTwice) {
    TestGraph g;
    g.nodes(6);
    g.edge(0, 1, 1.0);
    g.edge(1, 2, 1.0);
    g.edge(2, 5, 1.0);
    g.edge(1, 3, 1.0);
    g.edge(3, 4, 1.0);
    g.edge(4, 1, 1.0);
    const std::vector<Route> routes = kShortestPaths(g.net, g.n[0], g.n[5], 5, 0.0);
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0]._nodes, (NodeList{g.n[0], g.n[1], g.n[2], g.n[5]}));
    std::set<NodeList> around;
    for (std::size_t i = 1; i < routes.size(); ++i) around.insert(routes[i]._nodes);
    EXPECT_EQ(around, (std::set<NodeList>{{g.n[0], g.n[1], g.n[3], g.n[4], g.n[1], g.n[2], g.n[5]},
                                          {g.n[0], g.n[1], g.n[4], g.n[3], g.n[1], g.n[2], g.n[5]}}));
}

// Costs within 0.01 count as one: the k-th cost keeps every route within 0.01 of it, and equally
// cheap routes are all kept.
//
//     +- 1 -+         costs: 0-1-4: 9, 0-2-4: 10, 0-3-4: 10.005, 0-5-4: 11
//     |     |
//     0- 2 -4
//     |     |
//     +- 3 -+  (and 5 beside 3)
TEST(KShortest, CostsWithinTheToleranceCountAsOne) {
    TestGraph g;
    g.nodes(6);
    g.edge(0, 1, 4.0);
    g.edge(1, 4, 5.0);
    g.edge(0, 2, 5.0);
    g.edge(2, 4, 5.0);
    g.edge(0, 3, 5.0);
    g.edge(3, 4, 5.005);
    g.edge(0, 5, 5.5);
    g.edge(5, 4, 5.5);
    struct Case {
        int k;
        double buffer;
        std::size_t routes;
    };
    for (const Case& c : {Case{1, 0.0, 1}, Case{2, 0.0, 3}, Case{3, 0.0, 4}, Case{9, 0.0, 4},
                          Case{2, 1.0, 2}, Case{1, 1.01, 3}, Case{1, 2.0, 4}}) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " buffer " << c.buffer);
        EXPECT_EQ(kShortestPaths(g.net, g.n[0], g.n[4], c.k, c.buffer).size(), c.routes);
    }
    // Two equally cheap routes are both the first cost.
    g.net.findEdge(g.n[2], g.n[4])->_cost_ab = 4.0;
    g.net.findEdge(g.n[2], g.n[4])->_cost_ba = 4.0;
    EXPECT_EQ(kShortestPaths(g.net, g.n[0], g.n[4], 1, 0.0).size(), 2u);
    EXPECT_EQ(kShortestPaths(g.net, g.n[0], g.n[4], 2, 0.0).size(), 3u);
}

TEST(KShortest, CountDistinctCostsStartsFromTheFirstCost) {
    TestGraph g;
    g.nodes(2);
    auto routeOf = [&](double cost) {
        Route r;
        r._cost = cost;
        return r;
    };
    struct Case {
        std::vector<double> costs;
        int count;
        double last;
    };
    const Case cases[] = {{{}, 0, 0.0},
                          {{0.005}, 1, 0.005},
                          {{0.0}, 1, 0.0},
                          {{1.0, 1.005, 1.02}, 2, 1.02},
                          {{1.0, 1.008, 1.016}, 2, 1.016},
                          {{3.0, 4.0, 5.0}, 3, 5.0}};
    for (const Case& c : cases) {
        std::set<Route> set;
        for (double cost : c.costs) set.insert(routeOf(cost));
        double last = -1.0;
        EXPECT_EQ(countDistinctCosts(set, &last), c.count);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(countDistinctCosts(set, nullptr), c.count);
    }
}

// The buffered search stops at 300 routes; the 300th is kept.
TEST(KShortest, BufferedSearchStopsAt300Routes) {
    TestGraph g;
    streetGrid(g, 6, 6, 7, false);
    const std::vector<Route> routes = kShortestPaths(g.net, g.n[0], g.n[35], 1, 1000.0);
    EXPECT_EQ(routes.size(), 300u);
    checkedNodeLists(routes, g.n[0], g.n[35]);
}

// Every change of the shared list happens under the given mutex: the search waits while another
// thread holds it, and never leaves it held.
TEST(KShortest, PublishesUnderTheMutexAndStopsOnRequest) {
    TestGraph g;
    streetGrid(g, 8, 8, 3, false);
    QMutex mutex;
    std::vector<Route> routes;
    Progress progress;
    kShortestPaths(g.net, g.n[0], g.n[63], 5, 0.0, routes, &progress, &mutex);
    EXPECT_FALSE(routes.empty());
    ASSERT_TRUE(mutex.tryLock());
    mutex.unlock();

    // A stop asked for before the start: the list is emptied and nothing is found.
    progress.requestStop();
    kShortestPaths(g.net, g.n[0], g.n[63], 5, 0.0, routes, &progress, &mutex);
    EXPECT_TRUE(routes.empty());
    kShortestPaths(g.net, g.n[0], g.n[63], 1, 500.0, routes, &progress, &mutex);
    EXPECT_LE(routes.size(), 1u);
}

// The structure on its own: candidates come cheapest first, their routes cost the cheapest cost plus
// their total, and every candidate's node list runs from the origin to the destination.
TEST(KShortest, CandidatesComeCheapestFirstWithTheirTotals) {
    TestGraph g;
    streetGrid(g, 4, 5, 11, true);
    Node* from = g.n[0];
    Node* to = g.n[19];
    SubtrackStructure s(from, to, g.net);
    ASSERT_TRUE(s.reachable());
    double previous = 0.0;
    int taken = 0;
    Route route;
    // The first thousands of candidates (all of them would run into the candidate limit).
    while (taken < 5000) {
        PathCandidate* c = s.nextCandidate(0.0, route);
        if (!c) break;
        ++taken;
        EXPECT_GE(c->_total, previous);
        previous = c->_total;
        const NodeList nodes = s.candidateNodes(*c);
        ASSERT_GE(nodes.size(), 2u);
        EXPECT_EQ(nodes.front(), from);
        EXPECT_EQ(nodes.back(), to);
        const Route made = s.makeRoute(*c);
        EXPECT_NEAR(made._cost, s._best_cost + c->_total, 1e-9);
        if (!route.empty()) {
            EXPECT_EQ(route._nodes, made._nodes);
        }
        EXPECT_EQ(route.empty(), made.repeatedEdgeCount() > 0);
    }
    EXPECT_FALSE(s.capped());
    EXPECT_EQ(taken, 5000);
    s.release();
}

// A regular grid has countless equally cheap routes between far corners: the search keeps at most
// kMaxEqualCostPaths of them and ends.
TEST(KShortest, CountlessEqualRoutesAreCapped) {
    TestGraph g;
    gridGraph(g, 30, 10.0, [](int, int, bool) { return 10.0; });
    const std::vector<Route> routes = kShortestPaths(g.net, g.n.front(), g.n.back(), 3, 0.0);
    EXPECT_EQ(routes.size(), kMaxEqualCostPaths);
    for (const Route& r : routes) EXPECT_DOUBLE_EQ(r._cost, 580.0);
}

// Nodes that cannot reach the destination stay out of the search, whatever an earlier search left in
// their _parent and _distance.
//
//   0 ---- 1 ---- 2     edges 0-1, 1-2, 1->3 (one-way, no way back),
//   |      |      |     0-4, 1-4, 4-2; node 4 switched off
//   +----- 4 -----+
//          3 (beside 1)
TEST(KShortest, NodesThatCannotReachTheDestinationStayOut) {
    TestGraph g;
    g.nodes(5);
    g.edge(0, 1, 1.0);
    g.edge(1, 2, 1.0);
    g.edge(1, 3, 1.0, DBL_MAX);
    g.edge(1, 4, 1.0);
    g.edge(4, 2, 1.0);
    g.edge(0, 4, 5.0);
    g.n[4]->setOff();
    for (Node* stale : {g.n[3], g.n[4]}) {
        stale->_parent = g.n[1];
        stale->_distance = 0.5;
    }
    for (double buffer : {0.0, 1000.0}) {
        const std::vector<Route> routes = kShortestPaths(g.net, g.n[0], g.n[2], 5, buffer);
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_EQ(routes[0]._nodes, (NodeList{g.n[0], g.n[1], g.n[2]}));
    }
}
