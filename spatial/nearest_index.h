#pragma once

#include <cstdint>
#include <vector>

#include "point3d.h"

// Nearest of a fixed set of points by 3-D distance, over a k-d tree. The answer is the one a scan
// of the points in their order gives when only a strictly smaller distance3d replaces the candidate:
// among points at equal distance the first wins. Points with a coordinate that is not finite are
// never an answer.
class NearestIndex {
public:
    explicit NearestIndex(const std::vector<Point3d>& points);
    // The index of the nearest point, or -1 without any (no points, or q not finite).
    std::int64_t nearest(const Point3d& q) const;

private:
    struct Best {
        double distance;
        std::int64_t index;
    };
    void build(std::size_t lo, std::size_t hi);
    void search(std::size_t lo, std::size_t hi, const Point3d& q, Best& best) const;

    std::vector<Point3d> _points;
    std::vector<std::int64_t> _order;  // point indices, arranged as the tree
    std::vector<std::int8_t> _axis;    // split axis of the range whose middle is at this position
};
