// The squared pick radius taken from the setting "hit_range", and the distance from the cursor to a
// street's drawn line, by which the disconnect click picks it.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "network/graph_fixture.h"
#include "pick.h"

namespace {

struct HitRangeCase {
    int hitRange;
    int squared;
};

void PrintTo(const HitRangeCase& c, std::ostream* os) {
    *os << c.hitRange;
}

class HitRangeSquared : public ::testing::TestWithParam<HitRangeCase> {};

TEST_P(HitRangeSquared, FitsAnIntWhateverTheRange) {
    EXPECT_EQ(hitRangeSquared(GetParam().hitRange), GetParam().squared);
}

INSTANTIATE_TEST_SUITE_P(Cases, HitRangeSquared,
                         ::testing::Values(HitRangeCase{100, 10000}, HitRangeCase{20, 400},
                                           HitRangeCase{0, 0}, HitRangeCase{-100, 10000},
                                           HitRangeCase{46340, 2147395584},  // 46 340² in single precision
                                           HitRangeCase{46341, INT_MAX},     // 2 147 488 281 > INT_MAX
                                           HitRangeCase{-46341, INT_MAX}, HitRangeCase{1000000, INT_MAX},
                                           HitRangeCase{INT_MAX, INT_MAX}, HitRangeCase{INT_MIN, INT_MAX}));

// A huge range picks what lies anywhere in a window, and never nothing (as a wrapped square would).
TEST(HitRangeSquaredPick, HugeRangePicksAcrossTheWindow) {
    const std::array<double, 3> corner{{3840.0, 2160.0, 0.9}};
    for (int range : {46341, 100000, INT_MAX})
        EXPECT_TRUE(withinPickRadius(corner, 0, 0, hitRangeSquared(range)));
}

// ---- distance to a drawn line ----------------------------------------------------------------------

using Line = std::vector<std::array<double, 3>>;

struct LineCase {
    const char* name;
    Line line;
    double cx, cy;
    double distance2;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineDistance : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineDistance, IsTheNearestPointOfAnySegment) {
    const LineCase& c = GetParam();
    EXPECT_DOUBLE_EQ(pickDistance2(c.line, c.cx, c.cy), c.distance2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineDistance,
    ::testing::Values(
        LineCase{"OnePointIsAPoint", {{{10, 10, 0.5}}}, 13, 14, 25.25},
        LineCase{"BesideTheMiddleOfASegment", {{{0, 0, 0}}, {{100, 0, 0}}}, 40, 7, 49},
        LineCase{"PastAnEndIsThatEnd", {{{0, 0, 0}}, {{100, 0, 0}}}, 103, 4, 25},
        LineCase{"BeforeTheStartIsTheStart", {{{0, 0, 0}}, {{100, 0, 0}}}, -6, 8, 100},
        LineCase{"ARepeatedPointIsAPoint", {{{5, 5, 0}}, {{5, 5, 0}}}, 8, 9, 25},
        // Depth 0 at one end, 1 at the other: 0.5 halfway, as a point there would be measured.
        LineCase{"DepthAlongTheSegment", {{{0, 0, 0}}, {{100, 0, 1}}}, 50, 0, 0.25},
        // A U whose chord (0,0)-(100,0) has its middle at (50,0): the cursor at the bottom of the U
        // lies on the line though 100 from the chord's middle.
        LineCase{"TheBottomOfAU", {{{0, 0, 0}}, {{0, 100, 0}}, {{100, 100, 0}}, {{100, 0, 0}}}, 50, 100, 0},
        LineCase{
            "TheNearerOfTwoArms", {{{0, 0, 0}}, {{0, 100, 0}}, {{100, 100, 0}}, {{100, 0, 0}}}, 93, 50, 49}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(LineDistance, NoPointIsInfinitelyFarAndANaNPointCountsForNothing) {
    EXPECT_EQ(pickDistance2(Line{}, 0, 0), HUGE_VAL);
    const Line broken{{{0, 0, 0}}, {{NAN, 0, 0}}, {{100, 0, 0}}, {{100, 10, 0}}};
    EXPECT_DOUBLE_EQ(pickDistance2(broken, 103, 5), 9.0);
}

// ---- the street the disconnect click takes --------------------------------------------------------

// Window points (y down). A long street runs from (0, 100) to (1000, 100), its midpoint at (500, 100);
// a short one hangs below its east end, from (1000, 100) to (1000, 160), its midpoint at (1000, 130);
// a third is bowed: it leaves (0, 300), runs along y = 400 and comes back to (300, 300), so its chord's
// middle (150, 300) lies 100 from its drawn bottom.
//
//   (0,100) ============================= (1000,100)
//                                               | short
//   (0,300)          (300,300)                  (1000,160)
//      |                 |     bowed
//   (0,400) ---------- (300,400)
class StreetPick : public ::testing::Test {
protected:
    void SetUp() override {
        g.nodes(6);
        lng = g.edge(0, 1, 1.0);
        shrt = g.edge(1, 2, 1.0);
        bowed = g.edge(3, 4, 1.0);
        lay(lng, {{{0, 100, 0}}, {{250, 100, 0}}, {{750, 100, 0}}, {{1000, 100, 0}}});
        lay(shrt, {{{1000, 100, 0}}, {{1000, 160, 0}}});
        lay(bowed, {{{0, 300, 0}}, {{0, 400, 0}}, {{300, 400, 0}}, {{300, 300, 0}}});
    }
    // The drawn strip, and the midpoint of its ends as the view projects it for the edge labels.
    static void lay(Edge* e, const Line& strip) {
        e->_screen_strip = strip;
        for (int i = 0; i < 3; ++i) e->_screen_pos[i] = (strip.front()[i] + strip.back()[i]) / 2.0;
    }
    // The rule the click followed before: the nearest midpoint within the radius.
    Edge* nearestMidpoint(double cx, double cy, int hitRange2) const {
        Edge* best = nullptr;
        double bestD2 = 0.0;
        for (const auto& entry : g.net._edges) {
            const double d2 = pickDistance2(entry.second->_screen_pos, cx, cy);
            if (d2 < hitRange2 && (!best || d2 < bestD2)) best = entry.second, bestD2 = d2;
        }
        return best;
    }
    TestGraph g;
    Edge *lng = nullptr, *shrt = nullptr, *bowed = nullptr;
};

TEST_F(StreetPick, TheStreetUnderTheCursorNotTheNearestMidpoint) {
    const int r2 = 100 * 100;
    const struct {
        const char* where;
        double cx, cy;
        Edge* want;
    } cases[] = {
        {"on the long street near its east end", 960, 102, lng},
        {"on the short street", 1003, 135, shrt},
        {"just below the bottom of the bowed street", 150, 402, bowed},
        {"on the long street far from both ends", 500, 95, lng},
    };
    for (const auto& c : cases) EXPECT_EQ(pickEdge(g.net._edges, c.cx, c.cy, r2), c.want) << c.where;
    // Where the nearest midpoint went wrong: by the long street's east end it is the short street's,
    // and none lies within the radius of the bowed street's bottom.
    EXPECT_EQ(nearestMidpoint(960, 102, r2), shrt);
    EXPECT_EQ(nearestMidpoint(150, 402, r2), nullptr);
}

TEST_F(StreetPick, OnlyWithinTheRadiusAndTheEarlierOfEquallyNearOnes) {
    // 30 below the bowed street's bottom: outside a radius of 30 (strict), inside one of 31.
    EXPECT_EQ(pickEdge(g.net._edges, 150, 430, 900), nullptr);
    EXPECT_EQ(pickEdge(g.net._edges, 150, 430, 961), bowed);
    // (1000, 100) is the end of both the long and the short street: the long one comes first in the
    // map.
    ASSERT_EQ(g.net._edges.begin()->second, lng);
    EXPECT_EQ(pickEdge(g.net._edges, 1000, 100, 100), lng);
    EXPECT_EQ(pickEdge(g.net._edges, 1000, 101, 100), shrt);
}

TEST_F(StreetPick, AStreetWithoutAStripIsTakenAtItsMidpoint) {
    shrt->_screen_strip.clear();
    EXPECT_EQ(pickEdge(g.net._edges, 1000, 125, 100), shrt);
    EXPECT_EQ(pickEdge(g.net._edges, 1000, 145, 100), nullptr);
}

}  // namespace
