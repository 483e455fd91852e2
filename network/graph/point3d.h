#pragma once

#include <cmath>

// A double-precision point or vector. y is up; the ground plane is x/z.
// A model point (X, Y, Z) is stored as (X, Z, -Y).
struct Point3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Point3d() = default;
    Point3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    Point3d operator+(const Point3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Point3d operator-(const Point3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Point3d operator*(double s) const { return {x * s, y * s, z * s}; }
    Point3d operator/(double s) const { return {x / s, y / s, z / s}; }
    Point3d& operator+=(const Point3d& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Point3d& operator-=(const Point3d& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Point3d& operator*=(double s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const Point3d& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Point3d& o) const { return !(*this == o); }

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

inline double dot(const Point3d& a, const Point3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Point3d cross(const Point3d& a, const Point3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Unit vector of v; v itself when its length is 0.
inline Point3d normalized(const Point3d& v) {
    double l = v.length();
    return l > 0.0 ? v / l : v;
}

// Tolerant order used to merge segment ends: x, then z, then y; two coordinates whose absolute
// difference is below 1e-6 count as equal. It is not transitive: never use it to sort or as the key
// order of a container.
bool pointLess(const Point3d& a, const Point3d& b);
// Neither point is pointLess than the other: x, z and y each differ by less than 1e-6.
bool pointNear(const Point3d& a, const Point3d& b);

double distance3d(const Point3d& a, const Point3d& b);
double distance2d(const Point3d& a, const Point3d& b);  // on x and z only
double distanceSquared(const Point3d& a, const Point3d& b);
double powDistanceSquared(const Point3d& a, const Point3d& b);
