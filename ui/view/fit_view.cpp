#include "fit_view.h"

#include <algorithm>
#include <cmath>

namespace {

// Half the box's extent along one axis, or 0 when it has none or it is not finite.
double halfExtent(double from, double to) {
    const double h = (to - from) * 0.5;
    return std::isfinite(h) && h > 0.0 ? h : 0.0;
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
    const double w = std::max(1.0, double(viewportW) - double(viewportX));
    const double h = std::max(1.0, double(viewportH) - double(viewportY));
    const double larger = std::max(w, h);
    // The zoom that makes the half extent reach kFitViewFill of the half window along each axis.
    const double zx = halfExtent(lo.x, hi.x) * larger / w;
    const double zz = halfExtent(lo.z, hi.z) * larger / h;
    double zoom = double(float(std::max(zx, zz) / kFitViewFill));
    if (!std::isfinite(zoom) || zoom <= 0.0) zoom = kFitViewFallbackZoom;
    v.zoom = std::max(zoom, kFitViewMinimumZoom);
    return v;
}
