/*
 * Turns a box and a spacing into grid point counts, or refuses them. Both counts are zeroed first,
 * so any refusal leaves 0 and 0. Example: width 1000 with unit 1 gives 1001 points per row; 1001
 * times 1001 exceeds kMaxGridPoints, so the grid is refused.
 */
#include "grid_limits.h"

#include <cmath>

bool gridPointCounts(const gmtl::AABoxd& box, double unit, int& nx, int& nz) {
    nx = 0;
    nz = 0;
    const Point3d& lo = box.getMin();
    const Point3d& hi = box.getMax();
    if (!lo.isFinite() || !hi.isFinite() || !(lo.x <= hi.x) || !(lo.y <= hi.y) || !(lo.z <= hi.z)) return false;
    if (!std::isfinite(unit) || !(unit > 0.0)) return false;
    const double cx = std::ceil((hi.x - lo.x) / unit) + 1.0;
    const double cz = std::ceil((hi.z - lo.z) / unit) + 1.0;
    // Each count is checked on its own before the product, which also guarantees that the int
    // casts below fit.
    if (!std::isfinite(cx) || !std::isfinite(cz) || cx > double(kMaxGridPoints) || cz > double(kMaxGridPoints) ||
        cx * cz > double(kMaxGridPoints))
        return false;
    nx = static_cast<int>(cx);
    nz = static_cast<int>(cz);
    return true;
}
