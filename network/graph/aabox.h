#pragma once

#include "point3d.h"

namespace gmtl {

// Axis-aligned box of two corners with an empty flag. A new box is empty with both corners at 0.
class AABoxd {
public:
    AABoxd() = default;
    AABoxd(const Point3d& min, const Point3d& max) : _min(min), _max(max), _empty(false) {}

    const Point3d& getMin() const { return _min; }
    const Point3d& getMax() const { return _max; }
    bool isEmpty() const { return _empty; }
    void setMin(const Point3d& p) { _min = p; }
    void setMax(const Point3d& p) { _max = p; }
    void setEmpty(bool e) { _empty = e; }

    bool operator==(const AABoxd& o) const { return _min == o._min && _max == o._max && _empty == o._empty; }

    Point3d _min;
    Point3d _max;
    bool _empty = true;
};

}  // namespace gmtl
