/*
 * Checks the closeness measures (sum and maximum of travel distances, to come and to go), degree
 * centrality, PageRank and the weighted mix on hand-built graphs and on random graphs from the
 * fixture. Each test builds a TestGraph, runs one or more measures, and reads back the per-node
 * fields they write: _sum_distance, _max_distance, the _evaluations slots and the display _value.
 * Expected numbers are worked by hand or rebuilt from floydWarshall. A slot is the active edge
 * total over a distance, scaled by the squared share of partners that can be travelled. Display
 * values are expected to be scaled to 0..1, with 0 wherever all values tie.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "closeness.h"
#include "degree.h"
#include "element.h"
#include "evaluation_slot.h"
#include "graph_fixture.h"
#include "origin_runner.h"
#include "pagerank.h"
#include "progress.h"

using namespace NetworkTool;

namespace {

// Restores the default thread count after a test that sets it.
struct Threads {
    explicit Threads(int n) { setMeasureThreadCount(n); }
    // Setting 0 is how the default is restored; because the destructor runs on scope exit, an
    // ASSERT that ends a test early still leaves no thread count behind for later tests.
    ~Threads() { setMeasureThreadCount(0); }
};

// a -1- b -1- c -1- d
void chain(TestGraph& g) {
    // Three unit edges, so 3 is the edge total behind the 3.0 / 1.0 style expectations below.
    g.nodes(4);
    g.edge(0, 1, 1);
    g.edge(1, 2, 1);
    g.edge(2, 3, 1);
}

//     1
//     |
//  2--0--3     (unit edges)
//     |
//     4
void star(TestGraph& g, int leaves) {
    // The centre gets degree equal to leaves and every leaf degree 1, so with four leaves no node
    // has degree 2 and all of them count even when degree-2 nodes are left out.
    g.nodes(leaves + 1);
    for (int i = 1; i <= leaves; ++i) g.edge(0, i, 1);
}

// Used both to skip the checks of nodes that take no part and to count possible partners; inactive
// nodes never count, and degree-2 nodes count only when degree2 is set.
bool counted(const Node* n, bool degree2) {
    return n->_active && (degree2 || n->degree() != 2);
}

}  // namespace

// With degree2 false only the ends count, each the other's only partner at distance 3, giving slot
// 3 / 3. With degree2 true, node 0 sums 1 + 2 + 3 = 6 and node 1 sums 1 + 1 + 2 = 4, so the slots
// are 0.5 and 0.75, scaled to 0 and 1.
TEST(Closeness, ChainCountsEndsOnlyUnlessDegree2) {
    TestGraph g;
    chain(g);
    MiniSum_Centrality(g.net, nullptr, false, false);
    EXPECT_EQ(g.n[0]->_evaluations[eval_minisum_to_come], 1.0);  // e / 3
    EXPECT_EQ(g.n[3]->_evaluations[eval_minisum_to_come], 1.0);
    EXPECT_EQ(g.n[1]->_sum_distance, 0.0);
    for (Node* n : g.n) EXPECT_EQ(n->_value, 0.0);  // equal values: no NaN
    MiniSum_Centrality(g.net, nullptr, true, false);
    EXPECT_EQ(g.n[0]->_sum_distance, 6.0);
    EXPECT_EQ(g.n[1]->_sum_distance, 4.0);
    EXPECT_EQ(g.n[1]->_evaluations[eval_minisum_to_come], 0.75);
    EXPECT_EQ(g.n[1]->_value, 1.0);
    EXPECT_EQ(g.n[0]->_value, 0.0);
}

// Edge total 4: the centre's farthest partner is 1 away (4 / 1), and each leaf's is 2 away through
// the centre (4 / 2).
TEST(Closeness, StarMiniMaxAndDegree) {
    TestGraph g;
    star(g, 4);
    MiniMax_Centrality(g.net, nullptr, false, true);
    EXPECT_EQ(g.n[0]->_evaluations[eval_minimax_to_go], 4.0);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(g.n[i]->_evaluations[eval_minimax_to_go], 2.0);
    EXPECT_EQ(g.n[0]->_value, 1.0);
    degreeCentrality(g.net);
    EXPECT_EQ(g.n[0]->_evaluations[eval_degree], 1.0);
    EXPECT_EQ(g.n[1]->_value, 0.0);
}

TEST(Closeness, DegreeOnARingIsZeroNotNaN) {
    TestGraph g;
    g.nodes(4);
    for (int i = 0; i < 4; ++i) g.edge(i, (i + 1) % 4, 1);
    degreeCentrality(g.net);
    for (Node* n : g.n) {
        EXPECT_EQ(n->_evaluations[eval_degree], 0.0);
        EXPECT_EQ(n->_value, 0.0);
    }
}

//  0 ---> 1 --1-- 2     (0 -> 1 one-way: 0 cannot be reached from 1 or 2)
// Pairs that cannot be travelled add nothing; the share of partners that can be travelled scales the
// closeness by its square.
TEST(Closeness, UntravelledPairsScaleTheCloseness) {
    TestGraph g;
    g.nodes(3);
    // The fourth argument is the cost back from node 1 to node 0; DBL_MAX leaves that direction
    // untravelled.
    g.edge(0, 1, 1, DBL_MAX);
    g.edge(1, 2, 1);
    const double e = 2.0;
    // With e = 2, node 1 is reached from 0 and 2 at cost 1 each: sum 2, share 2 / 2, slot 2 / 2 =
    // 1. Node 2 is reached at costs 2 and 1, sum 3.
    MiniSum_Centrality(g.net, nullptr, true, false);             // to come
    EXPECT_EQ(g.n[0]->_evaluations[eval_minisum_to_come], 0.0);  // nobody reaches it
    EXPECT_EQ(g.n[0]->_sum_distance, 0.0);
    EXPECT_EQ(g.n[1]->_sum_distance, 1.0 + 1.0);
    EXPECT_EQ(g.n[2]->_sum_distance, 2.0 + 1.0);
    EXPECT_EQ(g.n[1]->_evaluations[eval_minisum_to_come], e / 2.0);  // both partners reach it
    EXPECT_EQ(g.n[1]->_value, 1.0);
    MiniSum_Centrality(g.net, nullptr, true, true);  // to go
    // Going out, node 0 reaches 1 and 2 at 1 + 2 = 3, while node 2 reaches only node 1, so its
    // share of 1 / 2 enters squared: 2 / 1 * 0.25.
    EXPECT_EQ(g.n[0]->_sum_distance, 3.0);
    EXPECT_EQ(g.n[2]->_sum_distance, 1.0);
    EXPECT_DOUBLE_EQ(g.n[2]->_evaluations[eval_minisum_to_go], e / 1.0 * 0.25);  // one of two partners
    MiniMax_Centrality(g.net, nullptr, true, false);
    EXPECT_EQ(g.n[0]->_evaluations[eval_minimax_to_come], 0.0);
    // A node without partners keeps -DBL_MAX as its maximum and a zero slot; the last check
    // requires that no display value turns infinite or NaN because of it.
    EXPECT_EQ(g.n[0]->_max_distance, -DBL_MAX);
    EXPECT_EQ(g.n[2]->_max_distance, 2.0);
    EXPECT_EQ(g.n[2]->_evaluations[eval_minimax_to_come], e / 2.0);
    for (Node* n : g.n) EXPECT_TRUE(std::isfinite(n->_value));
}

// A 20 x 20 grid of 10 m blocks and, apart from it, two nodes 5 m from each other. Counted only
// among themselves, the two would be the closest nodes of all; with the share of partners that can be
// travelled they are the farthest, and the grid's centre is the closest.
TEST(Closeness, SmallFragmentStaysAtTheBottom) {
    // Ids run row by row, so r * side + c is the node at column c of row r.
    TestGraph g;
    const int side = 21;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) g.node(c * 10.0, r * 10.0);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) g.edge(r * side + c, r * side + c + 1, 10);
            if (r + 1 < side) g.edge(r * side + c, (r + 1) * side + c, 10);
        }
    // The pair shares no edge with the grid, so each has one reachable partner out of the 442
    // others, a share of 1 / 442 that enters squared.
    Node* a = g.node(1000, 0);
    Node* b = g.node(1005, 0);
    g.edge(a->_id, b->_id, 5);
    // Index 10 * 21 + 10 = 220, the node at (100, 100).
    Node* centre = g.n[(side / 2) * side + side / 2];
    for (bool minimax : {false, true}) {
        for (bool toGo : {false, true}) {
            SCOPED_TRACE(testing::Message() << "minimax " << minimax << " to go " << toGo);
            if (minimax)
                MiniMax_Centrality(g.net, nullptr, true, toGo);
            else
                MiniSum_Centrality(g.net, nullptr, true, toGo);
            EXPECT_EQ(centre->_value, 1.0);
            EXPECT_EQ(a->_value, 0.0);
            EXPECT_EQ(b->_value, 0.0);
            for (int i = 0; i < side * side; ++i) EXPECT_GT(g.n[i]->_value, 0.0) << i;
            EXPECT_EQ(minimax ? a->_max_distance : a->_sum_distance, 5.0);
        }
    }
}

// Where every pair can be travelled, the closeness is the edge total over the distance, exactly.
TEST(Closeness, StronglyConnectedGivesEdgesOverDistance) {
    TestGraph g;
    randomGraph(g, 60, 80, 3, false, false);
    // Each one-way edge takes the cost of its open direction; the exact equality below relies on
    // every share being 1.
    for (const auto& kv : g.net._edges) {  // open every one-way street
        Edge* e = kv.second;
        if (e->_cost_ab == DBL_MAX) e->_cost_ab = e->_cost_ba;
        if (e->_cost_ba == DBL_MAX) e->_cost_ba = e->_cost_ab;
    }
    const double e = g.net.activeEdgeCount(true);
    for (bool degree2 : {false, true}) {
        for (bool toGo : {false, true}) {
            MiniSum_Centrality(g.net, nullptr, degree2, toGo);
            MiniMax_Centrality(g.net, nullptr, degree2, toGo);
            for (Node* n : g.n) {
                if (!counted(n, degree2)) continue;
                // A share of 1 multiplies exactly, so EXPECT_EQ can demand the quotient to the
                // last bit.
                EXPECT_EQ(n->_evaluations[toGo ? eval_minisum_to_go : eval_minisum_to_come],
                          e / n->_sum_distance);
                EXPECT_EQ(n->_evaluations[toGo ? eval_minimax_to_go : eval_minimax_to_come],
                          e / n->_max_distance);
            }
        }
    }
}

//  0 ==0== 1     2 -1- 3 -1- 4     (0-1 costs nothing; downhill 2 -> 3 too)
TEST(Closeness, PartnersAtNoCostGetTheTopValue) {
    TestGraph g;
    g.nodes(5);
    g.edge(0, 1, 0);
    // Per the diagram, 2 -> 3 costs nothing and 3 -> 2 costs 1. Nodes 0 and 1 form their own
    // component at distance 0 from each other.
    g.edge(2, 3, 0, 1, 1);
    g.edge(3, 4, 1);
    for (bool minimax : {false, true}) {
        for (bool toGo : {false, true}) {
            SCOPED_TRACE(testing::Message() << "minimax " << minimax << " to go " << toGo);
            if (minimax)
                MiniMax_Centrality(g.net, nullptr, true, toGo);
            else
                MiniSum_Centrality(g.net, nullptr, true, toGo);
            const int slot = minimax ? (toGo ? eval_minimax_to_go : eval_minimax_to_come)
                                     : (toGo ? eval_minisum_to_go : eval_minisum_to_come);
            // The top is taken only over nodes 2 to 4, whose distances are all positive. Nodes 0
            // and 1 must equal that top instead of dividing by zero.
            double top = 0.0;
            for (int i = 2; i < 5; ++i) top = std::max(top, g.n[i]->_evaluations[slot]);
            for (Node* n : g.n) {
                EXPECT_TRUE(std::isfinite(n->_evaluations[slot])) << n->_id;
                EXPECT_TRUE(std::isfinite(n->_value)) << n->_id;
            }
            EXPECT_EQ(g.n[0]->_evaluations[slot], top);
            EXPECT_EQ(g.n[1]->_evaluations[slot], top);
        }
    }
}

class RandomCloseness : public ::testing::TestWithParam<int> {};

// Expected values come from the matrix: row i for distances to go, column i for distances to come,
// with unreachable partners skipped. The slot is e over the sum or maximum, times (partners /
// (counted - 1)) squared, and 0 without partners.
TEST_P(RandomCloseness, SumsAndMaximaMatchFloydWarshall) {
    TestGraph g;
    randomGraph(g, 40, 50, static_cast<std::uint32_t>(GetParam()), false);
    const auto fw = floydWarshall(g);
    const double e = g.net.activeEdgeCount(true);
    for (bool degree2 : {false, true}) {
        for (bool toGo : {false, true}) {
            MiniSum_Centrality(g.net, nullptr, degree2, toGo);
            // Copied before MiniMax runs, so the check does not depend on what the second measure
            // leaves in _sum_distance.
            std::vector<double> sums(40);
            for (int i = 0; i < 40; ++i) sums[i] = g.n[i]->_sum_distance;
            MiniMax_Centrality(g.net, nullptr, degree2, toGo);
            double countedNodes = 0;
            for (Node* n : g.n) countedNodes += counted(n, degree2);
            for (int i = 0; i < 40; ++i) {
                if (!counted(g.n[i], degree2)) continue;
                double s = 0, m = -DBL_MAX;
                int partners = 0;
                for (int j = 0; j < 40; ++j) {
                    if (j == i || !counted(g.n[j], degree2)) continue;
                    const double d = toGo ? fw[i][j] : fw[j][i];
                    if (d == DBL_MAX) continue;
                    s += d;
                    m = std::max(m, d);
                    ++partners;
                }
                EXPECT_NEAR(sums[i], s, 1e-9 * (1 + s));
                EXPECT_NEAR(g.n[i]->_max_distance, m, 1e-9);
                const int sumSlot = toGo ? eval_minisum_to_go : eval_minisum_to_come;
                const int maxSlot = toGo ? eval_minimax_to_go : eval_minimax_to_come;
                const double share = partners / (countedNodes - 1.0);
                EXPECT_NEAR(g.n[i]->_evaluations[sumSlot], partners ? e / s * share * share : 0.0, 1e-9);
                EXPECT_NEAR(g.n[i]->_evaluations[maxSlot], partners ? e / m * share * share : 0.0, 1e-9);
            }
        }
    }
}

// The partners of a node are the picked nodes other than itself.
TEST_P(RandomCloseness, PickedOriginsMatchFloydWarshall) {
    TestGraph g;
    randomGraph(g, 30, 40, static_cast<std::uint32_t>(GetParam()) + 50, false);
    for (Node* n : g.n) n->_group = 0;
    const auto fw = floydWarshall(g);
    const double e = g.net.activeEdgeCount(true);
    std::vector<Node*> picks{g.n[0], g.n[7], g.n[13]};
    for (bool forward : {true, false}) {
        // Power 2 makes each partner add its distance squared, as in s += d * d below. Forward
        // measures from the picks to each node, matching fw[pick][t].
        Closeness_MiniSum_Centrality(g.net, picks, true, nullptr, 2, forward);
        std::vector<double> sums(30), sumSlots(30);
        for (int i = 0; i < 30; ++i) {
            sums[i] = g.n[i]->_sum_distance;
            sumSlots[i] = g.n[i]->_evaluations[forward ? eval_minisum_to_go : eval_minisum_to_come];
        }
        MiniMax_Centrality_destinations(g.net, picks, nullptr, true, forward);
        for (int t = 0; t < 30; ++t) {
            if (!g.n[t]->_active) continue;
            // possible counts the active picks other than t, so a picked node has one fewer
            // possible partner than the other nodes.
            double s = 0, m = -DBL_MAX, partners = 0, possible = 0;
            for (Node* p : picks) {
                if (!p->_active || p == g.n[t]) continue;
                ++possible;
                const double d = forward ? fw[p->_id][t] : fw[t][p->_id];
                if (d == DBL_MAX) continue;
                m = std::max(m, d);
                s += d * d;
                ++partners;
            }
            EXPECT_NEAR(sums[t], s, 1e-9 * (1 + s));
            EXPECT_NEAR(g.n[t]->_max_distance, m, 1e-9);
            const double share = partners / possible;
            if (partners > 0 && s > 0) {
                EXPECT_NEAR(sumSlots[t], e / s * share * share, 1e-9 * e / s);
            }
            if (partners > 0 && m > 0) {
                EXPECT_NEAR(g.n[t]->_evaluations[eval_minimax_to_go], e / m * share * share, 1e-9 * e / m);
            }
            if (partners == 0) {
                EXPECT_EQ(sumSlots[t], 0.0);
            }
        }
    }
}

// A picked node that is the only origin has no partner: no value, drawn as such; every other node
// has the one origin as its only partner.
TEST(Closeness, TheOnlyPickedNodeHasNoValue) {
    TestGraph g;
    chain(g);
    for (Node* n : g.n) n->_group = 0;
    for (bool forward : {true, false}) {
        // With e = 3 and node 1 the only pick: node 0 is 1 away, giving slot 3 / 1; node 3 is 2
        // away, giving 3 / 2. Node 1 has no possible partner, so its slot is NaN rather than 0.
        Closeness_MiniSum_Centrality(g.net, std::vector<Node*>{g.n[1]}, true, nullptr, 1, forward);
        const int slot = forward ? eval_minisum_to_go : eval_minisum_to_come;
        EXPECT_TRUE(std::isnan(g.n[1]->_evaluations[slot]));
        EXPECT_EQ(g.n[1]->_sum_distance, 0.0);
        EXPECT_EQ(g.n[0]->_evaluations[slot], 3.0 / 1.0);
        EXPECT_EQ(g.n[3]->_evaluations[slot], 3.0 / 2.0);
        MiniMax_Centrality_destinations(g.net, std::vector<Node*>{g.n[1]}, nullptr, true, forward);
        EXPECT_TRUE(std::isnan(g.n[1]->_evaluations[eval_minimax_to_go]));
        // A node without a value is drawn as -1. Node 0 (3 / 1, tied with node 2) scales to 1, and
        // node 3 (3 / 2) scales to 0.
        EXPECT_EQ(g.n[1]->_value, -1.0);
        EXPECT_EQ(g.n[0]->_value, 1.0);
        EXPECT_EQ(g.n[3]->_value, 0.0);
    }
    // With a second picked node each of the two has one partner.
    Closeness_MiniSum_Centrality(g.net, std::vector<Node*>{g.n[1], g.n[3]}, true, nullptr, 1, true);
    // Each pick's only partner is the other pick, 2 away: 3 / 2. Node 2 reaches both at 1 + 1 = 2,
    // which also gives 3 / 2.
    EXPECT_EQ(g.n[1]->_evaluations[eval_minisum_to_go], 3.0 / 2.0);
    EXPECT_EQ(g.n[3]->_evaluations[eval_minisum_to_go], 3.0 / 2.0);
    EXPECT_EQ(g.n[2]->_evaluations[eval_minisum_to_go], 3.0 / 2.0);
}

// Range(1, 9) runs seeds 1 to 8; the end is excluded.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomCloseness, ::testing::Range(1, 9));

TEST(Closeness, OneAndManyThreadsGiveIdenticalResults) {
    TestGraph g;
    randomGraph(g, 300, 500, 77, false);
    for (Node* n : g.n) n->_group = 0;
    std::vector<Node*> picks;
    for (int i = 0; i < 300; i += 7) picks.push_back(g.n[i]);
    ElementLayer layer;
    for (int i = 0; i < 60; ++i) {
        Element el(g.n[i * 5]->_pos, "e");
        el._nearest = g.n[i * 5];
        el._values = {0.5 + i};
        layer.elements.push_back(el);
    }
    auto snapshot = [&]() {
        std::vector<double> out;
        // Twelve zero slots give both thread counts the same start, so any difference comes from
        // the threads.
        for (Node* n : g.n) n->_evaluations.assign(12, 0.0);
        for (bool toGo : {false, true}) {
            MiniSum_Centrality(g.net, nullptr, true, toGo);
            for (Node* n : g.n) out.insert(out.end(), {n->_sum_distance, n->_value});
            MiniMax_Centrality(g.net, nullptr, false, toGo);
            for (Node* n : g.n) out.insert(out.end(), {n->_max_distance, n->_value});
            Closeness_MiniSum_Centrality(g.net, picks, false, nullptr, 1, toGo);
            for (Node* n : g.n)
                out.insert(out.end(), {n->_sum_distance, n->_evaluations[1], n->_evaluations[2]});
            MiniMax_Centrality_destinations(g.net, picks, nullptr, false, toGo);
            for (Node* n : g.n) out.push_back(n->_max_distance);
        }
        Closeness_MiniSum_Layer(g.net, 0, &layer, &layer, nullptr);
        for (Node* n : g.n) out.insert(out.end(), {n->_sum_distance, n->_value});
        Closeness_MiniSum_Layer(g.net, 0, nullptr, &layer, nullptr);
        for (Node* n : g.n) out.insert(out.end(), {n->_sum_distance, n->_value});
        return out;
    };
    std::vector<double> one, many;
    {
        Threads t(1);
        one = snapshot();
    }
    {
        Threads t(5);
        many = snapshot();
    }
    ASSERT_EQ(one.size(), many.size());
    // ASSERT_EQ on doubles demands bit-identical output, so the results must not depend on how
    // work is split among threads.
    for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], many[i]) << "at " << i;
}

TEST(Closeness, AStoppedMeasureWritesNothing) {
    TestGraph g;
    randomGraph(g, 100, 100, 5, false);
    for (Node* n : g.n) n->_sum_distance = n->_max_distance = n->_value = -7.0;
    Progress progress;
    // The stop is requested before any call. The -7 sentinel shows whether any of the three
    // measures writes a field anyway.
    progress.requestStop();
    MiniSum_Centrality(g.net, &progress, true, false);
    MiniMax_Centrality(g.net, &progress, true, true);
    Closeness_MiniSum_Centrality(g.net, std::vector<Node*>{g.n[0]}, true, &progress, 1, true);
    for (Node* n : g.n) {
        EXPECT_EQ(n->_sum_distance, -7.0);
        EXPECT_EQ(n->_max_distance, -7.0);
        EXPECT_EQ(n->_value, -7.0);
    }
    Progress running;
    // A fresh Progress confirms the measure does run on this graph and reaches 100.
    MiniSum_Centrality(g.net, &running, true, false);
    EXPECT_EQ(running.value(), 100.0);
}

TEST(Closeness, PowerZeroSkipsZeroDistances) {
    //  0 --2-- 1 ==0== 2   (1-2 costs nothing)
    TestGraph g;
    g.nodes(3);
    g.edge(0, 1, 2);
    g.edge(1, 2, 0);
    // Node 1 is the only pick. Node 0 is 2 away and adds 2^0 = 1 or 2^-1 = 0.5. Node 2 is at
    // distance 0, where these powers would give 1 or infinity, so that distance must be skipped
    // and its sum stays 0.
    for (int power : {0, -1}) {
        Closeness_MiniSum_Centrality(g.net, std::vector<Node*>{g.n[1]}, true, nullptr, power, true);
        EXPECT_EQ(g.n[0]->_sum_distance, std::pow(2.0, power));
        EXPECT_EQ(g.n[1]->_sum_distance, 0.0);
        EXPECT_EQ(g.n[2]->_sum_distance, 0.0);
        EXPECT_TRUE(std::isfinite(g.n[0]->_evaluations[eval_minisum_to_go]));
        EXPECT_TRUE(std::isfinite(g.n[2]->_evaluations[eval_minisum_to_go]));
        EXPECT_TRUE(std::isnan(g.n[1]->_evaluations[eval_minisum_to_go]));  // the only origin: no partner
    }
}

TEST(Closeness, LayerWeightsAndLooseElements) {
    // 0 -1- 1 -1- 2 -1- 3
    TestGraph g;
    chain(g);
    ElementLayer origins;
    Element a(g.n[0]->_pos, "a");
    a._nearest = g.n[0];
    a._values = {3.0};
    Element b(g.n[3]->_pos, "b");
    b._nearest = g.n[3];  // no values: weight 1
    Element loose(Point3d(), "loose");
    origins.elements = {a, b, loose};
    // Index 0 takes each element's first value as its weight. b has none and counts 1, and the
    // loose element has no nearest node, so it adds nothing. Node 1 sums 1 * 3 + 2 * 1 = 5.
    Closeness_MiniSum_Layer(g.net, 0, &origins, nullptr, nullptr);
    EXPECT_EQ(g.n[0]->_sum_distance, 0 * 3 + 3 * 1.0);
    EXPECT_EQ(g.n[1]->_sum_distance, 1 * 3 + 2 * 1.0);
    EXPECT_EQ(g.n[3]->_sum_distance, 3 * 3 + 0.0);
    EXPECT_EQ(g.n[0]->_value, 1.0);  // nearest: highest
    EXPECT_EQ(g.n[3]->_value, 0.0);
    Closeness_MiniSum_Layer(g.net, -1, &origins, nullptr, nullptr);
    EXPECT_EQ(g.n[1]->_sum_distance, 1.0 + 2.0);
    // With the same layer as destinations, only nodes 0 and 3 carry a destination; node 3 sums 3 *
    // 3 from a plus 0 from b.
    Closeness_MiniSum_Layer(g.net, 0, &origins, &origins, nullptr);
    EXPECT_EQ(g.n[3]->_sum_distance, 3 * 3 + 0.0);
    EXPECT_EQ(g.n[1]->_sum_distance, 0.0);
    EXPECT_EQ(g.n[1]->_value, 0.0);           // no destination there: no value
    EXPECT_EQ(g.n[3]->_search_root, g.n[3]);  // the last origin's search stays for the view
}

// From an origin layer alone, the radial layout of the last origin's search is left for the view, as
// with both layers; nothing of an earlier search stays.
TEST(Closeness, OriginLayerLeavesTheRadialLayoutOfItsLastSearch) {
    //  0 -1- 1 -1- 2    (10 units apart)
    TestGraph g;
    for (int i = 0; i < 3; ++i) g.node(i * 10.0, 0);
    g.edge(0, 1, 1);
    g.edge(1, 2, 1);
    ElementLayer origins;
    for (int i : {0, 2}) {
        Element el(g.n[i]->_pos, "o");
        el._nearest = g.n[i];
        origins.elements.push_back(el);
    }
    // The -99 sentinel shows whether each node's radial position is rewritten.
    for (Node* n : g.n) n->_radial_pos = Point3d(-99, -99, -99);
    Closeness_MiniSum_Layer(g.net, -1, &origins, nullptr, nullptr);
    // The layout is rooted at the last origin, at x = 20. Each node lies its network distance from
    // the root along x: node 1 at 20 - 1 and node 0 at 20 - 2.
    EXPECT_EQ(g.n[2]->_radial_pos.x, 20.0);  // the last origin
    EXPECT_EQ(g.n[1]->_radial_pos.x, 19.0);
    EXPECT_EQ(g.n[0]->_radial_pos.x, 18.0);
    for (Node* n : g.n) EXPECT_EQ(n->_radial_pos.y, 0.0);
    EXPECT_EQ(g.n[0]->_search_root, g.n[2]);
    EXPECT_EQ(g.n[0]->_sum_distance, 0.0 + 2.0);
}

TEST(PageRank, TriangleAndStarAfterOneStep) {
    TestGraph tri;
    tri.nodes(3);
    tri.edge(0, 1, 1);
    tri.edge(1, 2, 2);
    tri.edge(2, 0, 3);
    pageRankReset(tri.net);
    // The reset leaves node 0's edge costs in _sum_distance: 1 + 3 = 4.
    EXPECT_EQ(tri.n[0]->_sum_distance, 4.0);
    pageRankStep(tri.net);
    for (Node* n : tri.n) {
        EXPECT_DOUBLE_EQ(n->_pr, 1.0);
        EXPECT_EQ(n->_value, 0.0);  // all equal: no NaN
    }

    TestGraph s;
    star(s, 3);
    Node* off = s.node(9, 9);
    off->setOff();
    pageRankReset(s.net);
    pageRankStep(s.net);
    // Each leaf sends its rank of 1 to the centre, damped by 0.85, giving 0.15 + 3 * 0.85. The
    // centre splits its rank over three leaves, giving 0.15 + 0.85 / 3.
    EXPECT_DOUBLE_EQ(s.n[0]->_pr, 0.15 + 3 * 0.85);
    EXPECT_DOUBLE_EQ(s.n[1]->_pr, 0.15 + 0.85 / 3);
    EXPECT_EQ(s.n[0]->_evaluations[eval_pagerank], 1.0);
    // The off node keeps rank 0 and becomes the minimum of the scaling, which lifts every leaf
    // above 0.
    EXPECT_GT(s.n[1]->_evaluations[eval_pagerank], 0.0);  // the inactive node (rank 0) is the minimum
    EXPECT_EQ(off->_pr, 0.0);
}

TEST(Mix, OnlyDegreeWeighted) {
    TestGraph g;
    star(g, 4);
    // Degrees become 4 at the centre, 2 at leaves 1 and 2, and 1 at leaves 3 and 4.
    g.edge(1, 2, 1);  // leaves 1 and 2 get degree 2: not counted without includeDegree2
    degreeCentrality(g.net);
    g.net._evaluation_weights.assign(12, 0.0);
    g.net._evaluation_weights[eval_degree] = 1.0;
    g.n[3]->_evaluations.resize(3);  // a short slot list read from a file
    // With degree-2 nodes left out, node 1 gets 0 and the centre gets 1. Node 3 must still get 0
    // despite its three-entry slot list.
    mixEvaluations(g.net, false);
    EXPECT_EQ(g.n[0]->_value, 1.0);
    EXPECT_EQ(g.n[3]->_value, 0.0);
    EXPECT_EQ(g.n[1]->_value, 0.0);
    mixEvaluations(g.net, true);
    // Node 1's degree of 2 lies between the lowest (1) and the highest (4): (2 - 1) / (4 - 1).
    EXPECT_DOUBLE_EQ(g.n[1]->_value, 1.0 / 3.0);

    g.net._evaluation_weights.clear();  // as after clear(): nothing to divide by
    mixEvaluations(g.net, true);
    // Every value must then be 0 rather than NaN.
    for (Node* n : g.n) EXPECT_EQ(n->_value, 0.0);
}
