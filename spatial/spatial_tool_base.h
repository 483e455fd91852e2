#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "ev_point.h"
#include "point3d.h"
#include "triangle.h"

class EXONX_Model;
class Node;
class Progress;
class QMutex;
class btBroadphaseInterface;
class btBvhTriangleMeshShape;
class btCollisionDispatcher;
class btDefaultCollisionConfiguration;
class btDefaultMotionState;
class btDiscreteDynamicsWorld;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
class btTriangleIndexVertexArray;
class btVector3;

// Openness of street nodes by ray casting against the model's meshes.
//
// The meshes become one static Bullet collision world (single precision). From a point 1.5 above a
// node, 31,951 rays go into the upper half-space; the mean free length of the rays (measured from
// the node), as a fraction of the ray length, is the node's openness: 1 in the open, near 0 when
// hemmed in by buildings.
//
// The view reads _faces, _rayLines, _hitPoints and _evpoints under the City's mutex. Every function
// that replaces them takes that mutex (null when nothing else reads them) and builds the new
// contents in local storage first, so the view never sees them half-filled.
class SpatialToolBase {
public:
    // Most triangles one part of the collision world can index (21 bits of a tree node's triangle
    // index).
    static constexpr std::size_t kMaxTrianglesPerPart = (std::size_t(1) << 21) - 1;
    // Triangles of one part when nothing else is asked: each part's tree is built in one go, so this
    // bounds the time between two looks at a stop request (about 0.1 s).
    static constexpr std::size_t kTrianglesPerPart = std::size_t(1) << 17;
    // Most parts of one world.
    static constexpr std::size_t kMaxParts = std::size_t(1) << 10;
    // Height of the ray origin above the node.
    static constexpr double kEyeHeight = 1.5;

    SpatialToolBase();
    ~SpatialToolBase();
    SpatialToolBase(const SpatialToolBase&) = delete;
    SpatialToolBase& operator=(const SpatialToolBase&) = delete;

    // _faces := fetchFaces(model); a collision world over them when there are any. Stopped through
    // `progress`, it leaves no world and no faces and returns false.
    bool setup(const EXONX_Model& model, QMutex* mutex = nullptr, const Progress* progress = nullptr);
    // Drops the collision world (and _maxRange with it) and empties _faces. The rays and the
    // evaluation points stay.
    void reset(QMutex* mutex = nullptr);

    // The openness of one node with rays of length `range` (0: _maxRange). With localOnly false
    // it is also written to the node's end of each of its edges (an edge gets two end values first
    // when it has fewer). The rays that hit are kept in _rayLines and _hitPoints for drawing.
    // Without a collision world, at a non-finite position or with a range that is not positive and
    // finite, the result is 1 (nothing in the way) and nothing is changed.
    double check(Node* node, double range, QMutex* mutex, bool localOnly);

    // check(node, range, mutex, false) for every node, the nodes spread over `threads` threads
    // (0: one per core). Each thread casts against the mesh's tree with a closest-hit callback of its
    // own, which gives the same hits as the world's ray test, and each node's sum is taken in
    // direction order, so the results do not depend on the thread count. Returns the openness per
    // node, in the order given, and writes the edges' end values; no rays are kept (_rayLines and
    // _hitPoints are emptied). Stopped through `progress`, it writes nothing and returns an empty
    // list.
    std::vector<double> checkAll(const std::vector<Node*>& nodes, double range, QMutex* mutex,
                                 Progress* progress, int threads = 0);

    // Rebuilds _evpoints from the layer "spatial_check_area" of the model file at `path`.
    void setVisCheckArea(const QString& path, QMutex* mutex = nullptr);
    // The same from a model already read: the points drawn in the perimeter of that layer
    // (randomPointsInArea), their number printed after "gen points ". Stopped through `progress`, it
    // leaves _evpoints as they were and returns false.
    bool setVisCheckArea(const EXONX_Model& model, QMutex* mutex = nullptr, const Progress* progress = nullptr);

    // The mesh faces of the objects that count, in scene coordinates: a quad (A, B, C, D) gives
    // (A, B, C) and (A, C, D), a triangle itself. Faces with a corner index out of range or a
    // non-finite corner are skipped; objects other than meshes give none. Stopped through `progress`,
    // it returns none.
    static std::vector<Triangle> fetchFaces(const EXONX_Model& model, const Progress* progress = nullptr);

    // Builds the collision world over `faces` (replacing any); _maxRange becomes the diagonal of
    // their box grown by 100 on every side. Triangles whose corners are not finite in single
    // precision are left out; without any left, no world is built. The triangles are ordered by
    // tiles of the ground plane and go into parts of at most `maxTrianglesPerPart` each; every part
    // is a static body with a tree of its own, built one after the other, and a stop request is
    // looked at before each. Stopped through `progress`, it leaves no world and returns false.
    bool initPhysics(const std::vector<Triangle>& faces, std::size_t maxTrianglesPerPart = kTrianglesPerPart,
                     const Progress* progress = nullptr);

    // The (first, count) ranges that split `total` triangles into parts of at most `maxPerPart`, or,
    // when that would take more than kMaxParts parts, into kMaxParts parts as even as possible.
    static std::vector<std::pair<std::size_t, std::size_t>> partRanges(std::size_t total,
                                                                       std::size_t maxPerPart);

    bool hasWorld() const { return _dynamicsWorld != nullptr; }
    // Number of parts of the current world (0 without a world).
    std::size_t meshPartCount() const { return _meshParts.size(); }

    double _maxRange = 0.0;
    std::vector<Triangle> _faces;
    std::vector<Point3d> _directions;
    std::vector<std::vector<Point3d>> _rayLines;
    std::vector<Point3d> _hitPoints;
    std::vector<EvPoint> _evpoints;

private:
    // One part of the world: its vertex (four floats each, no sharing) and index storage, its mesh,
    // tree shape and static body.
    struct MeshPart;
    struct RayResult;
    enum class Caster { World, Tree };

    void destroyWorld();
    // Casts every direction from above `pos`; false when stopped through `progress`.
    bool castRays(const Point3d& pos, double range, Caster caster, RayResult& result,
                  const Progress* progress) const;
    // The closest hit of the segment from -> to on the parts' meshes, through their trees with state
    // of its own.
    bool treeRay(const btVector3& from, const btVector3& to, float& fraction) const;
    static void writeEndValues(Node* node, double openness);

    std::unique_ptr<btDiscreteDynamicsWorld> _dynamicsWorld;  // null while no world exists
    std::unique_ptr<btDefaultCollisionConfiguration> _collisionConfiguration;
    std::unique_ptr<btCollisionDispatcher> _dispatcher;
    std::unique_ptr<btBroadphaseInterface> _broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> _solver;
    std::vector<std::unique_ptr<MeshPart>> _meshParts;
};
