#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <type_traits>

#include "groups.h"
#include "network_builder.h"
#include "point_index.h"

using namespace NetworkTool;

namespace {

Segment seg(std::vector<Point3d> points, int type = 0, bool oneWay = false) {
    return Segment(points, type, oneWay);
}

std::string stdoutOf(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

Node* nodeAt(const cNetwork& net, const Point3d& p) {
    for (Node* n : net._nodes)
        if (distance3d(n->_pos, p) < 1e-9) return n;
    return nullptr;
}

}  // namespace

TEST(FineSegments, ToleranceZeroKeepsListAndOrder) {
    std::vector<Segment> s{seg({{5, 0, 0}, {6, 0, 0}}), seg({{0, 0, 0}, {0, 0, 0}}),
                           seg({{1, 0, 0}, {2, 0, 0}})};
    EXPECT_EQ(fineSegments(s, 0.0, nullptr, false), 3);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0]._start._point, Point3d(5, 0, 0));
    cNetwork net = generateNetwork(s, nullptr);
    // Node ids follow the input order: the start of a segment before its end.
    ASSERT_EQ(net._nodes.size(), 5u);
    EXPECT_EQ(net._nodes[0]->_pos, Point3d(5, 0, 0));
    EXPECT_EQ(net._nodes[2]->_pos, Point3d(0, 0, 0));
    EXPECT_EQ(net._nodes[3]->_id, 3);
}

// Two streets meet 0.005 apart:   a ---------- b   c ---------- d   (b and c 0.005 apart)
TEST(FineSegments, NearbyEndsSnapOntoOneNode) {
    std::vector<Segment> s{seg({{10.005, 0, 0}, {20, 0, 0}}), seg({{0, 0, 0}, {10, 0, 0}})};
    EXPECT_EQ(fineSegments(s, 0.01, nullptr, false), 1);
    ASSERT_EQ(s.size(), 2u);
    // Sorted: [0,10] is the anchor; the later segment's start moved exactly onto its end.
    EXPECT_EQ(s[1]._start._point, Point3d(10, 0, 0));
    cNetwork net = generateNetwork(s, nullptr);
    EXPECT_EQ(net._nodes.size(), 3u);
    EXPECT_EQ(net._edges.size(), 2u);
    EXPECT_EQ(labelGroups(net), 0);
}

// Two curves meet at both ends within the tolerance:
//        .-----.
//   a  <         >  b      the lower curve's ends are 0.004 from a and from b
//        '-----'
// Each end of the later curve is tested on its own, so both snap: no false dead end.
TEST(FineSegments, CurvesMeetingAtBothEndsSnapBothEnds) {
    std::vector<Segment> s{seg({{0, 0, 0}, {5, 0, 3}, {10, 0, 0}}),
                           seg({{0.004, 0, 0}, {5, 0, -3}, {10.004, 0, 0}})};
    EXPECT_EQ(fineSegments(s, 0.01, nullptr, false), 2);
    EXPECT_EQ(s[1]._start._point, Point3d(0, 0, 0));
    EXPECT_EQ(s[1]._end._point, Point3d(10, 0, 0));
    cNetwork net = generateNetwork(s, nullptr);
    EXPECT_EQ(net._nodes.size(), 2u);
    for (Node* n : net._nodes) EXPECT_EQ(n->_connections.size(), 1u);
}

TEST(FineSegments, ShortAndClosedSegmentsAreRemoved) {
    std::vector<Segment> s{seg({{0, 0, 0}, {0.009, 0, 0}}), seg({{0, 0, 0}, {3, 0, 3}, {0, 0, 0}}),
                           seg({{0, 0, 0}, {0.011, 0, 0}})};
    fineSegments(s, 0.01, nullptr, false);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]._end._point, Point3d(0.011, 0, 0));
    std::vector<Segment> closed{seg({{0, 0, 0}, {3, 0, 3}, {0, 0, 0}})};
    fineSegments(closed, 1e-9, nullptr, false);
    EXPECT_TRUE(closed.empty());
}

TEST(FineSegments, ASegmentSnappedEarlierServesAsAnchorWithMovedPoints) {
    // [0,10] anchors [10.004,20]; that one, moved to start at 10, anchors [20.006, 30].
    std::vector<Segment> s{seg({{20.006, 0, 0}, {30, 0, 0}}), seg({{10.004, 0, 0}, {20, 0, 0}}),
                           seg({{0, 0, 0}, {10, 0, 0}})};
    EXPECT_EQ(fineSegments(s, 0.01, nullptr, false), 2);
    cNetwork net = generateNetwork(s, nullptr);
    EXPECT_EQ(net._nodes.size(), 4u);
    EXPECT_EQ(net._edges.size(), 3u);
}

TEST(FineSegments, NonFiniteSegmentsAreDroppedAndCounted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Segment> s{seg({{0, 0, 0}, {nan, 0, 0}}), seg({{0, 0, 0}, {1, 0, 0}}),
                           seg({{0, 0, 0}, {0, inf, 0}, {2, 0, 0}})};
    std::string out = stdoutOf([&] { fineSegments(s, 0.01, nullptr, false); });
    EXPECT_NE(out.find("dropped 2 segment(s) with NaN or infinite coordinates"), std::string::npos);
    ASSERT_EQ(s.size(), 1u);
}

TEST(FineSegments, EmptyListAndHugeCoordinates) {
    std::vector<Segment> none;
    EXPECT_EQ(fineSegments(none, 0.01, nullptr, false), 0);
    EXPECT_TRUE(none.empty());
    std::vector<Segment> s{seg({{1e300, 0, -1e300}, {-1e300, 1e300, 1e300}}),
                           seg({{1e300, 0, -1e300}, {0, 0, 0}}), seg({{1e15, 0, 0}, {1e15 + 0.25, 0, 0}}),
                           seg({{1e15 + 0.25, 0, 0}, {1e15 + 1, 0, 0}})};
    EXPECT_EQ(fineSegments(s, 0.01, nullptr, false), 2);  // the shared ends count as snaps
    EXPECT_EQ(s.size(), 4u);
    cNetwork net = generateNetwork(s, nullptr);
    EXPECT_EQ(net._nodes.size(), 6u);
}

// The hash grids that merge and snap ends give distinct points distinct cells at every magnitude. When
// huge coordinates (or a tiny snapping tolerance) all shared one cell, every query scanned every point
// and the build became quadratic: 20,000 segments at 1e18 took 40 seconds instead of milliseconds.
struct CellCase {
    double v;
    double cellSize;
};
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.v << " in cells of " << c.cellSize;
}
class GridCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(GridCell, DistantPointsApartAndNearbyPointsInFewCells) {
    const double v = GetParam().v, size = GetParam().cellSize;
    // A point beyond the next cell (or the next double, where doubles lie further apart than a cell).
    const double step = std::max(2.0 * size, 4.0 * (std::nextafter(std::fabs(v), INFINITY) - std::fabs(v)));
    for (double far : {v + step, v - step}) {
        if (!std::isfinite(far)) continue;
        EXPECT_NE(gridCell(far, size), gridCell(v, size)) << far;
        EXPECT_EQ(gridCell(far, size) > gridCell(v, size), far > v) << far;
    }
    // A query reaching half a cell either side looks into a few cells only.
    const std::int64_t lo = gridCell(v - size / 2, size), mid = gridCell(v, size),
                       hi = gridCell(v + size / 2, size);
    EXPECT_LE(lo, mid);
    EXPECT_LE(mid, hi);
    EXPECT_LE(hi - lo, 4);
}

INSTANTIATE_TEST_SUITE_P(Builder, GridCell,
                         ::testing::Values(CellCase{0.0, 1e-5}, CellCase{-12.5, 1e-5}, CellCase{5e6, 1e-5},
                                           CellCase{1e14, 1e-5}, CellCase{-1e14, 1e-5}, CellCase{1e18, 0.02},
                                           CellCase{-1e18, 0.02}, CellCase{5e6, 2e-13}, CellCase{1e300, 1e-5},
                                           CellCase{-1e300, 0.02}, CellCase{DBL_MAX, 2e-13}));

TEST(GridCell, InfinityAndNaNStayInOrderWithoutOverflow) {
    EXPECT_GT(gridCell(INFINITY, 1.0), gridCell(DBL_MAX, 1.0));
    EXPECT_LT(gridCell(-INFINITY, 1.0), gridCell(-DBL_MAX, 1.0));
    EXPECT_LT(gridCell(INFINITY, 1e-5), std::numeric_limits<std::int64_t>::max());
    EXPECT_GT(gridCell(-INFINITY, 1e-5), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(gridCell(NAN, 1e-5), gridCell(std::nan(""), 1e-5));
}

TEST(FineSegments, StopLeavesTheListUntouched) {
    std::vector<Segment> s{seg({{0, 0, 0}, {1, 0, 0}}), seg({{1.001, 0, 0}, {2, 0, 0}})};
    Progress p;
    p.requestStop();
    EXPECT_EQ(fineSegments(s, 0.01, &p, false), 0);
    EXPECT_EQ(s[1]._start._point, Point3d(1.001, 0, 0));
}

// Two ends are one node when x, z and y each differ by less than 1e-6.
struct MergeCase {
    Point3d offset;
    size_t nodes;
};
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << "offset(" << c.offset.x << "," << c.offset.y << "," << c.offset.z << ")";
}
class EndMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(EndMerge, ToleranceOnEachAxis) {
    const Point3d o = GetParam().offset;
    std::vector<Segment> s{seg({{0, 0, 0}, {10, 0, 0}}), seg({{10 + o.x, o.y, o.z}, {10, 0, 10}})};
    cNetwork net = generateNetwork(s, nullptr);
    EXPECT_EQ(net._nodes.size(), GetParam().nodes);
    // The first end inserted fixes the node's position.
    EXPECT_EQ(net._nodes[1]->_pos, Point3d(10, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Builder, EndMerge,
                         ::testing::Values(MergeCase{{5e-7, 0, 0}, 3}, MergeCase{{2e-6, 0, 0}, 4},
                                           MergeCase{{0, 5e-7, 0}, 3}, MergeCase{{0, 2e-6, 0}, 4},
                                           MergeCase{{0, 0, -5e-7}, 3}, MergeCase{{0, 0, -2e-6}, 4},
                                           MergeCase{{9.9e-7, -9.9e-7, 9.9e-7}, 3},
                                           MergeCase{{1.1e-6, 0, 0}, 4}));

// Reference: every end joins the earliest node whose position is within the tolerance on each axis.
TEST(EndMerge, MatchesBruteForceOnJitteredEnds) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> cell(0, 9);
    std::uniform_real_distribution<double> jitter(-1.5e-6, 1.5e-6);
    std::vector<Segment> s;
    for (int k = 0; k < 400; ++k) {
        Point3d a(cell(rng) * 1e-5 + jitter(rng), jitter(rng), cell(rng) * 1e-5 + jitter(rng));
        Point3d b(cell(rng) + 0.5 + jitter(rng), jitter(rng), cell(rng) + jitter(rng));
        s.push_back(seg({a, b}));
    }
    std::vector<Point3d> nodes;
    std::vector<int> expectedEnds;
    for (const Segment& g : s)
        for (const Point3d& p : {g._start._point, g._end._point}) {
            int found = -1;
            for (size_t i = 0; i < nodes.size() && found < 0; ++i)
                if (pointNear(nodes[i], p)) found = static_cast<int>(i);
            if (found < 0) {
                found = static_cast<int>(nodes.size());
                nodes.push_back(p);
            }
            expectedEnds.push_back(found);
        }
    cNetwork net;
    stdoutOf([&] { net = generateNetwork(s, nullptr); });
    ASSERT_EQ(net._nodes.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(net._nodes[i]->_pos, nodes[i]);
    // Every segment's ends landed on the expected nodes.
    for (size_t k = 0; k < s.size(); ++k) {
        Node* a = net._nodes[expectedEnds[2 * k]];
        Node* b = net._nodes[expectedEnds[2 * k + 1]];
        EXPECT_NE(net.findEdge(a, b), nullptr) << k;
    }
}

// Two segments join the same pair of nodes:   a ====== b   (type 0 straight, type 3 bent)
TEST(TypeTakeover, LargerTypeTakesPointsLengthAndCosts) {
    std::vector<Segment> s{seg({{0, 0, 0}, {10, 0, 0}}, 0), seg({{0, 0, 0}, {5, 0, 5}, {10, 0, 0}}, 3)};
    cNetwork net = generateNetwork(s, nullptr);
    ASSERT_EQ(net._edges.size(), 1u);
    Edge* e = net._edges.begin()->second;
    EXPECT_EQ(e->_type, 3);
    ASSERT_EQ(e->_points.size(), 1u);
    EXPECT_EQ(e->_points[0], Point3d(5, 0, 5));
    EXPECT_EQ(e->_cost_points, e->_points);
    EXPECT_EQ(e->_file_points, e->_points);
    EXPECT_NEAR(e->_length, 2 * std::sqrt(50.0), 1e-12);
    EXPECT_NEAR(e->_cost_ab, e->_length, 1e-12);
    EXPECT_NEAR(e->_cost_ba, e->_length, 1e-12);
}

TEST(TypeTakeover, EqualTypesKeepTheFirstAndABlockStays) {
    std::vector<Segment> same{seg({{0, 0, 0}, {10, 0, 0}}, 3), seg({{0, 0, 0}, {5, 0, 5}, {10, 0, 0}}, 3)};
    cNetwork net = generateNetwork(same, nullptr);
    Edge* e = net._edges.begin()->second;
    EXPECT_TRUE(e->_points.empty());
    EXPECT_DOUBLE_EQ(e->_length, 10.0);

    // A one-way curve of type 0, then a straight type-1 segment over it (drawn the other way round).
    std::vector<Segment> s{seg({{10, 0, 0}, {5, 0, 5}, {0, 0, 0}}, 0, true), seg({{10, 0, 0}, {0, 0, 0}}, 1)};
    cNetwork oneWay = generateNetwork(s, nullptr);
    Edge* w = oneWay._edges.begin()->second;
    EXPECT_EQ(w->_type, 1);
    EXPECT_TRUE(w->_points.empty());
    EXPECT_DOUBLE_EQ(w->_length, 10.0);  // not the old polyline's length
    EXPECT_EQ(w->_cost_ab, DBL_MAX);
    EXPECT_DOUBLE_EQ(w->_cost_ba, 10.0);
}

TEST(TypeTakeover, PointsRunFromNodeAToNodeB) {
    // The ends of the type-2 curve merge into the nodes of the first segment, but by its own points
    // its lesser end is the one near b: its interior must be turned round to run from a to b.
    std::vector<Segment> s{seg({{0, 0, 0}, {5e-7, 0, 10}}),
                           seg({{9e-7, 0, 0}, {1, 0, 3}, {2, 0, 7}, {-4e-7, 0, 10}}, 2)};
    ASSERT_EQ(s[1]._start._point, Point3d(-4e-7, 0, 10));
    cNetwork net = generateNetwork(s, nullptr);
    ASSERT_EQ(net._edges.size(), 1u);
    Edge* e = net._edges.begin()->second;
    EXPECT_EQ(e->_node_a->_pos, Point3d(0, 0, 0));
    EXPECT_EQ(e->_type, 2);
    ASSERT_EQ(e->_points.size(), 2u);
    EXPECT_EQ(e->_points[0], Point3d(1, 0, 3));
    EXPECT_EQ(e->_points[1], Point3d(2, 0, 7));
}

// One-way streets in both drawing directions:  a --> b    c <-- d
TEST(OneWay, BlockFollowsTheDrawingDirection) {
    std::vector<Segment> s{seg({{0, 0, 0}, {10, 0, 0}}, 0, true), seg({{30, 0, 0}, {20, 0, 0}}, 0, true)};
    cNetwork net = generateNetwork(s, nullptr);
    Edge* ab = net.findEdge(nodeAt(net, {0, 0, 0}), nodeAt(net, {10, 0, 0}));
    Edge* cd = net.findEdge(nodeAt(net, {20, 0, 0}), nodeAt(net, {30, 0, 0}));
    ASSERT_TRUE(ab && cd);
    EXPECT_EQ(ab->cost(nodeAt(net, {10, 0, 0})), DBL_MAX);
    EXPECT_DOUBLE_EQ(ab->cost(nodeAt(net, {0, 0, 0})), 10.0);
    EXPECT_EQ(cd->cost(nodeAt(net, {20, 0, 0})), DBL_MAX);
    EXPECT_DOUBLE_EQ(cd->cost(nodeAt(net, {30, 0, 0})), 10.0);
}

TEST(OneWay, StartMergedAtAnotherPositionStaysTwoWay) {
    std::vector<Segment> s{seg({{-10, 0, 0}, {0, 0, 0}}), seg({{5e-7, 0, 0}, {10, 0, 0}}, 0, true)};
    cNetwork net;
    std::string out = stdoutOf([&] { net = generateNetwork(s, nullptr); });
    EXPECT_NE(out.find("one way but from where?"), std::string::npos);
    Edge* e = net.findEdge(net._nodes[1], net._nodes[2]);
    ASSERT_NE(e, nullptr);
    EXPECT_LT(e->_cost_ab, DBL_MAX);
    EXPECT_LT(e->_cost_ba, DBL_MAX);
}

TEST(BuilderInput, LoopsDuplicatesAndDegenerateSegments) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Segment> s{seg({{0, 0, 0}, {4, 0, 4}, {0, 0, 0}}),  // closed curve: a loop edge
                           seg({{0, 0, 0}, {10, 0, 0}}),
                           seg({{0, 0, 0}, {10, 0, 0}}),  // duplicate
                           seg({{7, 0, 7}}),              // a single point: a loop on its own node
                           seg({{1, nan, 0}, {2, 0, 0}}),
                           seg({{1e300, 0, -1e300}, {-1e300, 1e300, 1e300}}),
                           seg({{1e15, 0, 0}, {1e15 + 0.25, 0, 0}})};
    cNetwork net;
    std::string out = stdoutOf([&] { net = generateNetwork(s, nullptr); });
    EXPECT_NE(out.find("dropped 1 segment(s)"), std::string::npos);
    EXPECT_EQ(net._nodes.size(), 7u);
    EXPECT_EQ(net._edges.size(), 5u);
    Node* o = net._nodes[0];
    Edge* loop = net.findEdge(o, o);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->_node_a, loop->_node_b);
    EXPECT_EQ(o->degree(), 3);  // the loop counts twice
    EXPECT_EQ(loop->_points.size(), 1u);
}

TEST(BuilderInput, EmptyListAndStop) {
    std::vector<Segment> none;
    cNetwork empty = generateNetwork(none, nullptr);
    EXPECT_TRUE(empty._nodes.empty());
    EXPECT_TRUE(empty._edges.empty());
    std::vector<Segment> s{seg({{0, 0, 0}, {1, 0, 0}})};
    Progress p;
    p.requestStop();
    cNetwork stopped = generateNetwork(s, &p);
    EXPECT_TRUE(stopped._nodes.empty());
    Progress q;
    cNetwork built = generateNetwork(s, &q);
    EXPECT_EQ(built._nodes.size(), 2u);
    EXPECT_EQ(q.value(), 100.0);
}

TEST(Resample, KeepsVerticesAndTheLastPoint) {
    std::vector<Point3d> r = resamplePolyline({{0, 0, 0}, {25, 0, 0}, {25, 0, 10}}, 10);
    std::vector<Point3d> expected{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {25, 0, 0}, {25, 0, 5}, {25, 0, 10}};
    ASSERT_EQ(r.size(), expected.size());
    for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(distance3d(r[i], expected[i]), 0, 1e-12) << i;
    EXPECT_EQ(resamplePolyline({{0, 0, 0}, {1, 0, 0}}, 0).size(), 2u);  // no endless loop
    EXPECT_EQ(resamplePolyline({{0, 0, 0}, {1, 0, 0}}, -1).size(), 2u);
}

TEST(Resample, CoincidentPointsGiveTheLastPoint) {
    // No piece has a length, so no sample is taken: the result is the last point alone.
    const std::vector<Point3d> r = resamplePolyline({{3, 1, 2}, {3, 1, 2}}, 10);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], Point3d(3, 1, 2));
    EXPECT_EQ(resamplePolyline({{3, 1, 2}, {3, 1, 2}, {3, 1, 2}}, 1).size(), 1u);
}

struct SplitCase {
    double pieceLength;
    std::vector<double> cuts;  // x of every piece boundary
};
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << "piece" << c.pieceLength;
}
class SplitStraight : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStraight, PiecesOfAStraightSegment) {
    const SplitCase c = GetParam();
    std::vector<Segment> pieces = splitSegment(seg({{0, 0, 0}, {100, 0, 0}}), c.pieceLength);
    ASSERT_EQ(pieces.size(), c.cuts.size() - 1);
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_NEAR(pieces[i]._start._point.x, c.cuts[i], 1e-9);
        EXPECT_NEAR(pieces[i]._end._point.x, c.cuts[i + 1], 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Builder, SplitStraight,
                         ::testing::Values(SplitCase{50, {0, 50, 100}}, SplitCase{30, {0, 30, 60, 90, 100}},
                                           SplitCase{100, {0, 100}}, SplitCase{250, {0, 100}},
                                           SplitCase{0, {0, 100}}, SplitCase{-5, {0, 100}}));

TEST(Split, TooShortSaysSo) {
    std::string out = stdoutOf([] { splitSegment(seg({{0, 0, 0}, {100, 0, 0}}), 100); });
    EXPECT_NE(out.find("too short"), std::string::npos);
}

// A one-way street drawn from x = 100 toward x = 0, cut in three: every piece stays one-way in the
// drawing direction, and the built chain can be travelled only toward x = 0.
TEST(Split, PiecesKeepOneWayAndDrawingDirection) {
    Segment s = seg({{100, 0, 0}, {0, 0, 0}}, 0, true);
    std::vector<Segment> pieces = splitSegment(s, 40);
    ASSERT_EQ(pieces.size(), 3u);
    for (const Segment& p : pieces) {
        EXPECT_TRUE(p._one_way);
        EXPECT_FALSE(p._start._is_first);  // drawn toward its lesser end, like the whole
    }
    cNetwork net = generateNetwork(pieces, nullptr);
    ASSERT_EQ(net._edges.size(), 3u);
    for (auto& kv : net._edges) {
        Edge* e = kv.second;
        Node* west = e->_node_a->_pos.x < e->_node_b->_pos.x ? e->_node_a : e->_node_b;
        EXPECT_EQ(e->cost(west), DBL_MAX);
        EXPECT_LT(e->cost(e->other(west)), DBL_MAX);
    }
    // Pieces with the same length remain drawn along: the first piece of a forward curve starts at 0.
    std::vector<Segment> forward = splitSegment(seg({{0, 0, 0}, {100, 0, 0}}, 4, true), 40);
    EXPECT_TRUE(forward[0]._start._is_first);
    EXPECT_EQ(forward[0]._type, 4);
}

// Vertices at 29.91 and 59.82 along a straight street of 150, pieces of 30:
//   0 ------- 29.91 ------- 59.82 ------------------------------------ 150
// The first two pieces end early at the vertices; the third then starts 0.18 before a sample and
// would never come within 0.1 of 30 again. It must still end, and so must every later piece.
TEST(Split, PiecesEndingAtVerticesDoNotStopLaterPieces) {
    Segment s = seg({{0, 0, 0}, {29.91, 0, 0}, {59.82, 0, 0}, {150, 0, 0}});
    std::vector<Segment> pieces = splitSegment(s, 30);
    ASSERT_EQ(pieces.size(), 5u);
    double total = 0;
    for (const Segment& p : pieces) {
        EXPECT_LE(p.length(), 30.2);
        total += p.length();
    }
    EXPECT_NEAR(total, 150.0, 1e-9);
}

TEST(Split, RemainderKeepsItsVertices) {
    // 0 -> 50 along x, then 0.5 up in z twice: the remainder after the cut at 50 bends.
    Segment s = seg({{0, 0, 0}, {50, 0, 0}, {50.5, 0, 0.5}, {51, 0, 0}});
    std::vector<Segment> pieces = splitSegment(s, 50);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(pieces[0].length() + pieces[1].length(), s.length(), 1e-9);
}

// Sorting moves segments: the point lists travel with their segments and are never copied, whatever
// their length and position in the list.
static_assert(std::is_nothrow_move_constructible<Segment>::value, "segments move");
static_assert(std::is_nothrow_move_assignable<Segment>::value, "segments move");

TEST(SegmentOrder, SortingMovesThePointListsWithoutCopying) {
    std::vector<Segment> s;
    std::vector<Point3d> longCurve;
    for (int i = 0; i < 1000; ++i) longCurve.emplace_back(50.0 + i, 0.0, 0.5 * (i % 2));
    s.push_back(seg(longCurve));
    for (int i = 99; i >= 0; --i) s.push_back(seg({{double(i), 0, 1}, {i + 0.5, 0, 2}, {i + 1.0, 0, 1}}));
    std::set<const Point3d*> before;
    for (const Segment& x : s) before.insert(x._interior.data());
    const Point3d* longPoints = s[0]._interior.data();

    std::stable_sort(s.begin(), s.end());

    std::set<const Point3d*> after;
    for (const Segment& x : s) after.insert(x._interior.data());
    EXPECT_EQ(after, before);
    auto it = std::find_if(s.begin(), s.end(), [](const Segment& x) { return x._interior.size() == 998; });
    ASSERT_NE(it, s.end());
    EXPECT_EQ(it->_interior.data(), longPoints);
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
}

// The bound on the pieces of one load: 100 per model point, never below 100,000 nor above 1,000,000.
TEST(SplitBound, PieceLimitFollowsTheModelSize) {
    const std::pair<std::size_t, std::size_t> table[] = {
        {0, 100000},    {10, 100000},    {1000, 100000},  {1001, 100100},
        {5000, 500000}, {10000, 1000000}, {20000, 1000000}, {std::numeric_limits<std::size_t>::max(), 1000000}};
    for (const auto& c : table) EXPECT_EQ(splitPieceLimit(c.first), c.second) << c.first;
}

// splitPieceCount never counts fewer pieces than splitSegment makes.
TEST(SplitBound, PieceCountIsAnUpperBoundOfTheSplit) {
    const Segment straight = seg({{0, 0, 0}, {100, 0, 0}});
    const Segment bent = seg({{0, 0, 0}, {33.3, 0, 7}, {40, 0, 60}, {90, 1, 61}});
    for (const Segment* s : {&straight, &bent})
        for (double len : {0.7, 3.0, 29.9, 30.0, 50.0, 99.0, 100.0, 500.0}) {
            const std::size_t made = splitSegment(*s, len).size();
            EXPECT_GE(splitPieceCount(*s, len), static_cast<double>(made)) << len;
            EXPECT_LE(splitPieceCount(*s, len), static_cast<double>(made) + 1.0) << len;
        }
    EXPECT_EQ(splitPieceCount(straight, 30.0), 4.0);
    EXPECT_EQ(splitPieceCount(straight, 100.0), 1.0);
    EXPECT_EQ(splitPieceCount(straight, 0.0), 1.0);
    EXPECT_EQ(splitPieceCount(straight, -1.0), 1.0);
    EXPECT_EQ(splitPieceCount(straight, 1e-300), std::floor(100.0 / 1e-300) + 1.0);
}
