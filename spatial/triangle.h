#pragma once

#include <array>

#include "point3d.h"

// One mesh face of the model in scene coordinates, corners in the order the face gives them.
struct Triangle {
    Triangle() = default;
    Triangle(const Point3d& a, const Point3d& b, const Point3d& c) : _points{{a, b, c}} {}

    bool operator==(const Triangle& o) const { return _points == o._points; }

    std::array<Point3d, 3> _points;
};
