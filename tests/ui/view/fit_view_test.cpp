// The fitted top view: its zoom is finite and positive whatever the window and the network's box.
#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "camera.h"
#include "fit_view.h"

namespace {

gmtl::AABoxd box(double x0, double z0, double x1, double z1) {
    return gmtl::AABoxd(Point3d(x0, 0, z0), Point3d(x1, 0, z1));
}

// The zoom that shows `half` world units either side of the centre on the limiting side, margin kept.
double fitted(double half) {
    return double(float(half / kFitViewFill));
}

TEST(FitView, LooksDownAtTheCentreWithTheLargerZoom) {
    // 2000 x 500 world units in a 1000 x 500 window: x limits (1000 either side of the centre shows
    // 2000 units across the 1000 pixels), z would need only 500.
    const FitView v = fitTopView(Point3d(10, 2, 30), box(0, 0, 2000, 500), 0, 0, 1000, 500);
    EXPECT_EQ(v.lookAt, Point3d(10, 2, 30));
    EXPECT_EQ(v.eye, Point3d(10, 102, 30));
    EXPECT_EQ(v.up, Point3d(0, 0, -1));
    EXPECT_DOUBLE_EQ(v.zoom, fitted(1000.0));
    // The viewport's origin is taken off its size: 900 units across 900 pixels.
    EXPECT_DOUBLE_EQ(fitTopView(Point3d(), box(0, 0, 900, 0), 100, 0, 1000, 500).zoom, fitted(450.0));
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
        ClampCase{"empty viewport", box(0, 0, 2, 1), 0, 0, 0, 0, fitted(1.0)},
        ClampCase{"negative span", box(0, 0, 2, 1), 50, 50, 10, 10, fitted(1.0)},
        // o (a one-node network): nothing to measure
        ClampCase{"single node", box(5, 5, 5, 5), 0, 0, 800, 600, kFitViewFallbackZoom},
        // o---o---o (a straight line along x): the x extent decides
        ClampCase{"line along x", box(0, 7, 800, 7), 0, 0, 800, 600, fitted(400.0)},
        ClampCase{"line along z", box(3, 0, 3, 600), 0, 0, 800, 600, fitted(400.0)},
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

// The fitted camera, applied to windows from 640 x 480 to 3840 x 2160, shows the whole box with a
// small margin and spans most of the window on the limiting side.
struct WindowCase {
    int w, h;
};

class FitViewWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(FitViewWindowTest, TheWholeBoxIsSeenAndFillsTheLimitingSide) {
    const WindowCase c = GetParam();
    // Boxes wider than high, higher than wide and square, away from the origin.
    const gmtl::AABoxd boxes[] = {box(-5000, 1000, 15000, 9000), box(300, -4000, 900, 6000),
                                  box(10, 10, 110, 110), box(0, 0, 40000, 39000)};
    for (const gmtl::AABoxd& b : boxes) {
        const Point3d lo = b.getMin(), hi = b.getMax();
        const Point3d centre = (lo + hi) * 0.5;
        const FitView fit = fitTopView(centre, b, 0, 0, c.w, c.h);
        sg::Camera cam;
        cam.setViewport(0, 0, c.w, c.h, double(c.w) / c.h);
        cam.setOrthoView(fit.eye, fit.lookAt, fit.up, fit.zoom, -1e6, 1e6);
        const sg::Camera::Projection p = cam.projection();
        // Looking down with up = -z: window x is world x, window up is world -z.
        const double shownX = p.right - p.left, shownZ = p.top - p.bottom;
        const double sizeX = hi.x - lo.x, sizeZ = hi.z - lo.z;
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " box " +
                                 std::to_string(sizeX) + " x " + std::to_string(sizeZ);
        EXPECT_LE(sizeX, shownX * 0.95) << what;
        EXPECT_LE(sizeZ, shownZ * 0.95) << what;
        const double fill = std::max(sizeX / shownX, sizeZ / shownZ);
        EXPECT_GT(fill, 0.88) << what;
        // The same share of the window in pixels, whatever its size.
        EXPECT_NEAR(fill, kFitViewFill, 1e-4) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, FitViewWindowTest,
                         ::testing::Values(WindowCase{640, 480}, WindowCase{800, 600}, WindowCase{1000, 1000},
                                           WindowCase{1280, 800}, WindowCase{1920, 1080},
                                           WindowCase{2560, 1440}, WindowCase{3840, 2160},
                                           WindowCase{600, 1000}, WindowCase{2160, 3840}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST(FitView, ACentreThatIsNotFiniteLooksAtTheOrigin) {
    const FitView v = fitTopView(Point3d(nan, 0, inf), box(0, 0, 10, 10), 0, 0, 100, 100);
    EXPECT_EQ(v.lookAt, Point3d(0, 0, 0));
    EXPECT_EQ(v.eye, Point3d(0, 100, 0));
}

}  // namespace
