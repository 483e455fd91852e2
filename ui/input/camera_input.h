#pragma once

#include <Qt>

#include "camera.h"

// Camera control by mouse: the wheel zooms, a right-button drag pans, zooms or orbits.

// The orthographic zoom amount of one wheel step: the setting "wheel_scale" times the wheel delta,
// multiplied in single precision and truncated.
int wheelZoomAmount(float wheelScale, int delta);

// One wheel step: orthographic cameras change their zoom (never below 0.1), perspective cameras move
// toward the point looked at by delta * 0.025 (a positive delta moves closer).
void wheelCamera(sg::Camera& camera, float wheelScale, int delta);

// The view offset (right, up, forward) of a Shift + right-button pan by (dx, dy) window pixels
// (y downwards). For an orthographic camera the factors come from the camera's own projection
// (2 / width and 2 / height of its ortho box), never from whatever the GL matrix stack holds.
Point3d panOffset(const sg::Camera& camera, double dx, double dy);

// A right-button drag by (dx, dy) with the given modifiers: Shift pans, Ctrl zooms (orthographic) or
// moves forward (perspective), anything else orbits about the vertical through the look-at point and
// tilts about the eye.
void dragCamera(sg::Camera& camera, double dx, double dy, Qt::KeyboardModifiers modifiers);
