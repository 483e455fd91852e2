/*
 * Stores a polyline as two endpoints plus interior points, normalised so the start never follows
 * the end under pointLess, which lets segments be ordered by their endpoints alone.
 */
#include "segment.h"

#include <algorithm>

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
    // A reversed segment swaps ends and interior; _is_first then stays with the originally first
    // point, now _end.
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

double Segment::endDistanceSquared() const { return distanceSquared(_start._point, _end._point); }

bool Segment::operator<(const Segment& o) const {
    if (pointLess(_start._point, o._start._point)) return true;
    if (pointLess(o._start._point, _start._point)) return false;
    if (pointLess(_end._point, o._end._point)) return true;
    if (pointLess(o._end._point, _end._point)) return false;
    // Equal endpoints fall back to type; interior points are never compared.
    return _type < o._type;
}
