#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera_math.h"

namespace {

struct ZoomCase {
    float zoom;
    int amount;
    float expected;
};

class OrthoZoomStepTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(OrthoZoomStepTest, StepsByTheBandOfTheZoom) {
    const ZoomCase& c = GetParam();
    EXPECT_FLOAT_EQ(orthoZoomStep(c.zoom, c.amount), c.expected) << c.zoom << " by " << c.amount;
}

INSTANTIATE_TEST_SUITE_P(Bands, OrthoZoomStepTest,
                         ::testing::Values(ZoomCase{50.0f, 120, 47.0f},     // 10 < zoom <= 100: k = 1
                                           ZoomCase{5.0f, 120, 4.7f},       // zoom <= 10: k = 0.1
                                           ZoomCase{1000.0f, 120, 970.0f},  // zoom > 200: k = 10
                                           ZoomCase{0.05f, 120, 0.1f},      // below zero: 0.1
                                           ZoomCase{10.0f, 100, 9.75f},     // band edges belong below
                                           ZoomCase{100.0f, 100, 97.5f},
                                           ZoomCase{150.0f, 100, 145.0f},  // 100 < zoom <= 200: k = 2
                                           ZoomCase{200.0f, 100, 195.0f}, ZoomCase{200.5f, 100, 175.5f},
                                           ZoomCase{50.0f, -120, 53.0f},  // a negative amount zooms out
                                           ZoomCase{3.0f, 1200, 0.1f},
                                           ZoomCase{std::numeric_limits<float>::quiet_NaN(), 120, 0.1f},
                                           // above 1000: 3 % of the zoom per notch of 120
                                           ZoomCase{1000.5f, 120, 970.485f}, ZoomCase{10000.0f, 120, 9700.0f},
                                           ZoomCase{10000.0f, -120, 10000.0f / 0.97f},
                                           ZoomCase{2000.0f, 240, 2000.0f * 0.97f * 0.97f},
                                           ZoomCase{4000.0f, 60, 4000.0f * 0.98488578f},
                                           ZoomCase{50000.0f, 120000, 0.1f}));

// Zooming from a city-sized fit (about 10 000) in to 1000 takes tens of notches, not hundreds, and
// each notch is the same share of the zoom whatever the zoom.
TEST(OrthoZoomStep, AboveAThousandANotchIsAFixedShare) {
    float zoom = 10000.0f;
    int notches = 0;
    while (zoom > 1000.0f && notches < 1000) {
        const float next = orthoZoomStep(zoom, 120);
        EXPECT_NEAR(next / zoom, 0.97, 1e-5) << zoom;
        zoom = next;
        ++notches;
    }
    EXPECT_EQ(notches, 76);
    // Zooming out again retraces the way (within the one notch that crossed 1000).
    for (int i = 0; i < notches; ++i) zoom = orthoZoomStep(zoom, -120);
    EXPECT_NEAR(zoom, 10000.0f, 100.0f);
    // At and below 1000 the steps stay as they were: 3 % at 1000, 30 units of 970.
    EXPECT_FLOAT_EQ(orthoZoomStep(1000.0f, 120), 970.0f);
    EXPECT_FLOAT_EQ(orthoZoomStep(970.0f, 120), 940.0f);
}

TEST(ViewToWorld, MapsRightUpForwardOntoTheView) {
    // Looking down -z with y up: right is +x.
    Point3d p = viewToWorld({0, 0, -5}, {0, 1, 0}, {1, 2, 3}, {10, 20, 30});
    EXPECT_NEAR(p.x, 11, 1e-12);
    EXPECT_NEAR(p.y, 22, 1e-12);
    EXPECT_NEAR(p.z, 27, 1e-12);
    // A tilted up vector is made square to the direction.
    p = viewToWorld({0, 0, -1}, {0, 1, 1}, {0, 1, 0}, {});
    EXPECT_NEAR(p.y, 1, 1e-12);
    EXPECT_NEAR(p.z, 0, 1e-12);
}

TEST(ViewToWorld, DegenerateDirectionsStayFinite) {
    EXPECT_TRUE(viewToWorld({0, 5, 0}, {0, 1, 0}, {1, 1, 1}, {}).isFinite());
    EXPECT_TRUE(viewToWorld({0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {}).isFinite());
}

TEST(RotateVector, FollowsTheRightHandRule) {
    Point3d v = rotateVector({0, 2, 0}, 90, {1, 0, 0});  // x about +y goes to -z
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, 0, 1e-12);
    EXPECT_NEAR(v.z, -1, 1e-6);
    v = rotateVector({0, 0, 1}, 90, {1, 0, 0});  // x about +z goes to +y
    EXPECT_NEAR(v.y, 1, 1e-6);
    v = rotateVector({1, 1, 1}, 120, {1, 0, 0});  // a third turn about the diagonal
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, 1, 1e-6);
    EXPECT_NEAR(v.z, 0, 1e-6);
}

TEST(RotateVector, ZeroOrBrokenAxisKeepsTheVector) {
    EXPECT_EQ(rotateVector({0, 0, 0}, 45, {1, 2, 3}), Point3d(1, 2, 3));
    EXPECT_EQ(rotateVector({NAN, 0, 0}, 45, {1, 2, 3}), Point3d(1, 2, 3));
}

TEST(PerspectiveClipPlanes, KeepsAValidFrustum) {
    ClipPlanes p = perspectiveClipPlanes(0.5, 2000, 1000, 100);
    EXPECT_EQ(p.nearZ, 0.5);
    EXPECT_EQ(p.farZ, 2000);
}

struct PlanesCase {
    double nearZ, farZ, sceneSize, eyeDistance;
};

class PerspectiveClipPlanesTest : public ::testing::TestWithParam<PlanesCase> {};

TEST_P(PerspectiveClipPlanesTest, DerivesAPositiveNearAndAFarBeyondIt) {
    const PlanesCase& c = GetParam();
    ClipPlanes p = perspectiveClipPlanes(c.nearZ, c.farZ, c.sceneSize, c.eyeDistance);
    EXPECT_TRUE(std::isfinite(p.nearZ) && std::isfinite(p.farZ));
    EXPECT_GT(p.nearZ, 0);
    EXPECT_GT(p.farZ, p.nearZ);
    // Everything within the scene's reach of the eye stays inside the frustum.
    double reach = (std::isfinite(c.sceneSize) ? c.sceneSize : 0) + c.eyeDistance;
    EXPECT_GE(p.farZ, reach);
    if (!(c.nearZ > 0)) {
        EXPECT_LE(p.nearZ, reach * 0.01 + 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StoredPlanes, PerspectiveClipPlanesTest,
    ::testing::Values(PlanesCase{-1e6, 1e6, 5000, 100},                        // the fitted top view
                      PlanesCase{-1.1754943508222875e-38, 3.4e38, 5000, 100},  // the load defaults
                      PlanesCase{0, 1e6, 5000, 100}, PlanesCase{0, 0, 5000, 100},
                      PlanesCase{NAN, NAN, 300, 10}, PlanesCase{10, 5, 300, 10},  // far before near
                      PlanesCase{-1, 1, 0, 0}, PlanesCase{-1, 1, NAN, 50}));

}  // namespace
