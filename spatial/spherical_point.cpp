/*
 * Turns longitude/latitude degrees and a radius into a unit direction; the constructor folds the
 * angles first, so toCartesian works on folded values.
 */
#include "spherical_point.h"

#include <cmath>

namespace {
// Degrees to radians with pi rounded to single precision, as the direction table has always used.
constexpr double kDegToRad = 0.017453293005625408;
}  // namespace

SphericalPoint::SphericalPoint(double longitude, double latitude, double radius)
    : _longitude(longitude), _latitude(latitude), _radius(radius) {
    normalize();
}

Point3d SphericalPoint::toCartesian() const {
    if (_radius == 0.0) return {0.0, 0.0, 0.0};
    double lon = _longitude * kDegToRad;
    double lat = _latitude * kDegToRad;
    Point3d p(_radius * std::cos(lat) * std::cos(lon), _radius * std::sin(lat),
              _radius * std::cos(lat) * std::sin(lon));
    double l = p.length();
    // Dividing by the length drops the radius: radius 5 still gives a unit vector.
    return l != 0.0 ? p / l : p;
}

void SphericalPoint::normalize() {
    if (!std::isfinite(_longitude) || !std::isfinite(_latitude)) return;  // nothing sensible to fold
    // Example: -30 gives ceil(30/360) = 1 turn, so 330.
    if (_longitude < 0.0) _longitude += 360.0 * std::ceil(-_longitude / 360.0);
    if (_latitude > 90.0) {
        double n = std::ceil((_latitude - 90.0) / 180.0);
        // Odd crossings flip across the pole: 100 gives n = 1, latitude 80, longitude +180; 280
        // gives n = 2, latitude -80.
        if (std::fmod(n, 2.0) != 0.0) {
            _latitude = 180.0 * n - _latitude;
            _longitude += 180.0;
        } else {
            _latitude = _latitude - 180.0 * n;
        }
    }
    // 370 becomes 10; exactly 360 stays.
    if (_longitude > 360.0) _longitude -= 360.0 * std::ceil((_longitude - 360.0) / 360.0);
}
