#pragma once

#include <memory>
#include <string>

#include "point3d.h"

class OGRSpatialReference;
class OGRCoordinateTransformation;

// Projects model points given in longitude/latitude (EPSG:4326) into a projected coordinate system.
// A model point (x, y, z) stands for longitude x, latitude -z and height y; its projection is
// (easting, y, -northing). Both references use the traditional GIS axis order (longitude or easting
// first), whatever the authority defines.
class GeoTransform {
public:
    explicit GeoTransform(int epsg);
    ~GeoTransform();
    GeoTransform(const GeoTransform&) = delete;
    GeoTransform& operator=(const GeoTransform&) = delete;

    bool isValid() const { return _transform != nullptr; }
    // Why the transformation could not be built, or why the last point did not transform.
    const std::string& error() const { return _error; }
    // False, with error() saying why, when the point does not transform to finite coordinates.
    bool apply(const Point3d& in, Point3d& out);

private:
    std::unique_ptr<OGRSpatialReference> _source;
    std::unique_ptr<OGRSpatialReference> _target;
    OGRCoordinateTransformation* _transform = nullptr;
    std::string _error;
};
