#include <gtest/gtest.h>

#include <QMutex>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <tuple>

#include "betweenness.h"
#include "common/prompt_stop.h"
#include "element.h"
#include "evaluation_slot.h"
#include "graph_fixture.h"
#include "measure_values.h"
#include "network_tool.h"
#include "origin_runner.h"
#include "progress.h"
#include "route.h"
#include "trail_enumeration.h"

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

struct Pair {
    int from, to;
    double weight;
};

// Pass counts by brute force: each pair's routes are the trails of the k cheapest distinct costs (or
// those within the buffer); with n of them, each end of a route edge that is not an end of the pair
// gains weight / (2 n) (edgeEnds), or each node of a route but its first and last gains weight / n.
std::vector<double> bruteForce(const TestGraph& g, const std::vector<Pair>& pairs, int k, double buffer,
                               bool edgeEnds) {
    std::vector<double> pass(g.n.size(), 0.0);
    for (const Pair& p : pairs) {
        if (p.from == p.to) continue;
        Node* s = g.n[static_cast<std::size_t>(p.from)];
        Node* t = g.n[static_cast<std::size_t>(p.to)];
        const std::vector<Trail> trails = allTrails(s, t);
        if (trails.empty()) continue;
        const std::vector<Trail> routes =
            buffer > 0.0 ? trailsWithin(trails, buffer) : cheapestTrails(trails, k);
        const double w = p.weight / static_cast<double>(routes.size());
        for (const Trail& r : routes) {
            if (edgeEnds) {
                for (const Edge* e : r.edges)
                    for (const Node* end : {e->_node_a, e->_node_b})
                        if (end != s && end != t) pass[static_cast<std::size_t>(end->_id)] += 0.5 * w;
            } else {
                for (std::size_t i = 1; i + 1 < r.nodes.size(); ++i)
                    pass[static_cast<std::size_t>(r.nodes[i]->_id)] += w;
            }
        }
    }
    return pass;
}

// The pairs of the all-pairs measure: counted origins and destinations, each unordered pair once
// (from the earlier node) unless directional.
std::vector<Pair> allPairsOf(const TestGraph& g, bool directional, bool eval2) {
    std::vector<Pair> pairs;
    const int n = static_cast<int>(g.n.size());
    for (int s = 0; s < n; ++s) {
        if (!isCounted(g.n[static_cast<std::size_t>(s)], eval2)) continue;
        for (int t = directional ? 0 : s + 1; t < n; ++t)
            if (t != s && isCounted(g.n[static_cast<std::size_t>(t)], eval2)) pairs.push_back({s, t, 1.0});
    }
    return pairs;
}

void expectPass(const TestGraph& g, const std::vector<double>& expected) {
    for (std::size_t i = 0; i < g.n.size(); ++i) EXPECT_NEAR(g.n[i]->_pass_count, expected[i], 1e-9) << i;
}

// Every pass count, slot and display value, for a bit-for-bit comparison.
std::vector<double> values(const TestGraph& g) {
    std::vector<double> out;
    for (const Node* n : g.n) {
        out.push_back(n->_pass_count);
        out.push_back(slotValue(n, eval_betweenness));
        out.push_back(n->_value);
    }
    return out;
}

ElementLayer layerAt(const TestGraph& g, const std::vector<int>& nodes) {
    ElementLayer layer;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        Element el(g.n[static_cast<std::size_t>(nodes[k])]->_pos, "e");
        el._nearest = g.n[static_cast<std::size_t>(nodes[k])];
        el._values = {1.0 + static_cast<double>(k % 3)};
        layer.elements.push_back(el);
    }
    return layer;
}

// A grid of side x side nodes whose streets cost 1 to 5 in a repeating pattern: few routes tie.
void streetGrid(TestGraph& g, int side) {
    g.nodes(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) g.edge(y * side + x, y * side + x + 1, 1.0 + (x * 7 + y * 3) % 5);
            if (y + 1 < side) g.edge(y * side + x, (y + 1) * side + x, 1.0 + (x * 3 + y * 5) % 4);
        }
}

struct Mode {
    int k;
    double buffer;
};
const Mode kModes[] = {{2, 0.0}, {3, 0.0}, {1, 1.5}, {4, 2.5}};

}  // namespace

// The tie triangle: a-b costs 2 directly and 2 through c (the direct route has fewer edges). With a
// buffer of 0.5 both are a's routes to b, so c lies on one of two: 1/2. With k = 2 every pair has two
// routes (the direct edge and the way round), each node lies on one route of each other pair: 1/2
// per pair, twice when directional.
//
//     a
//  1 / \ 2
//   c - b
//     1
TEST(RouteBetweenness, TieTriangle) {
    struct Case {
        int k;
        double buffer;
        bool directional;
        double a, b, c;
    };
    const Case cases[] = {{1, 0.5, false, 0.0, 0.0, 0.5},
                          {1, 0.5, true, 0.0, 0.0, 1.0},
                          {2, 0.0, false, 0.5, 0.5, 0.5},
                          {2, 0.0, true, 1.0, 1.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "k " << c.k << " buffer " << c.buffer << " directional " << c.directional);
        TestGraph g;
        g.nodes(3);
        g.edge(0, 1, 2.0);
        g.edge(0, 2, 1.0);
        g.edge(2, 1, 1.0);
        Holder h;
        ASSERT_TRUE(Betweenness_Centrality(
            BetweennessOptions().routes(c.k, c.buffer).directional(c.directional).countDegree2(), g.net,
            &h.progress, h.routes, h.mutex, h.cache));
        EXPECT_DOUBLE_EQ(g.n[0]->_pass_count, c.a);
        EXPECT_DOUBLE_EQ(g.n[1]->_pass_count, c.b);
        EXPECT_DOUBLE_EQ(g.n[2]->_pass_count, c.c);
    }
}

// All pairs in the route modes on small graphs with integer costs (exact ties of routes with different
// numbers of edges) and one-way streets, against the enumeration of every trail.
TEST(RouteBetweenness, AllPairsAgreeWithEveryTrail) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        TestGraph g;
        if (seed % 3 == 0) {
            // A 3 x 3 grid of equal streets.
            g.nodes(9);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    if (c < 2) g.edge(3 * r + c, 3 * r + c + 1, 1.0);
                    if (r < 2) g.edge(3 * r + c, 3 * r + c + 3, 1.0);
                }
        } else {
            randomGraph(g, 8, 7, seed, true);
        }
        for (const Mode& m : kModes)
            for (bool directional : {false, true}) {
                const bool eval2 = seed % 4 != 1;
                SCOPED_TRACE(testing::Message() << "seed " << seed << " k " << m.k << " buffer " << m.buffer
                                                << " directional " << directional << " eval2 " << eval2);
                const std::vector<double> expected =
                    bruteForce(g, allPairsOf(g, directional, eval2), m.k, m.buffer, true);
                Holder h;
                ASSERT_TRUE(Betweenness_Centrality(
                    BetweennessOptions().routes(m.k, m.buffer).directional(directional).countDegree2(eval2),
                    g.net, &h.progress, h.routes, h.mutex, h.cache));
                expectPass(g, expected);
                // Once more from the path cache that the first run filled.
                EXPECT_FALSE(h.cache.empty());
                ASSERT_TRUE(Betweenness_Centrality(
                    BetweennessOptions().routes(m.k, m.buffer).directional(directional).countDegree2(eval2),
                    g.net, &h.progress, h.routes, h.mutex, h.cache));
                expectPass(g, expected);
            }
    }
}

// To one destination, from one origin and between element layers, in the route modes, against the
// enumeration of every trail.
TEST(RouteBetweenness, ToFromAndLayersAgreeWithEveryTrail) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        TestGraph g;
        randomGraph(g, 9, 8, seed, true);
        const int n = static_cast<int>(g.n.size());
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pick(0, n - 1);
        const int target = pick(rng);
        for (const Mode& m : kModes) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " k " << m.k << " buffer " << m.buffer);
            // To the target from every counted node.
            std::vector<Pair> to, from;
            std::set<Node*, NodeOrder> destinations;
            for (int i = 0; i < n; ++i) {
                if (!isCounted(g.n[static_cast<std::size_t>(i)], true)) continue;
                to.push_back({i, target, 1.0});
                if (i % 2 == 0) {
                    from.push_back({target, i, 1.0});
                    destinations.insert(g.n[static_cast<std::size_t>(i)]);
                }
            }
            for (Node* node : g.n) node->_pass_count = 0.0;
            Holder h;
            ASSERT_TRUE(Betweenness_Centrality_to(BetweennessOptions().routes(m.k, m.buffer).countDegree2(),
                                                  g.net, g.n[static_cast<std::size_t>(target)], &h.progress,
                                                  h.mutex, h.cache, h.routes));
            expectPass(g, bruteForce(g, to, m.k, m.buffer, true));
            for (Node* node : g.n) node->_pass_count = 0.0;
            Holder h2;
            ASSERT_TRUE(Betweenness_Centrality_from(
                BetweennessOptions().routes(m.k, m.buffer).countDegree2(), g.net, destinations,
                g.n[static_cast<std::size_t>(target)], &h2.progress, h2.mutex, h2.cache, h2.routes));
            expectPass(g, bruteForce(g, from, m.k, m.buffer, true));

            // Layers, drawn with repeats, weighted 1, 2, 3, 1, ...
            std::vector<int> os, ds;
            for (int k = 0; k < 3; ++k) os.push_back(pick(rng));
            for (int k = 0; k < 4; ++k) ds.push_back(pick(rng));
            const ElementLayer o = layerAt(g, os), d = layerAt(g, ds);
            std::vector<Pair> layerPairs;
            for (std::size_t a = 0; a < os.size(); ++a)
                for (int t : ds) layerPairs.push_back({os[a], t, 1.0 + static_cast<double>(a % 3)});
            Holder h3;
            ASSERT_TRUE(Betweenness_Centrality(BetweennessOptions().routes(m.k, m.buffer), g.net, 0, &o, &d,
                                               &h3.progress, h3.routes, h3.mutex, h3.cache));
            expectPass(g, bruteForce(g, layerPairs, m.k, m.buffer, false));
        }
    }
}

// The route modes give the same pass counts, slots and display values, bit for bit, on one thread and
// on many: all pairs (many destinations side by side), to one destination (its origins spread), from
// one origin to few and to many destinations, and between layers.
TEST(RouteBetweenness, SameValuesForAnyThreadCount) {
    auto runAll = [](int threads, int measure, int k, double buffer) {
        Threads t(threads);
        TestGraph g;
        randomGraph(g, 70, 90, 5, measure % 2 == 0);
        Holder h;
        const std::set<Node*, NodeOrder> few(g.n.begin(), g.n.begin() + 10);
        const std::set<Node*, NodeOrder> many(g.n.begin(), g.n.end());
        std::vector<int> nodes;
        for (int i = 0; i < 70; i += 2) nodes.push_back(i);
        const ElementLayer layer = layerAt(g, nodes);
        bool ok = false;
        switch (measure) {
            case 0:
            case 1:
                ok = Betweenness_Centrality(BetweennessOptions().routes(k, buffer).directional(measure == 0),
                                            g.net, &h.progress, h.routes, h.mutex, h.cache);
                break;
            case 2:
                ok = Betweenness_Centrality_to(BetweennessOptions().routes(k, buffer), g.net, g.n[3],
                                               &h.progress, h.mutex, h.cache, h.routes);
                break;
            case 3:
                ok = Betweenness_Centrality_from(BetweennessOptions().routes(k, buffer), g.net, few, g.n[3],
                                                 &h.progress, h.mutex, h.cache, h.routes);
                break;
            case 4:
                ok = Betweenness_Centrality_from(BetweennessOptions().routes(k, buffer), g.net, many, g.n[3],
                                                 &h.progress, h.mutex, h.cache, h.routes);
                break;
            default:
                ok = Betweenness_Centrality(BetweennessOptions().routes(k, buffer), g.net, 0, &layer, &layer,
                                            &h.progress, h.routes, h.mutex, h.cache);
                break;
        }
        EXPECT_TRUE(ok);
        return values(g);
    };
    for (int measure = 0; measure < 6; ++measure)
        for (const Mode& m : {Mode{3, 0.0}, Mode{1, 6.0}}) {
            SCOPED_TRACE(testing::Message()
                         << "measure " << measure << " k " << m.k << " buffer " << m.buffer);
            const std::vector<double> one = runAll(1, measure, m.k, m.buffer);
            for (int threads : {3, 7}) {
                const std::vector<double> other = runAll(threads, measure, m.k, m.buffer);
                ASSERT_EQ(one.size(), other.size());
                for (std::size_t i = 0; i < one.size(); ++i)
                    ASSERT_EQ(one[i], other[i]) << threads << " threads, " << i;
            }
        }
}

// Element weights read from a file may be huge or not numbers at all ("nan", "inf"): between layers
// the pass counts stay exact for huge weights (against every trail, relative to their size), are the
// same bit for bit for any thread count, and a weight that is not a number makes the nodes on its
// routes "nan" or "inf" and leaves the other nodes' counts as they are.
TEST(RouteBetweenness, HugeAndNonFiniteElementWeights) {
    TestGraph g;
    randomGraph(g, 9, 8, 4, true);
    const std::vector<int> os{0, 4, 7}, ds{2, 5, 8, 3};
    ElementLayer o = layerAt(g, os);
    const ElementLayer d = layerAt(g, ds);
    auto run = [&](int threads) {
        Threads t(threads);
        Holder h;
        EXPECT_TRUE(Betweenness_Centrality(BetweennessOptions().routes(2, 0.0), g.net, 0, &o, &d, &h.progress,
                                           h.routes, h.mutex, h.cache));
        std::vector<double> out;
        for (const Node* n : g.n) out.push_back(n->_pass_count);
        return out;
    };
    // Huge weights.
    const double weights[] = {2.0e20, 7.5e11, 1.0};
    std::vector<Pair> pairs;
    for (std::size_t a = 0; a < os.size(); ++a) {
        o.elements[a]._values = {weights[a]};
        for (int t : ds) pairs.push_back({os[a], t, weights[a]});
    }
    const std::vector<double> expected = bruteForce(g, pairs, 2, 0.0, false);
    const std::vector<double> one = run(1);
    for (std::size_t i = 0; i < g.n.size(); ++i) EXPECT_NEAR(one[i], expected[i], 1e-12 * 2.0e20 + 1e-9) << i;
    EXPECT_EQ(run(4), one);

    // One weight not a number, one infinite.
    for (double odd : {std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(odd);
        o.elements[1]._values = {odd};
        std::vector<Pair> finitePairs, oddPairs;
        for (std::size_t a = 0; a < os.size(); ++a)
            for (int t : ds)
                (a == 1 ? oddPairs : finitePairs).push_back({os[a], t, a == 1 ? 1.0 : weights[a]});
        const std::vector<double> finite = bruteForce(g, finitePairs, 2, 0.0, false);
        const std::vector<double> touched = bruteForce(g, oddPairs, 2, 0.0, false);
        ASSERT_GT(*std::max_element(touched.begin(), touched.end()), 0.0);
        const std::vector<double> got = run(1);
        for (std::size_t i = 0; i < g.n.size(); ++i) {
            if (touched[i] > 0.0) {
                EXPECT_TRUE(std::isnan(odd) ? std::isnan(got[i]) : got[i] == HUGE_VAL) << i << " " << got[i];
            } else {
                EXPECT_NEAR(got[i], finite[i], 1e-12 * 2.0e20 + 1e-9) << i;
            }
        }
        const std::vector<double> four = run(4);
        for (std::size_t i = 0; i < g.n.size(); ++i)
            EXPECT_TRUE(four[i] == got[i] || (std::isnan(four[i]) && std::isnan(got[i]))) << i;
    }
}

// Element weights far below 1 (and one of 0) keep their pass counts, relative to the largest weight,
// as exactly as weights near 1 do, the same for any thread count.
TEST(RouteBetweenness, TinyElementWeights) {
    TestGraph g;
    randomGraph(g, 9, 8, 4, true);
    const std::vector<int> os{0, 4, 7}, ds{2, 5, 8, 3};
    ElementLayer o = layerAt(g, os);
    const ElementLayer d = layerAt(g, ds);
    const double weights[] = {3.0e-22, 1.0e-25, 0.0};
    std::vector<Pair> pairs;
    for (std::size_t a = 0; a < os.size(); ++a) {
        o.elements[a]._values = {weights[a]};
        for (int t : ds) pairs.push_back({os[a], t, weights[a]});
    }
    const std::vector<double> expected = bruteForce(g, pairs, 2, 0.0, false);
    ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 0.0);
    std::vector<double> one;
    for (int threads : {1, 4}) {
        Threads t(threads);
        Holder h;
        ASSERT_TRUE(Betweenness_Centrality(BetweennessOptions().routes(2, 0.0), g.net, 0, &o, &d, &h.progress,
                                           h.routes, h.mutex, h.cache));
        std::vector<double> got;
        for (const Node* n : g.n) got.push_back(n->_pass_count);
        for (std::size_t i = 0; i < g.n.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-12 * 3.0e-22) << i;
        if (one.empty()) one = got;
        EXPECT_EQ(got, one);
    }
}

// A long route-mode run: the progress moves while it runs, and a stop is served between pairs: the
// run ends soon with false and leaves pass counts, slots and display values as they were.
TEST(RouteBetweenness, ProgressMovesAndAStopIsServedBetweenPairs) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        Threads t(threads);
        TestGraph g;
        streetGrid(g, 45);
        for (Node* n : g.n) {
            n->_pass_count = 5.0;
            n->_value = 0.25;
            setSlot(n, eval_betweenness, 3.0);
        }
        Holder h;
        StopWatch watch(&h.progress);
        std::atomic<bool> result{true};
        std::atomic<bool> ended{false};
        std::thread worker([&] {
            WorkerScope watched(watch);
            result = Betweenness_Centrality(BetweennessOptions().routes(3, 0.0).directional().countDegree2(),
                                            g.net, &h.progress, h.routes, h.mutex, h.cache);
            ended = true;
        });
        // Wait (generously) for the progress to move off 0.
        const auto begin = std::chrono::steady_clock::now();
        while (h.progress.value() <= 0.0 && !ended &&
               std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double seen = h.progress.value();
        const StopRecord stop = watch.stop([&] {
            h.progress.requestStop();
            worker.join();
        });
        ASSERT_FALSE(result) << "the run ended before the stop";
        EXPECT_GT(seen, 0.0);
        EXPECT_LT(seen, 100.0);
        EXPECT_TRUE(servedPromptly(stop));
        for (Node* n : g.n) {
            ASSERT_EQ(n->_pass_count, 5.0);
            ASSERT_EQ(n->_value, 0.25);
            ASSERT_EQ(slotValue(n, eval_betweenness), 3.0);
        }
    }
}

// A stop during an all-pairs run on a grid of 90,000 nodes is served promptly wherever it comes: while
// the first destination's tree is built (the progress has just moved off 0) and among the candidates of
// a pair (a few pairs done); one thread or many. The run ends with false and leaves pass counts, slots
// and display values as they were, and nothing in the path cache.
TEST(RouteBetweenness, AStopOnALargeGridIsServedPromptly) {
    TestGraph g;
    streetGrid(g, 300);
    struct Case {
        int threads;
        double pairsBeforeStop;  // the stop is requested once the progress counts more pairs than this
    };
    for (const Case& c : {Case{1, 0.0}, Case{8, 0.0}, Case{1, 2.5}, Case{8, 20.5}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, stop after " << c.pairsBeforeStop << " pairs");
        Threads t(c.threads);
        for (Node* n : g.n) {
            n->_pass_count = 5.0;
            n->_value = 0.25;
            setSlot(n, eval_betweenness, 3.0);
        }
        Holder h;
        StopWatch watch(&h.progress);
        std::atomic<bool> result{true};
        std::atomic<bool> ended{false};
        std::thread worker([&] {
            WorkerScope watched(watch);
            result = Betweenness_Centrality(BetweennessOptions().routes(3, 0.0).countDegree2(), g.net,
                                            &h.progress, h.routes, h.mutex, h.cache);
            ended = true;
        });
        const auto begin = std::chrono::steady_clock::now();
        while (h.progress.stepsDone() <= c.pairsBeforeStop && !ended &&
               std::chrono::steady_clock::now() - begin < std::chrono::seconds(120))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const StopRecord stop = watch.stop([&] {
            h.progress.requestStop();
            worker.join();
        });
        std::printf("pairs done at the request: %g\n", stop.stepsAtRequest);
        ASSERT_FALSE(result) << "the run ended before the stop";
        EXPECT_GT(stop.stepsAtRequest, c.pairsBeforeStop);
        EXPECT_TRUE(servedPromptly(stop));
        EXPECT_TRUE(h.cache.empty());
        for (Node* n : g.n) {
            ASSERT_EQ(n->_pass_count, 5.0);
            ASSERT_EQ(n->_value, 0.25);
            ASSERT_EQ(slotValue(n, eval_betweenness), 3.0);
        }
    }
}

// One pair across a grid of 90,000 nodes whose search for its 10 cheapest costs goes through many
// thousands of candidates (seconds of work): a stop requested in that search, once the destination's
// tree is built and the progress has moved within the pair, is served promptly, and nothing is
// published or cached.
TEST(RouteBetweenness, AStopWithinOnePairsSearchIsServedPromptly) {
    TestGraph g;
    const int side = 300;
    streetGrid(g, side);
    for (Node* n : g.n) {
        n->_pass_count = 5.0;
        n->_value = 0.25;
        setSlot(n, eval_betweenness, 3.0);
    }
    Node* origin = g.n[static_cast<std::size_t>(side * 10 + 10)];
    const std::set<Node*, NodeOrder> destination{g.n[static_cast<std::size_t>(side * 290 + 280)]};
    Holder h;
    StopWatch watch(&h.progress);
    std::atomic<bool> result{true};
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        WorkerScope watched(watch);
        result = Betweenness_Centrality_from(BetweennessOptions().routes(10, 0.0), g.net, destination, origin,
                                             &h.progress, h.mutex, h.cache, h.routes);
        ended = true;
    });
    // The tree's building moves the progress by less than a tenth of the pair.
    const auto begin = std::chrono::steady_clock::now();
    while (h.progress.stepsDone() < 0.1 && !ended &&
           std::chrono::steady_clock::now() - begin < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const StopRecord stop = watch.stop([&] {
        h.progress.requestStop();
        worker.join();
    });
    ASSERT_FALSE(result) << "the run ended before the stop";
    EXPECT_GE(stop.stepsAtRequest, 0.1);
    EXPECT_LT(stop.stepsAtRequest, 1.0);
    EXPECT_TRUE(servedPromptly(stop));
    EXPECT_TRUE(h.cache.empty());
    for (Node* n : g.n) {
        ASSERT_EQ(n->_pass_count, 5.0);
        ASSERT_EQ(n->_value, 0.25);
        ASSERT_EQ(slotValue(n, eval_betweenness), 3.0);
    }
}

// A pair whose routes a cap cut is counted, and not kept in the path cache: a grid of equal streets
// has far more than 10,000 equally cheap routes between its far corners.
TEST(RouteBetweenness, CutPairsAreCountedAndNotCached) {
    TestGraph g;
    const int side = 20;
    g.nodes(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) g.edge(y * side + x, y * side + x + 1, 1.0);
            if (y + 1 < side) g.edge(y * side + x, (y + 1) * side + x, 1.0);
        }
    const std::set<Node*, NodeOrder> corners{g.n.back(), g.n[1]};
    Holder h;
    RouteCuts cuts;
    ASSERT_TRUE(Betweenness_Centrality_from(BetweennessOptions().routes(2, 0.0).countDegree2(), g.net,
                                            corners, g.n.front(), &h.progress, h.mutex, h.cache, h.routes, {},
                                            &cuts));
    EXPECT_EQ(cuts.routeCap, 1);
    EXPECT_EQ(cuts.candidateCap, 0);
    EXPECT_EQ(h.cache.count({g.n.front(), g.n.back()}), 0u);
    EXPECT_EQ(h.cache.count({g.n.front(), g.n[1]}), 1u);
}
