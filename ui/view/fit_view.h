#pragma once

#include "aabox.h"
#include "point3d.h"

// The orthographic top view that shows a whole network: looking down the y axis at the network's
// centre, with a zoom fitted to the picture-frame box and the window's size.
struct FitView {
    Point3d eye;
    Point3d lookAt;
    Point3d up;
    double zoom = 0.0;
};

// The zoom used when nothing can be measured (a one-node network, a box that is not finite).
constexpr double kFitViewFallbackZoom = 500.0;
// The smallest zoom the view accepts (the wheel's lower bound).
constexpr double kFitViewMinimumZoom = 0.1;
// The share of the window's limiting side that the fitted box spans; the rest is an even margin.
constexpr double kFitViewFill = 0.92;

// The orthographic camera shows zoom · w / max(w, h) world units either side of the look-at point
// across and zoom · h / max(w, h) up and down (sg::Camera::apply). The zoom is the smallest for which
// the frame box, centred on the look-at point, spans kFitViewFill of the window on the limiting side and
// fits on the other, whatever the window's size and shape.
// Always finite and positive: an empty viewport (before the first paint) counts as one pixel, a
// centre that is not finite as the origin, and a box without extent gives the fallback zoom.
FitView fitTopView(const Point3d& center, const gmtl::AABoxd& frame, int viewportX, int viewportY,
                   int viewportW, int viewportH);
