#pragma once

#include <QString>
#include <vector>

#include "point3d.h"

class EXONX_Model;
class Progress;

// The perimeter of a check area and the evaluation points drawn inside it.

// When `path` contains ".3dm" (in any letter case), reads that file into a fresh model and returns
// getPelimeterFromModel(model, layerName); otherwise (or when the read fails) an empty list.
std::vector<Point3d> getPelimeter(const QString& path, const QString& layerName);

// The points of the polyline and poly curves on the layer `layerName` (letter case ignored) among the
// objects that count, in object order and scene coordinates. NURBS curves, lines, arcs and other
// curves give no points.
std::vector<Point3d> getPelimeterFromModel(const EXONX_Model& model, const QString& layerName);

// Up to `count` points drawn inside the perimeter polygon (x/z plane, even-odd rule), at the mean
// height of the perimeter points, sorted with pointLessXZY. The draws come from an mt19937 with its
// default seed, so every call gives the same points. Fewer than three perimeter points, non-finite
// coordinates or count <= 0 give none; the number of draws is bounded, so a polygon without area
// gives none rather than drawing for ever. Each drawn pair is tested with a PolygonXZIndex of the
// perimeter. Stopped through `progress`, it returns none.
std::vector<Point3d> randomPointsInArea(const std::vector<Point3d>& perimeter, int count,
                                        const Progress* progress = nullptr);

// Strict order of points: x, then z, then y, each ascending.
bool pointLessXZY(const Point3d& a, const Point3d& b);

// The polygon of the points' (x, z) contains (x, z) under the even-odd rule.
bool insidePolygonXZ(const std::vector<Point3d>& polygon, double x, double z);

// The test of insidePolygonXZ, with the same result for every point, for many points against one large
// polygon: the edges are sorted into horizontal bands of equal height, and a point is tested only
// against the edges of its band.
class PolygonXZIndex {
public:
    explicit PolygonXZIndex(const std::vector<Point3d>& polygon);
    bool contains(double x, double z) const;

private:
    struct Edge {
        double ax, az, bx, bz;
    };
    int band(double z) const;

    double _zmin = 0.0;
    double _zmax = 0.0;
    double _bandHeight = 1.0;
    int _bands = 0;
    std::vector<size_t> _bandStart;  // edges of band b: _edges[_bandStart[b] .. _bandStart[b + 1])
    std::vector<Edge> _edges;
};
