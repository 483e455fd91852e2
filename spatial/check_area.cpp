#include "check_area.h"

#include <algorithm>
#include <cfloat>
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
    if (!path.contains(QStringLiteral(".3dm"))) return {};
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

bool insidePolygonXZ(const std::vector<Point3d>& polygon, double x, double z) {
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point3d& a = polygon[i];
        const Point3d& b = polygon[j];
        if ((a.z > z) != (b.z > z)) {
            double xCross = a.x + (z - a.z) * (b.x - a.x) / (b.z - a.z);
            if (x < xCross) inside = !inside;
        }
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

    points.reserve(static_cast<size_t>(count));
    std::int64_t pairs = 0;
    while (points.size() < static_cast<size_t>(count)) {
        if (pairs++ % kPairsPerStopCheck == 0 && stopRequested(progress)) return {};
        double x = 0.0, z = 0.0;
        if (!draw(xlo, xhi, x) || !draw(zlo, zhi, z)) break;
        if (insidePolygonXZ(perimeter, x, z)) points.emplace_back(x, height, z);
    }
    std::sort(points.begin(), points.end(), pointLessXZY);
    return points;
}
