// The squared pick radius taken from the setting "hit_range".
#include <gtest/gtest.h>

#include <array>
#include <climits>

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

}  // namespace
