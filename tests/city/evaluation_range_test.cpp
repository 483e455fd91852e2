/*
 * Tests how City::evaluationTail turns the per-mode slot in each node's _evaluations, or a raw
 * field such as _sum_distance, _max_distance, _distance or _pass_count, into display values in
 * 0..1, the stored display and raw ranges, the status text and the order of _sorted_nodes. Each
 * test builds the StarCity fixture, fills the slot and raw fields that the mode reads, sets
 * _eval_mode and then calls evaluationTail. Other tests check the status formatter rangeStatusText
 * on its own, the NaN-aware order nodeValueLess, and sphereStreetLengths, which the
 * spheres-to-come mode triggers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "city.h"
#include "closeness.h"
#include "edge.h"
#include "evaluation_range.h"
#include "evaluation_slot.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

// A NaN used for spoiled slot values and for raw bounds that are not known.
const double NaN = std::nan("");

// A City holding this network (degrees in brackets):
//
//   A(1)   B(1)
//      \  /
//       C(4) ---- E(2) ---- I(1)
//       |
//       D(3) ---- F(1)
//       |
//       G(1)
//
// E, the only pass-through node, is counted only with _eval_2edgenodes.
struct StarCity {
    // Each test owns its own City, so no fixture state carries over between tests.
    City city;
    // Raw pointers into the network's node list; the City's network holds the nodes that the
    // lambda below allocates.
    Node *A, *B, *C, *D, *E, *F, *G, *I;
    StarCity() {
        cNetwork& net = city._cnetwork;
        // Adds a node at (x, 0, z) with the given id; ids run 0..7 in the order A, B, C, D, E, F,
        // G, I.
        auto node = [&](int id, double x, double z) {
            Node* n = new Node(id, {x, 0, z}, 0);
            net._nodes.push_back(n);
            return n;
        };
        // x and z place the nodes as the diagram draws them; the edge lengths used by the sphere
        // tests come from these positions.
        A = node(0, -10, -10), B = node(1, 10, -10), C = node(2, 0, 0), D = node(3, 0, 10);
        E = node(4, 20, 0), F = node(5, 10, 10), G = node(6, 0, 20), I = node(7, 40, 0);
        // These seven edges give the degrees shown in the diagram: C has four, D three, E two, and
        // the rest one each.
        for (auto [a, b] : {std::pair{C, A}, {C, B}, {C, D}, {C, E}, {D, F}, {D, G}, {E, I}})
            net.addEdge(a, b, false, 0, 0, 0);
        // evaluationTail re-sorts this list by display value, so it must start out holding every
        // node.
        city._sorted_nodes = net._nodes;
        // A baseline display value of 0.5, so a test can tell that a node was left alone when it
        // still reads 0.5.
        for (Node* n : net._nodes) n->_value = 0.5;
    }
    // Slot values and raw values for the degree mode: slot 0 = degree / 10.
    void degrees() {
        // Degree slot = degree / 10, so the slot values are 0.1 to 0.4 while the raw degrees are 1
        // to 4.
        for (Node* n : city._cnetwork._nodes) n->_evaluations[eval_degree] = n->degree() / 10.0;
    }
};

TEST(EvaluationRange, DegreeRangeValuesAndStatus) {
    StarCity s;
    s.degrees();
    s.city._eval_mode = mode_degree;
    // Display value = (slot − bottom) / (peak − bottom) over the counted nodes, so here (slot −
    // 0.1) / 0.3.
    s.city.evaluationTail();
    EXPECT_DOUBLE_EQ(s.A->_value, 0.0);
    // D: (0.3 − 0.1) / 0.3 = 2/3.
    EXPECT_DOUBLE_EQ(s.D->_value, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(s.C->_value, 1.0);
    EXPECT_EQ(s.E->_value, 0.5);  // degree 2: not counted, unchanged
    // The stored display range is the lowest and highest slot value among the counted nodes, and
    // the raw range is the actual degrees.
    EXPECT_EQ(s.city._bottom, 0.1);
    EXPECT_EQ(s.city._peak, 0.4);
    EXPECT_EQ(s.city._raw_bottom, 1.0);
    EXPECT_EQ(s.city._raw_peak, 4.0);
    EXPECT_EQ(s.city._status_text.get(), "Degree Centrality 0.1 ~ 0.4 (1 ~ 4)");
    // Sorted by display value.
    EXPECT_TRUE(std::is_sorted(s.city._sorted_nodes.begin(), s.city._sorted_nodes.end(), nodeValueLess));
    // C has the highest value, 1.0, so it sorts last.
    EXPECT_EQ(s.city._sorted_nodes.back(), s.C);
}

TEST(EvaluationRange, PassThroughNodesCountWhenAsked) {
    StarCity s;
    s.degrees();
    s.city._eval_mode = mode_degree;
    s.city._eval_2edgenodes = true;
    // E is now placed too, at (0.2 − 0.1) / 0.3 = 1/3; its 0.2 lies inside 0.1..0.4, so the range
    // and status do not change.
    s.city.evaluationTail();
    EXPECT_DOUBLE_EQ(s.E->_value, 1.0 / 3.0);
    EXPECT_EQ(s.city._status_text.get(), "Degree Centrality 0.1 ~ 0.4 (1 ~ 4)");
}

TEST(EvaluationRange, InactiveNodesAreNotCounted) {
    StarCity s;
    s.degrees();
    // C's slot of 9 would set the peak if it were counted.
    s.C->_evaluations[eval_degree] = 9.0;
    s.C->_active = false;  // its edges stay on, so the degrees of the others stay
    s.city._eval_mode = mode_degree;
    s.city.evaluationTail();
    // With C left out, the peak is D's 0.3.
    EXPECT_EQ(s.city._peak, 0.3);
    EXPECT_EQ(s.C->_value, 0.5);
}

TEST(EvaluationRange, EqualValuesChangeNothing) {
    StarCity s;
    // Every slot and _pr hold 0.125, so the range has zero width; the raw range in brackets reads
    // 0.125 as well.
    for (Node* n : s.city._cnetwork._nodes) n->_evaluations[eval_pagerank] = 0.125, n->_pr = 0.125;
    s.A->_value = 3.0;  // base 0 stops before the cap, too
    s.city._eval_mode = mode_pagerank;
    // A zero-width range places nobody: each value stays as it was, with no cap applied either.
    s.city.evaluationTail();
    EXPECT_EQ(s.A->_value, 3.0);
    EXPECT_EQ(s.C->_value, 0.5);
    EXPECT_EQ(s.city._status_text.get(), "Page Rank 0.125 ~ 0.125 (0.125 ~ 0.125)");
}

TEST(EvaluationRange, HeldRangePlacesValuesAndKeepsTheStoredRange) {
    StarCity s;
    for (Node* n : s.city._cnetwork._nodes) n->_evaluations[eval_minisum_to_come] = 0.4;
    s.A->_evaluations[eval_minisum_to_come] = 0.9;
    s.B->_evaluations[eval_minisum_to_come] = 0.1;
    s.city._eval_mode = mode_minisum_to_come;
    // The held range means the stored bottom and peak are used as the range instead of being
    // measured.
    s.city._hold_peak_bottom = true;
    s.city._bottom = 0.2, s.city._peak = 0.6, s.city._raw_bottom = 7, s.city._raw_peak = 8;
    s.city.evaluationTail();
    // A: (0.9 − 0.2) / 0.4 = 1.75, capped to 1.
    EXPECT_EQ(s.A->_value, 1.0);           // capped
    // B: (0.1 − 0.2) / 0.4 = −0.25 is kept, because only the upper end is capped.
    EXPECT_DOUBLE_EQ(s.B->_value, -0.25);  // no lower cap
    // C: (0.4 − 0.2) / 0.4 = 0.5.
    EXPECT_DOUBLE_EQ(s.C->_value, 0.5);
    // The held range is neither overwritten by the measured slot range nor, below, by the raw
    // range.
    EXPECT_EQ(s.city._bottom, 0.2);
    EXPECT_EQ(s.city._peak, 0.6);
    EXPECT_EQ(s.city._raw_bottom, 7);
    EXPECT_EQ(s.city._raw_peak, 8);
}

TEST(EvaluationRange, MiniSumStatusShowsKilometres) {
    StarCity s;
    for (Node* n : s.city._cnetwork._nodes) {
        n->_evaluations[eval_minisum_to_come] = 0.5;
        n->_sum_distance = 20000;
    }
    // A and B set both ends: the slot range is 0.25..1 and the raw _sum_distance range is
    // 12500..40000 m.
    s.A->_sum_distance = 12500, s.A->_evaluations[eval_minisum_to_come] = 0.25;
    s.B->_sum_distance = 40000, s.B->_evaluations[eval_minisum_to_come] = 1.0;
    s.city._eval_mode = mode_minisum_to_come;
    s.city.evaluationTail();
    // The mini-sum text shows the raw sums divided by 1000, as kilometres.
    EXPECT_EQ(s.city._status_text.get(), "Closeness Centrality(to come) 0.25 ~ 1 (12.5 ~ 40 km)");
    // Only the text is scaled; the stored raw bottom stays in metres.
    EXPECT_EQ(s.city._raw_bottom, 12500);
}

// The picked-node mini-max stores both directions in slot 4; slot 3 is never written by it.
TEST(EvaluationRange, MiniMaxOfPickedNodesReadsSlotFour) {
    for (int mode : {mode_minimax_to_come_origins, mode_minimax_to_go_destinations}) {
        StarCity s;
        for (Node* n : s.city._cnetwork._nodes) {
            n->_evaluations[eval_minimax_to_go] = 0.5;
            // Filling the minimax-to-come slot with 99 would push the peak to 99 and break the
            // expected range if it were read.
            n->_evaluations[eval_minimax_to_come] = 99;  // must not be read
            n->_max_distance = 300;
        }
        s.A->_evaluations[eval_minimax_to_go] = 0.0, s.A->_max_distance = 120;
        s.B->_evaluations[eval_minimax_to_go] = 1.0, s.B->_max_distance = 650;
        // Three picked nodes, which the status counts as "3 node(s)".
        s.city._network_destinations = {s.A, s.B, s.F};
        s.city._eval_mode = mode;
        s.city.evaluationTail();
        // C: (0.5 − 0) / (1 − 0) = 0.5.
        EXPECT_EQ(s.C->_value, 0.5) << mode;
        EXPECT_EQ(s.city._peak, 1.0) << mode;
        // The origins mode words the status as "to come from", and the destinations mode as "to go
        // to".
        const QString direction = mode == mode_minimax_to_come_origins ? "to come from" : "to go to";
        EXPECT_EQ(s.city._status_text.get(),
                  QString("Mini Max(%1 3 node(s)) 0 ~ 1 (120 ~ 650 m)").arg(direction));
    }
}

// I can be entered from E but not left: to go, it reaches nobody. It keeps closeness 0 and adds no
// distance to the range (no sum of 0, no largest distance of minus the largest double).
TEST(EvaluationRange, ClosenessOfANodeThatReachesNobodyAddsNoDistance) {
    for (int mode : {mode_minisum_to_go, mode_minimax_to_go}) {
        SCOPED_TRACE(mode);
        StarCity s;
        cNetwork& net = s.city._cnetwork;
        // findEdge returns the single edge between E and I, whichever end is stored as _node_a.
        Edge* ei = net.findEdge(s.E, s.I);
        (ei->_node_a == s.I ? ei->_cost_ab : ei->_cost_ba) = DBL_MAX;
        const bool minimax = mode == mode_minimax_to_go;
        // The centrality is computed here directly, so the slot and raw fields checked below are
        // real results rather than planted values.
        if (minimax)
            NetworkTool::MiniMax_Centrality(net, nullptr, false, true);
        else
            NetworkTool::MiniSum_Centrality(net, nullptr, false, true);
        // Reads the slot that matches the mode being run.
        const int slot = minimax ? eval_minimax_to_go : eval_minisum_to_go;
        EXPECT_EQ(s.I->_evaluations[slot], 0.0);
        double rawLo = DBL_MAX, rawHi = -DBL_MAX;
        for (Node* n : {s.A, s.B, s.C, s.D, s.F, s.G}) {
            const double raw = minimax ? n->_max_distance : n->_sum_distance;
            EXPECT_GT(raw, 0.0);
            rawLo = std::min(rawLo, raw), rawHi = std::max(rawHi, raw);
        }
        s.city._eval_mode = mode;
        s.city.evaluationTail();
        EXPECT_EQ(s.city._raw_bottom, rawLo);
        EXPECT_EQ(s.city._raw_peak, rawHi);
        EXPECT_EQ(s.city._bottom, 0.0);
        EXPECT_EQ(s.I->_value, 0.0);
        // A leaked DBL_MAX or −DBL_MAX bound would print with an exponent of e+308.
        EXPECT_FALSE(s.city._status_text.get().contains("e+308")) << qPrintable(s.city._status_text.get());
    }
}

// Without any partner (the only picked node) a node has no value: drawn black, out of every range.
TEST(EvaluationRange, ThePickedNodeWithoutPartnerHasNoValue) {
    for (int mode : {mode_minisum_from_o, mode_minisum_to_d, mode_minimax_to_come_origins,
                     mode_minimax_to_go_destinations}) {
        SCOPED_TRACE(mode);
        StarCity s;
        cNetwork& net = s.city._cnetwork;
        // Puts every node in group 0 before the picked-node searches run.
        for (Node* n : net._nodes) n->_group = 0;
        // forward is true for the two modes toward origins and false for the two toward
        // destinations.
        const bool forward = mode == mode_minisum_from_o || mode == mode_minimax_to_come_origins;
        const std::vector<Node*> picks{s.C};
        // The two mini-sum modes use the picked-node closeness search, and the two mini-max modes
        // use the mini-max search to picked nodes.
        if (mode == mode_minisum_from_o || mode == mode_minisum_to_d)
            NetworkTool::Closeness_MiniSum_Centrality(net, picks, false, nullptr, 1, forward);
        else
            NetworkTool::MiniMax_Centrality_destinations(net, picks, nullptr, false, forward);
        s.city._network_destinations = {s.C};
        s.city._eval_mode = mode;
        s.city.evaluationTail();
        // −1 marks a node with no value.
        EXPECT_EQ(s.C->_value, -1.0);
        for (Node* n : {s.A, s.B, s.D, s.F, s.G, s.I}) {
            EXPECT_GE(n->_value, 0.0);
            EXPECT_LE(n->_value, 1.0);
        }
        const QString status = s.city._status_text.get();
        // The picked-node count still reads 1, even though that node has no value.
        EXPECT_TRUE(status.contains(" 1 node(s)")) << qPrintable(status);
        EXPECT_FALSE(status.contains("nan")) << qPrintable(status);
        // The lone node's empty result does not drag the raw bottom down to 0.
        EXPECT_GT(s.city._raw_bottom, 0.0);
    }
}

// Where no counted node has a closeness or a distance, the range is empty rather than the largest
// double.
TEST(EvaluationRange, ClosenessWithoutAnyDistanceShowsAnEmptyRange) {
    StarCity s;
    for (Node* n : s.city._cnetwork._nodes) {
        n->_evaluations[eval_minimax_to_go] = 0.0;
        // −DBL_MAX is the value of a node that has reached no distance, so none of the nodes has
        // one.
        n->_max_distance = -DBL_MAX;
    }
    s.city._eval_mode = mode_minimax_to_go;
    s.city.evaluationTail();
    // An empty raw range prints as 0 ~ 0 rather than as the largest double.
    EXPECT_EQ(s.city._status_text.get(), "Mini Max(to go) 0 ~ 0 (0 ~ 0 m)");
}

TEST(EvaluationRange, DistanceModeDividesByTheFurthestReachedNode) {
    for (int mode : {mode_cost, mode_cost_alt}) {
        StarCity s;
        // A stored display range that these modes must leave untouched.
        s.city._bottom = 0.3, s.city._peak = 0.7;
        double d = 0;
        // Distances follow node order: A 100, B 200, C 300, D 400, E 500, F 600, G 700, I 800.
        for (Node* n : s.city._cnetwork._nodes) n->_distance = (d += 100);  // 100 .. 800
        s.city._eval_mode = mode;
        s.city._status_text = "distances from the root";
        s.city.evaluationTail();
        EXPECT_DOUBLE_EQ(s.I->_value, 1.0) << mode;
        EXPECT_DOUBLE_EQ(s.E->_value, 500.0 / 800.0) << mode;  // degree-2 nodes included
        // The raw range starts at 0, not at the smallest distance of 100.
        EXPECT_EQ(s.city._raw_bottom, 0.0);
        EXPECT_EQ(s.city._raw_peak, 800.0);
        EXPECT_EQ(s.city._bottom, 0.3);  // no display range of its own: the stored one stays
        EXPECT_EQ(s.city._peak, 0.7);
        EXPECT_EQ(s.city._status_text.get(), "distances from the root");
    }
}

// One unreached node must not squash every reached value to about 0.
TEST(EvaluationRange, UnreachedNodesGetNoValueAndDoNotStretchTheRange) {
    StarCity s;
    double d = 0;
    for (Node* n : s.city._cnetwork._nodes) n->_distance = (d += 100);
    // DBL_MAX marks a node that was not reached; if counted, it would make the divisor DBL_MAX.
    s.I->_distance = DBL_MAX;
    s.F->_active = false;
    s.F->_distance = DBL_MAX;
    s.city._eval_mode = mode_cost;
    s.city.evaluationTail();
    // The furthest reached active node is G at 700.
    EXPECT_EQ(s.city._raw_peak, 700.0);
    EXPECT_DOUBLE_EQ(s.G->_value, 1.0);
    // A: 100 / 700.
    EXPECT_DOUBLE_EQ(s.A->_value, 100.0 / 700.0);
    // The unreached node gets −1, the same no-value mark the picked-node modes use.
    EXPECT_EQ(s.I->_value, -1.0);
    EXPECT_EQ(s.F->_value, 0.5);  // inactive: left alone
}

TEST(EvaluationRange, ModeWithoutSlotOnlyCapsAndKeepsTheRange) {
    StarCity s;
    s.A->_value = 1.5;
    s.B->_value = -0.2;
    s.city._bottom = 0.1, s.city._peak = 0.9, s.city._raw_bottom = 3, s.city._raw_peak = 4;
    s.city._status_text = "paths";
    // This mode has no slot, so the only work done is the upper cap on display values.
    s.city._eval_mode = mode_shortestpath_layer_o_d;
    s.city.evaluationTail();
    // 1.5 is capped to 1, while −0.2 is kept because there is no lower cap.
    EXPECT_EQ(s.A->_value, 1.0);
    EXPECT_EQ(s.B->_value, -0.2);
    EXPECT_EQ(s.city._bottom, 0.1);
    EXPECT_EQ(s.city._peak, 0.9);
    EXPECT_EQ(s.city._raw_bottom, 3);
    EXPECT_EQ(s.city._raw_peak, 4);
    EXPECT_EQ(s.city._status_text.get(), "paths");
}

// Betweenness toward a target shows the range of the betweenness slot and pass counts it wrote, not
// the range a measure before it stored (degree's "1 ~ 5" after a load).
TEST(EvaluationRange, BetweennessToATargetShowsItsOwnRange) {
    for (int mode : {int(mode_betweenness_to_destination), int(mode_betweenness_to_destination_single)}) {
        StarCity s;
        // The range a measure before this one stored, including the raw 1..5 that must not be
        // shown.
        s.city._bottom = 0, s.city._peak = 1, s.city._raw_bottom = 1, s.city._raw_peak = 5;
        int i = 0;
        for (Node* n : s.city._cnetwork._nodes) {
            // Node i gets slot 0.25 × i and pass count 2 × i, so A's 0 sets both bottoms.
            n->_evaluations[eval_betweenness] = 0.25 * i;
            n->_pass_count = 2.0 * i;
            ++i;
        }
        s.city._eval_mode = mode;
        s.city.evaluationTail();
        const QString status = s.city._status_text.get();
        EXPECT_TRUE(status.startsWith("Betweenness Centrality 0 ~ ")) << qPrintable(status);
        EXPECT_FALSE(status.contains("1 ~ 5")) << qPrintable(status);
        EXPECT_FALSE(status.contains("e+308")) << qPrintable(status);
        // The raw range comes from the pass counts, which run 0..14.
        EXPECT_EQ(s.city._raw_bottom, 0.0);
        EXPECT_GT(s.city._raw_peak, 0.0);
        EXPECT_GT(s.city._peak, 0.0);
    }
}

TEST(EvaluationRange, GravityLeavesTheValuesAlone) {
    StarCity s;
    s.A->_value = 1.5;
    s.city._eval_mode = mode_gravity;
    // Sets the gravity index to 3 before the tail runs.
    s.city._gravity_index = 3;
    s.city.evaluationTail();
    // Gravity applies no cap, so 1.5 is kept.
    EXPECT_EQ(s.A->_value, 1.5);
    // Gravity always shows the fixed display range 0..1.
    EXPECT_EQ(s.city._bottom, 0.0);
    EXPECT_EQ(s.city._peak, 1.0);
    EXPECT_EQ(s.city._status_text.get(), "gravity 0 ~ 1");
}

TEST(EvaluationRange, NaNSlotValuesDoNotSpoilTheRange) {
    StarCity s;
    s.degrees();
    // A NaN slot is skipped when the range is measured, so B's 0.1 is still the bottom.
    s.A->_evaluations[eval_degree] = NaN;
    s.city._eval_mode = mode_degree;
    s.city.evaluationTail();
    EXPECT_EQ(s.city._bottom, 0.1);
    EXPECT_EQ(s.city._peak, 0.4);
    // A NaN slot places to a NaN value rather than to −1 or 0.
    EXPECT_TRUE(std::isnan(s.A->_value));
    // nodeValueLess orders NaN before every number.
    EXPECT_EQ(s.city._sorted_nodes.front(), s.A);  // NaN first
}

TEST(NodeValueLess, StrictWeakOrderWithNaN) {
    // Two NaNs and two equal 0.5s test the ties that a strict weak order has to handle.
    const double values[] = {0.5, NaN, -1.0, 1.0, NaN, 0.5};
    std::vector<std::unique_ptr<Node>> storage;
    std::vector<Node*> nodes;
    for (int i = 0; i < 6; ++i) {
        storage.push_back(std::make_unique<Node>(i, Point3d(), 0));
        storage.back()->_value = values[i];
        nodes.push_back(storage.back().get());
    }
    // Checks irreflexivity, asymmetry and transitivity over every pair and triple; std::sort
    // requires all three.
    for (Node* a : nodes) {
        EXPECT_FALSE(nodeValueLess(a, a));
        for (Node* b : nodes) {
            if (nodeValueLess(a, b)) {
                EXPECT_FALSE(nodeValueLess(b, a));
            }
            for (Node* c : nodes) {
                if (nodeValueLess(a, b) && nodeValueLess(b, c)) {
                    EXPECT_TRUE(nodeValueLess(a, c));
                }
            }
        }
    }
    // The expected order is NaN, NaN, −1, 0.5, 0.5, 1.
    std::sort(nodes.begin(), nodes.end(), nodeValueLess);
    EXPECT_TRUE(std::isnan(nodes[0]->_value));
    EXPECT_TRUE(std::isnan(nodes[1]->_value));
    EXPECT_EQ(nodes[2]->_value, -1.0);
    EXPECT_EQ(nodes[5]->_value, 1.0);
}

// One mode and the exact text rangeStatusText should give for the fixed inputs described above
// kStatus.
struct StatusCase {
    int mode;
    const char* text;
};
// Lets gtest name a failing parameter by its mode instead of printing the struct's raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << "mode " << c.mode;
}

// lowest 0.1, highest 0.9, raw 12500 .. 40000, two destinations, previous text "before".
const StatusCase kStatus[] = {
    {mode_betweenness, "Betweenness Centrality 0.1 ~ 0.9 (12500 ~ 40000 count(s))"},
    {mode_betweenness_single_path, "Betweenness Centrality 0.1 ~ 0.9 (12500 ~ 40000 count(s))"},
    {mode_betweenness_to_destination_single, "Betweenness Centrality 0.1 ~ 0.9 (12500 ~ 40000 count(s))"},
    {mode_degree, "Degree Centrality 0.1 ~ 0.9 (12500 ~ 40000)"},
    {mode_pagerank, "Page Rank 0.1 ~ 0.9 (12500 ~ 40000)"},
    {mode_minisum_to_come, "Closeness Centrality(to come) 0.1 ~ 0.9 (12.5 ~ 40 km)"},
    {mode_minisum_to_go, "Closeness Centrality(to go) 0.1 ~ 0.9 (12.5 ~ 40 km)"},
    {mode_minimax_to_come, "Mini Max(to come) 0.1 ~ 0.9 (12500 ~ 40000 m)"},
    {mode_minimax_to_go, "Mini Max(to go) 0.1 ~ 0.9 (12500 ~ 40000 m)"},
    {mode_sphere_to_come, "spheres to come"},
    {mode_spheres_layer_to_come, "spheres to come"},
    {mode_sphere_to_go, "spheres to go"},
    {mode_spheres_layer_to_go, "spheres to go"},
    {mode_minisum_from_o, "Closeness Centrality(to come from 2 node(s) ) 0.1 ~ 0.9 (12.5 ~ 40 km)"},
    {mode_minisum_to_d, "Closeness Centrality(to go to 2 node(s) ) 0.1 ~ 0.9 (12.5 ~ 40 km)"},
    {mode_minimax_to_come_origins, "Mini Max(to come from 2 node(s)) 0.1 ~ 0.9 (12500 ~ 40000 m)"},
    {mode_minimax_to_go_destinations, "Mini Max(to go to 2 node(s)) 0.1 ~ 0.9 (12500 ~ 40000 m)"},
    {mode_gravity, "gravity 0.1 ~ 0.9"},
    {mode_none, "before"},
    {mode_cost, "before"},
    {mode_routing, "before"},
};

// Runs each test below once for each entry of kStatus.
class StatusText : public ::testing::TestWithParam<StatusCase> {};

// The arguments are the mode, the display bottom and peak, the raw bottom and peak, the
// picked-node count and the previous text.
TEST_P(StatusText, FormatsTheRange) {
    EXPECT_EQ(rangeStatusText(GetParam().mode, 0.1, 0.9, 12500, 40000, 2, "before"), GetParam().text);
}

// Instantiates both StatusText tests over every row of kStatus.
INSTANTIATE_TEST_SUITE_P(Modes, StatusText, ::testing::ValuesIn(kStatus));

// A raw range that is not known (a measure shown again after a load) is left out with its brackets.
TEST_P(StatusText, LeavesOutAnUnknownRawRange) {
    const QString text = QString::fromUtf8(GetParam().text);
    // Only texts that end with a bracketed raw range have one to drop; gravity and the spheres
    // texts do not.
    const bool hasRaw = text.endsWith(QLatin1Char(')')) && text != QLatin1String("before");
    // lastIndexOf finds the final " (", so a label such as "(to come from 2 node(s) )" stays and
    // only the raw bracket is cut.
    const QString expected = hasRaw ? text.left(text.lastIndexOf(QLatin1String(" ("))) : text;
    // NaN raw bounds stand for a raw range that is not known.
    EXPECT_EQ(rangeStatusText(GetParam().mode, 0.1, 0.9, NaN, NaN, 2, "before"), expected);
}

// Without a counted node every measure's text says so instead of showing an empty range; the modes
// without a range keep the text they had.
TEST(StatusTextFormat, NoNodeCountedIsSaidForEveryMeasure) {
    const StatusCase cases[] = {
        {mode_betweenness, "Betweenness Centrality: no node counted"},
        {mode_betweenness_single_path, "Betweenness Centrality: no node counted"},
        {mode_betweenness_to_destination, "Betweenness Centrality: no node counted"},
        {mode_betweenness_to_destination_single, "Betweenness Centrality: no node counted"},
        {mode_degree, "Degree Centrality: no node counted"},
        {mode_pagerank, "Page Rank: no node counted"},
        {mode_minisum_to_come, "Closeness Centrality(to come): no node counted"},
        {mode_minisum_to_go, "Closeness Centrality(to go): no node counted"},
        {mode_minimax_to_come, "Mini Max(to come): no node counted"},
        {mode_minimax_to_go, "Mini Max(to go): no node counted"},
        {mode_minisum_from_o, "Closeness Centrality(to come from 2 node(s) ): no node counted"},
        {mode_minisum_to_d, "Closeness Centrality(to go to 2 node(s) ): no node counted"},
        {mode_minimax_to_come_origins, "Mini Max(to come from 2 node(s)): no node counted"},
        {mode_minimax_to_go_destinations, "Mini Max(to go to 2 node(s)): no node counted"},
        {mode_gravity, "gravity: no node counted"},
        {mode_sphere_to_come, "spheres to come"},
        {mode_cost, "before"},
        {mode_none, "before"},
    };
    // A bottom of DBL_MAX with a peak of −DBL_MAX is the range that no counted node has narrowed,
    // and the raw range is passed the same way.
    for (const StatusCase& c : cases)
        EXPECT_EQ(rangeStatusText(c.mode, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, 2, "before", false), c.text)
            << "mode " << c.mode;
}

// The job's end on networks where no node is counted: every node has two edges (a ring), or there is
// no node at all. Counting the pass-through nodes gives the ring a range again.
//
//   A ---- B
//   |      |
//   D ---- C
//
TEST(EvaluationRange, NoCountedNodeIsSaidAtTheEndOfTheJob) {
    struct Case {
        const char* what;
        bool ring, all;
        int mode;
        const char* text;
    };
    // A ring gives every node degree 2, so nothing is counted; an empty City has no nodes at all;
    // the last case counts the pass-through nodes.
    const Case cases[] = {
        {"ring, degree", true, false, mode_degree, "Degree Centrality: no node counted"},
        {"ring, mini-sum", true, false, mode_minisum_to_come,
         "Closeness Centrality(to come): no node counted"},
        {"ring, betweenness", true, false, mode_betweenness, "Betweenness Centrality: no node counted"},
        {"empty, PageRank", false, false, mode_pagerank, "Page Rank: no node counted"},
        {"empty, mini-max", false, false, mode_minimax_to_go, "Mini Max(to go): no node counted"},
        {"ring with its pass-through nodes", true, true, mode_degree, "Degree Centrality 0.2 ~ 0.2 (2 ~ 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        City city;
        if (c.ring) {
            cNetwork& net = city._cnetwork;
            for (int i = 0; i < 4; ++i)
                net._nodes.push_back(new Node(i, {double(i % 2) * 10, 0, double(i / 2) * 10}, 0));
            // Edges 0-1, 1-3, 3-2 and 2-0 close the ring, each node taking two edges.
            for (auto [a, b] : {std::pair{0, 1}, {1, 3}, {3, 2}, {2, 0}})
                net.addEdge(net._nodes[std::size_t(a)], net._nodes[std::size_t(b)], false, 0, 0, 0);
            for (Node* n : net._nodes) {
                n->_evaluations[eval_degree] = 0.2;
                n->_evaluations[eval_minisum_to_come] = 0.5;
                n->_evaluations[eval_betweenness] = 1.0;
                n->_value = 0.5;
            }
            city._sorted_nodes = net._nodes;
        }
        // Counts the degree-2 nodes only in the last case, where the range 0.2..0.2 and the raw
        // degree 2 come back.
        city._eval_2edgenodes = c.all;
        city._eval_mode = c.mode;
        city.evaluationTail();
        EXPECT_EQ(city._status_text.get(), c.text);
        // With nothing counted, or with a zero-width range, no value is touched.
        for (const Node* n : city._cnetwork._nodes) EXPECT_EQ(n->_value, 0.5);  // nothing to place
    }
}

TEST(StatusTextFormat, SixSignificantDigits) {
    // Six significant digits, with exponent form for large and small numbers; a raw bottom above
    // the raw peak is printed as given and is not reordered.
    EXPECT_EQ(rangeStatusText(mode_pagerank, 1.0 / 3.0, 1234567.0, 0.000012345678, 1e-7, 0, ""),
              "Page Rank 0.333333 ~ 1.23457e+06 (1.23457e-05 ~ 1e-07)");
}

// Mode 9: each seed gets the street length of its sphere (half of each edge leaving it).
TEST(SphereLengths, SeedsGetTheLengthOfTheirSphere) {
    // A sphere is the group of nodes that share their seed's value; I's NaN puts it in no sphere.
    StarCity s;
    // Sphere of C: C, A, B, E; sphere of D: D, F, G; I on its own.
    for (Node* n : {s.C, s.A, s.B, s.E}) n->_value = 0.25;
    for (Node* n : {s.D, s.F, s.G}) n->_value = 0.75;
    s.I->_value = NaN;
    s.city._network_pickups = {s.C, s.D};
    s.C->_weight = s.D->_weight = 123;
    // An edge inside a sphere counts fully and an edge leaving it counts half: C-D and E-I leave
    // C's sphere, and C-D leaves D's sphere.
    sphereStreetLengths(s.city._network_pickups, s.city._cnetwork);
    auto len = [&](Node* a, Node* b) { return s.city._cnetwork.findEdge(a, b)->_length; };
    EXPECT_DOUBLE_EQ(s.C->_weight, len(s.C, s.A) + len(s.C, s.B) + len(s.C, s.E) + 0.5 * len(s.C, s.D) +
                                       0.5 * len(s.E, s.I));
    // The 123 planted beforehand is overwritten rather than added to.
    EXPECT_DOUBLE_EQ(s.D->_weight, len(s.D, s.F) + len(s.D, s.G) + 0.5 * len(s.C, s.D));
}

TEST(SphereLengths, RunOnlyAfterSpheresToCome) {
    StarCity s;
    s.city._network_pickups = {s.C};
    s.C->_weight = 123;
    s.city._eval_mode = mode_sphere_to_go;
    // Spheres to go leaves weights alone, as 123 remaining shows, and keeps its fixed status text.
    s.city.evaluationTail();
    EXPECT_EQ(s.C->_weight, 123);
    EXPECT_EQ(s.city._status_text.get(), "spheres to go");
    s.city._eval_mode = mode_sphere_to_come;
    // Spheres to come calls the length pass, and every node shares C's 0.5, so C's sphere is the
    // whole network.
    s.city.evaluationTail();
    EXPECT_GT(s.C->_weight, 0);  // every node has value 0.5: the whole network
    EXPECT_EQ(s.city._status_text.get(), "spheres to come");
}

}  // namespace
