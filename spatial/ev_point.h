#pragma once

#include "point3d.h"

// An evaluation point of the check area: a position and the value the view colours it by.
struct EvPoint {
    EvPoint() = default;
    EvPoint(const Point3d& pos, double value) : _pos(pos), _value(value) {}

    Point3d _pos;
    double _value = 0.0;
};
