#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "network_builder.h"

using namespace NetworkTool;

namespace {

// A model point for longitude lon, latitude lat and height h: (lon, h, -lat).
Point3d lonLat(double lon, double lat, double h = 0.0) {
    return {lon, h, -lat};
}

}  // namespace

// EPSG:2451 is JGD2000 / Japan Plane Rectangular CS IX: transverse Mercator on GRS 1980, origin
// 139°50'E 36°N, scale 0.9999, no false easting or northing, so the origin maps to (0, 0).
// The reference for 140°E 36°N, easting 15025.785 m and northing 12.846 m, was computed with PROJ's
// cs2cs from the zone's own definition ("+proj=tmerc +lat_0=36 +lon_0=139.8333333333333 +k=0.9999
// +x_0=0 +y_0=0 +ellps=GRS80") and agrees with "cs2cs EPSG:4326 EPSG:2451" (which prints northing
// first). A network point is (easting, height, -northing).
TEST(GeographicBuild, ProjectsIntoJapanPlaneRectangularIX) {
    std::vector<Segment> s{Segment({lonLat(139.0 + 50.0 / 60.0, 36.0), lonLat(140.0, 36.0, 7.0)}, 0, false)};
    cNetwork net = generateNetwork(s, nullptr, 2451);
    ASSERT_EQ(net._nodes.size(), 2u);
    Node* origin = net._nodes[0];
    EXPECT_NEAR(origin->_pos.x, 0.0, 1e-6);
    EXPECT_NEAR(origin->_pos.z, 0.0, 1e-6);
    Node* east = net._nodes[1];
    EXPECT_NEAR(east->_pos.x, 15025.785, 0.001);
    EXPECT_NEAR(east->_pos.z, -12.846, 0.001);
    EXPECT_EQ(east->_pos.y, 7.0);
    EXPECT_EQ(east->_longitude, 140.0);
    EXPECT_EQ(east->_latitude, 36.0);
    EXPECT_EQ(east->_draw_pos, east->_pos);
    ASSERT_EQ(net._edges.size(), 1u);
    EXPECT_NEAR(net._edges.begin()->second->_length, distance3d(origin->_pos, east->_pos), 1e-9);
}

// A curve with an interior point, a one-way street and a curve whose ends meet (no loop edge):
//   A --(mid)-- B --> C      and a closed curve at C
TEST(GeographicBuild, InteriorPointsOneWayAndNoLoops) {
    const Point3d a = lonLat(139.80, 35.70), mid = lonLat(139.81, 35.71), b = lonLat(139.82, 35.70);
    const Point3d c = lonLat(139.83, 35.70);
    std::vector<Segment> s{Segment({a, mid, b}, 0, false), Segment({b, c}, 0, true),
                           Segment({c, lonLat(139.84, 35.71), c}, 0, false)};
    std::vector<Segment> plain{Segment({a, mid, b}, 0, false)};
    cNetwork net = generateNetwork(s, nullptr, 2451);
    ASSERT_EQ(net._nodes.size(), 3u);
    ASSERT_EQ(net._edges.size(), 2u);
    Edge* ab = net.findEdge(net._nodes[0], net._nodes[1]);
    ASSERT_NE(ab, nullptr);
    ASSERT_EQ(ab->_points.size(), 1u);
    // The interior point is projected: about 1.1 km north of the line between the ends.
    EXPECT_GT(-ab->_points[0].z, -net._nodes[0]->_pos.z + 1000.0);
    Edge* bc = net.findEdge(net._nodes[1], net._nodes[2]);
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->cost(net._nodes[2]), DBL_MAX);
    EXPECT_LT(bc->cost(net._nodes[1]), DBL_MAX);
}

TEST(GeographicBuild, AnUnknownTargetGivesAnEmptyNetworkAndSaysWhy) {
    std::vector<Segment> s{Segment({lonLat(140, 36), lonLat(140.01, 36)}, 0, false)};
    GeoBuildReport report;
    testing::internal::CaptureStdout();
    cNetwork unknown = generateNetwork(s, nullptr, 999999, &report);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(unknown._nodes.empty());
    EXPECT_NE(out.find("EPSG:999999"), std::string::npos);
    EXPECT_NE(report.failure.find("EPSG:999999"), std::string::npos);
}

// A latitude of 140 degrees does not exist: its segment is left out whole (no untransformed
// coordinates slip through, no lone node is left behind), the other streets are built.
TEST(GeographicBuild, ASegmentWithAPointThatDoesNotTransformIsLeftOut) {
    std::vector<Segment> bad{Segment({lonLat(140, 36), lonLat(140.01, 36)}, 0, false),
                             Segment({lonLat(140.01, 36), lonLat(140.02, 37), lonLat(140, 140)}, 0, false),
                             Segment({lonLat(140.02, 36), lonLat(140, 140)}, 0, false),
                             Segment({lonLat(140.01, 36), lonLat(140.01, 36.01)}, 0, false)};
    GeoBuildReport report;
    testing::internal::CaptureStdout();
    cNetwork net = generateNetwork(bad, nullptr, 2451, &report);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(net._nodes.size(), 3u);
    EXPECT_EQ(net._edges.size(), 2u);
    for (Node* n : net._nodes) EXPECT_LT(std::abs(n->_latitude), 90.0);
    EXPECT_TRUE(report.failure.empty());
    EXPECT_EQ(report.untransformedSegments, 2u);
    EXPECT_NE(report.firstProblem.find("does not transform"), std::string::npos);
    EXPECT_NE(out.find("left out 2 segment(s)"), std::string::npos);
    net.clear();
}
