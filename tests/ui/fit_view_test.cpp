// The fitted top view: its zoom is finite and positive whatever the window and the network's box.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "fit_view.h"

namespace {

gmtl::AABoxd box(double x0, double z0, double x1, double z1) {
    return gmtl::AABoxd(Point3d(x0, 0, z0), Point3d(x1, 0, z1));
}

TEST(FitView, LooksDownAtTheCentreWithTheLargerZoom) {
    // 2000 x 500 world units in a 1000 x 500 window: x needs 2000, z needs 1000.
    const FitView v = fitTopView(Point3d(10, 2, 30), box(0, 0, 2000, 500), 0, 0, 1000, 500);
    EXPECT_EQ(v.lookAt, Point3d(10, 2, 30));
    EXPECT_EQ(v.eye, Point3d(10, 102, 30));
    EXPECT_EQ(v.up, Point3d(0, 0, -1));
    EXPECT_DOUBLE_EQ(v.zoom, 2000.0);
    // The viewport's origin is taken off its size.
    EXPECT_DOUBLE_EQ(fitTopView(Point3d(), box(0, 0, 900, 0), 100, 0, 1000, 500).zoom, 1000.0);
}

struct ClampCase {
    const char* what;
    gmtl::AABoxd frame;
    int x, y, w, h;
    double zoom;  // expected
};

class FitViewClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(FitViewClampTest, ZoomIsFiniteAndPositive) {
    const ClampCase c = GetParam();
    const FitView v = fitTopView(Point3d(1, 2, 3), c.frame, c.x, c.y, c.w, c.h);
    EXPECT_TRUE(std::isfinite(v.zoom)) << c.what;
    EXPECT_DOUBLE_EQ(v.zoom, c.zoom) << c.what;
}

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Degenerate, FitViewClampTest,
    ::testing::Values(
        // Before the first paint the viewport is empty: one pixel stands for it.
        ClampCase{"empty viewport", box(0, 0, 2, 1), 0, 0, 0, 0, 2000.0},
        ClampCase{"negative span", box(0, 0, 2, 1), 50, 50, 10, 10, 2000.0},
        // o (a one-node network): nothing to measure
        ClampCase{"single node", box(5, 5, 5, 5), 0, 0, 800, 600, kFitViewFallbackZoom},
        // o---o---o (a straight line along x): the x extent decides
        ClampCase{"line along x", box(0, 7, 800, 7), 0, 0, 800, 600, 1000.0},
        ClampCase{"line along z", box(3, 0, 3, 600), 0, 0, 800, 600, 1000.0},
        ClampCase{"infinite box", box(-inf, 0, inf, 0), 0, 0, 800, 600, kFitViewFallbackZoom},
        ClampCase{"NaN box", box(nan, nan, nan, nan), 0, 0, 800, 600, kFitViewFallbackZoom},
        ClampCase{"inverted box", box(10, 10, 0, 0), 0, 0, 800, 600, kFitViewFallbackZoom},
        ClampCase{"tiny box", box(0, 0, 1e-9, 1e-9), 0, 0, 800, 600, kFitViewMinimumZoom}),
    [](const ::testing::TestParamInfo<ClampCase>& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(FitView, ACentreThatIsNotFiniteLooksAtTheOrigin) {
    const FitView v = fitTopView(Point3d(nan, 0, inf), box(0, 0, 10, 10), 0, 0, 100, 100);
    EXPECT_EQ(v.lookAt, Point3d(0, 0, 0));
    EXPECT_EQ(v.eye, Point3d(0, 100, 0));
}

}  // namespace
