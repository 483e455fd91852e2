#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "contour_grid.h"
#include "grid.h"
#include "nearest_index.h"
#include "network.h"
#include "node.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

gmtl::AABoxd box(double x0, double z0, double x1, double z1, double y0 = 0.0, double y1 = 1.0) {
    return gmtl::AABoxd({x0, y0, z0}, {x1, y1, z1});
}

// A 2 x 2 contour grid (one square) over (0, 0) .. (u, u) with the corner values q0 (x, z), q1 (x + u,
// z), q2 (x + u, z + u), q3 (x, z + u).
ContourGrid square(double q0, double q1, double q2, double q3, int saddle, double interval, double u = 2.0) {
    ContourGrid g;
    g.setup(box(0, 0, u, u), u, interval, saddle);
    g.setValue(0, 0, q0);
    g.setValue(u, 0, q1);
    g.setValue(u, u, q2);
    g.setValue(0, u, q3);
    g.extractContours();
    return g;
}

using Seg = std::pair<Point3d, Point3d>;

std::vector<Seg> segments(const ContourGrid& g) {
    std::vector<Seg> out;
    for (const auto& s : g._contour_segs) {
        EXPECT_EQ(s.size(), 2u);
        out.emplace_back(s.front(), s.back());
    }
    return out;
}

}  // namespace

TEST(Grid, UnitFollowsTheBoxWidth) {
    const struct {
        double width, unit;
    } cases[] = {{0, 1},         {99.9, 1},        {100, 5},       {499, 5},         {500, 10},
                 {999, 10},      {1000, 100},      {9999, 100},    {10000, 1000},    {99999, 1000},
                 {100000, 5000}, {999999, 5000},   {1e6, 10000},   {1e9, 10000}};
    for (const auto& c : cases) EXPECT_EQ(Grid::autoUnit(c.width), c.unit) << c.width;
}

// A box 250 wide and 92 deep: unit 5, 51 x 20 cells; the last cell row lies on the box edge at 92,
// the last data-point row of the contour grids at 95.
TEST(Grid, CellsOfTheExampleBox) {
    Grid g(box(10, -50, 260, 42, -3, 7), -1);
    EXPECT_EQ(g._unit, 5.0);
    EXPECT_EQ(g.columns(), 51);
    EXPECT_EQ(g.rows(), 20);
    ASSERT_EQ(g._cells.size(), 51u * 20u);
    const GridCell* last = g._cells.back();
    EXPECT_EQ(last->_pos, Point3d(260, -3, 42)) << "the last row on the box edge, at the box's minimum y";
    EXPECT_EQ(g._cells[51 * 18]->_pos.z, -50 + 90.0);
    EXPECT_EQ(last->_u, 1.0);
    EXPECT_EQ(last->_v, 0.0);
    EXPECT_EQ(g._cells[0]->_u, 0.0);
    EXPECT_EQ(g._cells[0]->_v, 1.0);
    EXPECT_EQ(g._cells[1]->_u, 5.0 / 250.0);
    EXPECT_EQ(g._cells[51]->_v, 1.0 - 5.0 / 92.0);
    EXPECT_EQ(g._plain_contour._nz, 20);
    EXPECT_EQ(g._plain_contour._data_grid.back().z, -50 + 95.0);
    EXPECT_EQ(g._plain_contour._data_grid.back().x, 260.0);
    EXPECT_EQ(g._contour._k._grid.size(), g._contour._data_grid.size());
    for (std::size_t k = 0; k < g._contour._data_grid.size(); ++k) {
        EXPECT_EQ(g._contour._k._grid[k].x, g._contour._data_grid[k].x);
        EXPECT_EQ(g._contour._k._grid[k].z, g._contour._data_grid[k].z);
    }
    EXPECT_EQ(g._contour._interval, 0.05);
    EXPECT_EQ(g._contour._k._cov_range, 5000.0);
    EXPECT_EQ(g._bbox.getMin(), Point3d(10, 0, -50));
    EXPECT_EQ(g._bbox.getMax(), Point3d(260, 1, 42));
    EXPECT_TRUE(g._bbox.isEmpty());

    // Quads: the cell, right, right and below, below; none in the last column or row.
    const GridCell* c = g._cells[51 + 3];
    ASSERT_EQ(c->_quad.size(), 4u);
    EXPECT_EQ(c->_quad[0], c);
    EXPECT_EQ(c->_quad[1], g._cells[51 + 4]);
    EXPECT_EQ(c->_quad[2], g._cells[102 + 4]);
    EXPECT_EQ(c->_quad[3], g._cells[102 + 3]);
    EXPECT_TRUE(g._cells[50]->_quad.empty());
    EXPECT_TRUE(g._cells[51 * 19 + 2]->_quad.empty());
}

TEST(Grid, ExactWidthOfAHundredGivesUnitFive) {
    Grid g(box(0, 0, 100, 10), -1);
    EXPECT_EQ(g._unit, 5.0);
    EXPECT_EQ(g.columns(), 21);
}

// No extent on one axis: one column, texture coordinate 0 (not 0/0), no quads.
TEST(Grid, ZeroWidthGivesTextureCoordinateZero) {
    Grid g(box(5, 0, 5, 30), 10);
    EXPECT_EQ(g.columns(), 1);
    ASSERT_EQ(g._cells.size(), 4u);
    for (const GridCell* c : g._cells) {
        EXPECT_EQ(c->_u, 0.0);
        EXPECT_FALSE(std::isnan(c->_v));
        EXPECT_TRUE(c->_quad.empty());
    }
    Grid point(box(5, 5, 5, 5), -1);
    ASSERT_EQ(point._cells.size(), 1u);
    EXPECT_EQ(point._cells[0]->_u, 0.0);
    EXPECT_EQ(point._cells[0]->_v, 0.0);
}

// Boxes and units that give no grid: a message, and a grid built anyway has no cells.
TEST(Grid, BadBoxesAndUnitsAreRefused) {
    const struct {
        const char* what;
        gmtl::AABoxd b;
        double unit;
    } cases[] = {
        {"NaN unit", box(0, 0, 100, 100), kNaN},
        {"zero unit", box(0, 0, 100, 100), 0.0},
        {"infinite unit", box(0, 0, 100, 100), kInf},
        {"NaN corner", box(kNaN, 0, 100, 100), -1},
        {"infinite corner", box(0, 0, kInf, 100), -1},
        {"minimum above maximum", box(100, 0, 0, 100), -1},
        {"a million cells", box(0, 0, 999, 999), 1.0},
        {"huge box, small unit", box(-1e300, -1e300, 1e300, 1e300), 1.0},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_FALSE(Grid::canBuild(c.b, c.unit, &why)) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
        Grid g(c.b, c.unit);
        EXPECT_TRUE(g._cells.empty()) << c.what;
        EXPECT_TRUE(g._plain_contour._data_grid.empty()) << c.what;
        EXPECT_TRUE(g._contour._k._grid.empty()) << c.what;
        g._plain_contour.splat({0, 0, 0}, 1.0, -1);
        g._plain_contour.extractContours();
        EXPECT_TRUE(g._plain_contour._contour_segs.empty()) << c.what;
        EXPECT_TRUE(g._contour.krige(1)) << c.what;
    }
    EXPECT_TRUE(Grid::canBuild(box(0, 0, 100000, 100000), -1));
    EXPECT_TRUE(Grid::canBuild(box(0, 0, 510, 510), 1.0));
}

// Every cell finds the node a scan in node order finds (3-D distance, strictly smaller replaces, so
// the first of equals wins), and takes its height.
TEST(Grid, AttachNodesMatchesAScanInNodeOrder) {
    cNetwork net;
    std::mt19937 gen(4);
    std::uniform_int_distribution<int> coord(0, 40);
    for (int i = 0; i < 300; ++i)  // on a coarse lattice, so that many distances tie
        net._nodes.push_back(new Node(i, {coord(gen) * 5.0, coord(gen) * 0.5, coord(gen) * 5.0}, 0));
    net._nodes.push_back(new Node(300, net._nodes[7]->_pos, 0));  // a duplicate of an earlier node
    Grid g(box(0, 0, 200, 200), 5.0);
    g.attachNodes(net);
    for (const GridCell* c : g._cells) {
        const Point3d flat(c->_pos.x, 0.0, c->_pos.z);
        Node* expected = nullptr;
        double best = DBL_MAX;
        for (Node* n : net._nodes) {
            const double d = distance3d(flat, n->_pos);
            if (!expected || d < best) expected = n, best = d;
        }
        ASSERT_EQ(c->_nearest, expected) << c->_pos.x << " " << c->_pos.z;
        EXPECT_EQ(c->_pos.y, expected->_pos.y);
        EXPECT_EQ(c->_draw_pos.y, expected->_pos.y);
        EXPECT_EQ(c->_radial_pos.y, 0.0) << "the radial position keeps its height";
        EXPECT_EQ(c->_node_distance, distance2d(c->_pos, expected->_pos));
        EXPECT_EQ(c->_node_offset[1], 0.0);
        EXPECT_EQ(c->_node_offset[0], expected->_pos.x - c->_pos.x);
    }
    net.clear();
}

TEST(Grid, NodelessNetworkLeavesCellsUnattached) {
    cNetwork net;
    Grid g(box(0, 0, 20, 20), 5.0);
    g.attachNodes(net);
    for (const GridCell* c : g._cells) {
        EXPECT_EQ(c->_nearest, nullptr);
        EXPECT_EQ(c->_pos.y, 0.0);
    }
}

TEST(Grid, RadialPositionsFollowTheNearestNodesDistance) {
    cNetwork net;
    Node* a = new Node(0, {0, 0, 0}, 0);
    Node* b = new Node(1, {100, 0, 0}, 0);
    net._nodes = {a, b};
    a->_distance = 0.0;
    b->_distance = 250.0;
    Grid g(box(0, 0, 100, 0), 100.0);
    g.attachNodes(net);
    g.setRadialPositions(a->_pos);
    EXPECT_EQ(g._cells[1]->_radial_pos, Point3d(250, 0, 0));
    b->_distance = DBL_MAX;  // not reached: the cell stays where it is
    g.setRadialPositions(a->_pos);
    EXPECT_EQ(g._cells[1]->_radial_pos, g._cells[1]->_pos);
    net.clear();
}

TEST(NearestIndex, AgreesWithAScanOnRandomPoints) {
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> d(-100, 100);
    std::vector<Point3d> pts;
    for (int i = 0; i < 2000; ++i) pts.emplace_back(d(gen), d(gen) * 0.1, d(gen));
    pts.push_back(pts[10]);
    pts.emplace_back(kNaN, 0, 0);
    const NearestIndex index(pts);
    for (int q = 0; q < 500; ++q) {
        const Point3d p = q == 0 ? pts[10] : Point3d(d(gen), d(gen), d(gen));
        std::int64_t expected = -1;
        double best = DBL_MAX;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const double dist = distance3d(p, pts[i]);
            if (dist < best) expected = std::int64_t(i), best = dist;
        }
        ASSERT_EQ(index.nearest(p), expected);
    }
    EXPECT_EQ(index.nearest({kNaN, 0, 0}), -1);
    EXPECT_EQ(NearestIndex({}).nearest({0, 0, 0}), -1);
}

// Splatting: every data point within the radius (on the circle included) adds the value; the
// extraction divides by the hits.
TEST(ContourGrid, SplatsAreAveraged) {
    ContourGrid g;
    g.setup(box(0, 0, 40, 40), 10.0, 0.05, 0);
    g.splat({10, 0, 10}, 0.2, -1);
    g.splat({10, 0, 20}, 0.6, -1);
    // (10, 10) and (10, 20) lie on both circles: 0.4; (20, 10) only on the first: 0.2.
    auto value = [&](int j, int i) { return g._data_grid[static_cast<std::size_t>(i * 5 + j)].y; };
    g.extractContours();
    EXPECT_DOUBLE_EQ(value(1, 1), 0.4);
    EXPECT_DOUBLE_EQ(value(1, 2), 0.4);
    EXPECT_DOUBLE_EQ(value(2, 1), 0.2);
    EXPECT_DOUBLE_EQ(value(1, 3), 0.6);
    EXPECT_EQ(value(3, 3), 0.0);
    EXPECT_EQ(g._hits[1 * 5 + 1], 2);
    // The next splat starts from zero.
    g.splat({40, 0, 40}, 1.0, 0.0);
    EXPECT_EQ(value(1, 1), 0.0);
    EXPECT_EQ(value(4, 4), 1.0);
    EXPECT_EQ(g._hits[1 * 5 + 1], 0);
    // Not a number: nothing changes.
    g.splat({kNaN, 0, 0}, 1.0, -1);
    g.splat({0, 0, 0}, kNaN, -1);
    g.splat({0, 0, 0}, 1.0, kNaN);
    EXPECT_EQ(value(0, 0), 0.0);
}

// The index range of a splat gives what testing every data point gives.
TEST(ContourGrid, SplatMatchesTestingEveryPoint) {
    std::mt19937 gen(2);
    std::uniform_real_distribution<double> pos(-30, 330), val(0, 1), rad(-1, 45);
    ContourGrid g;
    g.setup(box(0.3, -7, 300.3, 200), 7.0, 0.05, 0);
    std::vector<double> sum(g._data_grid.size(), 0.0);
    std::vector<int> hits(g._data_grid.size(), 0);
    for (int k = 0; k < 400; ++k) {
        const Point3d p(pos(gen), 0, pos(gen) - 40);
        const double v = val(gen), r0 = rad(gen);
        const double r = r0 < 0 ? 7.0 : r0;
        g.splat(p, v, r0);
        for (std::size_t i = 0; i < g._data_grid.size(); ++i) {
            const double dx = g._data_grid[i].x - p.x, dz = g._data_grid[i].z - p.z;
            if (dx * dx + dz * dz <= r * r) sum[i] += v, ++hits[i];
        }
    }
    for (std::size_t i = 0; i < g._data_grid.size(); ++i) {
        ASSERT_EQ(g._data_grid[i].y, sum[i]) << i;
        ASSERT_EQ(g._hits[i], hits[i]) << i;
    }
}

TEST(ContourGrid, LevelsFromTheValueRange) {
    ContourGrid g = square(0.02, 0.93, 0.5, 0.5, 0, 0.05);
    ASSERT_EQ(g._levels.size(), 18u);
    EXPECT_DOUBLE_EQ(g._levels.front(), 0.05);
    EXPECT_DOUBLE_EQ(g._levels.back(), 0.90);
    EXPECT_EQ(g._levels[3], 4 * 0.05);
    EXPECT_EQ(g._min, 0.02);
    EXPECT_EQ(g._max, 0.93);
    EXPECT_DOUBLE_EQ(g._range, 0.91);
    EXPECT_TRUE(g._needs_reset);

    ContourGrid zeros = square(0, 0, 0, 0, 0, 0.05);
    EXPECT_TRUE(zeros._levels.empty());
    EXPECT_TRUE(zeros._contour_segs.empty());
}

// Values that are not finite, or that span too many levels: no levels, no hang.
TEST(ContourGrid, LevelsAreGuardedAndCapped) {
    EXPECT_TRUE(square(0, kInf, 0, 0, 0, 0.05)._levels.empty());
    EXPECT_TRUE(square(0, 1e12, 0, 0, 0, 0.05)._levels.empty());
    EXPECT_TRUE(square(0, 1, 0, 0, 0, 0.0)._levels.empty());
    EXPECT_TRUE(square(0, 1, 0, 0, 0, kNaN)._levels.empty());
    ContourGrid withNaN = square(kNaN, 1, 0, 0, 0, 0.5);
    EXPECT_EQ(withNaN._levels.size(), 2u) << "a NaN value takes no part in the range";
    EXPECT_TRUE(withNaN._contour_segs.empty()) << "nor in the squares";
    ContourGrid empty;
    empty.extractContours();
    EXPECT_TRUE(empty._levels.empty());
}

// Values so large that consecutive level numbers are no longer apart as doubles (above 2^53): the
// levels are counted, not stepped, so the extraction ends, each level once.
TEST(ContourGrid, LevelsOfHugeValuesEnd) {
    const struct {
        double low, high;
        std::size_t most;
    } cases[] = {{1e15, 1e15, 1}, {1e15, 1e15 + 40.0, 800}, {-1e15 - 40.0, -1e15, 800}};
    for (const auto& c : cases) {
        const ContourGrid g = square(c.low, c.high, c.low, c.high, 0, 0.05);
        EXPECT_LE(g._levels.size(), c.most) << c.low;
        for (std::size_t k = 1; k < g._levels.size(); ++k) ASSERT_LT(g._levels[k - 1], g._levels[k]) << c.low;
        EXPECT_LE(g._contour_segs.size(), 2 * g._levels.size()) << c.low;
    }
}

// Marching squares on one square of side 2 at level 0.5 (values 0 and 1: every crossing at the
// middle of its edge; the level 1.0 has no corner above it). Top (1, 0), right (2, 1), bottom (1, 2),
// left (0, 1).
TEST(ContourGrid, MarchingSquaresCasesAndSaddles) {
    const Point3d T(1, 0.5, 0), R(2, 0.5, 1), B(1, 0.5, 2), L(0, 0.5, 1);
    const struct {
        int index;
        std::vector<Seg> cut;     // saddle rule 0
        std::vector<Seg> joined;  // saddle rule 1
    } cases[] = {
        {1, {{T, L}}, {{T, L}}},   {14, {{T, L}}, {{T, L}}},  {2, {{T, R}}, {{T, R}}},
        {13, {{T, R}}, {{T, R}}},  {3, {{L, R}}, {{L, R}}},   {12, {{L, R}}, {{L, R}}},
        {4, {{R, B}}, {{R, B}}},   {11, {{R, B}}, {{R, B}}},  {6, {{T, B}}, {{T, B}}},
        {9, {{T, B}}, {{T, B}}},   {7, {{L, B}}, {{L, B}}},   {8, {{L, B}}, {{L, B}}},
        {5, {{R, B}, {L, T}}, {{T, R}, {B, L}}},
        {10, {{T, R}, {L, B}}, {{T, L}, {R, B}}},
    };
    for (const auto& c : cases)
        for (int saddle : {0, 1}) {
            const ContourGrid g = square(c.index & 1, (c.index >> 1) & 1, (c.index >> 2) & 1, (c.index >> 3) & 1,
                                         saddle, 0.5);
            ASSERT_EQ(g._levels, (std::vector<double>{0.5, 1.0})) << c.index;
            EXPECT_EQ(segments(g), saddle ? c.joined : c.cut) << "case " << c.index << " saddle " << saddle;
        }
    EXPECT_TRUE(square(0, 0, 0, 0, 0, 0.5)._contour_segs.empty());
    EXPECT_TRUE(square(1, 1, 1, 1, 0, 0.5)._contour_segs.empty());
}

// A corner equal to the level is not above it; a crossing on a corner moves to 1 % (or 99 %) of the
// edge.
TEST(ContourGrid, CrossingsOnCornersMoveInside) {
    // q0 = 0.5 (on the level), q1 = 1 above: case 2, top crossing at t = 0 -> 0.01 u.
    ContourGrid g = square(0.5, 1, 0, 0, 0, 0.5, 2.0);
    ASSERT_EQ(segments(g).size(), 1u);
    EXPECT_EQ(segments(g)[0].first, Point3d(0.02, 0.5, 0));
    EXPECT_EQ(segments(g)[0].second, Point3d(2, 0.5, 1));
    // q3 above, q2 on the level from below: bottom crossing at t = (0.5 - 1) * 2 / (0.5 - 1) = u -> 0.99 u.
    ContourGrid h = square(0, 0, 0.5, 1, 0, 0.5, 2.0);
    ASSERT_EQ(segments(h).size(), 1u);
    EXPECT_EQ(segments(h)[0].second, Point3d(0.99 * 2, 0.5, 2));
}

TEST(ContourGrid, SetValueHitsExactPointsOnly) {
    ContourGrid g;
    g.setup(box(0, 0, 10, 10), 5.0, 0.05, 0);
    g.setValue(5, 5, 2.0);
    g.setValue(5.0000001, 10, 3.0);
    int set = 0;
    for (const Point3d& d : g._data_grid) set += d.y != 0.0;
    EXPECT_EQ(set, 1);
    EXPECT_EQ(g._data_grid[4].y, 2.0);
}

// The contour drawing's ramp keeps its own constant, 4 pi in single precision: a hair away from the
// colour ramp's at its breakpoints.
TEST(ContourGrid, RampUsesFourPiInSinglePrecision) {
    double r, g, b;
    ContourGrid::rampColour(0.5, r, g, b);
    EXPECT_EQ(r, 0.5 - 0.5 * std::cos(12.566370964050293 * 0.5));
    EXPECT_NE(r, 0.0);
    EXPECT_NEAR(r, 0.0, 1e-12);
    EXPECT_EQ(g, 1.0);
    ContourGrid::rampColour(1.0, r, g, b);
    EXPECT_EQ(r, 1.0);
    ContourGrid::rampColour(kNaN, r, g, b);
    EXPECT_EQ(b, 1.0);
    ContourGrid::rampColour(0.125, r, g, b);
    EXPECT_NEAR(g, 0.5, 1e-6);
    EXPECT_EQ(b, 1.0);
}

// Kriged values reach the data points by index, exactly as setting each point by its position does.
TEST(KrigingContourGrid, KrigeSetsTheEstimates) {
    KrigingContourGrid g;
    g.setup(box(0, 0, 300, 200), 10.0, 0.05, 5000.0, 0);
    g.addSample({50, 0, 50}, 0.1);
    g.addSample({250, 0, 150}, 0.9);
    g.addSample({150, 0, 20}, 0.4);
    ASSERT_TRUE(g.krige(1));
    ContourGrid byPosition = g;
    for (Point3d& d : byPosition._data_grid) d.y = 0.0;
    for (const KrigingPoint& p : g._k._grid) byPosition.setValue(p.x, p.z, p.value);
    for (std::size_t k = 0; k < g._data_grid.size(); ++k) EXPECT_EQ(g._data_grid[k].y, byPosition._data_grid[k].y);
    g.extractContours();
    EXPECT_FALSE(g._levels.empty());
    EXPECT_FALSE(g._contour_segs.empty());
    EXPECT_GT(g._min, 0.1 - 0.01);
    EXPECT_LT(g._max, 0.9 + 0.01);
}
