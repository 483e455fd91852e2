#include "geo_transform.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <filesystem>

namespace {

// The last GDAL error text, or a fallback when GDAL gave none.
std::string lastGdalError(const char* fallback) {
    const char* msg = CPLGetLastErrorMsg();
    return (msg && *msg) ? std::string(msg) : std::string(fallback);
}

// Collects GDAL's error messages instead of letting them go to standard error.
struct QuietGdalErrors {
    QuietGdalErrors() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietGdalErrors() { CPLPopErrorHandler(); }
};

}  // namespace

GeoTransform::GeoTransform(int epsg)
    : _source(std::make_unique<OGRSpatialReference>()), _target(std::make_unique<OGRSpatialReference>()) {
    // A "gdal-data" folder in the working directory holds coordinate-system tables shipped with the
    // program; without it the system-wide GDAL and PROJ data are used.
    std::error_code ec;
    if (std::filesystem::is_directory("gdal-data", ec)) CPLSetConfigOption("GDAL_DATA", "gdal-data");

    QuietGdalErrors quiet;
    if (_source->importFromEPSG(4326) != OGRERR_NONE) {
        _error = "cannot build the coordinate system EPSG:4326: " + lastGdalError("unknown code");
        return;
    }
    CPLErrorReset();
    if (_target->importFromEPSG(epsg) != OGRERR_NONE) {
        _error = "cannot build the coordinate system EPSG:" + std::to_string(epsg) + ": " +
                 lastGdalError("unknown code");
        return;
    }
    _source->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    _target->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    CPLErrorReset();
    _transform = OGRCreateCoordinateTransformation(_source.get(), _target.get());
    if (!_transform)
        _error = "cannot build the transformation EPSG:4326 -> EPSG:" + std::to_string(epsg) + ": " +
                 lastGdalError("no transformation");
}

GeoTransform::~GeoTransform() {
    if (_transform) OGRCoordinateTransformation::DestroyCT(_transform);
}

bool GeoTransform::apply(const Point3d& in, Point3d& out) {
    if (!_transform) return false;
    double x = in.x;   // longitude
    double y = -in.z;  // latitude
    int ok = 0;
    QuietGdalErrors quiet;
    if (!_transform->Transform(1, &x, &y, nullptr, &ok) || !ok || !std::isfinite(x) || !std::isfinite(y)) {
        _error = "the point longitude " + std::to_string(in.x) + " latitude " + std::to_string(-in.z) +
                 " does not transform: " + lastGdalError("out of range");
        return false;
    }
    out = Point3d(x, in.y, -y);
    return true;
}
