/*
 * Exercises SpatialToolBase's openness check and the helpers around it, using models built in
 * memory and, at the end, models generated as files. setup, or initPhysics on ready triangles,
 * turns the visible mesh faces into a ray-test world split into parts and sets _maxRange. check
 * then casts the fixed upper-hemisphere directions from a node and either keeps hits and ray lines
 * or writes the value into the node's edges; checkAll does the same across threads. reset drops
 * the world, and a Progress stop request makes setup, initPhysics, checkAll and the point drawing
 * give up with nothing written. Further tests cover the model-to-scene mapping (x, y, z) to (x, z,
 * -y), the check-area perimeter, random points inside it, the banded polygon index against the
 * plain even-odd test, and the XZY point order.
 */
#include <gtest/gtest.h>

#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "check_area.h"
#include "common/prompt_stop.h"
#include "exonx_model.h"
#include "network.h"
#include "node.h"
#include "progress.h"
#include "spatial_tool_base.h"
#include "spherical_point.h"

namespace {

// Quiet NaN used to build non-finite vertices, perimeter points and query coordinates.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds models in model coordinates (z up) without a file.
struct ModelBuilder {
    // Filled directly through the model's public containers, so no file reader is involved;
    // objects refer to meshes and curves by their index in those containers.
    EXONX_Model model;
    // Layer 0 is visible, layer 1 is not (its flag is false), and layer 2 carries the check-area
    // name in mixed case. Tests that pass layer index 7 rely on there being only these three.
    ModelBuilder() {
        model._layers.push_back({0, "buildings", true});
        model._layers.push_back({1, "off", false});
        model._layers.push_back({2, "Spatial_Check_Area", true});
    }
    void addMesh(const std::vector<Point3d>& vertices, const std::vector<ModelMeshFace>& faces, int layer = 0,
                 bool hidden = false) {
        model._meshes.push_back({vertices, faces});
        ModelObject o;
        o.type = ModelObjectType::Mesh;
        o.layerIndex = layer;
        o.hidden = hidden;
        // The object points at the mesh just pushed, so meshes and objects must be appended
        // together, as here.
        o.geometryIndex = static_cast<int>(model._meshes.size()) - 1;
        model._objects.push_back(o);
    }
    // A closed box of six quads between two model-space corners.
    void addBox(const Point3d& lo, const Point3d& hi, int layer = 0) {
        std::vector<Point3d> v;
        // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z from hi or lo. For example, corner 5
        // (binary 101) is (hi.x, lo.y, hi.z).
        for (int i = 0; i < 8; ++i)
            v.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        auto q = [](int a, int b, int c, int d) { return ModelMeshFace{4, {{a, b, c, d}}}; };
        // The faces are z = lo, z = hi, y = lo, y = hi, x = lo and x = hi, each with its corners
        // in order round the quad. The face fetch splits each quad into two triangles, giving
        // twelve per box.
        addMesh(v, {q(0, 1, 3, 2), q(4, 5, 7, 6), q(0, 1, 5, 4), q(2, 3, 7, 6), q(0, 2, 6, 4), q(1, 3, 7, 5)},
                layer);
    }
    // Curve objects get no mesh and, as the tests show, add no faces; perimeter extraction reads
    // their pointsAtIntegers.
    void addCurve(CurveKind kind, const std::vector<Point3d>& points, int layer, bool hidden = false) {
        ModelCurve c;
        c.kind = kind;
        c.pointsAtIntegers = points;
        model._curves.push_back(c);
        ModelObject o;
        o.type = ModelObjectType::Curve;
        o.layerIndex = layer;
        o.hidden = hidden;
        o.geometryIndex = static_cast<int>(model._curves.size()) - 1;
        model._objects.push_back(o);
    }
};

// A node with a few edges to neighbours, the way a network owns them.
struct Star {
    // The network holds the nodes in _nodes and creates the edges through addEdge; the Star keeps
    // raw pointers into it and owns nothing itself.
    cNetwork net;
    Node* centre;
    std::vector<Edge*> edges;
    explicit Star(const Point3d& pos, int arms = 2) {
        centre = new Node(0, pos, 0);
        net._nodes.push_back(centre);
        for (int i = 0; i < arms; ++i) {
            // Arm i ends 5 * (i + 1) along scene x, so two arms put the neighbours at x + 5 and x
            // + 10; their ids run 1, 2, ... after the centre's 0.
            Node* other = new Node(i + 1, pos + Point3d(5.0 * (i + 1), 0, 0), 0);
            net._nodes.push_back(other);
            // The centre is _node_a of the first arm and _node_b of the others.
            edges.push_back(i == 0 ? net.addEdge(centre, other, false, 0, 0, 0)
                                   : net.addEdge(other, centre, false, 0, 0, 0));
        }
    }
};

// Mean free length / range of rays from p + (0, 1.5, 0) toward p + range * d, measured from p, out of
// an axis-aligned box (scene coordinates) that contains the ray origin.
double analyticBoxOpenness(const std::vector<Point3d>& dirs, const Point3d& p, double range,
                           const Point3d& lo, const Point3d& hi) {
    // The eye sits 1.5 above the node in scene y (up), yet the free lengths below are measured
    // from the node itself.
    const Point3d e = p + Point3d(0, 1.5, 0);
    double sum = 0.0;
    for (const Point3d& d : dirs) {
        // r runs from the eye to the ray's target, which lies range away from the node along d, so
        // t = 1 reaches that target.
        Point3d r = p + d * range - e;
        double t = INFINITY;
        const double rc[3] = {r.x, r.y, r.z}, ec[3] = {e.x, e.y, e.z}, lc[3] = {lo.x, lo.y, lo.z},
                     hc[3] = {hi.x, hi.y, hi.z};
        // Slab exit: the origin is inside the box, so along each axis the ray leaves through hi
        // when moving up and through lo when moving down. The nearest of these exits is the first
        // wall hit; an axis with a zero component is never left and is skipped.
        for (int k = 0; k < 3; ++k) {
            if (rc[k] > 0) t = std::min(t, (hc[k] - ec[k]) / rc[k]);
            if (rc[k] < 0) t = std::min(t, (lc[k] - ec[k]) / rc[k]);
        }
        // A wall at or before the target (t <= 1) cuts the ray to its node-to-hit distance;
        // otherwise the whole range counts. Example: p (1, 0.5, -2), range 30, d (1, 0, 0) gives e
        // (1, 2, -2) and r (30, -1.5, 0). The x wall gives t = 9 / 30 = 0.3, the hit is (10, 1.55,
        // -2), and the length from p is sqrt(81 + 1.1025), about 9.06.
        sum += t <= 1.0 ? (e + r * t - p).length() : range;
    }
    // Normalised by the range, so a node whose rays all run free scores exactly 1.
    return sum / (dirs.size() * range);
}

// The model box x -10..10, y -8..12, z -1..20 is the scene box x -10..10, y -1..20, z -12..8.
const Point3d kModelLo(-10, -8, -1), kModelHi(10, 12, 20);
// Scene = (model x, model z, -model y), which turns the model box above into this scene box.
const Point3d kSceneLo(-10, -1, -12), kSceneHi(10, 20, 8);

}  // namespace

TEST(OpennessDirections, UpperHalfSpaceInLongitudeLatitudeOrder) {
    SpatialToolBase tool;
    // Latitudes 0 to 88 for each of the longitudes 0 to 358 give 89 * 359 = 31951 unit directions,
    // none below the horizon.
    ASSERT_EQ(tool._directions.size(), 31951u);
    // Longitude 0, latitude 0 lies along +x; longitude is measured from +x towards +z, as atan2(z,
    // x) reads it.
    EXPECT_EQ(tool._directions.front(), Point3d(1, 0, 0));
    const Point3d last = tool._directions.back();
    EXPECT_NEAR(std::asin(last.y) * 180 / M_PI, 88.0, 1e-5);
    EXPECT_NEAR(std::atan2(last.z, last.x) * 180 / M_PI, -2.0, 1e-5);  // longitude 358
    for (const Point3d& d : tool._directions) {
        EXPECT_GE(d.y, 0.0);
        EXPECT_NEAR(d.length(), 1.0, 1e-12);
    }
    // The second direction is longitude 0, latitude 1; the 90th longitude 1, latitude 0.
    EXPECT_NEAR(std::asin(tool._directions[1].y) * 180 / M_PI, 1.0, 1e-5);
    // Index 89 is the first direction of the second longitude, which shows that latitude is the
    // inner loop with 89 steps.
    EXPECT_NEAR(std::atan2(tool._directions[89].z, tool._directions[89].x) * 180 / M_PI, 1.0, 1e-5);
}

struct NormalizeCase {
    double lon, lat, lon2, lat2;
};
class SphericalNormalize : public ::testing::TestWithParam<NormalizeCase> {};
// The constructor wraps longitude by 360, leaving 360 itself as it is: -10 becomes 350 and 370
// becomes 10. A latitude past a pole is mirrored back while the longitude turns by 180, so 10, 100
// gives 190, 80. The radius is kept.
TEST_P(SphericalNormalize, FoldsLongitudeAndLatitude) {
    const NormalizeCase c = GetParam();
    SphericalPoint s(c.lon, c.lat, 2.0);
    EXPECT_DOUBLE_EQ(s._longitude, c.lon2);
    EXPECT_DOUBLE_EQ(s._latitude, c.lat2);
    EXPECT_DOUBLE_EQ(s._radius, 2.0);
}
// 300, 120 passes the pole once: latitude becomes 180 - 120 = 60 and longitude 300 + 180 = 480,
// wrapped to 120. 10, 280 passes twice, so the two half turns cancel and only the latitude
// changes, to 280 - 360 = -80.
INSTANTIATE_TEST_SUITE_P(Cases, SphericalNormalize,
                         ::testing::Values(NormalizeCase{-10, 0, 350, 0}, NormalizeCase{-730, 5, 350, 5},
                                           NormalizeCase{370, 0, 10, 0}, NormalizeCase{360, 0, 360, 0},
                                           NormalizeCase{10, 100, 190, 80},  // over the pole once
                                           NormalizeCase{10, 280, 10, -80},  // twice: no turn
                                           NormalizeCase{300, 120, 120, 60}));

TEST(SphericalPointTest, ZeroRadiusIsOrigin) {
    EXPECT_EQ(SphericalPoint(30, 40, 0).toCartesian(), Point3d(0, 0, 0));
    // Latitude 90 points along +y, the scene's up axis.
    Point3d up = SphericalPoint(0, 90, 5).toCartesian();
    EXPECT_NEAR(up.y, 1.0, 1e-12);
}

TEST(OpennessCheck, NodeInTheOpenIsExactlyOne) {
    // A ground triangle below the node: no ray ever goes down to it.
    ModelBuilder b;
    // Model z = -1 becomes scene y = -1, below both the node and its eye at 1.5. Every direction
    // has y >= 0, so nothing is hit.
    b.addMesh({{-50, -50, -1}, {50, -50, -1}, {0, 50, -1}}, {{3, {{0, 1, 2, 0}}}});
    SpatialToolBase tool;
    tool.setup(b.model);
    ASSERT_TRUE(tool.hasWorld());
    Star s({0, 0, 0});
    // Range 0 stands for the world's _maxRange; tiny and huge ranges alike must give exactly 1,
    // not a rounded value.
    for (double range : {0.0, 7.3, 123.456, 1e5}) {
        // With the last argument true the check keeps hits and ray lines, and a ray that misses
        // leaves neither.
        EXPECT_EQ(tool.check(s.centre, range, nullptr, true), 1.0) << range;
        EXPECT_TRUE(tool._hitPoints.empty());
        EXPECT_TRUE(tool._rayLines.empty());
    }
}

TEST(OpennessCheck, ClosedBoxGivesTheMeanFreeLength) {
    ModelBuilder b;
    b.addBox(kModelLo, kModelHi);
    SpatialToolBase tool;
    tool.setup(b.model);
    // Six quads of one box, each split into two triangles.
    ASSERT_EQ(tool._faces.size(), 12u);
    // Off-centre inside the box, so the free lengths differ from ray to ray.
    const Point3d p(1, 0.5, -2);
    Star s(p);
    for (double range : {30.0, 100.0}) {
        const double expected = analyticBoxOpenness(tool._directions, p, range, kSceneLo, kSceneHi);
        EXPECT_NEAR(tool.check(s.centre, range, nullptr, true), expected, 1e-6) << range;
        // Well below 1, so the walls, not the range, decide the value at both ranges.
        EXPECT_LT(expected, 0.6);  // a real bound on the free length, not the range
    }
    // Every ray hits a wall: the farthest corner is less than 25 from the node.
    EXPECT_EQ(tool._hitPoints.size(), tool._directions.size());
    ASSERT_EQ(tool._rayLines.size(), tool._hitPoints.size());
    // A kept ray line starts at the node, not at the eye above it, and ends at the matching hit
    // point.
    EXPECT_EQ(tool._rayLines[7][0], p);
    EXPECT_EQ(tool._rayLines[7][1], tool._hitPoints[7]);
    for (const Point3d& h : tool._hitPoints) {
        // Each hit must lie within 1e-4 of one of the six scene walls; a hit anywhere else would
        // mean a face was placed wrongly.
        const bool onWall = std::abs(h.x - kSceneLo.x) < 1e-4 || std::abs(h.x - kSceneHi.x) < 1e-4 ||
                            std::abs(h.y - kSceneHi.y) < 1e-4 || std::abs(h.z - kSceneLo.z) < 1e-4 ||
                            std::abs(h.z - kSceneHi.z) < 1e-4 || std::abs(h.y - kSceneLo.y) < 1e-4;
        ASSERT_TRUE(onWall) << h.x << " " << h.y << " " << h.z;
    }
}

TEST(OpennessCheck, RangeZeroUsesTheGrownBoxDiagonal) {
    // All coordinates negative: the box must not be pinned at 0 on any side.
    ModelBuilder b;
    b.addMesh({{-50, -60, -70}, {-40, -60, -70}, {-50, -45, -65}}, {{3, {{0, 1, 2, 0}}}});
    SpatialToolBase tool;
    // Range 0 is answered with _maxRange, the diagonal of the faces' bounding box grown by 100 on
    // every side, which setup derives from the faces.
    tool.setup(b.model);
    // Scene box: x -50..-40, y -70..-65, z 45..60 (z = -model y); grown by 100 on every side.
    EXPECT_NEAR(tool._maxRange, std::sqrt(210.0 * 210 + 205 * 205 + 215 * 215), 1e-9);

    ModelBuilder box;
    box.addBox(kModelLo, kModelHi);
    // reset returns _maxRange to 0 before the next setup.
    tool.reset();
    EXPECT_EQ(tool._maxRange, 0.0);
    tool.setup(box.model);
    // The scene box spans 20, 21 and 20; growing by 100 on each side adds 200 to each span.
    const double diagonal = std::sqrt(220.0 * 220 + 221 * 221 + 220 * 220);
    EXPECT_NEAR(tool._maxRange, diagonal, 1e-9);
    Star s({0, 0, 0});
    const double atZero = tool.check(s.centre, 0, nullptr, true);
    // Range 0 and an explicit _maxRange give the same double.
    EXPECT_EQ(atZero, tool.check(s.centre, tool._maxRange, nullptr, true));
    // Every ray already hits a wall within the diagonal, so doubling the range keeps the free
    // lengths but halves the normalised value, which must then differ.
    EXPECT_NE(atZero, tool.check(s.centre, 2 * tool._maxRange, nullptr, true));
    EXPECT_NEAR(atZero, analyticBoxOpenness(tool._directions, {0, 0, 0}, diagonal, kSceneLo, kSceneHi), 1e-6);
}

TEST(OpennessCheck, WithoutWorldReturnsOneAndTouchesNothing) {
    SpatialToolBase tool;
    ModelBuilder empty;
    // A curve gives no faces, so setup builds no world.
    empty.addCurve(CurveKind::Polyline, {{0, 0, 0}, {1, 0, 0}}, 0);  // no mesh: no world
    tool.setup(empty.model);
    EXPECT_FALSE(tool.hasWorld());
    EXPECT_TRUE(tool._faces.empty());
    // Preset rays and end values show that a check without a world touches none of them.
    tool._hitPoints = {{1, 2, 3}};
    tool._rayLines = {{{0, 0, 0}, {1, 2, 3}}};
    Star s({0, 0, 0});
    s.edges[0]->_end_values = {0.25};
    QMutex mutex;
    for (double range : {0.0, 50.0}) {
        // Without a world the check answers 1 at once for any range and writes no end value, even
        // with the last argument false.
        EXPECT_EQ(tool.check(s.centre, range, &mutex, false), 1.0);
        EXPECT_EQ(tool._hitPoints.size(), 1u);
        EXPECT_EQ(tool._rayLines.size(), 1u);
        EXPECT_EQ(s.edges[0]->_end_values, std::vector<double>{0.25});
        EXPECT_TRUE(s.edges[1]->_end_values.empty());
    }
    // checkAll gives one value per node, 1 here, and writes nothing either.
    EXPECT_EQ(tool.checkAll({s.centre}, 0, &mutex, nullptr), std::vector<double>{1.0});
    EXPECT_EQ(s.edges[0]->_end_values, std::vector<double>{0.25});

    // After a reset the world of an earlier model is gone, and so is its range.
    ModelBuilder box;
    box.addBox(kModelLo, kModelHi);
    tool.setup(box.model);
    // The box world is built after the empty setup, so that earlier setup left the tool usable.
    ASSERT_LT(tool.check(s.centre, 0, nullptr, true), 1.0);
    // reset under the mutex drops the faces and the world, so the same node reads as open again.
    tool.reset(&mutex);
    EXPECT_TRUE(tool._faces.empty());
    EXPECT_EQ(tool.check(s.centre, 0, &mutex, false), 1.0);
}

TEST(OpennessCheck, LocalCheckKeepsRaysAndLeavesEndValues) {
    ModelBuilder b;
    b.addBox(kModelLo, kModelHi);
    SpatialToolBase tool;
    tool.setup(b.model);
    Star s({0, 0, 0});
    // Values already on the edge must survive a check whose last argument is true.
    s.edges[0]->_end_values = {0.5, 0.75};
    QMutex mutex;
    tool.check(s.centre, 100, &mutex, true);
    // At range 100 every direction hits the box, so one hit per direction is kept.
    EXPECT_EQ(tool._hitPoints.size(), 31951u);
    const Point3d firstHit = tool._hitPoints[0];
    EXPECT_NEAR(firstHit.x, 10.0, 1e-5);  // along +x to the wall x = 10
    EXPECT_EQ(s.edges[0]->_end_values, (std::vector<double>{0.5, 0.75}));
    EXPECT_TRUE(s.edges[1]->_end_values.empty());

    // A second check from elsewhere replaces the rays; a short range keeps only the rays that hit.
    Star t({-9, 0, 0});
    // From x = -9 with range 5, only rays that meet a wall within that range are kept. The set
    // shrinks but is not empty, and the previous 31951 hits are replaced, not appended to.
    tool.check(t.centre, 5, &mutex, true);
    EXPECT_GT(tool._hitPoints.size(), 0u);
    EXPECT_LT(tool._hitPoints.size(), 31951u);
    EXPECT_EQ(tool._rayLines.size(), tool._hitPoints.size());
    EXPECT_EQ(tool._rayLines[0][0], Point3d(-9, 0, 0));
    // The mutex is free again after the check.
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
}

TEST(OpennessCheck, WritesEndValuesGivingEdgesTwoEntries) {
    ModelBuilder b;
    b.addBox(kModelLo, kModelHi);
    SpatialToolBase tool;
    tool.setup(b.model);
    //   other1 --e0-- centre --e1-- other2      e0: centre is _node_a, e1: centre is _node_b
    Star s({0, 0, 0});
    // A value already in the first slot of e1 must stay in place.
    s.edges[1]->_end_values = {0.125};
    const double v = tool.check(s.centre, 100, nullptr, false);
    // The centre is _node_a of e0, so v goes to slot 0 and slot 1 is padded with 0.0. It is
    // _node_b of e1, so v goes to slot 1 and the 0.125 in slot 0 is kept.
    EXPECT_EQ(s.edges[0]->_end_values, (std::vector<double>{v, 0.0}));
    EXPECT_EQ(s.edges[1]->_end_values, (std::vector<double>{0.125, v}));
}

TEST(OpennessParallel, EqualsTheSerialCheckWhateverTheThreadCount) {
    // A few buildings of different heights around and between the nodes.
    ModelBuilder b;
    // Model z is height: these boxes stand on z = 0, with roofs from 8 to 50 high.
    b.addBox({-40, -40, 0}, {-10, -10, 30});
    b.addBox({10, -40, 0}, {40, -15, 12});
    b.addBox({-40, 10, 0}, {-15, 40, 50});
    b.addBox({12, 12, 0}, {40, 40, 8});
    b.addBox({-5, -5, 20}, {5, 5, 22});  // a canopy above the centre
    SpatialToolBase tool;
    tool.setup(b.model);
    cNetwork serialNet, parallelNet;
    std::vector<Node*> serialNodes, parallelNodes;
    // Positions are in scene coordinates; two sit under the canopy and one lies far outside the
    // blocks.
    const Point3d spots[] = {{0, 0, 0}, {0, 0, 25}, {-25, 0, 0}, {25, 0, 25}, {60, 3, -60}, {-2, 0, 1}};
    // Two identical networks, so the serial checks write their end values into one and checkAll
    // into the other, and the two can be compared edge by edge.
    for (cNetwork* net : {&serialNet, &parallelNet}) {
        std::vector<Node*>& nodes = net == &serialNet ? serialNodes : parallelNodes;
        for (const Point3d& p : spots) nodes.push_back(new Node(static_cast<int>(nodes.size()), p, 0));
        net->_nodes = nodes;
        // A chain of edges, so each inner node is _node_b of one edge and _node_a of the next.
        for (size_t i = 0; i + 1 < nodes.size(); ++i) net->addEdge(nodes[i], nodes[i + 1], false, 0, 0, 0);
    }
    std::vector<double> serial;
    // Range 0 with the last argument false: each serial check writes end values, as checkAll does.
    for (Node* n : serialNodes) serial.push_back(tool.check(n, 0, nullptr, false));
    // A spread above 0.1 makes sure the scene is not uniformly open or closed, which would let a
    // wrong order of results pass.
    EXPECT_GT(
        *std::max_element(serial.begin(), serial.end()) - *std::min_element(serial.begin(), serial.end()),
        0.1);
    for (int threads : {1, 3, 8}) {
        Progress progress;
        QMutex mutex;
        // A stale hit is planted to show that checkAll clears the kept hits.
        tool._hitPoints = {{0, 0, 0}};
        std::vector<double> parallel = tool.checkAll(parallelNodes, 0, &mutex, &progress, threads);
        // Exact equality: the thread count must change neither the values nor their order.
        EXPECT_EQ(parallel, serial) << threads;
        EXPECT_EQ(progress.value(), 100.0);
        EXPECT_TRUE(tool._hitPoints.empty());
        for (const auto& [key, edge] : parallelNet._edges) {
            // Node ids equal their index in the vectors, so each end's id finds its serial twin.
            Edge* twin = serialNet.findEdge(serialNodes[key.first->_id], serialNodes[key.second->_id]);
            ASSERT_NE(twin, nullptr);
            EXPECT_EQ(edge->_end_values, twin->_end_values);
        }
    }
}

TEST(OpennessParallel, TreeCastFindsTheWorldsHitsInATriangleSoup) {
    // Thousands of random triangles of all sizes and slopes around a few nodes: the parallel cast
    // must give bit for bit the openness of the world's ray test, hit or miss, near or far.
    ModelBuilder b;
    // A fixed seed makes the soup the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-60.0, 60.0), offset(-8.0, 8.0);
    std::vector<Point3d> vertices;
    std::vector<ModelMeshFace> faces;
    for (int t = 0; t < 3000; ++t) {
        // Centres lie within 60 of the origin across and at model heights from -5 to 55
        // (coordinate / 2 + 25), so triangles surround the nodes above and below the eye.
        Point3d c(coordinate(random), coordinate(random), coordinate(random) / 2 + 25);
        for (int k = 0; k < 3; ++k)
            vertices.push_back(c + Point3d(offset(random), offset(random), offset(random)));
        // A triangle face; the fourth index is unused.
        faces.push_back({3, {{3 * t, 3 * t + 1, 3 * t + 2, 0}}});
    }
    b.addMesh(vertices, faces);
    SpatialToolBase tool;
    tool.setup(b.model);
    cNetwork net;
    for (int i = 0; i < 6; ++i)
        net._nodes.push_back(new Node(i, {coordinate(random), 0, coordinate(random)}, 0));
    std::vector<double> serial;
    for (double range : {0.0, 40.0}) {
        serial.clear();
        for (Node* n : net._nodes) serial.push_back(tool.check(n, range, nullptr, true));
        // With no mutex and no progress, four threads must reproduce each serial value bit for
        // bit, both at _maxRange and at 40, where far triangles are out of reach.
        EXPECT_EQ(tool.checkAll(net._nodes, range, nullptr, nullptr, 4), serial) << range;
    }
}

TEST(OpennessParallel, StopRequestWritesNothing) {
    ModelBuilder b;
    b.addBox(kModelLo, kModelHi);
    SpatialToolBase tool;
    tool.setup(b.model);
    Star s({0, 0, 0});
    Progress progress;
    // A stop asked for before the call makes checkAll return an empty vector and write no end
    // values.
    progress.requestStop();
    EXPECT_TRUE(tool.checkAll({s.centre, s.centre}, 0, nullptr, &progress, 2).empty());
    EXPECT_TRUE(s.edges[0]->_end_values.empty());
}

struct PartCase {
    size_t total, maxPerPart;
    std::vector<size_t> sizes;
};
class MeshParts : public ::testing::TestWithParam<PartCase> {};
// Each range is (first index, count); consecutive ranges meet exactly, and the counts add up to
// the total.
TEST_P(MeshParts, SplitsIntoContiguousRanges) {
    const PartCase c = GetParam();
    auto ranges = SpatialToolBase::partRanges(c.total, c.maxPerPart);
    ASSERT_EQ(ranges.size(), c.sizes.size());
    size_t first = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].first, first);
        EXPECT_EQ(ranges[i].second, c.sizes[i]);
        first += ranges[i].second;
    }
    EXPECT_EQ(first, c.total);
}
// 10 in parts of at most 4 gives 4, 4 and 2, with the remainder last; 0 gives no parts. In the
// last case the limit's full part and the 6 left over add up to (1 << 21) + 5.
INSTANTIATE_TEST_SUITE_P(Cases, MeshParts,
                         ::testing::Values(PartCase{0, 5, {}}, PartCase{10, 4, {4, 4, 2}},
                                           PartCase{8, 4, {4, 4}}, PartCase{3, 10, {3}},
                                           PartCase{(size_t(1) << 21) + 5,
                                                    SpatialToolBase::kMaxTrianglesPerPart,
                                                    {SpatialToolBase::kMaxTrianglesPerPart, 6}}));

TEST(MeshPartsLimit, MoreThanTheMostPartsAreSpreadEvenly) {
    // One triangle per part would give 2050 parts, more than kMaxParts, so the cap wins and the
    // triangles are shared out over kMaxParts parts.
    auto ranges = SpatialToolBase::partRanges(2050, 1);
    ASSERT_EQ(ranges.size(), SpatialToolBase::kMaxParts);
    // The larger parts come first: 3 at the front, 2 at the back.
    EXPECT_EQ(ranges.front().second, 3u);
    EXPECT_EQ(ranges.back().second, 2u);
    EXPECT_EQ(ranges.back().first + ranges.back().second, 2050u);
}

TEST(MeshPartsWorld, SplitMeshGivesTheSameHits) {
    ModelBuilder b;
    b.addBox(kModelLo, kModelHi);
    b.addBox({-3, -3, 4}, {3, 3, 5});
    SpatialToolBase whole, split;
    whole.setup(b.model);
    // initPhysics takes the fetched scene triangles directly with at most 5 per part, while setup
    // uses its default part size.
    split.initPhysics(SpatialToolBase::fetchFaces(b.model), 5);
    EXPECT_EQ(whole.meshPartCount(), 1u);
    EXPECT_EQ(split.meshPartCount(), 5u);  // 24 triangles in parts of 5
    // Splitting must not change the bounding box, so the range stays the same.
    EXPECT_EQ(split._maxRange, whole._maxRange);
    Star s({1, 0, 1});
    EXPECT_EQ(whole.check(s.centre, 0, nullptr, true), split.check(s.centre, 0, nullptr, true));
    EXPECT_EQ(whole._hitPoints.size(), split._hitPoints.size());
    // Hits in the same order, element by element, show that the split world answers each direction
    // exactly as the whole one does.
    for (size_t i = 0; i < whole._hitPoints.size(); ++i) ASSERT_EQ(whole._hitPoints[i], split._hitPoints[i]);
    EXPECT_EQ(split.checkAll({s.centre}, 0, nullptr, nullptr, 2),
              whole.checkAll({s.centre}, 0, nullptr, nullptr, 1));
}

// A terrain of 2 x side x side triangles on the ground plane.
std::vector<Triangle> terrain(int side) {
    // Each grid cell (i, j) gives two triangles that share a and c. a's height (i * 7 + j * 3) %
    // 11 makes the ground uneven; for example, cell (1, 2) has a at height 13 % 11 = 2.
    // Coordinates are in scene form, y up.
    std::vector<Triangle> faces;
    faces.reserve(2 * side * side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const Point3d a(i, (i * 7 + j * 3) % 11, j), b(i + 1, 0, j), c(i + 1, 1, j + 1), d(i, 2, j + 1);
            faces.emplace_back(a, b, c);
            faces.emplace_back(a, c, d);
        }
    return faces;
}

// A stop asked for before or during the build leaves no world and no faces.
TEST(MeshPartsWorld, StopBeforeTheBuildLeavesNoWorld) {
    ModelBuilder b;
    b.addBox(kModelLo, kModelHi);
    SpatialToolBase tool;
    Progress progress;
    progress.requestStop();
    // With a stop already asked for, setup returns false and leaves no world, no faces and
    // _maxRange at 0.
    EXPECT_FALSE(tool.setup(b.model, nullptr, &progress));
    EXPECT_FALSE(tool.hasWorld());
    EXPECT_TRUE(tool._faces.empty());
    EXPECT_EQ(tool._maxRange, 0.0);
    // initPhysics gives up the same way and leaves no parts.
    EXPECT_FALSE(tool.initPhysics(terrain(10), 8, &progress));
    EXPECT_FALSE(tool.hasWorld());
    EXPECT_EQ(tool.meshPartCount(), 0u);
    // Clearing the stop request lets the same tool build normally.
    progress.reset();
    EXPECT_TRUE(tool.setup(b.model, nullptr, &progress));
    EXPECT_TRUE(tool.hasWorld());
}

// The parts' trees are built one after the other with a look at the stop request before each: a stop
// during the build of many parts ends it long before the whole world would be done. Both are counted
// in the CPU time of the building thread, which a busy machine does not stretch.
TEST(MeshPartsWorld, StopDuringTheBuildEndsItBetweenParts) {
    const std::vector<Triangle> faces = terrain(500);  // 500,000 triangles
    // 8192 per part: 500,000 / 8192 is about 61.04, so there are 62 parts, the last one short.
    const std::size_t perPart = 1 << 13;
    SpatialToolBase whole;
    // The CPU time of this thread for one full build sets the yardstick for the stop below.
    const double cpuBefore = threadCpuMs();
    ASSERT_TRUE(whole.initPhysics(faces, perPart));
    const double fullCpuMs = threadCpuMs() - cpuBefore;
    EXPECT_EQ(whole.meshPartCount(), 62u);

    SpatialToolBase tool;
    Progress progress;
    StopWatch watch(&progress);
    bool built = true;
    std::atomic<bool> done{false};
    // The build runs on its own thread under the watch, so the test can ask for a stop while it is
    // working.
    std::thread builder([&] {
        WorkerScope watched(watch);
        built = tool.initPhysics(faces, perPart, &progress);
        done = true;
    });
    // A quarter of the way in.
    while (!done && watch.workerCpuMs() < fullCpuMs / 4) QThread::msleep(1);
    // The stop is requested and the builder joined inside watch.stop, whose StopRecord the
    // promptness check below reads.
    const StopRecord stop = watch.stop([&] {
        progress.requestStop();
        builder.join();
    });
    // Printed for reference only.
    std::printf("whole build: %.0f ms of CPU time\n", fullCpuMs);
    // A build stopped part way returns false and leaves no world and no parts, not a partial one.
    EXPECT_FALSE(built);
    EXPECT_FALSE(tool.hasWorld());
    EXPECT_EQ(tool.meshPartCount(), 0u);
    // After the request, the builder must end within half of a full build's CPU time.
    EXPECT_TRUE(servedPromptly(stop, fullCpuMs / 2));
}

// Parts are ordered by tiles of the ground plane: the same hits as one part in face order.
TEST(MeshPartsWorld, TiledPartsGiveTheSameHitsAsOnePart) {
    // 60 * 60 cells give 7200 triangles; at 300 per part that is 24 parts.
    const std::vector<Triangle> faces = terrain(60);
    SpatialToolBase one, tiled;
    ASSERT_TRUE(one.initPhysics(faces, faces.size()));
    ASSERT_TRUE(tiled.initPhysics(faces, 300));
    EXPECT_EQ(one.meshPartCount(), 1u);
    EXPECT_EQ(tiled.meshPartCount(), 24u);
    EXPECT_EQ(one._maxRange, tiled._maxRange);
    std::vector<Node*> nodes;
    // Nodes at scene y 4 walk across the terrain in x while their z falls.
    for (int k = 0; k < 6; ++k) nodes.push_back(new Node(k, Point3d(5.0 + 9.0 * k, 4.0, 30.0 - 3.0 * k), 0));
    // The values must match whether one part serves one thread or 24 tiled parts serve two.
    EXPECT_EQ(one.checkAll(nodes, 40.0, nullptr, nullptr, 1), tiled.checkAll(nodes, 40.0, nullptr, nullptr, 2));
    for (Node* n : nodes) {
        EXPECT_EQ(one.check(n, 40.0, nullptr, true), tiled.check(n, 40.0, nullptr, true));
        EXPECT_EQ(one._hitPoints, tiled._hitPoints);
        // These nodes belong to no network, so the test deletes them itself.
        delete n;
    }
}

struct FaceCase {
    const char* name;
    std::vector<Point3d> vertices;
    std::vector<ModelMeshFace> faces;
    int layer;
    bool hidden;
    // Triangles in scene coordinates, in the order fetchFaces returns them.
    std::vector<Triangle> expected;  // scene coordinates
};
class FetchFaces : public ::testing::TestWithParam<FaceCase> {};
TEST_P(FetchFaces, GivesTheFacesThatCount) {
    const FaceCase& c = GetParam();
    ModelBuilder b;
    b.addMesh(c.vertices, c.faces, c.layer, c.hidden);
    // A quad splits into (0, 1, 2) and (0, 2, 3), and a triangle keeps its own corner order. Faces
    // with other corner counts, on a hidden or unknown layer, in a hidden object, with an index
    // outside the vertices or with a non-finite vertex are dropped; only that face, not the whole
    // mesh, is lost.
    EXPECT_EQ(SpatialToolBase::fetchFaces(b.model), c.expected);
}
const Point3d A(0, 0, 0), B(1, 0, 0), C(1, 1, 0), D(0, 1, 2);
// Scene (x, z, -y): C (1, 1, 0) becomes (1, 0, -1) and D (0, 1, 2) becomes (0, 2, -1).
const Point3d sA(0, 0, 0), sB(1, 0, 0), sC(1, 0, -1), sD(0, 2, -1);  // the same in scene coordinates
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchFaces,
    ::testing::Values(
        FaceCase{"quad", {A, B, C, D}, {{4, {{0, 1, 2, 3}}}}, 0, false, {{sA, sB, sC}, {sA, sC, sD}}},
        FaceCase{"triangle", {A, B, C, D}, {{3, {{3, 1, 0, 0}}}}, 0, false, {{sD, sB, sA}}},
        FaceCase{"five corners", {A, B, C, D}, {{5, {{0, 1, 2, 3}}}}, 0, false, {}},
        FaceCase{"hidden layer", {A, B, C}, {{3, {{0, 1, 2, 0}}}}, 1, false, {}},
        FaceCase{"missing layer", {A, B, C}, {{3, {{0, 1, 2, 0}}}}, 7, false, {}},
        FaceCase{"hidden object", {A, B, C}, {{3, {{0, 1, 2, 0}}}}, 0, true, {}},
        FaceCase{"index out of range",
                 {A, B, C, D},
                 {{3, {{0, 1, 4, 0}}}, {4, {{0, 1, 2, -1}}}, {3, {{0, 1, 2, 0}}}},
                 0,
                 false,
                 {{sA, sB, sC}}},
        FaceCase{"non-finite vertex",
                 {A, B, C, {kNaN, 0, 0}, {0, INFINITY, 0}},
                 {{3, {{0, 1, 3, 0}}}, {4, {{0, 1, 2, 4}}}, {3, {{2, 1, 0, 0}}}},
                 0,
                 false,
                 {{sC, sB, sA}}}),
    [](const auto& info) {
        // Test names may only hold letters, digits and underscores, so spaces and hyphens become
        // underscores.
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

TEST(FetchFacesObjects, BrepsCurvesAndBadGeometryIndicesGiveNothing) {
    ModelBuilder b;
    // A brep with two points; fetchFaces takes no faces from it.
    b.model._breps.push_back({{0, 0, 0}, {1, 1, 1}});
    ModelObject brep;
    brep.type = ModelObjectType::Brep;
    brep.layerIndex = 0;
    brep.geometryIndex = 0;
    b.model._objects.push_back(brep);
    b.addCurve(CurveKind::Polyline, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0);
    ModelObject dangling;
    dangling.type = ModelObjectType::Mesh;
    dangling.layerIndex = 0;
    // Index 3 points past the model's meshes, of which there are none here.
    dangling.geometryIndex = 3;
    b.model._objects.push_back(dangling);
    // No faces come from any of the three objects, and therefore there is no world.
    EXPECT_TRUE(SpatialToolBase::fetchFaces(b.model).empty());
    SpatialToolBase tool;
    tool.setup(b.model);
    EXPECT_FALSE(tool.hasWorld());
}

TEST(Perimeter, LayerMatchedInAnyCaseAndOnlyPolylinesAndPolyCurvesGivePoints) {
    ModelBuilder b;  // layer 2 is "Spatial_Check_Area"
    // Model points: (0, 0, 1) becomes scene (0, 1, 0) and (10, 10, 1) becomes (10, 1, -10).
    b.addCurve(CurveKind::Polyline, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}, 2);
    b.addCurve(CurveKind::Nurbs, {{50, 50, 0}, {60, 50, 0}}, 2);
    b.addCurve(CurveKind::Line, {{70, 50, 0}, {80, 50, 0}}, 2);
    b.addCurve(CurveKind::PolyCurve, {{-1, -2, 3}, {-4, -5, 6}}, 2);
    b.addCurve(CurveKind::Polyline, {{90, 90, 0}, {91, 90, 0}, {91, 91, 0}}, 2, true);  // hidden object
    b.addCurve(CurveKind::Polyline, {{90, 90, 0}, {91, 90, 0}, {91, 91, 0}}, 0);        // other layer
    // The points of the polyline and the poly curve, in object order and in scene coordinates; the
    // Nurbs, the Line, the hidden object and the curve on layer 0 add none.
    const std::vector<Point3d> expected = {{0, 1, 0}, {10, 1, 0}, {10, 1, -10}, {-1, 3, 2}, {-4, 6, 5}};
    // The layer name is matched without regard to case but in full: a prefix of it finds nothing.
    EXPECT_EQ(getPelimeterFromModel(b.model, "spatial_check_area"), expected);
    EXPECT_EQ(getPelimeterFromModel(b.model, "SPATIAL_CHECK_AREA"), expected);
    EXPECT_TRUE(getPelimeterFromModel(b.model, "spatial_check").empty());
}

TEST(Perimeter, PathWithoutModelSuffixGivesNoPoints) {
    // A path not ending in the model suffix gives no points, and so does a model path that does
    // not exist.
    EXPECT_TRUE(getPelimeter("/tmp/saved.ntwk2", "spatial_check_area").empty());
    EXPECT_TRUE(getPelimeter("/no/such/folder/model.3dm", "spatial_check_area").empty());
    SpatialToolBase tool;
    tool._evpoints = {{{1, 2, 3}, 0.5}};
    QMutex mutex;
    // setVisCheckArea with such a path empties the evaluation points rather than keeping the old
    // ones.
    tool.setVisCheckArea("/tmp/saved.ntwk2", &mutex);
    EXPECT_TRUE(tool._evpoints.empty());
}

TEST(RandomPoints, InsideThePolygonAtItsHeightSortedAndRepeatable) {
    // An L-shaped (concave) perimeter at height 4:
    //   z
    //   20 +----+
    //      |    |
    //   10 |    +--------+
    //      |             |
    //    0 +-------------+  x 0..30
    const std::vector<Point3d> l = {{0, 4, 0}, {30, 4, 0}, {30, 4, 10}, {10, 4, 10}, {10, 4, 20}, {0, 4, 20}};
    // 500 points in the polygon's x-z outline; the notch x > 10, z > 10 lies outside it.
    const std::vector<Point3d> points = randomPointsInArea(l, 500);
    ASSERT_EQ(points.size(), 500u);
    for (const Point3d& p : points) {
        // Every point takes the perimeter's height, here 4 everywhere.
        EXPECT_EQ(p.y, 4.0);
        EXPECT_TRUE(p.x > 0 && p.x < 30 && p.z > 0 && p.z < 20);
        EXPECT_FALSE(p.x > 10 && p.z > 10) << p.x << " " << p.z;  // not in the notch
    }
    // Returned sorted in x, then z, then y order.
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(), pointLessXZY));
    // A second call with the same arguments gives exactly the same points.
    EXPECT_EQ(randomPointsInArea(l, 500), points);
    // The first points of a longer run are drawn the same way: every 500-point set is a subset.
    const std::vector<Point3d> more = randomPointsInArea(l, 1000);
    // std::includes needs both ranges sorted by the same order, which pointLessXZY gives.
    EXPECT_TRUE(std::includes(more.begin(), more.end(), points.begin(), points.end(), pointLessXZY));
}

TEST(RandomPoints, HeightIsTheMeanOfASlopedPerimeter) {
    const std::vector<Point3d> square = {{0, 1, 0}, {10, 3, 0}, {10, 3, 10}, {0, 1, 10}};
    // Perimeter heights 1, 3, 3 and 1 average to 2, and every point takes that height.
    for (const Point3d& p : randomPointsInArea(square, 50)) EXPECT_EQ(p.y, 2.0);
}

// A stop request ends the drawing with no points.
TEST(RandomPoints, StopRequestEndsTheDrawing) {
    const std::vector<Point3d> square = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    Progress progress;
    // With no stop, all 50 points come.
    EXPECT_EQ(randomPointsInArea(square, 50, &progress).size(), 50u);
    progress.requestStop();
    // Once a stop is asked for, the call returns no points at all, not a partial set.
    EXPECT_TRUE(randomPointsInArea(square, 50, &progress).empty());
}

struct DegenerateCase {
    const char* name;
    std::vector<Point3d> perimeter;
    int count;
};
class RandomPointsEnd : public ::testing::TestWithParam<DegenerateCase> {};
TEST_P(RandomPointsEnd, GivesNoPoints) {
    EXPECT_TRUE(randomPointsInArea(GetParam().perimeter, GetParam().count).empty());
}
// No area to draw from (fewer than three points, collinear or non-finite corners), an extent that
// overflows a double, or a count of zero: each gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Cases, RandomPointsEnd,
    ::testing::Values(DegenerateCase{"empty", {}, 5000},
                      DegenerateCase{"two points", {{0, 0, 0}, {10, 0, 10}}, 5000},
                      DegenerateCase{"collinear", {{0, 0, 0}, {5, 0, 5}, {10, 0, 10}}, 5000},
                      DegenerateCase{"not finite", {{0, 0, 0}, {kNaN, 0, 0}, {1, 0, 1}}, 10},
                      DegenerateCase{"huge", {{-1e308, 0, 0}, {1e308, 0, 0}, {0, 0, 1e308}}, 10},
                      DegenerateCase{"count zero", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 0}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

// The banded point-in-polygon test agrees with the plain even-odd test everywhere: on random and
// self-intersecting polygons, on integer grids full of horizontal edges and of points exactly at a
// vertex's z or on an edge, and outside the polygon.
struct PolygonKind {
    // Label used in test names and failure messages.
    const char* name;
    int points;
    bool integerGrid;  // corners on a small integer grid: many equal z values and horizontal edges
    bool star;         // corners in angle order around the centre (a simple polygon)
};

// Lets gtest print the case by its name instead of its bytes.
void PrintTo(const PolygonKind& k, std::ostream* os) {
    *os << k.name;
}

class PolygonIndex : public ::testing::TestWithParam<PolygonKind> {};

TEST_P(PolygonIndex, AgreesWithThePlainTest) {
    const PolygonKind& kind = GetParam();
    // A fixed seed gives the same polygons and queries on every run.
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 20; ++round) {
        std::vector<Point3d> polygon;
        for (int i = 0; i < kind.points; ++i) {
            double x = unit(generator) * 100.0 - 50.0, z = unit(generator) * 100.0 - 50.0;
            // Star polygons go round the centre by angle with radius 10 to 50, which keeps them
            // simple. Otherwise corners are random in -50..50 and the outline may cross itself.
            if (kind.star) {
                const double a = 2.0 * M_PI * i / kind.points, r = 10.0 + 40.0 * unit(generator);
                x = r * std::cos(a);
                z = r * std::sin(a);
            }
            // Dividing by 10 and rounding leaves integers from -5 to 5, so many corners share a z
            // and some edges come out horizontal.
            if (kind.integerGrid) {
                x = std::round(x / 10.0);
                z = std::round(z / 10.0);
            }
            polygon.emplace_back(x, 0.0, z);
        }
        // Built once per polygon, then queried many times.
        const PolygonXZIndex index(polygon);
        std::vector<std::pair<double, double>> queries;
        // Queries over -60..60 also fall outside the polygon's bounds.
        for (int q = 0; q < 2000; ++q)
            queries.emplace_back(unit(generator) * 120 - 60, unit(generator) * 120 - 60);
        for (size_t i = 0; i < polygon.size(); ++i) {  // at every corner's z, and on the edge from it
            const Point3d& a = polygon[i];
            const Point3d& b = polygon[(i + 1) % polygon.size()];
            // Queries exactly at a corner, on the horizontal line through it, and at a point on
            // the edge leaving it.
            queries.emplace_back(a.x, a.z);
            queries.emplace_back(unit(generator) * 120 - 60, a.z);
            const double z = a.z + (b.z - a.z) * unit(generator);
            // Horizontal edges are skipped, since the interpolation would divide by zero.
            if (a.z != b.z) queries.emplace_back(a.x + (z - a.z) * (b.x - a.x) / (b.z - a.z), z);
        }
        // The index must give the same answer as insidePolygonXZ at every query, boundary points
        // included, whatever that answer is.
        for (const auto& q : queries)
            ASSERT_EQ(index.contains(q.first, q.second), insidePolygonXZ(polygon, q.first, q.second))
                << kind.name << " round " << round << " at " << q.first << ", " << q.second;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonIndex,
    ::testing::Values(PolygonKind{"triangle", 3, false, false}, PolygonKind{"random10", 10, false, false},
                      PolygonKind{"random300", 300, false, false}, PolygonKind{"grid12", 12, true, false},
                      PolygonKind{"grid400", 400, true, false}, PolygonKind{"star1000", 1000, false, true},
                      PolygonKind{"gridstar500", 500, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PolygonIndexEdgeCases, DegenerateAndNonFiniteOutlines) {
    // Empty, a single point, flat on one line, a band of height 1e-300, a z span of 2e308 that
    // overflows, and corners with NaN or infinite coordinates.
    const std::vector<std::vector<Point3d>> polygons = {
        {},
        {{1, 0, 1}},
        {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}},                        // all on one horizontal line
        {{0, 0, 0}, {10, 0, 0}, {10, 0, 1e-300}, {0, 0, 1e-300}},  // a band height far below one
        {{-1e308, 0, -1e308}, {1e308, 0, -1e308}, {0, 0, 1e308}},  // a z range that overflows
        {{0, 0, 0}, {10, 0, kNaN}, {10, 0, 10}, {0, 0, 10}},
        {{0, 0, 0}, {10, 0, INFINITY}, {10, 0, 10}, {0, 0, -INFINITY}},
        {{0, 0, 0}, {kNaN, 0, 5}, {10, 0, 10}, {0, 0, 10}},
    };
    // Query values cover both extremes, tiny values near zero, points on and near the outlines,
    // infinity and NaN.
    const double values[] = {-1e308, -20, -1e-300, 0, 1e-300, 0.5, 5, 9.999, 10, 20, 1e308, INFINITY, kNaN};
    for (size_t p = 0; p < polygons.size(); ++p) {
        const PolygonXZIndex index(polygons[p]);
        for (double x : values)
            for (double z : values)
                EXPECT_EQ(index.contains(x, z), insidePolygonXZ(polygons[p], x, z))
                    << "polygon " << p << " at " << x << ", " << z;
    }
}

TEST(PointOrderXZY, StrictByXThenZThenY) {
    // x decides first, whatever z and y are.
    EXPECT_TRUE(pointLessXZY({0, 9, 9}, {1, 0, 0}));
    EXPECT_TRUE(pointLessXZY({0, 9, 0}, {0, 0, 1}));
    // Only y differs, and a difference of 1e-9 still counts: there is no tolerance.
    EXPECT_TRUE(pointLessXZY({0, 0, 0}, {0, 1e-9, 0}));
    // Equal points are not less, which keeps the order strict.
    EXPECT_FALSE(pointLessXZY({0, 0, 0}, {0, 0, 0}));
}

// Through real files: the reader's fixture models (tests/fixtures/generate_models.js), versions 5 and 7.
TEST(OpennessFromFile, FacesAndCheckAreaOfTheFixtureModels) {
    QTemporaryDir dir;
    QProcess generator;
    // Runs the node script with the "reader" set into the temporary folder, whose files the loop
    // below reads.
    generator.start(QStandardPaths::findExecutable("node"),
                    {QStringLiteral(ORLAQUIN_FIXTURES_DIR "/generate_models.js"), "reader", dir.path()});
    // Waits up to 120 seconds and prints the script's error output if it fails.
    ASSERT_TRUE(generator.waitForFinished(120000) && generator.exitCode() == 0)
        << generator.readAllStandardError().constData();
    for (int version : {5, 7}) {
        SCOPED_TRACE(version);
        const QString path = dir.filePath(QString("reader_v%1.3dm").arg(version));
        EXONX_Model model;
        model.read(path);
        SpatialToolBase tool;
        tool.setup(model);
        // The quad (split in two) and the two triangles; hidden meshes, the mesh on the hidden layer
        // and the breps give none.
        ASSERT_EQ(tool._faces.size(), 4u);
        EXPECT_NEAR(tool._faces[1]._points[2].z, -1.2, 1e-12);  // (A, C, D): D is model (0.1, 1.2, 0.3)
        EXPECT_TRUE(tool.hasWorld());

        // The perimeter: a closed square of five points at model height 5 on "Spatial_Check_AREA".
        EXPECT_EQ(getPelimeter(path, "spatial_check_area").size(), 5u);
        // Reading the check area from the path draws 5000 points inside the square.
        tool.setVisCheckArea(path);
        ASSERT_EQ(tool._evpoints.size(), 5000u);
        for (const EvPoint& e : tool._evpoints) {
            ASSERT_EQ(e._pos.y, 5.0);
            // The points lie strictly inside the square, whose scene z is minus its model y.
            ASSERT_TRUE(e._pos.x > 0 && e._pos.x < 100 && e._pos.z > -100 && e._pos.z < 0);
            // New points start with the value 0.
            ASSERT_EQ(e._value, 0.0);
        }

        // From the model already read: the same points, reported alike; a stop keeps the old ones.
        SpatialToolBase fromModel;
        // Stdout is captured to check for the report line "gen points 5000".
        testing::internal::CaptureStdout();
        // Reading from the model already in memory returns true and gives the points in the same
        // order as the path call.
        EXPECT_TRUE(fromModel.setVisCheckArea(model));
        std::fflush(stdout);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("gen points 5000\n"), std::string::npos);
        ASSERT_EQ(fromModel._evpoints.size(), tool._evpoints.size());
        for (std::size_t i = 0; i < tool._evpoints.size(); ++i)
            ASSERT_EQ(fromModel._evpoints[i]._pos, tool._evpoints[i]._pos);
        Progress stop;
        stop.requestStop();
        // Shrunk to three so that a call that replaced them would show.
        fromModel._evpoints.resize(3);
        // With a stop asked for, the call returns false and the three old points stay.
        EXPECT_FALSE(fromModel.setVisCheckArea(model, nullptr, &stop));
        EXPECT_EQ(fromModel._evpoints.size(), 3u);
    }
}
