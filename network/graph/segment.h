#pragma once

#include <vector>

#include "point3d.h"

struct SegmentEnd {
    Point3d _point;
    bool _is_first = true;  // this end is the curve's first point
};

// One input polyline before the network is built. _start is always the lesser end under pointLess.
// Copy and move are the implicit ones, so sorting a list of segments moves their point lists.
class Segment {
public:
    Segment();
    // points holds at least two points, in the curve's drawing order.
    Segment(const std::vector<Point3d>& points, int type, bool oneWay);

    double length() const;
    double endDistanceSquared() const;
    // The points from _start through the interior to _end.
    std::vector<Point3d> allPoints() const;

    // Sorting order: _start, then _end, each compared exactly on x, then z, then y; then _type.
    // (A tolerant order here would not be transitive, and sorting with it is undefined.)
    bool operator<(const Segment& o) const;

    SegmentEnd _start;
    SegmentEnd _end;
    std::vector<Point3d> _interior;
    int _type = 0;
    bool _one_way = false;
};
