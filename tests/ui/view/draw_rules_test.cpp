// The drawing rules that need no OpenGL: the node value window, the rank rule, the node ramp, disc
// radii, palette indices, the slope measure and force-arrow widths.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "draw_rules.h"
#include "edge.h"
#include "node.h"
#include "segment.h"

namespace {

// One node filter case: the node's value, the filter setting, whether the node is shown, and a
// name that becomes the test's suffix. For a filter of 0.5 the cases pin the window to (0.475,
// 0.5]: 0.48 and 0.5 pass, 0.475 and 0.51 do not.
struct FilterCase {
    const char* name;
    double value, filter;
    bool shown;
};

class NodeFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NodeFilter, WindowOfTheValueFilter) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(nodeShownByFilter(c.value, c.filter), c.shown);
}

// The name lambda uses each case's name as the instance suffix, so every name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(Cases, NodeFilter,
                         ::testing::Values(FilterCase{"OneShowsEverything", 7.0, 1.0, true},
                                           FilterCase{"OneShowsNegative", -0.3, 1.0, true},
                                           FilterCase{"AtTheTop", 0.5, 0.5, true},
                                           FilterCase{"InsideTheWindow", 0.48, 0.5, true},
                                           FilterCase{"AtTheLowerBoundExcluded", 0.475, 0.5, false},
                                           FilterCase{"BelowTheWindow", 0.47, 0.5, false},
                                           FilterCase{"AboveTheWindow", 0.51, 0.5, false},
                                           FilterCase{"NaNOnlyWithoutFilter", NAN, 0.5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sorted ascending by value: index 0 lowest, index count - 1 highest.
std::vector<int> drawnIndices(int count, int topN) {
    // Each index from 0 to count - 1 is passed through the rank rule with the value filter already
    // passed (true), and the drawn ones are kept in ascending order.
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        if (nodeDrawnByRank(i, count, topN, true)) out.push_back(i);
    return out;
}

// Worked numbers: with 200 nodes and 150 the drawn indices are 51 to 199, 149 of them. With five
// nodes, 3 draws only index 2, 150 draws all five, and 99 and -2 draw none.
TEST(NodeRank, ZeroDrawsAllOneTheHighestHundredFiftyTheHighest149) {
    EXPECT_EQ(drawnIndices(5, 0), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(drawnIndices(5, 1), (std::vector<int>{4}));
    EXPECT_EQ(drawnIndices(5, 3), (std::vector<int>{2}));  // exactly the third highest
    EXPECT_EQ(drawnIndices(5, 99), (std::vector<int>{}));  // no 99th highest among five
    EXPECT_EQ(drawnIndices(200, 150).size(), 149u);
    EXPECT_EQ(drawnIndices(200, 150).front(), 51);
    EXPECT_EQ(drawnIndices(5, 150).size(), 5u);
    EXPECT_FALSE(nodeDrawnByRank(4, 5, 1, false));  // the filter applies first
    EXPECT_EQ(drawnIndices(5, -2), (std::vector<int>{}));
}

// Each call overwrites r, g, b, so every check reads only the colour of the value just given.
TEST(NodeRamp, NegativeIsBlackNaNAndZeroBlueOneRed) {
    double r, g, b;
    nodeRampColour(-0.3, r, g, b);
    EXPECT_EQ((std::vector<double>{r, g, b}), (std::vector<double>{0, 0, 0}));
    nodeRampColour(0.0, r, g, b);
    EXPECT_EQ((std::vector<double>{r, g, b}), (std::vector<double>{0, 0, 1}));
    nodeRampColour(NAN, r, g, b);
    EXPECT_EQ((std::vector<double>{r, g, b}), (std::vector<double>{0, 0, 1}));
    nodeRampColour(1.0, r, g, b);
    EXPECT_EQ((std::vector<double>{r, g, b}), (std::vector<double>{1, 0, 0}));
}

TEST(NodeDisc, MarkedNegativeNodesKeepTheRadiusOfZero) {
    // The base radius is 0.3 rounded to float and widened to double, times the scale 2, so
    // EXPECT_DOUBLE_EQ matches the rule's own float constant exactly.
    const double base = static_cast<double>(0.3f) * 2.0;
    EXPECT_DOUBLE_EQ(nodeDiscRadius(0.0, 2.0, false), base);
    EXPECT_DOUBLE_EQ(nodeDiscRadius(-0.3, 2.0, false), base);  // (t + 0.3) would be 0: invisible
    EXPECT_DOUBLE_EQ(nodeDiscRadius(NAN, 2.0, false), base);
    EXPECT_DOUBLE_EQ(nodeDiscRadius(0.7, 2.0, false), (0.7 + static_cast<double>(0.3f)) * 2.0);
    // With the last flag set the radius is the scale itself, whatever the value.
    EXPECT_DOUBLE_EQ(nodeDiscRadius(0.7, 2.0, true), 2.0);
}

TEST(Palette, IdsWrapAndNegativeIdsHaveNoEntry) {
    // Ids wrap modulo the palette size (600 % 517 = 83); a negative id or an empty palette gives
    // -1.
    EXPECT_EQ(paletteIndex(0, 517), 0);
    EXPECT_EQ(paletteIndex(516, 517), 516);
    EXPECT_EQ(paletteIndex(517, 517), 0);
    EXPECT_EQ(paletteIndex(600, 517), 83);
    EXPECT_EQ(paletteIndex(-1, 517), -1);
    EXPECT_EQ(paletteIndex(3, 0), -1);
}

//  a ---- b   length 10; the costs decide the slope
TEST(Slope, FlatIsZeroThirtyPercentDearerIsOneBlockedDirectionsDoNotCount) {
    Node a(0, Point3d(0, 0, 0), 0), b(1, Point3d(10, 0, 0), 0);
    Edge e(&a, &b, false, 0, Segment({a._pos, b._pos}, 0, false), 0.0, 0.0);
    e._length = 10.0;
    e._cost_ab = e._cost_ba = 10.0;
    EXPECT_DOUBLE_EQ(edgeSlope(e), 0.0);
    // A cost of 13 over a length of 10 is 30 percent dearer than flat, which measures as slope 1.
    e._cost_ab = 13.0;
    EXPECT_NEAR(edgeSlope(e), 1.0, 1e-12);
    e._cost_ab = DBL_MAX;  // one-way flat street: still flat
    EXPECT_DOUBLE_EQ(edgeSlope(e), 0.0);
    e._cost_ba = DBL_MAX;
    EXPECT_DOUBLE_EQ(edgeSlope(e), 0.0);
    e._cost_ab = e._cost_ba = 10.0;
    // A zero length gives slope 0 even though the costs are finite.
    e._length = 0.0;
    EXPECT_DOUBLE_EQ(edgeSlope(e), 0.0);
}

TEST(ForceWidth, AtLeastOne) {
    // Zero, NaN, infinity, negative and small widths all come out as 1; 2.0 gives 10.
    EXPECT_EQ(forceLineWidth(0.0), 1.0f);
    EXPECT_EQ(forceLineWidth(NAN), 1.0f);
    EXPECT_EQ(forceLineWidth(INFINITY), 1.0f);
    EXPECT_EQ(forceLineWidth(-2.0), 1.0f);
    EXPECT_EQ(forceLineWidth(0.1), 1.0f);
    EXPECT_EQ(forceLineWidth(2.0), 10.0f);
}

}  // namespace
