/*
 * Tests the records a network is made of: the tolerant point order and the distances, and how a
 * Segment stores its ends and interior. It also covers how an Edge turns length, rise and the up
 * and down factors into a cost per direction, and how switching edges and nodes on and off
 * spreads. Further tests show how pointAt walks an edge by cost, how an Element attaches to a node
 * and how stored layer values are shown. OneEdge builds an edge by hand from a Segment so that its
 * geometry reaches the Edge; the other tests use addEdge.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "element.h"
#include "network.h"
#include "network_tool.h"
#include "segment.h"

namespace {

// Builds a two-node network joined by one edge made from `seg`, nodes at the segment's ends.
struct OneEdge {
    cNetwork net;
    Node* a;
    Node* b;
    Edge* e;
    // The edge is listed in both nodes' connections and in the network's map under edgeKey, the
    // three places addEdge would also fill.
    OneEdge(const Segment& seg, double up, double down) {
        a = new Node(0, seg._start._point, 0);
        b = new Node(1, seg._end._point, 0);
        net._nodes = {a, b};
        e = new Edge(a, b, false, seg._type, seg, up, down);
        a->_connections.push_back(e);
        b->_connections.push_back(e);
        net._edges[edgeKey(a, b)] = e;
    }
};

}  // namespace

TEST(PointOrder, TolerantComparison) {
    // A difference of 5e-7 counts as equal in both directions while 2e-6 does not, so the
    // tolerance lies between the two.
    EXPECT_FALSE(pointLess({0, 0, 0}, {5e-7, 0, 0}));
    EXPECT_FALSE(pointLess({5e-7, 0, 0}, {0, 0, 0}));
    EXPECT_TRUE(pointLess({0, 0, 0}, {2e-6, 0, 0}));
    // x equal within tolerance: z decides before y.
    EXPECT_TRUE(pointLess({0, 5, 1}, {0, 0, 2}));
    EXPECT_TRUE(pointLess({0, 1, 2}, {0, 2, 2}));
    EXPECT_EQ(distance3d({1, 1, 1}, {1, 1, 1}), 0.0);
    // The ground distance ignores y: x and z differ by 3 and 4, which gives 5.
    EXPECT_DOUBLE_EQ(distance2d({0, 100, 0}, {3, -7, 4}), 5.0);
}

TEST(SegmentRecord, LesserEndFirstAndInteriorReversed) {
    // The points are drawn from x 10 to x 0, so the start becomes the lesser point (0, 0, 0) and
    // the interior list is reversed to match. _is_first marks the end that was drawn first. Each
    // piece is sqrt(25 + 1) long, and the squared end distance uses the two ends only, which are
    // 10 apart.
    Segment s({{10, 0, 0}, {5, 0, 1}, {0, 0, 0}}, 2, true);
    EXPECT_EQ(s._start._point, Point3d(0, 0, 0));
    EXPECT_FALSE(s._start._is_first);
    EXPECT_TRUE(s._end._is_first);
    ASSERT_EQ(s._interior.size(), 1u);
    EXPECT_EQ(s._interior[0], Point3d(5, 0, 1));
    EXPECT_EQ(s._type, 2);
    EXPECT_TRUE(s._one_way);
    EXPECT_NEAR(s.length(), 2 * std::sqrt(26.0), 1e-12);
    EXPECT_DOUBLE_EQ(s.endDistanceSquared(), 100.0);
}

// One slope: the rise in y, the 3-D length, the up and down factors, and the costs expected from a
// to b and back.
struct SlopeCase {
    double rise, length3d, up, down, ab, ba;
};

// Gives each parameter set a readable name in the test output.
void PrintTo(const SlopeCase& c, std::ostream* os) {
    *os << "rise" << c.rise << "_len" << c.length3d << "_up" << c.up << "_down" << c.down;
}
class EdgeSlopeCost : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(EdgeSlopeCost, DirectionalCosts) {
    const SlopeCase c = GetParam();
    // The ground leg that makes the 3-D length come out as given, for example sqrt(100² - 10²) in
    // the first case.
    double flat = std::sqrt(c.length3d * c.length3d - c.rise * c.rise);
    Segment seg({{0, 0, 0}, {flat, c.rise, 0}}, 0, false);
    OneEdge g(seg, c.up, c.down);
    EXPECT_NEAR(g.e->_cost_ab, c.ab, 1e-9);
    EXPECT_NEAR(g.e->_cost_ba, c.ba, 1e-9);
    EXPECT_NEAR(g.e->_length, c.length3d, 1e-9);
    EXPECT_NEAR(g.e->_flat_length, flat, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Records, EdgeSlopeCost,
                         ::testing::Values(SlopeCase{10, 100, 0.5, -0.5, 105, 95},
                                           SlopeCase{300, 400, 0.5, -2, 550, 0},
                                           SlopeCase{0, 50, 3, 3, 50, 50},
                                           SlopeCase{10, 100, 0, 0, 100, 100}));

TEST(EdgeRecord, WeightScalesAndInteriorPointsCount) {
    Segment seg({{0, 0, 0}, {3, 0, 4}, {3, 0, 10}}, 0, false);
    OneEdge g(seg, 0, 0);
    // Pieces of 5 (the 3-4-5 step) and 6 add up to 11, so interior points count toward the length.
    EXPECT_DOUBLE_EQ(g.e->_length, 11.0);
    // The third argument scales the cost: 11 × 2 = 22 in both directions.
    g.e->computeCosts(0, 0, 2.0, false);
    EXPECT_DOUBLE_EQ(g.e->_cost_ab, 22.0);
    EXPECT_DOUBLE_EQ(g.e->_cost_ba, 22.0);
}

TEST(EdgeRecord, OneWayBothDrawingDirectionsSurviveRecompute) {
    {
        Segment seg({{0, 0, 0}, {10, 0, 0}}, 0, true);  // drawn from the lesser end
        OneEdge g(seg, 0, 0);
        EXPECT_DOUBLE_EQ(g.e->_cost_ab, 10.0);
        EXPECT_EQ(g.e->_cost_ba, DBL_MAX);
        // The segment is flat, so the factors of 1 change nothing and the cost is 10 × 3; the
        // blocked direction stays blocked after recomputing.
        g.e->computeCosts(1, 1, 3, false);
        EXPECT_EQ(g.e->_cost_ba, DBL_MAX);
        EXPECT_DOUBLE_EQ(g.e->_cost_ab, 30.0);
    }
    {
        Segment seg({{10, 0, 0}, {0, 0, 0}}, 0, true);  // drawn toward the lesser end
        OneEdge g(seg, 0, 0);
        EXPECT_EQ(g.e->_cost_ab, DBL_MAX);
        EXPECT_DOUBLE_EQ(g.e->_cost_ba, 10.0);
    }
}

TEST(EdgeRecord, LoopIsListedTwice) {
    cNetwork net;
    Node* a = new Node(0, {0, 0, 0}, 0);
    net._nodes.push_back(a);
    // A loop is listed twice in its node's connections, so the degree counts it twice, and the
    // cost from a is the a-to-b cost.
    Edge* e = net.addEdge(a, a, false, 0, 0, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(a->_connections.size(), 2u);
    EXPECT_EQ(a->degree(), 2);
    EXPECT_EQ(e->cost(a), e->_cost_ab);
    // Adding the same pair again gives no edge.
    EXPECT_EQ(net.addEdge(a, a, false, 0, 0, 0), nullptr);
}

// a - b - c, d hanging off b:   a --- b --- c
//                                     |
//                                     d
TEST(Switching, CascadesAndCounts) {
    cNetwork net;
    Node* a = new Node(0, {0, 0, 0}, 0);
    Node* b = new Node(1, {1, 0, 0}, 0);
    Node* c = new Node(2, {2, 0, 0}, 0);
    Node* d = new Node(3, {1, 0, 1}, 0);
    net._nodes = {a, b, c, d};
    Edge* ab = net.addEdge(a, b, false, 0, 0, 0);
    Edge* bc = net.addEdge(b, c, false, 0, 0, 0);
    net.addEdge(b, d, false, 0, 0, 0);
    // With true, every active node and edge is counted; with false, the counts fall once b becomes
    // a node of degree 2 below.
    EXPECT_EQ(net.activeNodeCount(true), 4);
    EXPECT_EQ(net.activeNodeCount(false), 4);  // b has degree 3
    EXPECT_EQ(net.activeEdgeCount(true), 3);

    ab->setOff(true);  // a is a dead end: it goes dark, b stays on
    EXPECT_FALSE(a->_active);
    EXPECT_TRUE(b->_active);
    EXPECT_FALSE(ab->_active);
    // chain c - b - d: b has degree 2
    EXPECT_EQ(net.activeNodeCount(false), 2);
    EXPECT_EQ(net.activeEdgeCount(false), 1);

    // Switching a back on with true brings its edge back as well.
    a->setOn(true);
    EXPECT_TRUE(ab->_active);
    // Without cascading, c stays active although its only edge is off.
    bc->setOff(false);
    EXPECT_TRUE(c->_active);
    // A node switched off takes every edge in its connections off with it.
    b->setOff();
    for (Edge* e : b->_connections) EXPECT_FALSE(e->_active);
}

TEST(Switching, CascadeKeepsEndWithAnotherEdge) {
    // a - b - c: switching off a-b with cascade turns a off, b keeps b-c.
    cNetwork net;
    Node* a = new Node(0, {0, 0, 0}, 0);
    Node* b = new Node(1, {1, 0, 0}, 0);
    Node* c = new Node(2, {2, 0, 0}, 0);
    net._nodes = {a, b, c};
    Edge* ab = net.addEdge(a, b, false, 0, 0, 0);
    Edge* bc = net.addEdge(b, c, false, 0, 0, 0);
    ab->setOff(true);
    EXPECT_FALSE(a->_active);
    EXPECT_TRUE(b->_active);
    EXPECT_TRUE(bc->_active);
}

TEST(EdgePointAt, WalksDrawnPolyline) {
    Segment seg({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}, 0, false);
    OneEdge g(seg, 0, 0);
    double over = 0;
    // The polyline is 20 long and, being flat with zero factors, costs 20. Going 5 from a gives
    // (5, 0, 0), and over comes out as 5 - 20 = -15.
    Point3d p = g.e->pointAt(5, g.a, over);
    EXPECT_EQ(p, Point3d(5, 0, 0));
    EXPECT_DOUBLE_EQ(over, -15.0);
    p = g.e->pointAt(10, g.a, over);
    EXPECT_EQ(p, Point3d(10, 0, 0));
    // From b, 10 runs back down the second piece and 5 more along the first, ending at (5, 0, 0).
    p = g.e->pointAt(15, g.b, over);
    EXPECT_EQ(p, Point3d(5, 0, 0));
    // Spending the whole cost reaches b's draw position with nothing over.
    p = g.e->pointAt(20, g.a, over);
    EXPECT_EQ(p, g.b->_draw_pos);
    EXPECT_DOUBLE_EQ(over, 0.0);
}

TEST(EdgePointAt, ZeroCostReachesFarEnd) {
    Segment seg({{0, 0, 0}, {10, 10, 0}}, 0, false);
    // The length is sqrt(200), about 14.1, and the rise is 10, so -5 × 10 takes the cost from b
    // below 0.
    OneEdge g(seg, 0, -5);  // steep descent from b: clamped to 0
    ASSERT_EQ(g.e->_cost_ba, 0.0);
    double over = 0;
    // With a zero cost, even nothing to spend reaches the far end.
    Point3d p = g.e->pointAt(0, g.b, over);
    EXPECT_EQ(p, g.a->_draw_pos);
}

TEST(ElementRecord, AttachToNearest) {
    Node n0(0, {0, 0, 0}, 0), n1(1, {2, 50, 0}, 0), n2(2, {-2, 0, 0}, 0);
    std::vector<Node*> nodes{&n0, &n1, &n2};
    Element flat({1.9, 0, 0}, "e");
    // The ground distance to n1 is 0.1, against 1.9 to n0. The element takes n1's height into
    // _pos, while _source_pos keeps its own.
    EXPECT_EQ(flat.attachToNearestNode(nodes), &n1);  // ground distance ignores height
    EXPECT_EQ(flat._pos.y, 50.0);
    EXPECT_EQ(flat._source_pos.y, 0.0);
    Element tie({0, 0, 0}, "t");
    Node m0(0, {1, 0, 0}, 0), m1(1, {-1, 0, 0}, 0);
    std::vector<Node*> pair{&m0, &m1};
    // Both nodes are 1 away, and the first in the list wins.
    EXPECT_EQ(tie.attachToNearestNode(pair), &m0);
    Element high({1.9, 1, 0}, "h");
    // With a height of 1 the distance is taken in 3-D: about 2.15 to n0 against about 49 to n1.
    EXPECT_EQ(high.attachToNearestNode(nodes), &n0);  // 3-D distance
    Element none({0, 0, 0}, "n");
    EXPECT_EQ(none.attachToNearestNode({}), nullptr);
    EXPECT_EQ(none._nearest, nullptr);
}

// Layer values are stored only as far as they were set; the rest read 0.
TEST(NetworkResets, LayerValuesReadZeroWhereNoneIsStored) {
    cNetwork net;
    net._nodes = {new Node(0, {}, 0), new Node(1, {}, 0)};
    EXPECT_EQ(net._nodes[0]->layerValue(3), 0.0);
    net._nodes[0]->setLayerValue(2, 0.5);
    // Setting index 2 fills the indices before it with 0; the other node stores nothing.
    EXPECT_EQ(net._nodes[0]->_layer_values, (std::vector<double>{0.0, 0.0, 0.5}));
    EXPECT_TRUE(net._nodes[1]->_layer_values.empty());
    for (Node* n : net._nodes) n->_value = 7.0;
    // With 3 as the last argument, index 3 is out of range and the shown values stay as they were;
    // index -1 below leaves them too.
    NetworkTool::showNodeValues(3, net, 3);  // no such layer
    EXPECT_EQ(net._nodes[0]->_value, 7.0);
    NetworkTool::showNodeValues(2, net, 3);
    EXPECT_EQ(net._nodes[0]->_value, 0.5);
    EXPECT_EQ(net._nodes[1]->_value, 0.0);
    NetworkTool::showNodeValues(-1, net, 3);
    EXPECT_EQ(net._nodes[0]->_value, 0.5);
    net.clear();
}

TEST(NetworkResets, ShowNodeValuesChecksEveryNode) {
    cNetwork net;
    net._nodes = {new Node(0, {}, 0), new Node(1, {}, 0)};
    net._nodes[0]->_layer_values = {0.25, 0.5};
    net._nodes[1]->_layer_values = {0.75};
    // Index 1 is stored by node 0 only, yet it is shown on all nodes, with node 1 reading 0. Index
    // 2 is stored by no node and changes nothing.
    NetworkTool::showNodeValues(1, net);
    EXPECT_EQ(net._nodes[0]->_value, 0.5);
    EXPECT_EQ(net._nodes[1]->_value, 0.0);
    NetworkTool::showNodeValues(2, net);
    EXPECT_EQ(net._nodes[0]->_value, 0.5);
    // clear leaves no nodes and empties the evaluation weights.
    net.clear();
    EXPECT_EQ(net.activeNodeCount(true), 0);
    EXPECT_TRUE(net._evaluation_weights.empty());
}
