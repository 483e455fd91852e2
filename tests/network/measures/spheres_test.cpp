#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

#include "edge.h"
#include "element.h"
#include "common/gravity_reference.h"
#include "common/prompt_stop.h"
#include "graph_fixture.h"
#include "node.h"
#include "origin_runner.h"
#include "progress.h"
#include "search.h"
#include "spheres.h"

namespace {

// 0 - 1 - 2 - 3 - 4 along x, every edge cost 1.
void line(TestGraph& g, int count = 5) {
    for (int i = 0; i < count; ++i) g.node(10.0 * i, 0);
    for (int i = 0; i + 1 < count; ++i) g.edge(i, i + 1, 1.0);
}

std::vector<double> values(const TestGraph& g) {
    std::vector<double> v;
    for (const Node* n : g.n) v.push_back(n->_value);
    return v;
}

// A job run on a thread of its own on `threads` measure threads and stopped once its progress has
// passed `past` (or it ended, or a minute went by): the stop as the watch saw it, the job's result and
// whether it had ended before the request.
struct StoppedRun {
    StopRecord stop;
    bool result = true;
    bool endedBefore = false;
};
StoppedRun stopOnceMoving(int threads, double past, const std::function<bool(Progress*)>& job) {
    NetworkTool::setMeasureThreadCount(threads);
    Progress progress;
    StopWatch watch(&progress);
    std::atomic<bool> result{true};
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        WorkerScope watched(watch);
        result = job(&progress);
        ended = true;
    });
    const auto begin = std::chrono::steady_clock::now();
    while (progress.value() <= past && !ended &&
           std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StoppedRun run;
    run.endedBefore = ended;
    run.stop = watch.stop([&] {
        progress.requestStop();
        worker.join();
    });
    NetworkTool::setMeasureThreadCount(0);
    run.result = result;
    return run;
}

struct SphereCase {
    const char* name;
    double radius;
    std::vector<double> expected;
};

TEST(SphereDivision, TwoSeedsOnALine) {
    const SphereCase cases[] = {
        {"no limit", DBL_MAX, {0, 0, 0, 1, 1}},  // node 2 is as far from both: the first seed's
        {"radius 1", 1.0, {0, 0, -1, 1, 1}},     // a node exactly at the radius belongs to its seed
        {"radius 0", 0.0, {0, -1, -1, -1, 1}},
        {"NaN radius", std::nan(""), {0, 0, 0, 1, 1}},
    };
    for (const SphereCase& c : cases) {
        TestGraph g;
        line(g);
        ASSERT_TRUE(NetworkTool::sphereDivision(true, g.net, {g.n[0], g.n[4]}, nullptr, true, 1, c.radius));
        EXPECT_EQ(values(g), c.expected) << c.name;
        for (std::size_t k = 0; k < g.n.size(); ++k) {
            EXPECT_EQ(g.n[k]->_weight, c.expected[k]) << c.name;
            EXPECT_EQ(g.n[k]->layerValue(1), c.expected[k]) << c.name;
            ASSERT_EQ(g.n[k]->_labels.size(), 2u);
        }
        EXPECT_EQ(g.n[1]->_labels, (std::vector<double>{1.0, 3.0}));
    }
}

TEST(SphereDivision, OneSeedUnreachedNodesAndNoSeed) {
    TestGraph g;
    line(g, 3);
    g.node(100, 100);  // reached by no seed
    ASSERT_TRUE(NetworkTool::sphereDivision(true, g.net, {g.n[1]}, nullptr, true, -1, DBL_MAX));
    EXPECT_EQ(values(g), (std::vector<double>{0, 0, 0, -1}));
    for (const Node* n : g.n) EXPECT_TRUE(n->_layer_values.empty());

    for (Node* n : g.n) n->_value = 7.0;
    ASSERT_TRUE(NetworkTool::sphereDivision(true, g.net, {}, nullptr, true, 0, DBL_MAX));
    EXPECT_EQ(values(g), (std::vector<double>(4, 7.0)));

    // Every node but the seeds beyond the radius: the seeds keep their values, the rest has none.
    ASSERT_TRUE(NetworkTool::sphereDivision(true, g.net, {g.n[0], g.n[2]}, nullptr, true, -1, 0.5));
    EXPECT_EQ(values(g), (std::vector<double>{0, -1, 1, -1}));
}

TEST(SphereDivision, StoppedWritesNothing) {
    TestGraph g;
    line(g);
    for (Node* n : g.n) n->_value = 5.0;
    Progress p;
    p.requestStop();
    EXPECT_FALSE(NetworkTool::sphereDivision(true, g.net, {g.n[0], g.n[4]}, &p, true, 0, DBL_MAX));
    EXPECT_EQ(values(g), (std::vector<double>(5, 5.0)));
    for (const Node* n : g.n) EXPECT_TRUE(n->_layer_values.empty());
}

TEST(AreaDivision, LayerSeedsEmptyLayerAndElementsWithoutNode) {
    TestGraph g;
    line(g);
    ElementLayer layer;
    for (Node* n : g.n) n->_value = 3.0;
    EXPECT_TRUE(NetworkTool::areaDivision(true, g.net, &layer, 0, nullptr, DBL_MAX));
    EXPECT_TRUE(NetworkTool::areaDivision(true, g.net, nullptr, 0, nullptr, DBL_MAX));
    EXPECT_EQ(values(g), (std::vector<double>(5, 3.0)));

    layer.elements.resize(3);
    layer.elements[0]._nearest = g.n[4];
    layer.elements[2]._nearest = g.n[0];  // element 1 has no node
    EXPECT_TRUE(NetworkTool::areaDivision(true, g.net, &layer, 2, nullptr, DBL_MAX));
    EXPECT_EQ(values(g), (std::vector<double>{1, 1, 0, 0, 0}));
    EXPECT_EQ(g.n[0]->layerValue(2), 1.0);
    EXPECT_EQ(g.n[0]->layerValue(1), 0.0);
}

TEST(MarkWithinDistance, MarksAndReusesItsSearches) {
    TestGraph g;
    line(g);
    NetworkTool::WithinDistanceCache cache;
    std::set<Node*, NodeOrder> picked{g.n[0]};
    NetworkTool::markWithinDistance(g.net, 1.0, picked, &cache);
    EXPECT_EQ(values(g), (std::vector<double>{-0.3, -0.3, 1, 1, 1}));
    EXPECT_EQ(g.n[3]->_weight, 3.0);
    NetworkTool::markWithinDistance(g.net, 2.0, picked, &cache);  // a slider move: no search
    EXPECT_EQ(values(g), (std::vector<double>{-0.3, -0.3, -0.3, 1, 1}));
    EXPECT_EQ(cache.searchCount(), 1u);
    picked.insert(g.n[4]);  // a click adds a node: one search
    NetworkTool::markWithinDistance(g.net, 0.0, picked, &cache);
    EXPECT_EQ(values(g), (std::vector<double>{-0.3, 1, 1, 1, -0.3}));
    EXPECT_EQ(cache.searchCount(), 2u);
    g.net.findEdge(g.n[0], g.n[1])->_cost_ab = 0.0;  // a changed network searches again
    g.net.findEdge(g.n[0], g.n[1])->_cost_ba = 0.0;
    NetworkTool::markWithinDistance(g.net, 0.0, picked, &cache);
    EXPECT_EQ(values(g), (std::vector<double>{-0.3, -0.3, 1, 1, -0.3}));
    EXPECT_EQ(cache.searchCount(), 4u);
    NetworkTool::markWithinDistance(g.net, 10.0, {}, &cache);
    EXPECT_EQ(values(g), (std::vector<double>(5, 1.0)));
}

TEST(RouteOverlap, Table) {
    // Two parallel streets 0-1-2 and 3-4-5, `gap` apart.
    struct Case {
        double gap;
        double expected;
    };
    for (const Case& c : {Case{4.0, 0.0}, Case{3.999, 1.0}, Case{50.0, 0.0}}) {
        TestGraph g;
        g.node(0, 0), g.node(10, 0), g.node(20, 0);
        g.node(0, c.gap), g.node(10, c.gap), g.node(20, c.gap);
        Edge* a = g.edge(0, 1, 1.0);
        Edge* b = g.edge(1, 2, 1.0);
        Edge* d = g.edge(3, 4, 1.0);
        Edge* e = g.edge(4, 5, 1.0);
        EXPECT_EQ(NetworkTool::routeOverlap({a, b}, {d, e}), c.expected) << c.gap;
        EXPECT_EQ(NetworkTool::routeOverlap({a, b}, {a, b}), 1.0);
        EXPECT_EQ(NetworkTool::routeOverlap({a}, {a, b}), 1.0);
        EXPECT_EQ(NetworkTool::routeOverlap({a, b}, {}), 0.0);
        EXPECT_EQ(NetworkTool::routeOverlap({}, {}), 0.0);
        EXPECT_EQ(NetworkTool::routeOverlap({b}, {a, d}), c.expected == 1.0 ? 0.0 : 0.0);
    }
}

TEST(UnsolvedNodes, TwoOriginsAndOtherCounts) {
    // A line: from both ends the routes to an inner node share nothing; the end of a branch 2-5-6 is
    // reached from both ends over the two branch edges, half of either route.
    TestGraph g;
    line(g);
    g.node(20, 10);
    g.node(20, 20);
    g.edge(2, 5, 1.0);
    g.edge(5, 6, 1.0);
    for (Node* n : g.n) n->_value = 9.0;
    EXPECT_TRUE(NetworkTool::findUnsolvedNodes(g.net, {g.n[0], g.n[1], g.n[4]}));
    EXPECT_EQ(values(g), (std::vector<double>(7, 9.0)));
    EXPECT_TRUE(NetworkTool::findUnsolvedNodes(g.net, {g.n[0], g.n[4]}));
    EXPECT_EQ(values(g), (std::vector<double>{-0.3, -0.3, -0.3, -0.3, -0.3, -0.3, 1.0}));
    EXPECT_EQ(g.n[6]->_path.size(), 4u);
}

// The unsolved nodes as plain searches in the nodes, a path traced per node and compared edge by edge:
// the reference for the searches on the search graph and the routes compared on the threads.
struct Unsolved {
    std::vector<double> value;
    std::vector<std::vector<Edge*>> path;
};
Unsolved unsolvedReference(cNetwork& net, const std::set<Node*, NodeOrder>& origins) {
    const std::vector<Node*>& nodes = net._nodes;
    Unsolved r{std::vector<double>(nodes.size(), -0.3), std::vector<std::vector<Edge*>>(nodes.size())};
    for (Node* origin : origins) {
        NetworkTool::dijkstra(origin, net);
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (r.value[k] > 0.0) continue;
            std::vector<Edge*> p = NetworkTool::tracePath(nodes[k], net);
            if (r.path[k].empty())
                r.path[k].swap(p);
            else if (NetworkTool::routeOverlap(p, r.path[k]) >= 0.5)
                r.value[k] = 1.0;
        }
    }
    return r;
}

// Random street graphs with many equal costs (which predecessor a node gets then depends on the
// settling order), nodes listed out of their creation order and scattered closely enough that many
// midpoints lie within 4 of each other: the values, the routes kept and the search left in the nodes
// are those of the searches in the nodes, for one thread and for eight.
TEST(UnsolvedNodes, TheSameAsTheSearchesInTheNodesForAnyThreadCount) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        TestGraph g;
        const bool integer = seed % 3 != 0;
        randomGraph(g, 150, 260, seed, integer, seed % 4 == 0);
        std::mt19937 rng(seed);
        for (Node* n : g.n)
            n->_pos = Point3d(std::uniform_real_distribution<double>(0, 60)(rng), 0.0,
                              std::uniform_real_distribution<double>(0, 60)(rng));
        std::shuffle(g.net._nodes.begin(), g.net._nodes.end(), rng);
        Node* a = g.n[seed % 7];
        Node* b = g.n[50 + seed];
        if (!a->_active || !b->_active) continue;
        const std::set<Node*, NodeOrder> origins{a, b};
        const Unsolved expected = unsolvedReference(g.net, origins);
        std::vector<double> distance, parent;
        for (const Node* n : g.net._nodes) {
            distance.push_back(n->_distance);
            parent.push_back(n->_parent ? n->_parent->_id : -1);
        }
        for (int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            NetworkTool::setMeasureThreadCount(threads);
            for (Node* n : g.n) {
                n->_value = 9.0;
                n->_distance = -1.0;
                n->_path.clear();
            }
            ASSERT_TRUE(NetworkTool::findUnsolvedNodes(g.net, origins));
            NetworkTool::setMeasureThreadCount(0);
            for (std::size_t k = 0; k < g.net._nodes.size(); ++k) {
                const Node* n = g.net._nodes[k];
                ASSERT_EQ(n->_value, expected.value[k]) << "node " << n->_id;
                ASSERT_EQ(n->_path, expected.path[k]) << "node " << n->_id;
                ASSERT_EQ(n->_distance, distance[k]) << "node " << n->_id;
                if (n->_distance < DBL_MAX) {
                    ASSERT_EQ(n->_parent ? n->_parent->_id : -1, parent[k]);
                }
            }
        }
    }
}

// Routes long enough for the compared midpoints to be looked up by cell: a grid of streets 3 apart
// (parallel streets lie within 4 of each other), with the two origins at neighbouring corners.
TEST(UnsolvedNodes, LongRoutesOnACloseGrid) {
    TestGraph g;
    const int side = 40;
    gridGraph(g, side, 3.0, [](int x, int y, bool alongX) {
        return alongX ? 1.0 + (x * 7 + y * 3) % 3 : 1.0 + (x * 3 + y * 5) % 2;
    });
    const std::set<Node*, NodeOrder> origins{g.n[0], g.n[side - 1]};
    const Unsolved expected = unsolvedReference(g.net, origins);
    ASSERT_TRUE(NetworkTool::findUnsolvedNodes(g.net, origins));
    int unsolved = 0;
    for (std::size_t k = 0; k < g.n.size(); ++k) {
        ASSERT_EQ(g.n[k]->_value, expected.value[k]) << k;
        ASSERT_EQ(g.n[k]->_path, expected.path[k]) << k;
        unsolved += g.n[k]->_value > 0.0;
    }
    EXPECT_GT(unsolved, 0);
    EXPECT_LT(unsolved, static_cast<int>(g.n.size()));
}

// A stop while the routes of a large grid are compared is served at once, on one thread and on
// several; the nodes keep their values and routes.
TEST(UnsolvedNodes, AStopIsServedWhileTheRoutesAreCompared) {
    TestGraph g;
    const int side = 220;
    gridGraph(g, side, 10.0, [](int x, int y, bool alongX) {
        return alongX ? 10.0 + (x * 7 + y * 3) % 5 * 0.1 : 10.0 + (x * 3 + y * 5) % 4 * 0.1;
    });
    for (Node* n : g.n) n->_value = 0.25;
    const std::set<Node*, NodeOrder> origins{g.n[0], g.n[side * side - 1]};
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const StoppedRun run = stopOnceMoving(threads, 1.0, [&](Progress* progress) {
            return NetworkTool::findUnsolvedNodes(g.net, origins, progress);
        });
        ASSERT_FALSE(run.result) << "the run ended before the stop";
        EXPECT_TRUE(servedPromptly(run.stop));
        for (const Node* n : g.n) {
            ASSERT_EQ(n->_value, 0.25);
            ASSERT_TRUE(n->_path.empty());
        }
    }
}

TEST(Gravity, TwoNodesAndTheBoundPerNode) {
    TestGraph g;
    g.node(0, 0)->_value = 1.0;
    g.node(10, 0)->_value = 1.0;
    ASSERT_TRUE(NetworkTool::gravity(g.net, 0, true));
    ASSERT_EQ(g.n[0]->_forces.size(), 1u);
    ASSERT_EQ(g.n[1]->_forces.size(), 1u);
    EXPECT_DOUBLE_EQ(g.n[0]->_forces[0].x, 5.0);
    EXPECT_DOUBLE_EQ(g.n[1]->_forces[0].x, -5.0);
    EXPECT_EQ(g.n[0]->_forces[0].force, 0.0);  // smallest = largest: (5 - 5) / 5
    Progress stopped;
    stopped.requestStop();
    EXPECT_FALSE(NetworkTool::gravity(g.net, 0, true, &stopped));
    EXPECT_EQ(g.n[0]->_forces.size(), 1u);  // a stopped run leaves the forces drawn before
    EXPECT_FALSE(NetworkTool::findUnsolvedNodes(g.net, {g.n[0], g.n[1]}, &stopped));
    EXPECT_EQ(g.n[0]->_value, 1.0);
    ASSERT_TRUE(NetworkTool::gravity(g.net, 0, false));
    EXPECT_TRUE(g.n[0]->_forces.empty());

    TestGraph big;
    for (int i = 0; i < 30; ++i) big.node(std::cos(i) * 1000.0, std::sin(i) * 700.0 + i)->_value = 1.0 + i;
    ASSERT_TRUE(NetworkTool::gravity(big.net, 0, true));
    for (const Node* n : big.n) {
        EXPECT_EQ(n->_forces.size(), NetworkTool::kMaxGravityForces);
        for (const GravityForce& f : n->_forces) EXPECT_TRUE(f.force >= 0.0 && f.force <= 1.0);
    }
}

// Node sets for the gravity reference: random values of both signs, zeros, ties of a square grid,
// coincident nodes, fewer nodes than forces kept, a value that is not a number, and enough nodes for
// several blocks of the node order.
struct GravityCase {
    const char* name;
    int count;
    std::function<void(TestGraph&, std::mt19937&)> build;
};

const GravityCase kGravityCases[] = {
    {"both signs", 400,
     [](TestGraph& g, std::mt19937& rng) {
         std::uniform_real_distribution<double> at(0.0, 2000.0), value(-2.0, 2.0), up(0.0, 30.0);
         for (int i = 0; i < 400; ++i) g.node(at(rng), at(rng), up(rng))->_value = value(rng);
     }},
    {"0..1 with zeros", 400,
     [](TestGraph& g, std::mt19937& rng) {
         std::uniform_real_distribution<double> at(0.0, 1500.0), value(0.0, 1.0);
         for (int i = 0; i < 400; ++i) g.node(at(rng), at(rng))->_value = i % 5 == 0 ? 0.0 : value(rng);
     }},
    {"grid of equal values", 900,
     [](TestGraph& g, std::mt19937&) {
         for (int y = 0; y < 30; ++y)
             for (int x = 0; x < 30; ++x) g.node(25.0 * x, 25.0 * y)->_value = 1.0;
     }},
    {"coincident nodes", 200,
     [](TestGraph& g, std::mt19937& rng) {
         std::uniform_int_distribution<int> at(0, 12), value(-2, 3);
         for (int i = 0; i < 200; ++i) g.node(40.0 * at(rng), 40.0 * at(rng))->_value = value(rng) * 0.5;
     }},
    {"all zero", 100,
     [](TestGraph& g, std::mt19937& rng) {
         std::uniform_real_distribution<double> at(0.0, 500.0);
         for (int i = 0; i < 100; ++i) g.node(at(rng), at(rng))->_value = 0.0;
     }},
    {"fewer than kept", 5,
     [](TestGraph& g, std::mt19937& rng) {
         std::uniform_real_distribution<double> at(0.0, 100.0), value(-1.0, 1.0);
         for (int i = 0; i < 5; ++i) g.node(at(rng), at(rng))->_value = value(rng);
     }},
    {"not a number", 150,
     [](TestGraph& g, std::mt19937& rng) {
         std::uniform_real_distribution<double> at(0.0, 800.0), value(0.0, 1.0);
         for (int i = 0; i < 150; ++i) g.node(at(rng), at(rng))->_value = i == 70 ? std::nan("") : value(rng);
     }},
    {"several blocks", 5000,
     [](TestGraph& g, std::mt19937& rng) {
         std::uniform_real_distribution<double> at(0.0, 6000.0), noise(0.0, 0.2);
         for (int i = 0; i < 5000; ++i) {
             const double x = at(rng), z = at(rng);
             g.node(x, z)->_value = std::sin(x / 700.0) + std::cos(z / 900.0) + noise(rng);
         }
     }},
};

// Every node keeps the same forces in the same order as when every pair is computed, on one thread
// and on eight.
TEST(Gravity, SameForcesAsEveryPair) {
    for (const GravityCase& c : kGravityCases) {
        SCOPED_TRACE(c.name);
        TestGraph g;
        std::mt19937 rng(41);
        c.build(g, rng);
        ASSERT_EQ(static_cast<int>(g.n.size()), c.count);
        const auto expected = gravityReference(g.net);
        for (int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            NetworkTool::setMeasureThreadCount(threads);
            const bool done = NetworkTool::gravity(g.net, 0, true);
            NetworkTool::setMeasureThreadCount(0);
            ASSERT_TRUE(done);
            EXPECT_TRUE(sameForces(g.net, expected));
        }
    }
}

// A stop while the forces of a large network are computed is served at once, on one thread and on
// several; the forces drawn before stay. Judged only when the run had not ended before the request.
TEST(Gravity, AStopIsServedWhileTheForcesAreComputed) {
    TestGraph g;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(0.0, 30000.0), noise(0.0, 0.2);
    for (int i = 0; i < 150000; ++i) {
        const double x = at(rng), z = at(rng);
        g.node(x, z)->_value = std::sin(x / 700.0) + std::cos(z / 900.0) + noise(rng);
    }
    g.n[0]->_forces.assign(1, GravityForce{1.0, 0.0, 0.0, 0.5});
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const StoppedRun run = stopOnceMoving(
            threads, 0.0, [&](Progress* progress) { return NetworkTool::gravity(g.net, 0, true, progress); });
        if (run.endedBefore) {
            std::printf("the run ended before the stop\n");
            continue;
        }
        EXPECT_FALSE(run.result);
        EXPECT_TRUE(servedPromptly(run.stop));
        ASSERT_EQ(g.n[0]->_forces.size(), 1u);
        EXPECT_EQ(g.n[0]->_forces[0].force, 0.5);
        EXPECT_TRUE(g.n[1]->_forces.empty());
    }
}

// The parking trials as plain searches per node, trial and hop: the reference for the table look-ups.
std::vector<double> parkingReference(TestGraph& g, const ElementLayer& layer) {
    std::vector<double> w(g.n.size(), 0.0);
    const int count = layer.elements.size();
    for (int t = 0; t < 100; ++t) {
        std::vector<char> freeNow(static_cast<std::size_t>(count));
        for (int e = 0; e < count; ++e) freeNow[e] = (std::rand() % 100) < layer.elements[e]._percentage;
        for (std::size_t x = 0; x < g.n.size(); ++x) {
            std::vector<char> visited(static_cast<std::size_t>(count), 0);
            auto pick = [&]() {
                int best = -1;
                double d = DBL_MAX;
                for (int e = 0; e < count; ++e) {
                    const Node* at = layer.elements[e]._nearest;
                    if (visited[e] || !at) continue;
                    if (at->_distance < d) d = at->_distance, best = e;
                }
                if (best >= 0) visited[best] = 1;
                return std::make_pair(best, d);
            };
            NetworkTool::dijkstra(g.n[x], g.net);
            auto p = pick();
            if (p.first < 0) continue;
            double drive = p.second;
            while (!freeNow[p.first]) {
                NetworkTool::dijkstra(layer.elements[p.first]._nearest, g.net);
                auto q = pick();
                if (q.first < 0) break;
                p = q;
                drive += q.second;
            }
            NetworkTool::dijkstra(layer.elements[p.first]._nearest, g.net);
            w[x] += g.n[x]->_distance + drive / 5.0;
        }
    }
    return w;
}

TEST(ParkingCapacity, TableLookUpsGiveThePlainTrialsResults) {
    TestGraph g;
    randomGraph(g, 40, 30, 7, false, false);
    ElementLayer layer;
    const int at[] = {3, 17, 17, 25, 39};  // two parkings share a node
    const double chance[] = {30, 50, 0, 80, 100};
    for (int i = 0; i < 5; ++i) {
        Element e(g.n[at[i]]->_pos, "p");
        e._nearest = g.n[at[i]];
        e._percentage = chance[i];
        layer.elements.push_back(e);
    }
    std::srand(11);
    const std::vector<double> reference = parkingReference(g, layer);
    std::srand(11);
    double lo = 0, hi = 0;
    ASSERT_TRUE(NetworkTool::parkingCapacity(g.net, &layer, &lo, &hi, nullptr));
    for (std::size_t x = 0; x < g.n.size(); ++x) {
        if (reference[x] > 0.0 && reference[x] < 1e300) {
            EXPECT_EQ(g.n[x]->_weight, 1.0 / reference[x]) << x;
        }
        // Nodes that reach no parking (one-way streets) have no value.
        EXPECT_TRUE(g.n[x]->_value == -1.0 || (g.n[x]->_value >= 0.0 && g.n[x]->_value <= 1.0));
    }
    EXPECT_LT(lo, hi);
}

TEST(ParkingCapacity, AlwaysFreeNeverFreeAndNoParking) {
    TestGraph g;
    line(g);
    ElementLayer layer;
    auto add = [&](int node, double percent) {
        Element e(g.n[node]->_pos, "p");
        e._nearest = g.n[node];
        e._percentage = percent;
        layer.elements.push_back(e);
    };
    // Always free at node 0: a driver from x drives x and walks x back, 100 times.
    add(0, 100);
    double lo = 0, hi = 0;
    ASSERT_TRUE(NetworkTool::parkingCapacity(g.net, &layer, &lo, &hi, nullptr));
    for (int x = 1; x < 5; ++x) EXPECT_NEAR(g.n[x]->_weight, 1.0 / (120.0 * x), 1e-15);
    EXPECT_EQ(g.n[0]->_weight, g.n[1]->_weight);  // parks at once: as good as the best other
    EXPECT_EQ(hi, g.n[1]->_weight);
    EXPECT_EQ(lo, g.n[4]->_weight);
    EXPECT_EQ(g.n[4]->_value, 0.0);
    EXPECT_EQ(g.n[0]->_value, 1.0);

    // Never free, two parkings at the same position and one at the far end: every driver visits all.
    layer.elements.clear();
    add(0, 0), add(0, 0), add(4, 0);
    ASSERT_TRUE(NetworkTool::parkingCapacity(g.net, &layer, &lo, &hi, nullptr));
    // From node 2: to node 0 (2), on to its twin (0), to node 4 (4), walk back 2.
    EXPECT_NEAR(g.n[2]->_weight, 1.0 / (100.0 * (2.0 + 6.0 / 5.0)), 1e-15);

    // No parking, or none attached to the network: nothing changes.
    for (Node* n : g.n) n->_value = 0.25;
    layer.elements.clear();
    EXPECT_FALSE(NetworkTool::parkingCapacity(g.net, &layer, &lo, &hi, nullptr));
    layer.elements.push_back(Element());
    EXPECT_FALSE(NetworkTool::parkingCapacity(g.net, &layer, &lo, &hi, nullptr));
    EXPECT_FALSE(NetworkTool::parkingCapacity(g.net, nullptr, &lo, &hi, nullptr));
    EXPECT_EQ(values(g), (std::vector<double>(5, 0.25)));

    // A stopped run changes nothing.
    add(0, 100);
    Progress stopped;
    stopped.requestStop();
    EXPECT_FALSE(NetworkTool::parkingCapacity(g.net, &layer, &lo, &hi, &stopped));
    EXPECT_EQ(values(g), (std::vector<double>(5, 0.25)));
    layer.elements.pop_back();

    // A node that reaches no parking gets no value.
    g.node(500, 500);
    add(1, 100);
    ASSERT_TRUE(NetworkTool::parkingCapacity(g.net, &layer, &lo, &hi, nullptr));
    EXPECT_EQ(g.n[5]->_value, -1.0);
}

}  // namespace
