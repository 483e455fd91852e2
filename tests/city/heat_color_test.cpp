/*
 * Checks the heat colour ramp through both the integer heatColor and the floating heatColorF, each
 * case of the table giving an input and its expected 0..255 channels, then checks that heatColorF
 * has no jump at the inner band edges.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "heat_color.h"

namespace {

struct RampCase {
    double x;
    int r, g, b;
};

// Blue (0) through cyan, green and yellow to red (1); below 0 and NaN blue, from 1 up red.
void PrintTo(const RampCase& c, std::ostream* os) {
    *os << c.x;
}

const RampCase kRamp[] = {
    {0.0, 0, 0, 255},       {0.125, 0, 127, 255},  {0.25, 0, 255, 255}, {0.375, 0, 255, 127},
    {0.5, 0, 255, 0},       {0.625, 127, 255, 0},  {0.75, 255, 255, 0}, {0.875, 255, 127, 0},
    {1.0, 255, 0, 0},       {7.5, 255, 0, 0},      {-0.1, 0, 0, 255},   {std::nan(""), 0, 0, 255},
    {-INFINITY, 0, 0, 255}, {INFINITY, 255, 0, 0},
};

class HeatColor : public ::testing::TestWithParam<RampCase> {};

TEST_P(HeatColor, MapsValueToRampColour) {
    const RampCase& c = GetParam();
    // Starting at -1 makes a channel that heatColor leaves unwritten fail its check.
    int r = -1, g = -1, b = -1;
    heatColor(c.x, r, g, b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
    double rf, gf, bf;
    heatColorF(c.x, rf, gf, bf);
    // Truncation, not rounding: a half channel gives 0.5 * 255 = 127.5, which the cast makes the
    // 127 of the table.
    EXPECT_EQ(static_cast<int>(rf * 255.0), c.r);
    EXPECT_EQ(static_cast<int>(gf * 255.0), c.g);
    EXPECT_EQ(static_cast<int>(bf * 255.0), c.b);
}

INSTANTIATE_TEST_SUITE_P(Ramp, HeatColor, ::testing::ValuesIn(kRamp));

TEST(HeatColorF, RampIsContinuousAtTheBandEdges) {
    for (double edge : {0.25, 0.5, 0.75}) {
        double r0, g0, b0, r1, g1, b1;
        // One step of 1e-9 below each edge must land within 1e-6 of the edge's colour, so any jump
        // between bands fails.
        heatColorF(edge - 1e-9, r0, g0, b0);
        heatColorF(edge, r1, g1, b1);
        EXPECT_NEAR(r0, r1, 1e-6) << edge;
        EXPECT_NEAR(g0, g1, 1e-6) << edge;
        EXPECT_NEAR(b0, b1, 1e-6) << edge;
    }
}

}  // namespace
