/*
 * Builds a top-down camera that fits a frame. The eye sits 100 above the look-at point with -z as
 * up. The zoom is the larger of the two per-pixel extents of the frame's box; it falls back to
 * kFitViewFallbackZoom when neither can be measured and never drops below kFitViewMinimumZoom.
 */
#include "fit_view.h"

#include <algorithm>
#include <cmath>

namespace {

// Extent per window pixel, times 1000; 0 when it cannot be measured.
double zoomAlong(double from, double to, int origin, int size) {
    const double pixels = std::max(1.0, double(size) - double(origin));
    // The quotient passes through float, so the zoom carries single precision only.
    const double z = double(float((to - from) / pixels * 1000.0));
    return std::isfinite(z) && z > 0.0 ? z : 0.0;
}

}  // namespace

FitView fitTopView(const Point3d& center, const gmtl::AABoxd& frame, int viewportX, int viewportY,
                   int viewportW, int viewportH) {
    FitView v;
    v.lookAt = center.isFinite() ? center : Point3d(0, 0, 0);
    v.eye = v.lookAt + Point3d(0, 100, 0);
    v.up = Point3d(0, 0, -1);
    const Point3d& lo = frame.getMin();
    const Point3d& hi = frame.getMax();
    const double zx = zoomAlong(lo.x, hi.x, viewportX, viewportW);
    const double zz = zoomAlong(lo.z, hi.z, viewportY, viewportH);
    double zoom = std::max(zx, zz);
    if (zoom <= 0.0) zoom = kFitViewFallbackZoom;
    v.zoom = std::max(zoom, kFitViewMinimumZoom);
    return v;
}
