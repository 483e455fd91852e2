/*
 * Builds a static Bullet collision world from a model's mesh triangles and measures how open the
 * space around graph nodes is by casting a fixed fan of rays from each node. setup gathers the
 * triangles in scene coordinates, splitting each quad into two, and initPhysics turns the finite
 * ones into static mesh parts ordered by ground tiles. check casts from one node through the
 * world's own ray test and keeps the hits and ray lines for display. checkAll casts from many
 * nodes on several threads through treeRay's independent tree walk. Both write the openness into
 * the end values of the node's edges. _faces, _hitPoints, _rayLines and _evpoints are exchanged
 * under the caller's mutex, but the world is built and torn down outside it, so setup must finish
 * before any check.
 */
#include "spatial_tool_base.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "check_area.h"
#include "edge.h"
#include "exonx_model.h"
#include "node.h"
#include "progress.h"
#include "spherical_point.h"

namespace {

// Rays cast between two looks at the stop request.
constexpr std::size_t kRaysPerStopCheck = 1024;
// Number of evaluation points of the check area.
constexpr int kCheckAreaPoints = 5000;

// Narrowing to btScalar can turn a huge double into an infinity, and initPhysics checks for that
// with finite().
btVector3 toBullet(const Point3d& p) {
    return btVector3(static_cast<btScalar>(p.x), static_cast<btScalar>(p.y), static_cast<btScalar>(p.z));
}

Point3d fromBullet(const btVector3& v) {
    return {static_cast<double>(v.x()), static_cast<double>(v.y()), static_cast<double>(v.z())};
}

bool finite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// The closest hit of one ray against the triangles the mesh's tree reports, found exactly as the
// world's closest-hit ray test finds it (same triangle test, same flags, same fraction update), but
// with state of its own, so that many threads can cast at once.
class ClosestTriangleHit : public btTriangleRaycastCallback {
public:
    ClosestTriangleHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, 0) {}
    // Returning the fraction makes the base class lower its m_hitFraction, so later triangles are
    // reported only when closer. _hit records that at least one triangle was accepted.
    btScalar reportHit(const btVector3&, btScalar hitFraction, int, int) override {
        _hit = true;
        return hitFraction;
    }
    bool _hit = false;
};

}  // namespace

struct SpatialToolBase::RayResult {
    explicit RayResult(bool keepHits) : keep(keepHits) {}
    // (sum of the free lengths) / (number of rays x range); exactly 1 when nothing was hit.
    double openness(std::size_t rays, double range) const {
        if (rays == 0) return 1.0;
        // For example, 3 rays of range 10 where one hits at 4 and two miss give (4 + 2·10) / 30 =
        // 0.8.
        return (hitLengthSum + static_cast<double>(misses) * range) / (static_cast<double>(rays) * range);
    }
    bool keep;
    double hitLengthSum = 0.0;  // free lengths of the rays that hit, in direction order
    std::size_t misses = 0;
    std::vector<Point3d> hits;  // hit points in direction order, when kept
};

// Bullet reads vertices and indices through raw pointers, so they must not grow or move once the
// mesh is made. The members are destroyed in reverse order: the body first, then the motion, the
// shape and the mesh, and the arrays last.
struct SpatialToolBase::MeshPart {
    std::vector<float> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> body;
    // This is the upper bound of treeRay's walk through the node array.
    int treeNodeCount = 0;  // nodes of the shape's quantized tree
};

SpatialToolBase::SpatialToolBase() {
    // 359 × 89 gives 31,951 unit directions, and this is the ray count for every node.
    _directions.reserve(359 * 89);
    for (int i = 0; i < 359; ++i)
        for (int j = 0; j < 89; ++j) _directions.push_back(SphericalPoint(i, j, 1.0).toCartesian());
}

SpatialToolBase::~SpatialToolBase() {
    destroyWorld();
}

// Bodies are removed before the world goes, and the world goes before the parts, solver,
// broadphase, dispatcher and configuration that it points to.
void SpatialToolBase::destroyWorld() {
    for (auto& part : _meshParts)
        if (_dynamicsWorld && part->body) _dynamicsWorld->removeRigidBody(part->body.get());
    _dynamicsWorld.reset();
    _meshParts.clear();
    _meshParts.shrink_to_fit();
    _solver.reset();
    _broadphase.reset();
    _dispatcher.reset();
    _collisionConfiguration.reset();
    _maxRange = 0.0;
}

// The old faces move into none, which is destroyed after the lock is released, so freeing them
// does not hold the mutex.
void SpatialToolBase::reset(QMutex* mutex) {
    destroyWorld();
    std::vector<Triangle> none;
    QMutexLocker lock(mutex);
    _faces.swap(none);
}

// Faces are fetched before the old world is destroyed. An empty face list succeeds with no world,
// and check then answers 1.0.
bool SpatialToolBase::setup(const EXONX_Model& model, QMutex* mutex, const Progress* progress) {
    std::vector<Triangle> faces = fetchFaces(model, progress);
    destroyWorld();
    if (stopRequested(progress) || (!faces.empty() && !initPhysics(faces, kTrianglesPerPart, progress))) {
        reset(mutex);
        return false;
    }
    QMutexLocker lock(mutex);
    // The replaced faces end up in faces and are freed after the lock, because the lock is
    // declared later.
    _faces.swap(faces);
    return true;
}

std::vector<Triangle> SpatialToolBase::fetchFaces(const EXONX_Model& model, const Progress* progress) {
    std::vector<Triangle> faces;
    std::size_t sinceLook = 0;
    // True when the stop was asked for; looked at about every 65,536 faces and once per object.
    auto stop = [&](std::size_t work) {
        sinceLook += work;
        if (sinceLook < 65536) return false;
        sinceLook = 0;
        return stopRequested(progress);
    };
    std::vector<Point3d> scene;
    std::vector<char> usable;
    for (const ModelObject& object : model._objects) {
        if (object.type != ModelObjectType::Mesh || !model.counts(object)) continue;
        if (object.geometryIndex < 0 ||
            static_cast<std::size_t>(object.geometryIndex) >= model._meshes.size())
            continue;
        const ModelMesh& mesh = model._meshes[object.geometryIndex];
        // Checked once per usable object, before its vertices are converted.
        if (stopRequested(progress)) return {};
        scene.clear();
        usable.clear();
        for (const Point3d& v : mesh.vertices) {
            scene.push_back(EXONX_Model::toScene(v));
            // Finiteness is judged on the model coordinate, before the conversion to scene
            // coordinates.
            usable.push_back(v.isFinite());
        }
        const int vertexCount = static_cast<int>(scene.size());
        for (const ModelMeshFace& face : mesh.faces) {
            if (stop(1)) return {};
            // Faces with any other corner count are skipped.
            if (face.count != 3 && face.count != 4) continue;
            bool ok = true;
            for (int k = 0; k < face.count; ++k) {
                int index = face.v[k];
                // A single bad corner, whether out of range or not finite, drops the whole face.
                if (index < 0 || index >= vertexCount || !usable[index]) ok = false;
            }
            if (!ok) continue;
            const Point3d& a = scene[face.v[0]];
            const Point3d& b = scene[face.v[1]];
            const Point3d& c = scene[face.v[2]];
            faces.emplace_back(a, b, c);
            // A quad abcd is split along its diagonal a–c into abc and acd.
            if (face.count == 4) faces.emplace_back(a, c, scene[face.v[3]]);
        }
    }
    return faces;
}

std::vector<std::pair<std::size_t, std::size_t>> SpatialToolBase::partRanges(std::size_t total,
                                                                             std::size_t maxPerPart) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (total == 0) return ranges;
    maxPerPart = std::max<std::size_t>(1, maxPerPart);
    // Ten triangles at four per part give 3 parts: (0,4), (4,4), (8,2).
    std::size_t parts = total / maxPerPart + (total % maxPerPart ? 1 : 0);
    if (parts <= kMaxParts) {
        for (std::size_t first = 0; first < total; first += maxPerPart)
            ranges.emplace_back(first, std::min(maxPerPart, total - first));
        return ranges;
    }
    parts = kMaxParts;
    // Past the limit, the parts are spread evenly and the first ones take the remainder. Ten
    // triangles over 3 parts give counts of 4, 3 and 3.
    std::size_t base = total / parts, extra = total % parts, first = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        std::size_t count = base + (i < extra ? 1 : 0);
        ranges.emplace_back(first, count);
        first += count;
    }
    return ranges;
}

namespace {

// `order` (indices into `faces`) arranged by tiles of the ground plane, about `tiles` of them, the
// tiles in rows that run back and forth, so that a run of consecutive triangles covers a compact area.
// The order within a tile stays. Linear in the number of triangles.
void orderByTiles(const std::vector<Triangle>& faces, std::vector<std::size_t>& order, std::size_t tiles,
                  const Point3d& lo, const Point3d& hi) {
    // For example, 10 tiles give a side of 4, which is 16 cells.
    const std::size_t side = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(double(tiles)))));
    if (side == 1 || order.empty()) return;
    const double w = (hi.x - lo.x) / side, d = (hi.z - lo.z) / side;
    auto cell = [&](double v, double origin, double size) {
        // A flat extent puts everything in cell 0. The negated test also catches a NaN size.
        if (!(size > 0.0)) return std::size_t(0);
        const double c = std::floor((v - origin) / size);
        return c < 0.0 ? std::size_t(0) : std::min(side - 1, static_cast<std::size_t>(c));
    };
    std::vector<std::uint32_t> tileOf(order.size());
    std::vector<std::size_t> start(side * side + 1, 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Triangle& t = faces[order[k]];
        const double cx = (t._points[0].x + t._points[1].x + t._points[2].x) / 3.0;
        const double cz = (t._points[0].z + t._points[1].z + t._points[2].z) / 3.0;
        const std::size_t row = cell(cx, lo.x, w);
        std::size_t column = cell(cz, lo.z, d);
        // Odd rows run backwards, so the last tile of one row sits next to the first tile of the
        // next.
        if (row % 2) column = side - 1 - column;
        tileOf[k] = static_cast<std::uint32_t>(row * side + column);
        // This is a counting sort: count into start[tile+1], then prefix sums give each tile's
        // first slot, and the stable fill keeps the order within a tile.
        ++start[tileOf[k] + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<std::size_t> sorted(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) sorted[start[tileOf[k]]++] = order[k];
    order.swap(sorted);
}

}  // namespace

bool SpatialToolBase::initPhysics(const std::vector<Triangle>& faces, std::size_t maxTrianglesPerPart,
                                  const Progress* progress) {
    destroyWorld();

    // The triangles that stay finite in single precision, and the box of their corners.
    std::vector<std::size_t> kept;
    kept.reserve(faces.size());
    Point3d lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if ((i & 0xFFFF) == 0 && stopRequested(progress)) return false;
        bool ok = true;
        // Both precisions must be finite, because a coordinate such as 1e39 is finite as a double
        // but infinite as a float.
        for (const Point3d& p : faces[i]._points) ok = ok && p.isFinite() && finite(toBullet(p));
        if (!ok) continue;
        kept.push_back(i);
        for (const Point3d& p : faces[i]._points) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    }
    // With no usable triangles the call succeeds with no world, so check and checkAll return 1.0
    // for every node.
    if (kept.empty()) return true;
    maxTrianglesPerPart = std::min(std::max<std::size_t>(1, maxTrianglesPerPart), kMaxTrianglesPerPart);
    const std::vector<std::pair<std::size_t, std::size_t>> ranges = partRanges(kept.size(), maxTrianglesPerPart);
    for (const auto& r : ranges) {
        // This only happens when partRanges had to cap the number of parts. The world is then left
        // unbuilt, yet true is returned.
        if (r.second > kMaxTrianglesPerPart) {
            std::printf("too many mesh faces for the collision world: %zu\n", kept.size());
            return true;
        }
    }
    if (stopRequested(progress)) return false;
    orderByTiles(faces, kept, ranges.size(), lo, hi);
    // Padding keeps the broadphase box clear of the geometry's edges, and the padded box also sets
    // _maxRange.
    lo -= Point3d(100.0, 100.0, 100.0);
    hi += Point3d(100.0, 100.0, 100.0);

    _collisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>();
    _dispatcher = std::make_unique<btCollisionDispatcher>(_collisionConfiguration.get());
    _broadphase = std::make_unique<btAxisSweep3>(toBullet(lo), toBullet(hi), 16384, nullptr, false);
    _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    _dynamicsWorld = std::make_unique<btDiscreteDynamicsWorld>(_dispatcher.get(), _broadphase.get(),
                                                               _solver.get(), _collisionConfiguration.get());

    // Every triangle gets three vertices of its own (no merging), four floats each, 32-bit indices.
    _meshParts.reserve(ranges.size());
    for (const auto& range : ranges) {
        if (stopRequested(progress)) {
            destroyWorld();
            return false;
        }
        auto part = std::make_unique<MeshPart>();
        const std::size_t first = range.first, count = range.second;
        // Twelve floats per triangle: three vertices of x, y, z and a zero pad.
        part->vertices.reserve(count * 12);
        part->indices.reserve(count * 3);
        for (std::size_t t = first; t < first + count; ++t) {
            for (const Point3d& p : faces[kept[t]]._points) {
                btVector3 v = toBullet(p);
                // The index is the vertex count before the insert, so each triangle takes three
                // new, consecutive indices.
                part->indices.push_back(static_cast<int>(part->vertices.size() / 4));
                part->vertices.insert(part->vertices.end(), {v.x(), v.y(), v.z(), 0.0f});
            }
        }
        btIndexedMesh mesh;
        mesh.m_numTriangles = static_cast<int>(count);
        // These pointers are taken only after every push, so the vectors no longer reallocate.
        mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(part->indices.data());
        mesh.m_triangleIndexStride = 3 * sizeof(int);
        mesh.m_numVertices = static_cast<int>(part->vertices.size() / 4);
        mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(part->vertices.data());
        mesh.m_vertexStride = 4 * sizeof(float);
        mesh.m_indexType = PHY_INTEGER;
        mesh.m_vertexType = PHY_FLOAT;
        part->mesh = std::make_unique<btTriangleIndexVertexArray>();
        part->mesh->addIndexedMesh(mesh, PHY_INTEGER);
        // The quantized, prebuilt tree is what treeRay walks through getQuantizedNodeArray.
        part->shape = std::make_unique<btBvhTriangleMeshShape>(part->mesh.get(), true, true);
        // The tree's node count: a lone leaf, or the root's escape index (the size of its subtree).
        const btQuantizedBvhNode& root = part->shape->getOptimizedBvh()->getQuantizedNodeArray()[0];
        part->treeNodeCount = root.isLeafNode() ? 1 : root.getEscapeIndex();

        btTransform identity;
        identity.setIdentity();
        part->motion = std::make_unique<btDefaultMotionState>(identity);
        // A mass of 0 makes the body static.
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, part->motion.get(), part->shape.get(),
                                                      btVector3(0, 0, 0));
        part->body = std::make_unique<btRigidBody>(info);
        _dynamicsWorld->addRigidBody(part->body.get());
        part->body->setCollisionFlags(part->body->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        _meshParts.push_back(std::move(part));
    }
    // This is the diagonal of the padded box, used as the range when a caller passes 0.
    _maxRange = (hi - lo).length();
    return true;
}

// Bullet's stackless walk of the quantized tree (as btQuantizedBvh::reportRayOverlappingNodex does
// it), with one difference: once a triangle is hit, boxes that the ray enters only beyond that hit
// (with a safety margin far above single-precision error) are skipped. The triangles skipped so could
// only give a hit farther away; the closest fraction is the smallest over all triangles whatever the
// order, so the result is the world's ray test's, bit for bit.
bool SpatialToolBase::treeRay(const btVector3& from, const btVector3& to, float& fraction) const {
    btVector3 direction = to - from;
    direction.safeNormalize();
    // The projection onto the normalized direction gives the ray's length.
    const btScalar lambdaMax = direction.dot(to - from);
    for (int k = 0; k < 3; ++k)
        direction[k] =
            direction[k] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / direction[k];
    const unsigned int sign[3] = {direction[0] < 0.0, direction[1] < 0.0, direction[2] < 0.0};
    btVector3 rayMin = from, rayMax = from;
    rayMin.setMin(to);
    rayMax.setMax(to);

    // One callback for every part: it keeps the closest fraction so far, as the world's ray test
    // does from body to body.
    ClosestTriangleHit callback(from, to);
    // A ray of length 100 gets a margin of 0.011.
    const btScalar margin = btScalar(1e-4) * lambdaMax + btScalar(1e-3);
    btScalar cap = lambdaMax;
    btVector3 triangle[3];
    for (const auto& part : _meshParts) {
        btOptimizedBvh& bvh = *part->shape->getOptimizedBvh();
        const btQuantizedBvhNode* nodes = &bvh.getQuantizedNodeArray()[0];
        unsigned short queryMin[3], queryMax[3];
        // The last argument rounds the minimum down and the maximum up, so the quantized query box
        // never shrinks the ray's box.
        bvh.quantizeWithClamp(queryMin, rayMin, 0);
        bvh.quantizeWithClamp(queryMax, rayMax, 1);
        int index = 0;
        while (index < part->treeNodeCount) {
            const btQuantizedBvhNode& node = nodes[index];
            bool overlap = false;
            if (testQuantizedAabbAgainstQuantizedAabb(queryMin, queryMax, node.m_quantizedAabbMin,
                                                      node.m_quantizedAabbMax)) {
                const btVector3 bounds[2] = {bvh.unQuantize(node.m_quantizedAabbMin),
                                             bvh.unQuantize(node.m_quantizedAabbMax)};
                btScalar entry = 1.0;
                // A box counts only if the ray enters it between 0 and cap. cap shrinks as hits
                // are found.
                overlap = btRayAabb2(from, direction, sign, bounds, entry, 0.0f, cap);
            }
            const bool leaf = node.isLeafNode();
            if (leaf && overlap) {
                const int* corners = &part->indices[3 * static_cast<std::size_t>(node.getTriangleIndex())];
                for (int k = 0; k < 3; ++k) {
                    const float* v = &part->vertices[4 * static_cast<std::size_t>(corners[k])];
                    triangle[k] = btVector3(v[0], v[1], v[2]);
                }
                callback.processTriangle(triangle, node.getPartId(), node.getTriangleIndex());
                // The cap is the hit distance plus the margin, and never more than the ray's
                // length.
                if (callback._hit) cap = std::min(lambdaMax, callback.m_hitFraction * lambdaMax + margin);
            }
            // This is the stackless order: step into a node that overlaps, or past a leaf. A box
            // that misses skips its whole subtree through the escape index.
            if (overlap || leaf)
                ++index;
            else
                index += node.getEscapeIndex();
        }
    }
    fraction = callback.m_hitFraction;
    return callback._hit;
}

bool SpatialToolBase::castRays(const Point3d& pos, double range, Caster caster, RayResult& result,
                               const Progress* progress) const {
    // Rays start raised by kEyeHeight along y. Their ends, and the hit lengths below, are measured
    // from pos itself.
    const btVector3 from = toBullet(pos + Point3d(0.0, kEyeHeight, 0.0));
    if (result.keep) result.hits.reserve(_directions.size());
    for (std::size_t i = 0; i < _directions.size(); ++i) {
        // Without progress the loop cannot stop; with it, the check is made every 1024 rays.
        if (progress && i % kRaysPerStopCheck == 0 && progress->stopRequested()) return false;
        const btVector3 to = toBullet(pos + _directions[i] * range);
        bool hit = false;
        btVector3 h;
        // The world's ray test goes through the shared world, while treeRay keeps its state on the
        // stack, so checkAll's threads use only the Tree caster.
        if (caster == Caster::World) {
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            _dynamicsWorld->rayTest(from, to, callback);
            hit = callback.hasHit();
            if (hit) h = callback.m_hitPointWorld;
        } else {
            btScalar fraction = 1;
            hit = treeRay(from, to, fraction);
            if (hit) h.setInterpolate3(from, to, fraction);
        }
        if (hit) {
            Point3d hp = fromBullet(h);
            result.hitLengthSum += (hp - pos).length();
            if (result.keep) result.hits.push_back(hp);
        } else {
            ++result.misses;
        }
    }
    return true;
}

namespace {

// Rays from `pos` of length `range` stay finite in single precision.
bool castable(const Point3d& pos, double range) {
    if (!pos.isFinite() || !std::isfinite(range) || !(range > 0.0)) return false;
    // 1e37 stays below the float maximum of about 3.4e38, so no ray coordinate overflows.
    double reach = std::max({std::abs(pos.x), std::abs(pos.y) + 1.5, std::abs(pos.z)}) + range;
    return reach < 1e37;
}

}  // namespace

void SpatialToolBase::writeEndValues(Node* node, double openness) {
    for (Edge* edge : node->_connections) {
        if (!edge) continue;
        // At least two slots are guaranteed: slot 0 for node_a's end and slot 1 for node_b's. An
        // edge that names neither node is left alone.
        if (edge->_end_values.size() < 2) edge->_end_values.resize(2, 0.0);
        if (edge->_node_a == node)
            edge->_end_values[0] = openness;
        else if (edge->_node_b == node)
            edge->_end_values[1] = openness;
    }
}

double SpatialToolBase::check(Node* node, double range, QMutex* mutex, bool localOnly) {
    if (!_dynamicsWorld || !node) return 1.0;
    // A range of 0 means the whole padded world.
    if (range == 0.0) range = _maxRange;
    const Point3d p = node->_pos;
    if (!castable(p, range)) return 1.0;

    {
        QMutexLocker lock(mutex);
        _hitPoints.clear();
        _rayLines.clear();
    }
    RayResult result(true);
    // With no progress the cast cannot be stopped, so its result is always complete.
    castRays(p, range, Caster::World, result, nullptr);
    const double openness = result.openness(_directions.size(), range);

    std::vector<std::vector<Point3d>> lines;
    lines.reserve(result.hits.size());
    for (const Point3d& h : result.hits) lines.push_back({p, h});
    // Casting happens outside the lock. Only the swap of the display data and the end values are
    // written under it.
    QMutexLocker lock(mutex);
    _hitPoints.swap(result.hits);
    _rayLines.swap(lines);
    if (!localOnly) writeEndValues(node, openness);
    return openness;
}

// Threads take node indices from an atomic counter, and each writes only its own slot in openness
// and measured. End values are written afterwards, under the mutex, in node order and only for
// measured nodes. Skipped or null nodes keep 1.0.
std::vector<double> SpatialToolBase::checkAll(const std::vector<Node*>& nodes, double range, QMutex* mutex,
                                              Progress* progress, int threads) {
    std::vector<double> openness(nodes.size(), 1.0);
    if (!_dynamicsWorld) return openness;
    if (range == 0.0) range = _maxRange;
    std::vector<char> measured(nodes.size(), 0);

    const std::size_t n = nodes.size();
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::mutex progressLock;
    std::atomic<bool> stopped{false};
    auto work = [&]() {
        for (;;) {
            // Once one thread sees a stop, the shared flag makes the others quit at their next
            // node.
            if (stopped.load(std::memory_order_relaxed) || stopRequested(progress)) {
                stopped = true;
                return;
            }
            const std::size_t i = next.fetch_add(1);
            if (i >= n) return;
            if (nodes[i] && castable(nodes[i]->_pos, range)) {
                RayResult result(false);
                if (!castRays(nodes[i]->_pos, range, Caster::Tree, result, progress)) {
                    stopped = true;
                    return;
                }
                openness[i] = result.openness(_directions.size(), range);
                measured[i] = 1;
            }
            if (progress) {
                // Under a lock so that the percentage never goes back.
                std::lock_guard<std::mutex> guard(progressLock);
                progress->set(100.0 * static_cast<double>(++done) / static_cast<double>(n));
            }
        }
    };
    // hardware_concurrency may report 0, and the clamp then uses one thread. With no nodes, the
    // single call returns at once.
    std::size_t count = threads > 0 ? static_cast<std::size_t>(threads) : std::thread::hardware_concurrency();
    count = std::max<std::size_t>(1, std::min(count, n));
    if (count == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < count; ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
    }
    // After a stop the result is empty and no end values have been written.
    if (stopped) return {};

    QMutexLocker lock(mutex);
    for (std::size_t i = 0; i < n; ++i)
        if (measured[i]) writeEndValues(nodes[i], openness[i]);
    // The display data of an earlier single check is cleared, since it no longer matches.
    _hitPoints.clear();
    _rayLines.clear();
    return openness;
}

void SpatialToolBase::setVisCheckArea(const QString& path, QMutex* mutex) {
    // Any path containing ".3dm", in any case, is read. Any other path installs an empty model,
    // which clears the area.
    if (!path.contains(QStringLiteral(".3dm"), Qt::CaseInsensitive)) {
        setVisCheckArea(EXONX_Model(), mutex);
        return;
    }
    EXONX_Model model;
    model.read(path);
    setVisCheckArea(model, mutex);
}

bool SpatialToolBase::setVisCheckArea(const EXONX_Model& model, QMutex* mutex, const Progress* progress) {
    std::vector<EvPoint> points;
    // An empty perimeter leaves points empty, so the area is cleared.
    const std::vector<Point3d> perimeter = getPelimeterFromModel(model, QStringLiteral("spatial_check_area"));
    if (!perimeter.empty()) {
        const std::vector<Point3d> drawn = randomPointsInArea(perimeter, kCheckAreaPoints, progress);
        // On a stop the old points are kept and false is returned.
        if (stopRequested(progress)) return false;
        points.reserve(drawn.size());
        for (const Point3d& p : drawn) points.emplace_back(p, 0.0);
        std::printf("gen points %zu\n", points.size());
    }
    QMutexLocker lock(mutex);
    // The old points move into points and are freed after the lock is released.
    _evpoints.swap(points);
    return true;
}
