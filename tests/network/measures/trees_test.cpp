#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <thread>

#include "common/prompt_stop.h"
#include "edge.h"
#include "graph_fixture.h"
#include "node.h"
#include "origin_runner.h"
#include "progress.h"
#include "return_paths.h"
#include "route.h"
#include "trees.h"
#include "trees_reference.h"

namespace {

using NodeSet = std::set<Node*, NodeOrder>;

double total(const std::vector<Edge*>& edges) {
    double sum = 0.0;
    for (const Edge* e : edges) sum += e->_length;
    return sum;
}

// True when the edges join every node of `nodes`.
bool connects(const std::vector<Edge*>& edges, const NodeSet& nodes) {
    if (nodes.empty()) return true;
    std::set<const Node*> reached{*nodes.begin()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const Edge* e : edges)
            if (reached.count(e->_node_a) != reached.count(e->_node_b)) {
                reached.insert(e->_node_a);
                reached.insert(e->_node_b);
                grew = true;
            }
    }
    for (const Node* n : nodes)
        if (!reached.count(n)) return false;
    return true;
}

// A 4 x 4 grid, spacing 10, with uneven lengths and one one-way street.
void grid(TestGraph& g) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g.node(10.0 * c, 10.0 * r);
    int k = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const int i = 4 * r + c;
            if (c < 3) {
                const double l = 10.0 + (k++ % 5);
                g.edge(i, i + 1, l, l, l);
            }
            if (r < 3) {
                const double l = 10.0 + (k++ % 7);
                g.edge(i, i + 4, l, l, l);
            }
        }
    Edge* oneWay = g.net.findEdge(g.n[5], g.n[6]);
    oneWay->_cost_ba = DBL_MAX;
}

TEST(MST, MatchesTheBruteForceOnAGrid) {
    TestGraph g;
    grid(g);
    const std::vector<double> len = [&] {
        std::vector<double> flat;
        for (const auto& row : floydWarshall(g, true)) flat.insert(flat.end(), row.begin(), row.end());
        return flat;
    }();
    auto d = [&](int a, int b) { return len[static_cast<std::size_t>(16 * a + b)]; };
    const std::vector<int> terminals{0, 3, 9, 12, 15};
    // Every spanning tree of the five terminals (Prüfer sequences): the lightest by path lengths.
    double best = DBL_MAX;
    for (int code = 0; code < 125; ++code) {
        std::vector<int> seq{code % 5, (code / 5) % 5, code / 25};
        std::vector<int> degree(5, 1);
        for (int s : seq) ++degree[static_cast<std::size_t>(s)];
        double w = 0.0;
        for (int s : seq) {
            int leaf = 0;
            while (degree[static_cast<std::size_t>(leaf)] != 1) ++leaf;
            w += d(terminals[leaf], terminals[s]);
            --degree[static_cast<std::size_t>(leaf)];
            --degree[static_cast<std::size_t>(s)];
        }
        std::vector<int> last;
        for (int i = 0; i < 5; ++i)
            if (degree[static_cast<std::size_t>(i)] == 1) last.push_back(i);
        w += d(terminals[last[0]], terminals[last[1]]);
        best = std::min(best, w);
    }
    NodeSet set;
    for (int t : terminals) set.insert(g.n[t]);
    std::vector<Edge*> edges;
    ASSERT_TRUE(NetworkTool::MST(g.net, set, nullptr, edges));
    EXPECT_TRUE(connects(edges, set));
    // Paths of the tree may share edges: never more than the brute force's total.
    EXPECT_LE(total(edges), best + 1e-9);
    EXPECT_GT(total(edges), 0.0);
    EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end(), EdgeOrder()));
}

TEST(MST, TwoTerminalsOneTerminalAndUnreachable) {
    TestGraph g;
    grid(g);
    std::vector<Edge*> edges;
    ASSERT_TRUE(NetworkTool::MST(g.net, {g.n[0], g.n[15]}, nullptr, edges));
    EXPECT_DOUBLE_EQ(total(edges), floydWarshall(g, true)[0][15]);
    EXPECT_EQ(edges.size(), 6u);
    ASSERT_TRUE(NetworkTool::MST(g.net, {g.n[0]}, nullptr, edges));
    EXPECT_TRUE(edges.empty());
    g.node(500, 500);  // a node of its own
    ASSERT_TRUE(NetworkTool::MST(g.net, {g.n[0], g.n[1], g.n[16]}, nullptr, edges));
    EXPECT_TRUE(connects(edges, {g.n[0], g.n[1]}));
    Progress stopped;
    stopped.requestStop();
    EXPECT_FALSE(NetworkTool::MST(g.net, {g.n[0], g.n[15]}, &stopped, edges));
    EXPECT_TRUE(edges.empty());
}

struct Threads {
    explicit Threads(int n) { NetworkTool::setMeasureThreadCount(n); }
    ~Threads() { NetworkTool::setMeasureThreadCount(0); }
};

// The random graphs of the comparisons with the first implementation. Integer lengths make ties
// common, real lengths make them practically absent; one-way streets count both ways (lengths). By
// the seed: some graphs switch a node off with its edges (randomGraph), some switch one off alone,
// its edges left on (a switched-off node can only start a path then), some add a piece of two nodes
// that no path reaches, some with integer lengths give a few edges no length. The picked set is drawn from
// every node (switched-off and unreachable ones too), or is every node.
struct RandomCase {
    TestGraph g;
    NodeSet picked;
    bool integer;

    RandomCase(std::uint32_t seed, bool integerLengths) : integer(integerLengths) {
        std::mt19937 rng(seed);
        const int count = 8 + static_cast<int>(seed % 37);
        randomGraph(g, count, static_cast<int>(seed % 50), seed, integer);
        if (seed % 3 == 0) g.n[rng() % g.n.size()]->_active = false;
        if (seed % 4 == 0) {
            const int a = static_cast<int>(g.n.size());
            g.node(1000, 0), g.node(1010, 0);
            g.edge(a, a + 1, 3.0);
        }
        if (seed % 5 == 0 && integer)
            for (const auto& entry : g.net._edges)
                if (rng() % 6 == 0) entry.second->_length = 0.0;
        const std::size_t k = seed % 6 == 0 ? g.n.size() : std::min<std::size_t>(g.n.size(), 2 + seed % 11);
        while (picked.size() < k) picked.insert(g.n[rng() % g.n.size()]);
    }
};

TEST(FullGraph, IsTheUnionOfThePathsOfTheFirstImplementation) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        RandomCase c(seed, seed % 2 == 0);
        const std::vector<Edge*> expected = reference::fullGraph(c.g.net, c.picked);
        for (int threads : {1, 8}) {
            Threads t(threads);
            std::vector<Edge*> edges;
            ASSERT_TRUE(NetworkTool::fullGraph(c.g.net, c.picked, nullptr, edges));
            ASSERT_EQ(edges, expected) << "seed " << seed << ", " << threads << " thread(s)";
        }
    }
}

// The joining steps add up to Prim's tree over the lengths of all pairs of terminals; each is a
// shortest path between its terminals; the same terminals are joined (unreachable ones never).
// Without ties the steps, and so the edges, are the first implementation's.
TEST(MST, JoinsAsPrimOverAllPairs) {
    int sameTree = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        RandomCase c(seed, seed % 2 == 0);
        SCOPED_TRACE(testing::Message() << "seed " << seed << (c.integer ? ", integer lengths" : ""));
        std::vector<reference::Join> expected;
        double closure = 0.0;
        const std::vector<Edge*> expectedEdges = reference::MST(c.g.net, c.picked, &expected, &closure);
        std::vector<NetworkTool::TreeJoin> joins;
        std::vector<Edge*> edges;
        ASSERT_TRUE(NetworkTool::MST(c.g.net, c.picked, nullptr, edges, &joins));
        ASSERT_EQ(joins.size(), expected.size());
        const std::vector<std::vector<double>> d = floydWarshall(c.g, true);
        double sum = 0.0;
        NodeSet joined, expectedJoined;
        for (std::size_t k = 0; k < joins.size(); ++k) {
            sum += joins[k].length;
            joined.insert(joins[k].to);
            expectedJoined.insert(expected[k].to);
            // A switched-off first terminal starts paths all the same; Floyd-Warshall knows none.
            if (!joins[k].from->_active) continue;
            const std::size_t a = static_cast<std::size_t>(joins[k].from->_id);
            const std::size_t b = static_cast<std::size_t>(joins[k].to->_id);
            EXPECT_NEAR(joins[k].length, d[a][b], 1e-9);
        }
        EXPECT_EQ(joined, expectedJoined);
        if (c.integer)
            EXPECT_EQ(sum, closure);
        else
            EXPECT_NEAR(sum, closure, 1e-9 * closure);
        NodeSet tree(joined);
        if (!joins.empty()) tree.insert(joins.front().from);
        EXPECT_TRUE(connects(edges, tree));
        EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end(), EdgeOrder()));
        if (c.integer) continue;
        for (std::size_t k = 0; k < joins.size(); ++k) {
            EXPECT_EQ(joins[k].from, expected[k].from) << "step " << k;
            EXPECT_EQ(joins[k].to, expected[k].to) << "step " << k;
        }
        EXPECT_EQ(edges, expectedEdges);
        sameTree += edges == expectedEdges;
    }
    EXPECT_EQ(sameTree, 150);
}

// With every node a terminal the tree is the street graph's own minimum spanning tree (lengths, both
// ways), whose total Kruskal's rule gives.
TEST(MST, OfEveryNodeIsTheMinimumSpanningTreeOfTheStreets) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        TestGraph g;
        randomGraph(g, 30 + static_cast<int>(seed), 40, seed, seed % 2 == 0, false);
        std::vector<Edge*> all;
        for (const auto& entry : g.net._edges) all.push_back(entry.second);
        std::sort(all.begin(), all.end(),
                  [](const Edge* a, const Edge* b) { return a->_length < b->_length; });
        std::vector<int> up(g.n.size());
        std::iota(up.begin(), up.end(), 0);
        std::function<int(int)> root = [&](int v) {
            return up[static_cast<std::size_t>(v)] == v
                       ? v
                       : up[static_cast<std::size_t>(v)] = root(up[static_cast<std::size_t>(v)]);
        };
        double kruskal = 0.0;
        for (const Edge* e : all) {
            const int a = root(e->_node_a->_id), b = root(e->_node_b->_id);
            if (a == b) continue;
            up[static_cast<std::size_t>(a)] = b;
            kruskal += e->_length;
        }
        std::vector<Edge*> edges;
        ASSERT_TRUE(NetworkTool::MST(g.net, NodeSet(g.n.begin(), g.n.end()), nullptr, edges));
        EXPECT_EQ(edges.size(), g.n.size() - 1) << seed;
        EXPECT_NEAR(total(edges), kruskal, 1e-9 * kruskal) << seed;
    }
}

// Where the spanning tree meets no tie (real lengths), the branched tree is the first
// implementation's; with ties too, one thread and eight give the same tree.
TEST(BranchedMST, AsTheFirstImplementationAndTheSameOnEightThreads) {
    for (std::uint32_t seed = 1; seed <= 80; ++seed) {
        RandomCase c(seed, seed % 2 == 0);
        if (!c.integer) {
            std::vector<Edge*> edges;
            ASSERT_TRUE(NetworkTool::branchedMST(c.g.net, c.picked, nullptr, edges));
            EXPECT_EQ(edges, reference::branchedMST(c.g.net, c.picked)) << seed;
        }
        std::vector<Edge*> one, eight;
        {
            Threads t(1);
            ASSERT_TRUE(NetworkTool::branchedMST(c.g.net, c.picked, nullptr, one));
        }
        {
            Threads t(8);
            ASSERT_TRUE(NetworkTool::branchedMST(c.g.net, c.picked, nullptr, eight));
        }
        EXPECT_EQ(one, eight) << seed;
    }
}

// A square street grid of side x side nodes 50 m apart, shifted a little so that paths rarely tie.
void streetGrid(TestGraph& g, int side) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> shift(-5.0, 5.0);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) g.node(50.0 * c + shift(rng), 50.0 * r + shift(rng));
    auto link = [&](int a, int b) {
        const Point3d d = g.n[static_cast<std::size_t>(a)]->_pos - g.n[static_cast<std::size_t>(b)]->_pos;
        const double l = std::sqrt(d.x * d.x + d.z * d.z);
        g.edge(a, b, l, l, l);
    };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) link(r * side + c, r * side + c + 1);
            if (r + 1 < side) link(r * side + c, (r + 1) * side + c);
        }
}

// A job stopped on a thread of its own, judged by what it did after the request (StopWatch).
struct StoppedJob {
    StopRecord stop;
    bool finished = true;  // what the job returned
    std::size_t edges = 0;
};

// Runs `job` and requests a stop `afterMs` after it began, or, with `onceProgressMoves`, as soon as
// its progress moves.
StoppedJob stopJob(const std::function<bool(Progress*, std::vector<Edge*>&)>& job, bool onceProgressMoves,
                   int afterMs = 0) {
    Progress progress;
    StopWatch watch(&progress);
    std::vector<Edge*> edges;
    std::atomic<bool> begun{false}, done{false};
    StoppedJob out;
    std::thread worker([&] {
        WorkerScope watched(watch);
        begun = true;
        out.finished = job(&progress, edges);
        done = true;
    });
    while (!begun) std::this_thread::yield();
    if (onceProgressMoves)
        while (!done && progress.value() == 0.0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    out.stop = watch.stop([&] {
        progress.requestStop();
        worker.join();
    });
    out.edges = edges.size();
    return out;
}

// Stopped on the 100,000-node grid (every node picked, eight threads), early in the first searches and
// once the progress moves: each thread ends within its search or path walk, the progress moves by no
// more than the steps the threads had in hand, and nothing is handed out.
TEST(FullGraph, AStopIsServedWithinTheSearches) {
    TestGraph g;
    streetGrid(g, 316);
    const NodeSet all(g.n.begin(), g.n.end());
    Threads threads(8);
    for (const bool onceProgressMoves : {false, true}) {
        SCOPED_TRACE(onceProgressMoves ? "once the progress moves" : "early");
        const StoppedJob s = stopJob(
            [&](Progress* p, std::vector<Edge*>& edges) { return NetworkTool::fullGraph(g.net, all, p, edges); },
            onceProgressMoves, 30);
        ASSERT_TRUE(s.stop.runningAtRequest);
        EXPECT_TRUE(servedPromptly(s.stop));
        EXPECT_FALSE(s.finished);
        EXPECT_EQ(s.edges, 0u);
        // The first source has the most pairs: (g - 1) of g (g - 1) / 2.
        const double step = 100.0 * 2.0 / static_cast<double>(all.size());
        EXPECT_LE(s.stop.progressAtEnd, s.stop.progressAtRequest + 8 * step);
    }
}

// Stopped on the 100,000-node grid (every node a terminal) during the search from all terminals and
// while it joins them: the job ends at once. The joining is short, so a stop that came after the end
// is tried again.
TEST(MST, AStopIsServedInTheSearchAndWhileItJoins) {
    TestGraph g;
    streetGrid(g, 316);
    const NodeSet all(g.n.begin(), g.n.end());
    auto job = [&](Progress* p, std::vector<Edge*>& edges) { return NetworkTool::MST(g.net, all, p, edges); };
    const StoppedJob early = stopJob(job, false, 5);
    ASSERT_TRUE(early.stop.runningAtRequest);
    EXPECT_TRUE(servedPromptly(early.stop));
    EXPECT_FALSE(early.finished);
    EXPECT_EQ(early.edges, 0u);
    int served = 0;
    for (int attempt = 0; attempt < 6 && served < 2; ++attempt) {
        const StoppedJob s = stopJob(job, true);
        if (!s.stop.runningAtRequest) continue;
        ++served;
        EXPECT_TRUE(servedPromptly(s.stop));
        EXPECT_FALSE(s.finished);
        EXPECT_EQ(s.edges, 0u);
        // The progress is read just before the request, and a joining step takes a microsecond: a
        // hundred steps of the 99,856 may come between.
        EXPECT_LE(s.stop.progressAtEnd, s.stop.progressAtRequest + 100 * 100.0 / static_cast<double>(all.size()));
    }
    EXPECT_GE(served, 1);
}

TEST(BranchedMST, StarKeepsThePickedSpokes) {
    // Centre 0, spokes to 1, 2, 3 (picked) and 4 (not picked).
    TestGraph g;
    g.node(0, 0), g.node(10, 0), g.node(-10, 0), g.node(0, 10), g.node(0, -10);
    Edge* s1 = g.edge(0, 1, 10.0);
    Edge* s2 = g.edge(0, 2, 10.0);
    Edge* s3 = g.edge(0, 3, 10.0);
    g.edge(0, 4, 10.0);
    std::vector<Edge*> edges;
    ASSERT_TRUE(NetworkTool::branchedMST(g.net, {g.n[1], g.n[2], g.n[3]}, nullptr, edges));
    std::vector<Edge*> expected{s1, s2, s3};
    std::sort(expected.begin(), expected.end(), EdgeOrder());
    EXPECT_EQ(edges, expected);

    ASSERT_TRUE(NetworkTool::fullGraph(g.net, {g.n[1], g.n[2], g.n[3]}, nullptr, edges));
    EXPECT_EQ(edges, expected);
    EXPECT_TRUE(NetworkTool::isLeafNode({s1, s2}, g.n[1]));
    EXPECT_FALSE(NetworkTool::isLeafNode({s1, s2}, g.n[0]));
}

TEST(EdgeSetPaths, EverySetBecomesRoutes) {
    TestGraph g;
    grid(g);
    std::vector<Edge*> all;
    for (const auto& entry : g.net._edges) all.push_back(entry.second);
    std::sort(all.begin(), all.end(), EdgeOrder());
    const std::vector<std::vector<Edge*>> sets[] = {
        {}, {all}, {std::vector<Edge*>(all.begin(), all.begin() + 5)}};
    for (const auto& wrapped : sets) {
        const std::vector<Edge*> set = wrapped.empty() ? std::vector<Edge*>() : wrapped.front();
        std::size_t count = 0;
        for (const std::vector<Edge*>& path : NetworkTool::edgeSetPaths(set)) {
            const Route r(path);
            EXPECT_EQ(r._edges.size(), path.size());
            EXPECT_EQ(r._nodes.size(), path.size() + 1);
            count += path.size();
        }
        EXPECT_EQ(count, set.size());
    }
    // A ring is one path.
    TestGraph ring;
    ring.nodes(4);
    std::vector<Edge*> edges{ring.edge(0, 1, 1.0), ring.edge(1, 2, 1.0), ring.edge(2, 3, 1.0), ring.edge(3, 0, 1.0)};
    EXPECT_EQ(NetworkTool::edgeSetPaths(edges).size(), 1u);
}

// A valid return cycle: from the start back to it over edges, no node twice in between.
void expectCycle(const std::vector<Node*>& c, Node* start, const cNetwork& net, const char* name) {
    ASSERT_GE(c.size(), 3u) << name;
    EXPECT_EQ(c.front(), start) << name;
    EXPECT_EQ(c.back(), start) << name;
    std::set<Node*> inner(c.begin() + 1, c.end() - 1);
    EXPECT_EQ(inner.size(), c.size() - 2) << name;
    EXPECT_FALSE(inner.count(start)) << name;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) EXPECT_TRUE(net.findEdge(c[i], c[i + 1])) << name;
}

TEST(HamiltonianPath, SmallFixtures) {
    struct Case {
        const char* name;
        int nodes;
        std::vector<std::pair<int, int>> edges;
        int buffer;
        std::size_t cycles;
        std::size_t length;  // nodes per cycle, start counted twice
    };
    const Case cases[] = {
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, 0, 1, 4},
        {"square with diagonal", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 3}}, 1, 1, 5},
        {"two nodes", 2, {{0, 1}}, 0, 1, 3},
        {"buffer beyond the size", 3, {{0, 1}, {1, 2}, {2, 0}}, 3, 0, 0},
        {"no edge", 1, {}, 0, 0, 0},
        // A loop at a node and a second component do not keep the triangle from closing.
        {"loop and second component", 6, {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {3, 4}, {4, 5}}, 0, 1, 4},
        {"K4", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, 0, 3, 5},
    };
    for (const Case& c : cases) {
        TestGraph g;
        for (int i = 0; i < c.nodes; ++i) g.node(10.0 * i, (i % 2) * 7.0);
        for (const auto& e : c.edges) g.edge(e.first, e.second, 1.0);
        NetworkTool::ReturnPathOutcome outcome;
        const auto cycles = NetworkTool::hamiltonianPath(g.net, g.n[0], c.buffer, nullptr, &outcome);
        EXPECT_TRUE(outcome.complete) << c.name;
        EXPECT_TRUE(outcome.provedLongest) << c.name;
        EXPECT_EQ(outcome.length, static_cast<int>(c.length)) << c.name;
        ASSERT_EQ(cycles.size(), c.cycles) << c.name;
        for (const auto& cycle : cycles) {
            EXPECT_EQ(cycle.size(), c.length) << c.name;
            if (c.length > 3) expectCycle(cycle, g.n[0], g.net, c.name);
        }
    }
    // The triangle's first collected cycle: s, b, a, s.
    TestGraph t;
    t.nodes(3);
    t.edge(0, 1, 1.0), t.edge(1, 2, 1.0), t.edge(2, 0, 1.0);
    const auto cycles = NetworkTool::hamiltonianPath(t.net, t.n[0], 0, nullptr);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], (std::vector<Node*>{t.n[0], t.n[2], t.n[1], t.n[0]}));
}

// The search works within its budget: on a complete graph of nine nodes a small budget ends it with
// the cycles found so far. They pass every node, so they are proved longest all the same; only
// further ones of the same length are left unlisted.
TEST(HamiltonianPath, TheSearchIsBounded) {
    TestGraph g;
    g.nodes(9);
    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b) g.edge(a, b, 1.0);
    NetworkTool::ReturnPathOutcome outcome;
    const auto cycles = NetworkTool::hamiltonianPath(g.net, g.n[0], 0, nullptr, &outcome, 1000);
    EXPECT_FALSE(outcome.complete);
    EXPECT_TRUE(outcome.budgetSpent);
    EXPECT_TRUE(outcome.provedLongest);
    ASSERT_FALSE(cycles.empty());
    for (const auto& cycle : cycles) EXPECT_EQ(cycle.size(), 10u);
}

}  // namespace
