#include <gtest/gtest.h>

#include <QMutex>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <tuple>

#include "betweenness.h"
#include "common/prompt_stop.h"
#include "element.h"
#include "evaluation_slot.h"
#include "graph_fixture.h"
#include "measure_values.h"
#include "origin_runner.h"
#include "progress.h"
#include "route.h"

using namespace NetworkTool;

namespace {

struct Threads {
    explicit Threads(int n) { setMeasureThreadCount(n); }
    ~Threads() { setMeasureThreadCount(0); }
};

// The City's side of a betweenness call: route buffer, mutex and path cache.
struct Holder {
    RouteBuffer routes;
    QMutex mutex;
    PathCache cache;
    Progress progress;
};

bool allPairs(TestGraph& g, Holder& h, bool directional, bool eval2) {
    return Betweenness_Centrality(
        BetweennessOptions().routes(1, 0.0).directional(directional).countDegree2(eval2), g.net, &h.progress,
        h.routes, h.mutex, h.cache);
}

double slot(const Node* n) {
    return slotValue(n, eval_betweenness);
}

// a - b - c - d, unit two-way edges.
void line(TestGraph& g, int count) {
    g.nodes(count);
    for (int i = 0; i + 1 < count; ++i) g.edge(i, i + 1, 1.0);
}

// Pass shares of the given pairs (origin, destination, weight) by enumerating every equally cheap
// simple path (brute force): each interior node of one of a pair's n paths gains weight / n.
std::vector<double> bruteForcePairs(const TestGraph& g,
                                    const std::vector<std::tuple<int, int, double>>& pairs) {
    const size_t n = g.n.size();
    const auto d = floydWarshall(g);
    std::vector<double> pass(n, 0.0);
    // Active neighbours of each node with the travel cost toward them.
    std::vector<std::vector<std::pair<int, double>>> out(n);
    for (const auto& kv : g.net._edges) {
        const Edge* e = kv.second;
        if (!e->_active || !e->_node_a->_active || !e->_node_b->_active) continue;
        const int a = e->_node_a->_id, b = e->_node_b->_id;
        if (e->_cost_ab < DBL_MAX) out[a].push_back({b, e->_cost_ab});
        if (e->_cost_ba < DBL_MAX) out[b].push_back({a, e->_cost_ba});
    }
    for (const auto& [si, ti, weight] : pairs) {
        const size_t s = static_cast<size_t>(si), t = static_cast<size_t>(ti);
        if (s == t || d[s][t] == DBL_MAX) continue;
        std::vector<std::vector<int>> paths;
        std::vector<int> path{si};
        std::vector<char> on(n, 0);
        on[s] = 1;
        std::function<void(int, double)> walk = [&](int v, double cost) {
            if (cost > d[s][t] + 1e-9) return;
            if (v == ti) {
                if (std::fabs(cost - d[s][t]) < 1e-9) paths.push_back(path);
                return;
            }
            for (auto [u, c] : out[static_cast<size_t>(v)]) {
                if (on[static_cast<size_t>(u)]) continue;
                on[static_cast<size_t>(u)] = 1;
                path.push_back(u);
                walk(u, cost + c);
                path.pop_back();
                on[static_cast<size_t>(u)] = 0;
            }
        };
        walk(si, 0.0);
        for (const auto& p : paths)
            for (size_t k = 1; k + 1 < p.size(); ++k)
                pass[static_cast<size_t>(p[k])] += weight / paths.size();
    }
    return pass;
}

// The pairs of counted nodes of the all-pairs measure.
std::vector<double> bruteForce(const TestGraph& g, bool directional, bool eval2) {
    std::vector<std::tuple<int, int, double>> pairs;
    const int n = static_cast<int>(g.n.size());
    for (int s = 0; s < n; ++s) {
        if (!isCounted(g.n[static_cast<size_t>(s)], eval2)) continue;
        for (int t = directional ? 0 : s + 1; t < n; ++t)
            if (t != s && isCounted(g.n[static_cast<size_t>(t)], eval2)) pairs.emplace_back(s, t, 1.0);
    }
    return bruteForcePairs(g, pairs);
}

}  // namespace

// a - b - c - d, every node counted:
//   not directional: 6 pairs, b on a-c and a-d, c on a-d and b-d;
//   directional: each of those routes in both directions.
TEST(Betweenness, LineOfFour) {
    for (bool directional : {false, true}) {
        SCOPED_TRACE(directional);
        TestGraph g;
        line(g, 4);
        Holder h;
        ASSERT_TRUE(allPairs(g, h, directional, true));
        const double b = directional ? 4.0 : 2.0;
        EXPECT_DOUBLE_EQ(g.n[1]->_pass_count, b);
        EXPECT_DOUBLE_EQ(g.n[2]->_pass_count, b);
        EXPECT_DOUBLE_EQ(g.n[0]->_pass_count, 0.0);
        EXPECT_DOUBLE_EQ(slot(g.n[1]), b / 6.0);
        EXPECT_DOUBLE_EQ(slot(g.n[0]), 0.0);
        EXPECT_DOUBLE_EQ(g.n[0]->_value, 0.0);
        EXPECT_DOUBLE_EQ(g.n[3]->_value, 0.0);
        EXPECT_DOUBLE_EQ(g.n[1]->_value, 1.0);
        EXPECT_DOUBLE_EQ(g.n[2]->_value, 1.0);
        EXPECT_TRUE(h.routes.empty());
    }
}

// a - b
// |   |     equal edges: the opposite corners are joined by two equally cheap routes, each corner
// d - c     lies on one of them, so it gains 1/2 per direction.
TEST(Betweenness, SquareSplitsTiedRoutes) {
    for (bool directional : {false, true}) {
        TestGraph g;
        g.nodes(4);
        g.edge(0, 1, 1.0);
        g.edge(1, 2, 1.0);
        g.edge(2, 3, 1.0);
        g.edge(3, 0, 1.0);
        Holder h;
        ASSERT_TRUE(allPairs(g, h, directional, true));
        for (Node* n : g.n) EXPECT_DOUBLE_EQ(n->_pass_count, directional ? 1.0 : 0.5);
        // All equal: the display values are 0, not 0/0.
        for (Node* n : g.n) EXPECT_EQ(n->_value, 0.0);
    }
}

//     a
//  1 / \ 2      a-b costs 2 directly and 2 through c: c lies on one of the two equally cheap routes.
//   c - b
//     1
TEST(Betweenness, TriangleCountsEveryTiedRoute) {
    TestGraph g;
    g.nodes(3);
    g.edge(0, 1, 2.0);
    g.edge(0, 2, 1.0);
    g.edge(2, 1, 1.0);
    Holder h;
    ASSERT_TRUE(allPairs(g, h, false, true));
    EXPECT_DOUBLE_EQ(g.n[2]->_pass_count, 0.5);
    EXPECT_DOUBLE_EQ(g.n[0]->_pass_count, 0.0);
    EXPECT_DOUBLE_EQ(g.n[1]->_pass_count, 0.0);
}

// Without eval_2edgenodes the middle of a line is passed but not counted: it keeps its slot.
TEST(Betweenness, TwoEdgeNodesArePassedNotCounted) {
    TestGraph g;
    line(g, 4);
    for (Node* n : g.n) setSlot(n, eval_betweenness, 7.0);
    Holder h;
    ASSERT_TRUE(allPairs(g, h, false, false));
    EXPECT_DOUBLE_EQ(g.n[1]->_pass_count, 1.0);
    EXPECT_DOUBLE_EQ(g.n[2]->_pass_count, 1.0);
    EXPECT_DOUBLE_EQ(slot(g.n[1]), 7.0);
    EXPECT_DOUBLE_EQ(g.n[1]->_value, 0.0);
    EXPECT_DOUBLE_EQ(slot(g.n[0]), 0.0);  // one pair: 0 / 1
}

TEST(Betweenness, AgreesWithEveryTiedPathOnRandomGraphs) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        for (bool directional : {false, true}) {
            const bool eval2 = seed % 3 != 0;
            SCOPED_TRACE(testing::Message() << "seed " << seed << " directional " << directional);
            TestGraph g;
            randomGraph(g, 9, 10, seed, seed % 4 != 0);
            const std::vector<double> expected = bruteForce(g, directional, eval2);
            Holder h;
            ASSERT_TRUE(allPairs(g, h, directional, eval2));
            for (size_t i = 0; i < g.n.size(); ++i) EXPECT_NEAR(g.n[i]->_pass_count, expected[i], 1e-9) << i;
        }
    }
}

TEST(Betweenness, SameResultForOneAndManyThreads) {
    for (bool integer : {true, false}) {
        std::vector<double> one, many;
        for (int threads : {1, 5}) {
            Threads t(threads);
            TestGraph g;
            randomGraph(g, 300, 400, 7, integer);
            Holder h;
            ASSERT_TRUE(allPairs(g, h, true, false));
            std::vector<double>& out = threads == 1 ? one : many;
            for (Node* n : g.n) out.push_back(n->_pass_count);
            for (Node* n : g.n) out.push_back(n->_value);
        }
        ASSERT_EQ(one.size(), many.size());
        for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], many[i]) << i;  // bit for bit
    }
}

// A stop at any moment leaves pass counts, slots and display values as they were.
TEST(Betweenness, StopPublishesNothingHalfDone) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 12; ++trial) {
        Threads t(trial % 2 ? 4 : 1);
        TestGraph g;
        const int side = 40;
        g.nodes(side * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                if (x + 1 < side) g.edge(y * side + x, y * side + x + 1, 1.0);
                if (y + 1 < side) g.edge(y * side + x, (y + 1) * side + x, 1.0);
            }
        for (Node* n : g.n) {
            n->_pass_count = 5.0;
            n->_value = 0.25;
            setSlot(n, eval_betweenness, 3.0);
        }
        Holder h;
        std::atomic<bool> result{true};
        std::thread worker([&] { result = allPairs(g, h, true, true); });
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
        h.progress.requestStop();
        worker.join();
        if (result) continue;  // finished before the stop
        for (Node* n : g.n) {
            ASSERT_EQ(n->_pass_count, 5.0);
            ASSERT_EQ(n->_value, 0.25);
            ASSERT_EQ(slot(n), 3.0);
        }
        // What the buffer shows is whole paths of the grid.
        for (const auto& path : h.routes) {
            ASSERT_FALSE(path.empty());
            for (size_t k = 1; k < path.size(); ++k) {
                const Edge* a = path[k - 1];
                const Edge* b = path[k];
                ASSERT_TRUE(a->_node_a == b->_node_a || a->_node_a == b->_node_b ||
                            a->_node_b == b->_node_a || a->_node_b == b->_node_b);
            }
        }
    }
}

// The route buffer shows the tied routes of a pair while the measure runs (the first origin at once).
TEST(Betweenness, PublishesTiedRoutesWhileRunning) {
    TestGraph g;
    g.nodes(4);
    g.edge(0, 1, 1.0);
    g.edge(1, 2, 1.0);
    g.edge(2, 3, 1.0);
    g.edge(3, 0, 1.0);
    Holder h;
    std::vector<size_t> seen;
    const bool ok = Betweenness_Centrality(BetweennessOptions().routes(1, 0.0).directional().countDegree2(),
                                           g.net, &h.progress, h.routes, h.mutex, h.cache,
                                           [&] { seen.push_back(h.routes.size()); });
    ASSERT_TRUE(ok);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 2u);  // node 0's furthest pair: the opposite corner, two routes
    EXPECT_EQ(seen.back(), 0u);   // emptied at the end
}

// The route modes over all pairs count their progress in pairs (one k-shortest search each), not in
// origins: on a large network one origin's share alone takes minutes.
TEST(Betweenness, RouteModeProgressCountsPairs) {
    for (bool directional : {false, true}) {
        SCOPED_TRACE(directional ? "directional" : "undirected");
        TestGraph g;
        const int side = 30;
        g.nodes(side * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                if (x + 1 < side) g.edge(y * side + x, y * side + x + 1, 1.0);
                if (y + 1 < side) g.edge(y * side + x, (y + 1) * side + x, 1.0);
            }
        Holder h;
        // Routes are shown at most every 100 ms: at each showing, the pairs done of all pairs.
        std::vector<std::pair<double, double>> steps;
        const bool finished = Betweenness_Centrality(
            BetweennessOptions().routes(2, 0.0).directional(directional).countDegree2(), g.net, &h.progress,
            h.routes, h.mutex, h.cache, [&] {
                steps.emplace_back(h.progress.stepsDone(), h.progress.stepsTotal());
                if (steps.size() == 3) h.progress.requestStop();
            });
        EXPECT_FALSE(finished);
        // The stop may come while another showing is on its way: the first three are judged.
        ASSERT_GE(steps.size(), 3u);
        const double m = double(g.n.size());
        const double pairs = directional ? m * (m - 1.0) : m * (m - 1.0) / 2.0;
        // After the first showing (the first pair) the count has moved, long before the end.
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(steps[i].second, pairs);
            EXPECT_GT(steps[i].first, 0.0);
            EXPECT_LT(steps[i].first, pairs);
        }
        EXPECT_GT(h.progress.value(), 0.0);
        EXPECT_LT(h.progress.value(), 100.0);
    }
}

// A stop of a route mode is served at once also while the measure takes its snapshot of a large
// network, which costs far more than the stop may: the stop comes as the job starts and a little
// later. The pass counts stay as they were.
TEST(Betweenness, RouteModeStopIsServedWhileTheGraphIsBuilt) {
    TestGraph g;
    const int side = 500;
    g.nodes(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) g.edge(y * side + x, y * side + x + 1, 1.0 + (x * 7 + y * 3) % 5 * 0.1);
            if (y + 1 < side) g.edge(y * side + x, (y + 1) * side + x, 1.0 + (x * 3 + y * 5) % 4 * 0.1);
        }
    for (Node* n : g.n) n->_pass_count = 5.0;
    for (int delayMs : {0, 20, 100}) {
        SCOPED_TRACE(delayMs);
        Holder h;
        StopWatch watch(&h.progress);
        std::atomic<bool> result{true};
        std::thread worker([&] {
            WorkerScope watched(watch);
            result = Betweenness_Centrality(BetweennessOptions().routes(3, 0.0).countDegree2(), g.net,
                                            &h.progress, h.routes, h.mutex, h.cache);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const StopRecord stop = watch.stop([&] {
            h.progress.requestStop();
            worker.join();
        });
        EXPECT_FALSE(result);
        EXPECT_TRUE(servedPromptly(stop));
        for (const Node* n : g.n) ASSERT_EQ(n->_pass_count, 5.0);
    }
}

// Single path to one destination: every counted node except the destination is an origin, also the
// last node of the network's order, and the counts add to those already there.
TEST(Betweenness, ToDestinationSinglePath) {
    TestGraph g;
    line(g, 5);  // 0 - 1 - 2 - 3 - 4, destination 2
    for (Node* n : g.n) n->_pass_count = 1.0;
    for (Node* n : g.n) n->_group = n->_id;  // labels that are not current are not relied on
    Holder h;
    ASSERT_TRUE(Betweenness_Centrality_to(BetweennessOptions().routes(1, 0.0).singlePath().countDegree2(),
                                          g.net, g.n[2], &h.progress, h.mutex, h.cache, h.routes));
    EXPECT_DOUBLE_EQ(g.n[1]->_pass_count, 2.0);  // from 0
    EXPECT_DOUBLE_EQ(g.n[3]->_pass_count, 2.0);  // from 4, the last node
    EXPECT_DOUBLE_EQ(g.n[0]->_pass_count, 1.0);
    EXPECT_DOUBLE_EQ(g.n[2]->_pass_count, 1.0);
    EXPECT_DOUBLE_EQ(slot(g.n[1]), 2.0 / 10.0);
    ASSERT_EQ(h.routes.size(), 1u);  // the final pair's path stays shown
    EXPECT_EQ(h.routes[0].size(), 2u);
}

// Without ties the single paths to (from) one node agree with the distances: v lies on the path of a
// pair when d(o, v) + d(v, t) = d(o, t).
TEST(Betweenness, SinglePathToAndFromAgreeWithDistances) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        TestGraph g;
        randomGraph(g, 12, 14, seed, false);
        const auto d = floydWarshall(g);
        const size_t n = g.n.size();
        const int pick = static_cast<int>(seed % n);
        if (!g.n[static_cast<size_t>(pick)]->_active) continue;
        std::vector<double> to(n, 0.0), from(n, 0.0);
        std::set<Node*, NodeOrder> all;
        for (size_t o = 0; o < n; ++o) {
            if (!isCounted(g.n[o], true)) continue;
            all.insert(g.n[o]);
            if (static_cast<int>(o) == pick) continue;
            for (size_t v = 0; v < n; ++v) {
                if (v == o || static_cast<int>(v) == pick) continue;
                auto on = [&](size_t a, size_t b) {
                    return d[a][b] < DBL_MAX && d[a][v] < DBL_MAX && d[v][b] < DBL_MAX &&
                           std::fabs(d[a][v] + d[v][b] - d[a][b]) < 1e-9;
                };
                if (on(o, static_cast<size_t>(pick))) to[v] += 1.0;
                if (on(static_cast<size_t>(pick), o)) from[v] += 1.0;
            }
        }
        Holder h;
        for (Node* x : g.n) x->_pass_count = 0.0;
        ASSERT_TRUE(Betweenness_Centrality_to(
            BetweennessOptions().routes(1, 0.0).singlePath().directional().countDegree2(), g.net,
            g.n[static_cast<size_t>(pick)], &h.progress, h.mutex, h.cache, h.routes));
        for (size_t v = 0; v < n; ++v) EXPECT_DOUBLE_EQ(g.n[v]->_pass_count, to[v]) << "to " << v;
        for (Node* x : g.n) x->_pass_count = 0.0;
        ASSERT_TRUE(Betweenness_Centrality_from(
            BetweennessOptions().routes(1, 0.0).singlePath().countDegree2(), g.net, all,
            g.n[static_cast<size_t>(pick)], &h.progress, h.mutex, h.cache, h.routes));
        for (size_t v = 0; v < n; ++v) EXPECT_DOUBLE_EQ(g.n[v]->_pass_count, from[v]) << "from " << v;
    }
}

// More than 46,340 counted nodes: the number of pairs needs 64 bits.
TEST(Betweenness, PairCountOfALargeNetwork) {
    TestGraph g;
    const int count = 50000;
    line(g, count);
    Holder h;
    std::set<Node*, NodeOrder> last{g.n.back()};
    ASSERT_TRUE(Betweenness_Centrality_from(BetweennessOptions().routes(1, 0.0).singlePath().countDegree2(),
                                            g.net, last, g.n[0], &h.progress, h.mutex, h.cache, h.routes));
    const double pairs = 50000.0 * 49999.0 / 2.0;
    EXPECT_DOUBLE_EQ(slot(g.n[100]), 1.0 / pairs);
    EXPECT_DOUBLE_EQ(g.n[100]->_value, 1.0);
}

// 0 - 1 - 2 - 3 - 4, origin layer: one element at 0 with weight 2 (and one without a node),
// destination layer: elements at 4 and 2.
TEST(Betweenness, ElementLayers) {
    auto layers = [](TestGraph& g, ElementLayer& origins, ElementLayer& destinations) {
        Element a(g.n[0]->_pos, "a");
        a._nearest = g.n[0];
        a._values = {5.0, 2.0};
        origins.elements.push_back(a);
        origins.elements.push_back(Element(Point3d(), "loose"));
        for (int i : {4, 2}) {
            Element d(g.n[static_cast<size_t>(i)]->_pos, "d");
            d._nearest = g.n[static_cast<size_t>(i)];
            destinations.elements.push_back(d);
        }
        destinations.elements.push_back(Element(Point3d(), "loose"));
    };
    struct Case {
        bool origin, destination;
        std::vector<double> pass;
    };
    const Case cases[] = {
        {true, true, {0, 4, 2, 2, 0}},   // 0->4 and 0->2, weight 2
        {true, false, {0, 6, 4, 2, 0}},  // 0 to every node, weight 2
        {false, true, {0, 2, 2, 4, 0}},  // every node to 4 and to 2, weight 1
        {false, false, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << c.destination);
        TestGraph g;
        line(g, 5);
        ElementLayer o, d;
        layers(g, o, d);
        Holder h;
        ASSERT_TRUE(Betweenness_Centrality(BetweennessOptions().routes(1, 0.0), g.net, 1,
                                           c.origin ? &o : nullptr, c.destination ? &d : nullptr, &h.progress,
                                           h.routes, h.mutex, h.cache));
        double top = 0.0;
        for (double p : c.pass) top = std::max(top, p);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(g.n[i]->_pass_count, c.pass[i]) << i;
            EXPECT_DOUBLE_EQ(g.n[i]->_value, top > 0 ? c.pass[i] / top : 0.0) << i;
        }
        EXPECT_TRUE(h.routes.empty());
    }
}

// The route modes take each pair's routes from the path cache when it has them: here every pair of a
// square has its routes cached (the opposite corners two), so no route search runs.
TEST(Betweenness, RouteModesUseCachedRoutes) {
    TestGraph g;
    g.nodes(4);
    g.edge(0, 1, 1.0);
    g.edge(1, 2, 1.0);
    g.edge(2, 3, 1.0);
    g.edge(3, 0, 1.0);
    auto fill = [&](Holder& h) {
        auto route = [&](std::vector<int> ids) {
            std::vector<Node*> nodes;
            for (int i : ids) nodes.push_back(g.n[static_cast<size_t>(i)]);
            return Route(nodes, g.net._edges);
        };
        for (int s = 0; s < 4; ++s)
            for (int t = 0; t < 4; ++t) {
                if (s == t) continue;
                std::vector<Route> rs;
                if ((s + 2) % 4 == t) {
                    rs.push_back(route({s, (s + 1) % 4, t}));
                    rs.push_back(route({s, (s + 3) % 4, t}));
                } else {
                    rs.push_back(route({s, t}));
                }
                h.cache[{g.n[static_cast<size_t>(s)], g.n[static_cast<size_t>(t)]}] = rs;
            }
    };
    Holder h;
    fill(h);
    ASSERT_TRUE(Betweenness_Centrality(BetweennessOptions().routes(2, 0.0).directional().countDegree2(),
                                       g.net, &h.progress, h.routes, h.mutex, h.cache));
    for (Node* n : g.n) EXPECT_DOUBLE_EQ(n->_pass_count, 1.0);
    EXPECT_EQ(h.cache.size(), 12u);

    // Layers: origin 0 with weight 4 to destination 2: each middle corner gains 4 / 2.
    ElementLayer o, d;
    Element a(g.n[0]->_pos, "a");
    a._nearest = g.n[0];
    a._values = {4.0};
    o.elements.push_back(a);
    Element b(g.n[2]->_pos, "b");
    b._nearest = g.n[2];
    d.elements.push_back(b);
    ASSERT_TRUE(Betweenness_Centrality(BetweennessOptions().routes(2, 0.0), g.net, 0, &o, &d, &h.progress,
                                       h.routes, h.mutex, h.cache));
    EXPECT_DOUBLE_EQ(g.n[1]->_pass_count, 2.0);
    EXPECT_DOUBLE_EQ(g.n[3]->_pass_count, 2.0);
    EXPECT_DOUBLE_EQ(g.n[0]->_pass_count, 0.0);
    EXPECT_DOUBLE_EQ(g.n[1]->_value, 1.0);
}

// Element layers on random graphs with ties and one-way streets: every origin element (weighted) to
// every destination element, both drawn with repeats, agrees with the enumeration of tied paths.
TEST(Betweenness, LayersAgreeWithEveryTiedPathOnRandomGraphs) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        TestGraph g;
        randomGraph(g, 9, 10, seed, true);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pick(0, 8);
        ElementLayer o, d;
        std::vector<std::tuple<int, int, double>> pairs;
        std::vector<std::pair<int, double>> origins;
        for (int k = 0; k < 3; ++k) {
            const int i = pick(rng);
            Element el(g.n[static_cast<size_t>(i)]->_pos, "o");
            el._nearest = g.n[static_cast<size_t>(i)];
            el._values = {1.0 + k};
            o.elements.push_back(el);
            origins.emplace_back(i, 1.0 + k);
        }
        std::vector<int> destinations;
        for (int k = 0; k < 4; ++k) {
            const int i = pick(rng);
            Element el(g.n[static_cast<size_t>(i)]->_pos, "d");
            el._nearest = g.n[static_cast<size_t>(i)];
            d.elements.push_back(el);
            destinations.push_back(i);
        }
        for (auto [s, w] : origins)
            for (int t : destinations) pairs.emplace_back(s, t, w);
        const std::vector<double> expected = bruteForcePairs(g, pairs);
        Holder h;
        ASSERT_TRUE(Betweenness_Centrality(BetweennessOptions().routes(1, 0.0), g.net, 0, &o, &d, &h.progress,
                                           h.routes, h.mutex, h.cache));
        for (size_t i = 0; i < g.n.size(); ++i) EXPECT_NEAR(g.n[i]->_pass_count, expected[i], 1e-9) << i;
    }
}

// The route modes to one destination and from one origin, on the square
//   0 - 1
//   |   |      unit two-way edges; k = 2: each pair's routes of the two cheapest costs
//   3 - 2
// To 2: the pair (0, 2) has two tied routes (1 and 3 gain 1/2), (1, 2) the direct edge and 1-0-3-2
// (0 and 3 gain 1/2), (3, 2) the direct edge and 3-0-1-2 (0 and 1 gain 1/2). From 2 the same in
// reverse. Each pair's routes go into the path cache, and the final pair's routes stay shown.
TEST(Betweenness, RouteModesToAndFromOneNode) {
    for (bool toDestination : {true, false}) {
        SCOPED_TRACE(toDestination);
        TestGraph g;
        g.nodes(4);
        g.edge(0, 1, 1.0);
        g.edge(1, 2, 1.0);
        g.edge(2, 3, 1.0);
        g.edge(3, 0, 1.0);
        Holder h;
        std::set<Node*, NodeOrder> all(g.n.begin(), g.n.end());
        ASSERT_TRUE(toDestination
                        ? Betweenness_Centrality_to(BetweennessOptions().routes(2, 0.0).countDegree2(), g.net,
                                                    g.n[2], &h.progress, h.mutex, h.cache, h.routes)
                        : Betweenness_Centrality_from(BetweennessOptions().routes(2, 0.0).countDegree2(),
                                                      g.net, all, g.n[2], &h.progress, h.mutex, h.cache,
                                                      h.routes));
        const double expected[] = {1.0, 1.0, 0.0, 1.0};
        for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(g.n[i]->_pass_count, expected[i]) << i;
        EXPECT_DOUBLE_EQ(slot(g.n[0]), 1.0 / 6.0);
        EXPECT_EQ(h.cache.size(), 3u);
        for (Node* other : {g.n[0], g.n[1], g.n[3]}) {
            const std::vector<Node*> key = toDestination ? std::vector<Node*>{other, g.n[2]}
                                                         : std::vector<Node*>{g.n[2], other};
            ASSERT_EQ(h.cache.count(key), 1u);
            EXPECT_EQ(h.cache[key].size(), 2u);
        }
        ASSERT_EQ(h.routes.size(), 2u);  // the last pair's two routes
    }
}

// The route buffer is replaced at most every 100 ms, and once more at the end, however many pairs
// there are: at most elapsed / 100 ms + 2 replacements.
TEST(Betweenness, RouteBufferIsReplacedAtMostEveryHundredMilliseconds) {
    struct Case {
        const char* name;
        int nodes, extra, k;
        int measure;  // 0 all pairs, 1 to one destination, 2 between layers
    };
    const Case cases[] = {
        {"single path, all pairs", 600, 900, 1, 0},
        {"routes, all pairs", 40, 60, 2, 0},
        {"routes, to one node", 300, 450, 2, 1},
        {"routes, between layers", 60, 90, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGraph g;
        randomGraph(g, c.nodes, c.extra, 11, true, false);
        ElementLayer layer;
        for (Node* n : g.n) {
            Element el(n->_pos, "e");
            el._nearest = n;
            layer.elements.push_back(el);
        }
        Holder h;
        std::atomic<int> replaced{0};
        const RoutesPublished count = [&] { ++replaced; };
        const auto start = std::chrono::steady_clock::now();
        bool ok = false;
        if (c.measure == 0)
            ok = Betweenness_Centrality(BetweennessOptions().routes(c.k, 0.0).directional().countDegree2(),
                                        g.net, &h.progress, h.routes, h.mutex, h.cache, count);
        else if (c.measure == 1)
            ok = Betweenness_Centrality_to(BetweennessOptions().routes(c.k, 0.0).directional().countDegree2(),
                                           g.net, g.n[0], &h.progress, h.mutex, h.cache, h.routes, count);
        else
            ok = Betweenness_Centrality(BetweennessOptions().routes(c.k, 0.0), g.net, -1, &layer, &layer,
                                        &h.progress, h.routes, h.mutex, h.cache, count);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(ok);
        EXPECT_GE(replaced.load(), 1);
        // Whole milliseconds on both clocks: a partial interval at either end may hold one more.
        EXPECT_LE(replaced.load(), (ms + 99) / 100 + 2) << ms << " ms";
    }
}
