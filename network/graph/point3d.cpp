/*
 * Point comparison under a fixed 1e-6 tolerance per axis, plus squared, 3D and ground-plane
 * distances; powDistanceSquared returns the same value as distanceSquared.
 */
#include "point3d.h"

namespace {
constexpr double kPointTolerance = 1e-6;
}

// Axes are compared in the order x, z, y, and the first that differs by at least 1e-6 decides;
// e.g. (0, 5, 0) against (0.0000005, 0, 1) is decided by z alone, since x differs by only 5e-7.
bool pointLess(const Point3d& a, const Point3d& b) {
    if (std::fabs(a.x - b.x) >= kPointTolerance) return a.x < b.x;
    if (std::fabs(a.z - b.z) >= kPointTolerance) return a.z < b.z;
    if (std::fabs(a.y - b.y) >= kPointTolerance) return a.y < b.y;
    return false;
}

bool pointNear(const Point3d& a, const Point3d& b) {
    return std::fabs(a.x - b.x) < kPointTolerance && std::fabs(a.z - b.z) < kPointTolerance &&
           std::fabs(a.y - b.y) < kPointTolerance;
}

double distanceSquared(const Point3d& a, const Point3d& b) {
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

double powDistanceSquared(const Point3d& a, const Point3d& b) {
    return distanceSquared(a, b);
}

double distance3d(const Point3d& a, const Point3d& b) {
    double s = distanceSquared(a, b);
    return s == 0.0 ? 0.0 : std::sqrt(s);
}

double distance2d(const Point3d& a, const Point3d& b) {
    double dx = a.x - b.x, dz = a.z - b.z;
    double s = dx * dx + dz * dz;
    return s == 0.0 ? 0.0 : std::sqrt(s);
}
