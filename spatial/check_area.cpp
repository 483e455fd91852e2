#include "check_area.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "exonx_model.h"
#include "progress.h"

namespace {

// Drawn (x, z) pairs allowed per wanted point before the drawing gives up.
constexpr std::int64_t kPairsPerPoint = 200;
// Drawn pairs between two looks at the stop request.
constexpr std::int64_t kPairsPerStopCheck = 256;

}  // namespace

std::vector<Point3d> getPelimeter(const QString& path, const QString& layerName) {
    if (!path.contains(QStringLiteral(".3dm"), Qt::CaseInsensitive)) return {};
    EXONX_Model model;
    model.read(path);
    return getPelimeterFromModel(model, layerName);
}

std::vector<Point3d> getPelimeterFromModel(const EXONX_Model& model, const QString& layerName) {
    std::vector<Point3d> points;
    const QString wanted = layerName.toLower();
    for (const ModelObject& object : model._objects) {
        if (object.type != ModelObjectType::Curve || !model.counts(object)) continue;
        const ModelLayer* layer = model.layerFromIndex(object.layerIndex);
        if (!layer || layer->name.toLower() != wanted) continue;
        if (object.geometryIndex < 0 || static_cast<size_t>(object.geometryIndex) >= model._curves.size())
            continue;
        const ModelCurve& curve = model._curves[object.geometryIndex];
        if (curve.kind != CurveKind::Polyline && curve.kind != CurveKind::PolyCurve) continue;
        for (const Point3d& p : curve.pointsAtIntegers) points.push_back(EXONX_Model::toScene(p));
    }
    return points;
}

bool pointLessXZY(const Point3d& a, const Point3d& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.z != b.z) return a.z < b.z;
    return a.y < b.y;
}

namespace {

// The edge from a to b crosses the horizontal line through (x, z) to the right of (x, z). Both tests
// call this one function, so they agree to the last bit.
inline bool crossesRight(double ax, double az, double bx, double bz, double x, double z) {
    if ((az > z) == (bz > z)) return false;
    const double xCross = ax + (z - az) * (bx - ax) / (bz - az);
    return x < xCross;
}

// Band index entries allowed per edge before the bands are made coarser.
constexpr size_t kBandEntriesPerEdge = 4;

}  // namespace

bool insidePolygonXZ(const std::vector<Point3d>& polygon, double x, double z) {
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point3d& a = polygon[i];
        const Point3d& b = polygon[j];
        if (crossesRight(a.x, a.z, b.x, b.z, x, z)) inside = !inside;
    }
    return inside;
}

PolygonXZIndex::PolygonXZIndex(const std::vector<Point3d>& polygon) {
    // The edges that can toggle: an edge counts only for z in [min z, max z) of its ends, so
    // horizontal edges never do. Their order does not matter: the result is a parity.
    std::vector<Edge> edges;
    const size_t n = polygon.size();
    edges.reserve(n);
    _zmin = DBL_MAX;
    _zmax = -DBL_MAX;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point3d& a = polygon[i];
        const Point3d& b = polygon[j];
        // Horizontal edges never cross; nor does an edge with a NaN end (its crossing x is NaN).
        if (!(a.z != b.z) || std::isnan(a.z) || std::isnan(b.z)) continue;
        edges.push_back({a.x, a.z, b.x, b.z});
        _zmin = std::min({_zmin, a.z, b.z});
        _zmax = std::max({_zmax, a.z, b.z});
    }
    if (edges.empty()) return;

    // As many bands as edges, fewer when long edges would fill too many bands.
    const size_t maxEntries = std::max<size_t>(kBandEntriesPerEdge * edges.size(), 1024);
    size_t bands = std::min<size_t>(edges.size(), 1 << 22);
    std::vector<size_t> counts;
    for (;;) {
        _bands = static_cast<int>(bands);
        _bandHeight = (_zmax - _zmin) / static_cast<double>(bands);
        counts.assign(bands + 1, 0);
        size_t total = 0;
        for (const Edge& e : edges) {
            const int lo = band(std::min(e.az, e.bz)), hi = band(std::max(e.az, e.bz));
            for (int b = lo; b <= hi; ++b) ++counts[static_cast<size_t>(b)];
            total += static_cast<size_t>(hi - lo + 1);
            if (total > maxEntries && bands > 1) break;
        }
        if (total <= maxEntries || bands == 1) break;
        bands /= 2;
    }
    _bandStart.assign(bands + 1, 0);
    for (size_t b = 0; b < bands; ++b) _bandStart[b + 1] = _bandStart[b] + counts[b];
    _edges.resize(_bandStart[bands]);
    std::vector<size_t> fill(_bandStart.begin(), _bandStart.end() - 1);
    for (const Edge& e : edges) {
        const int lo = band(std::min(e.az, e.bz)), hi = band(std::max(e.az, e.bz));
        for (int b = lo; b <= hi; ++b) _edges[fill[static_cast<size_t>(b)]++] = e;
    }
}

// Monotone in z, so an edge filed in the bands of its two ends is in the band of every z between.
int PolygonXZIndex::band(double z) const {
    const double t = (z - _zmin) / _bandHeight;
    if (!(t > 0.0)) return 0;  // also a zero band height (t NaN)
    if (t >= static_cast<double>(_bands - 1)) return _bands - 1;
    return static_cast<int>(t);
}

bool PolygonXZIndex::contains(double x, double z) const {
    // Below every end each edge has both ends above z, from the top one on none: no edge crosses.
    if (_bands == 0 || !(z >= _zmin && z < _zmax)) return false;
    const int b = band(z);
    bool inside = false;
    for (size_t k = _bandStart[static_cast<size_t>(b)], end = _bandStart[static_cast<size_t>(b) + 1]; k < end;
         ++k) {
        const Edge& e = _edges[k];
        if (crossesRight(e.ax, e.az, e.bx, e.bz, x, z)) inside = !inside;
    }
    return inside;
}

std::vector<Point3d> randomPointsInArea(const std::vector<Point3d>& perimeter, int count,
                                        const Progress* progress) {
    std::vector<Point3d> points;
    if (count <= 0 || perimeter.size() < 3) return points;

    double xmin = DBL_MAX, xmax = -DBL_MAX, zmin = DBL_MAX, zmax = -DBL_MAX, ySum = 0.0;
    for (const Point3d& p : perimeter) {
        if (!p.isFinite()) return points;
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        zmin = std::min(zmin, p.z);
        zmax = std::max(zmax, p.z);
        ySum += p.y;
    }
    const double height = ySum / static_cast<double>(perimeter.size());
    const double xlo = xmin - 1.0, xhi = xmax + 1.0, zlo = zmin - 1.0, zhi = zmax + 1.0;
    if (!(xhi - xlo < DBL_MAX) || !(zhi - zlo < DBL_MAX) || !std::isfinite(height)) return points;

    std::mt19937 generator;  // default seed 5489: every call draws the same sequence
    // Every generator output counts against the budget, redraws included, so the loop ends.
    std::int64_t budget = 2 * kPairsPerPoint * static_cast<std::int64_t>(count);
    auto draw = [&](double lo, double hi, double& out) {
        while (budget > 0) {
            --budget;
            double v = lo + static_cast<double>(generator()) * (1.0 / 4294967296.0) * (hi - lo);
            if (v < hi) {
                out = v;
                return true;
            }
        }
        return false;
    };

    const PolygonXZIndex polygon(perimeter);
    points.reserve(static_cast<size_t>(count));
    std::int64_t pairs = 0;
    while (points.size() < static_cast<size_t>(count)) {
        if (pairs++ % kPairsPerStopCheck == 0 && stopRequested(progress)) return {};
        double x = 0.0, z = 0.0;
        if (!draw(xlo, xhi, x) || !draw(zlo, zhi, z)) break;
        if (polygon.contains(x, z)) points.emplace_back(x, height, z);
    }
    std::sort(points.begin(), points.end(), pointLessXZY);
    return points;
}
