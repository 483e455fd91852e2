#pragma once

#include "point3d.h"

// Vector helpers of the camera and its mouse handling.

// origin + offset.x * right + offset.y * up' + offset.z * forward, where forward is the unit direction,
// right the unit (forward x up) and up' the unit (right x forward). Degenerate directions give zero axes,
// never NaN.
Point3d viewToWorld(Point3d direction, Point3d up, Point3d offset, Point3d origin);

// v rotated about the unit axis by the angle in degrees (right-hand rule). A zero or non-finite axis
// leaves v as it is.
Point3d rotateVector(Point3d axis, double degrees, Point3d v);

// New orthographic zoom after a wheel or drag amount; a positive amount zooms in. Never below 0.1.
// Up to a zoom of 1000 the zoom changes by amount * k * 0.025 with k = 0.1, 1, 2 or 10 by the band of
// the zoom; above it, by the fixed share of the zoom per notch (120), compounded for other amounts.
float orthoZoomStep(float zoom, int amount);
constexpr float kZoomStepFixedShareAbove = 1000.0f;
constexpr double kZoomShareOfANotch = 0.03;
constexpr double kZoomNotch = 120.0;

// Degrees to radians with pi/180 rounded to single precision, as the camera rotations use it.
constexpr double kCameraDegToRad = 0.017453293005625408;

// Near and far planes for a perspective projection. Planes that make a valid frustum (0 < near < far,
// both finite) are kept; otherwise a positive near plane and a far plane beyond it are derived from the
// size of the scene and the eye's distance to the point looked at (a larger stored far plane is kept).
struct ClipPlanes {
    double nearZ = 0.0;
    double farZ = 0.0;
};
ClipPlanes perspectiveClipPlanes(double nearZ, double farZ, double sceneSize, double eyeDistance);
