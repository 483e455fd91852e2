/*
 * Builds segments from polylines in one fixed direction, measures them and orders them. The
 * constructor keeps the curve's ends and interior points and reverses the whole curve when its
 * last point is pointLess than its first, so _start is the lesser end and _is_first tells which
 * end was drawn first.
 */
#include "segment.h"

#include <algorithm>

// Both ends are marked first, the same as an empty point list given to the other constructor.
Segment::Segment() {
    _start._is_first = true;
    _end._is_first = true;
}

Segment::Segment(const std::vector<Point3d>& points, int type, bool oneWay) : _type(type), _one_way(oneWay) {
    if (points.empty()) return;
    _start._point = points.front();
    _start._is_first = true;
    _end._point = points.back();
    _end._is_first = false;
    if (points.size() > 2) _interior.assign(points.begin() + 1, points.end() - 1);
    // E.g. points (5,0,0), (1,0,0): x 1 is below 5, so the ends swap and _start becomes (1,0,0)
    // with _is_first false.
    if (pointLess(_end._point, _start._point)) {
        std::swap(_start, _end);
        std::reverse(_interior.begin(), _interior.end());
    }
}

std::vector<Point3d> Segment::allPoints() const {
    std::vector<Point3d> p;
    p.reserve(_interior.size() + 2);
    p.push_back(_start._point);
    p.insert(p.end(), _interior.begin(), _interior.end());
    p.push_back(_end._point);
    return p;
}

double Segment::length() const {
    double len = 0.0;
    Point3d prev = _start._point;
    for (const Point3d& p : _interior) {
        len += distance3d(prev, p);
        prev = p;
    }
    return len + distance3d(prev, _end._point);
}

double Segment::endDistanceSquared() const {
    return distanceSquared(_start._point, _end._point);
}

namespace {
// Exact lexicographic order on x, then z, then y (the axes in the order pointLess compares them).
int compareExact(const Point3d& a, const Point3d& b) {
    if (a.x != b.x) return a.x < b.x ? -1 : 1;
    if (a.z != b.z) return a.z < b.z ? -1 : 1;
    if (a.y != b.y) return a.y < b.y ? -1 : 1;
    return 0;
}
}  // namespace

bool Segment::operator<(const Segment& o) const {
    if (int c = compareExact(_start._point, o._start._point)) return c < 0;
    if (int c = compareExact(_end._point, o._end._point)) return c < 0;
    return _type < o._type;
}
