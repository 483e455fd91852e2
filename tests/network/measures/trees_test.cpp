#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <numeric>

#include "edge.h"
#include "graph_fixture.h"
#include "node.h"
#include "progress.h"
#include "return_paths.h"
#include "route.h"
#include "trees.h"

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
