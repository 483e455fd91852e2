#pragma once

#include "point3d.h"

// A direction or point given by longitude and latitude in degrees and a radius. Latitude 0 is the
// horizontal x/z plane, latitude 90 straight up (+y); longitude 0 points along +x, 90 along +z.
class SphericalPoint {
public:
    // Normalised at once (see normalize()).
    SphericalPoint(double longitude, double latitude, double radius);

    // (r cos lat cos lon, r sin lat, r cos lat sin lon) scaled to unit length; (0, 0, 0) for r = 0.
    Point3d toCartesian() const;
    // Brings the longitude into [0, 360] and folds a latitude above 90 back across the north pole.
    void normalize();

    double _longitude = 0.0;
    double _latitude = 0.0;
    double _radius = 0.0;
};
