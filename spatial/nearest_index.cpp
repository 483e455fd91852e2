/*
 * Keeps a k-d tree inside a permutation of point indices, with no nodes. The constructor copies
 * the points, keeps only the finite ones, and splits each range recursively around its median on
 * the axis where it spans the most, storing that axis at the median's position. A query walks the
 * same ranges: it checks the split point, then the near half, then the far half while the
 * splitting plane could still tie or beat the best. On equal distance the lower index wins, which
 * gives the same answer as a first-of-equals scan.
 */
#include "nearest_index.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A range of this many indices or fewer is a leaf and is scanned directly, with no split.
constexpr std::size_t kLeafSize = 8;

inline double coordinate(const Point3d& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

}  // namespace

NearestIndex::NearestIndex(const std::vector<Point3d>& points) : _points(points) {
    for (std::size_t i = 0; i < _points.size(); ++i)
        if (_points[i].isFinite()) _order.push_back(static_cast<std::int64_t>(i));
    // One byte per position, but only the middle of a range that was split gets a real axis.
    _axis.assign(_order.size(), 0);
    build(0, _order.size());
}

void NearestIndex::build(std::size_t lo, std::size_t hi) {
    if (hi - lo <= kLeafSize) return;
    Point3d minimum(DBL_MAX, DBL_MAX, DBL_MAX), maximum(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (std::size_t k = lo; k < hi; ++k) {
        const Point3d& p = _points[static_cast<std::size_t>(_order[k])];
        minimum = {std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z)};
        maximum = {std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z)};
    }
    const double ex = maximum.x - minimum.x, ey = maximum.y - minimum.y, ez = maximum.z - minimum.z;
    // Ties go to x, then to y: extents 5, 5 and 2 pick x.
    const int axis = ex >= ey && ex >= ez ? 0 : ey >= ez ? 1 : 2;
    // With lo 0 and hi 20, mid is 10. The children are [0,10) and [11,20), and position 10 holds
    // the split point itself.
    const std::size_t mid = lo + (hi - lo) / 2;
    // Below mid no coordinate is larger and above it none is smaller, but order within each half
    // is arbitrary. For this reason ties are settled by index and not by position.
    std::nth_element(_order.begin() + static_cast<std::ptrdiff_t>(lo), _order.begin() + static_cast<std::ptrdiff_t>(mid),
                     _order.begin() + static_cast<std::ptrdiff_t>(hi), [&](std::int64_t a, std::int64_t b) {
                         return coordinate(_points[static_cast<std::size_t>(a)], axis) <
                                coordinate(_points[static_cast<std::size_t>(b)], axis);
                     });
    _axis[mid] = static_cast<std::int8_t>(axis);
    build(lo, mid);
    build(mid + 1, hi);
}

std::int64_t NearestIndex::nearest(const Point3d& q) const {
    if (_order.empty() || !q.isFinite()) return -1;
    Best best{DBL_MAX, -1};
    search(0, _order.size(), q, best);
    return best.index;
}

void NearestIndex::search(std::size_t lo, std::size_t hi, const Point3d& q, Best& best) const {
    auto consider = [&](std::int64_t index) {
        const double d = distance3d(q, _points[static_cast<std::size_t>(index)]);
        // The lower index wins on an equal distance, whatever the tree's arrangement, so the
        // result matches the scan order.
        if (best.index < 0 || d < best.distance || (d == best.distance && index < best.index)) best = {d, index};
    };
    if (hi - lo <= kLeafSize) {
        for (std::size_t k = lo; k < hi; ++k) consider(_order[k]);
        return;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    const int axis = _axis[mid];
    const std::int64_t split = _order[mid];
    const double diff = coordinate(q, axis) - coordinate(_points[static_cast<std::size_t>(split)], axis);
    // Points of the far side are at least |diff| away; a side is left out only when that bound lies
    // clearly beyond the best distance, so that equal distances (the first of equals) are never missed.
    auto worthVisiting = [&](double gap) {
        // The relative slack absorbs rounding in the distance, and the tiny absolute term still
        // lets a gap of 0 through when the best distance is 0.
        return best.index < 0 || std::abs(gap) <= best.distance * (1.0 + 1e-12) + 1e-150;
    };
    // The split point belongs to neither child range, so it is only ever considered here.
    consider(split);
    if (diff < 0.0) {
        search(lo, mid, q, best);
        if (worthVisiting(diff)) search(mid + 1, hi, q, best);
    } else {
        search(mid + 1, hi, q, best);
        if (worthVisiting(diff)) search(lo, mid, q, best);
    }
}
