#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "network.h"
#include "point3d.h"
#include "progress.h"
#include "segment.h"

// Building the street graph from input segments: splitting, snapping of nearly coincident ends and
// the build itself. A build that is asked to stop returns an empty network.
namespace NetworkTool {

// Snaps segment ends that lie closer than `tolerance` onto each other and removes segments whose two
// ends are closer than it. Segments with NaN or infinite coordinates are dropped. Returns the number
// of snapped ends; with tolerance 0 the list is left as it is and its size is returned.
int fineSegments(std::vector<Segment>& segments, double tolerance, Progress* progress, bool verbose);

// One node per distinct end point (ends within 1e-6 on each axis are one node), one edge per node
// pair; among parallel segments the largest type wins.
cNetwork generateNetwork(std::vector<Segment>& segments, Progress* progress);

// What the geographic build could not do.
struct GeoBuildReport {
    // Why no network could be built at all (the projection could not be set up); empty otherwise.
    std::string failure;
    // Segments left out because one of their points does not transform, and why the first did not.
    std::size_t untransformedSegments = 0;
    std::string firstProblem;
};

// The same for a model in longitude/latitude (x = longitude, -z = latitude), projected from EPSG:4326
// into the coordinate system `epsg`. When the projection cannot be built, it prints why and returns
// an empty network; a segment with a point that does not transform is left out, the rest is built.
// Both go into `report` when one is given. The list is consumed.
cNetwork generateNetwork(std::vector<Segment> segments, Progress* progress, int epsg,
                         GeoBuildReport* report = nullptr);

// Samples the polyline every `step` along its length, keeping its vertices and its last point.
std::vector<Point3d> resamplePolyline(std::vector<Point3d> points, double step);

// Cuts a segment into pieces of about `pieceLength`; the last piece holds the remainder. Pieces keep
// the segment's type, one-way flag and drawing direction.
std::vector<Segment> splitSegment(Segment segment, double pieceLength);

// Largest number of pieces one load may split its segments into.
constexpr std::size_t kMaxSplitPieces = 1000000;
// Pieces always allowed, and how many pieces per point of the model's segments a larger model may
// have.
constexpr std::size_t kSplitPiecesAlwaysAllowed = 100000;
constexpr std::size_t kSplitPiecesPerPoint = 100;

// The most pieces the splitting of a model whose segments hold `modelPoints` points (ends and
// interior points together) may make: 100 per point, at least 100,000, at most 1,000,000.
std::size_t splitPieceLimit(std::size_t modelPoints);

// How many pieces splitSegment(segment, pieceLength) makes at most: 1 for a segment not longer than
// the piece length (or an unusable length), else one more than the whole pieces it holds.
double splitPieceCount(const Segment& segment, double pieceLength);

}  // namespace NetworkTool
