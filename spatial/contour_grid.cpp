/*
 * Lays a regular grid of points over a box in the x/z plane, collects sample values on it, and
 * traces contour lines through it as line segments. Values arrive either by splatting samples into
 * circles of grid points, which extractContours then averages by hit count, or from a kriging
 * estimate copied point for point. extractContours picks the levels as multiples of the interval
 * between the smallest and largest value, then runs marching squares over every cell for each
 * level. The calls go setup, then samples, then extractContours; the shared _needs_reset flag
 * makes the first splat after either call zero the values and hits.
 */
#include "contour_grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "grid_limits.h"

// Leaves the grid size, unit, interval, saddle choice and segments as they are; setup clears the
// segments itself.
void ContourGrid::clear() {
    _data_grid.clear();
    _hits.clear();
    _levels.clear();
    _low = 0.0;
    _high = 0.0;
}

// Points are stored row by row: row i runs along z, column j along x, so point (i, j) sits at
// index i * _nx + j and the right and lower neighbours are k + 1 and k + _nx.
void ContourGrid::setup(const gmtl::AABoxd& box, double unit, double interval, int saddle) {
    clear();
    _saddle = saddle;
    _unit = unit;
    _interval = interval;
    _contour_segs.clear();
    if (!gridPointCounts(box, unit, _nx, _nz)) {
        std::printf("ContourGrid::setup: no grid over this box with unit %g\n", unit);
    } else {
        const Point3d& lo = box.getMin();
        _data_grid.reserve(static_cast<std::size_t>(_nx) * static_cast<std::size_t>(_nz));
        for (int i = 0; i < _nz; ++i)
            for (int j = 0; j < _nx; ++j) _data_grid.emplace_back(lo.x + j * unit, 0.0, lo.z + i * unit);
        _hits.assign(_data_grid.size(), 0);
    }
    _needs_reset = true;
}

// Adds `value` to every grid point within `radius` of p (boundary included) and counts the hit
// there, so that extractContours can take the mean; a negative radius means one grid unit. The
// pending reset happens even when the sample is then rejected.
void ContourGrid::splat(const Point3d& p, double value, double radius) {
    if (_needs_reset) {
        for (Point3d& d : _data_grid) d.y = 0.0;
        std::fill(_hits.begin(), _hits.end(), 0);
        _needs_reset = false;
    }
    const double r = radius < 0.0 ? _unit : radius;
    if (!p.isFinite() || !std::isfinite(value) || std::isnan(r) || _data_grid.empty()) return;
    const double r2 = r * r;
    // Only the points of the rows and columns that the circle can reach are tested; one more on every
    // side, so that rounding of the range never drops a point the test accepts.
    const Point3d& origin = _data_grid.front();
    // Example: centre 10, start 0, unit 2, r 3 gives a = floor(3.5) − 1 = 2 and b = ceil(6.5) + 1
    // = 8, so columns 2..8 (x 4..16) are tested for a circle over x 7..13. A range wholly past
    // either end gives first > last, and the loops run no step.
    auto span = [&](double centre, double start, int count, int& first, int& last) {
        const double a = std::floor((centre - r - start) / _unit) - 1.0;
        const double b = std::ceil((centre + r - start) / _unit) + 1.0;
        first = a <= 0.0 || std::isnan(a) ? 0 : a >= count ? count : static_cast<int>(a);
        last = b >= count - 1 || std::isnan(b) ? count - 1 : b < 0.0 ? -1 : static_cast<int>(b);
    };
    int j0, j1, i0, i1;
    span(p.x, origin.x, _nx, j0, j1);
    span(p.z, origin.z, _nz, i0, i1);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(_nx) + static_cast<std::size_t>(j);
            Point3d& d = _data_grid[k];
            const double dx = d.x - p.x, dz = d.z - p.z;
            if (dx * dx + dz * dz <= r2) {
                d.y += value;
                ++_hits[k];
            }
        }
}

// Only points whose coordinates equal x and z exactly are set, and every point of the grid is
// compared.
void ContourGrid::setValue(double x, double z, double value) {
    for (Point3d& d : _data_grid)
        if (d.x == x && d.z == z) d.y = value;
}

// Points without hits keep their value: zero after a reset, or a value written by setValue or the
// kriging copy.
void ContourGrid::extractContours() {
    for (std::size_t k = 0; k < _data_grid.size(); ++k)
        if (_hits[k] > 0) _data_grid[k].y /= _hits[k];

    _min = DBL_MAX;
    _max = -DBL_MAX;
    for (const Point3d& d : _data_grid) {
        if (d.y < _min) _min = d.y;
        if (d.y > _max) _max = d.y;
    }
    _range = (_fixed_high ? _high : _max) - (_fixed_low ? _low : _min);

    _levels.clear();
    _contour_segs.clear();
    const double s = _interval;
    if (!std::isfinite(_min) || !std::isfinite(_max) || !std::isfinite(s) || !(s > 0.0) || _data_grid.empty()) {
        if (!_data_grid.empty()) std::printf("ContourGrid::extractContours: no levels for values %g .. %g\n", _min, _max);
    } else {
        // Example: values 3.2 .. 17.9 with interval 5 give first = trunc(0.64) + 1 = 1 and last =
        // trunc(3.58) = 3, so the levels are 5, 10 and 15.
        const double first = std::trunc(_min / s) + 1.0;
        const double last = std::trunc(_max / s);
        if (!std::isfinite(first) || !std::isfinite(last) || last - first + 1.0 > double(kMaxLevels)) {
            std::printf("ContourGrid::extractContours: too many levels for values %g .. %g (interval %g)\n", _min,
                        _max, s);
        } else {
            // Counted by an integer: beyond 2^53 adding 1 to a double no longer changes it, and
            // neighbouring multiples of the interval may round to the same level (kept once).
            const long long count = static_cast<long long>(last - first + 1.0);
            for (long long k = 0; k < count; ++k) {
                const double level = (first + static_cast<double>(k)) * s;
                if (_levels.empty() || level > _levels.back()) _levels.push_back(level);
            }
        }
    }

    // The segment count is checked only after a whole level, so the last level traced may take the
    // count past kMaxSegments.
    for (double level : _levels) {
        for (int i = 0; i + 1 < _nz; ++i)
            for (int j = 0; j + 1 < _nx; ++j) square(level, i, j);
        if (_contour_segs.size() > kMaxSegments) {
            std::printf("ContourGrid::extractContours: more than %zu segments; the contours stop at level %g\n",
                        kMaxSegments, level);
            break;
        }
    }
    _needs_reset = true;
}

// Corners of cell (i, j): q0 at (i, j), q1 at (i, j + 1), q2 at (i + 1, j + 1), q3 at (i + 1, j).
// Each corner above the level sets one bit; 0 and 15 mean the level does not cross the cell. A
// cell with any non-finite corner gives no segment.
void ContourGrid::square(double level, int i, int j) {
    const std::size_t nx = static_cast<std::size_t>(_nx);
    const std::size_t k0 = static_cast<std::size_t>(i) * nx + static_cast<std::size_t>(j);
    const double q0 = _data_grid[k0].y, q1 = _data_grid[k0 + 1].y;
    const double q2 = _data_grid[k0 + nx + 1].y, q3 = _data_grid[k0 + nx].y;
    if (!std::isfinite(q0) || !std::isfinite(q1) || !std::isfinite(q2) || !std::isfinite(q3)) return;
    const int index = (q0 > level ? 1 : 0) + (q1 > level ? 2 : 0) + (q2 > level ? 4 : 0) + (q3 > level ? 8 : 0);
    if (index == 0 || index == 15) return;
    const double x = _data_grid[k0].x, z = _data_grid[k0].z, u = _unit;
    // A crossing exactly on a corner is moved 1% of a unit inside the cell. Example: q0 = 1, q1 =
    // 3, level 2 gives t = 0.5u on the top side.
    auto adjust = [u](double t) { return t == 0.0 ? 0.01 * u : t == u ? 0.99 * u : t; };
    auto top = [&]() { return Point3d(x + adjust((level - q0) * u / (q1 - q0)), level, z); };
    auto right = [&]() { return Point3d(x + u, level, z + adjust((level - q1) * u / (q2 - q1))); };
    auto bottom = [&]() { return Point3d(x + adjust((level - q3) * u / (q2 - q3)), level, z + u); };
    auto left = [&]() { return Point3d(x, level, z + adjust((level - q0) * u / (q3 - q0))); };
    auto add = [&](const Point3d& a, const Point3d& b) { _contour_segs.push_back({a, b}); };
    switch (index) {
        case 1:
        case 14:
            add(top(), left());
            break;
        case 2:
        case 13:
            add(top(), right());
            break;
        case 3:
        case 12:
            add(left(), right());
            break;
        case 4:
        case 11:
            add(right(), bottom());
            break;
        case 6:
        case 9:
            add(top(), bottom());
            break;
        case 7:
        case 8:
            add(left(), bottom());
            break;
        // Cases 5 and 10 have diagonally opposite corners above the level, so two pairs of sides
        // can be joined; a non-zero _saddle picks one pairing, zero the other.
        case 5:
            if (_saddle != 0) {
                add(top(), right());
                add(bottom(), left());
            } else {
                add(right(), bottom());
                add(left(), top());
            }
            break;
        case 10:
            if (_saddle != 0) {
                add(top(), left());
                add(right(), bottom());
            } else {
                add(top(), right());
                add(left(), bottom());
            }
            break;
        default:
            break;
    }
}

// f at or above 1 gives pure red and f below 0 or NaN pure blue; between them the quarter band of
// f picks which channel follows t while the others stay fixed.
void ContourGrid::rampColour(double f, double& r, double& g, double& b) {
    const double t = 0.5 - 0.5 * std::cos(12.566370964050293 * f);
    if (f >= 1.0) {
        r = 1.0, g = 0.0, b = 0.0;
    } else if (f >= 0.75) {
        r = 1.0, g = t, b = 0.0;
    } else if (f >= 0.5) {
        r = t, g = 1.0, b = 0.0;
    } else if (f >= 0.25) {
        r = 0.0, g = 1.0, b = t;
    } else if (f >= 0.0) {
        r = 0.0, g = t, b = 1.0;
    } else {  // below 0, and NaN
        r = 0.0, g = 0.0, b = 1.0;
    }
}

// ---------------------------------------------------------------------------------------------

void KrigingContourGrid::setup(const gmtl::AABoxd& box, double unit, double interval, double range, int saddle) {
    ContourGrid::setup(box, unit, interval, saddle);
    _k.setupGrid(box, unit, range);
}

void KrigingContourGrid::addSample(const Point3d& p, double value) {
    _k.addData(p, value);
}

bool KrigingContourGrid::krige(int type, Progress* progress) {
    if (!_k.run(type, progress)) return false;
    applyEstimates(*this);
    return true;
}

// When the sizes differ, each estimate is matched by exact coordinates through setValue, which
// scans the whole target grid once per estimate.
void KrigingContourGrid::applyEstimates(ContourGrid& target) const {
    // Both grids are laid point for point alike: the estimate of point k is the value of point k.
    if (target._data_grid.size() == _k._grid.size()) {
        for (std::size_t k = 0; k < _k._grid.size(); ++k) target._data_grid[k].y = _k._grid[k].value;
        return;
    }
    for (const KrigingPoint& p : _k._grid) target.setValue(p.x, p.z, p.value);
}
