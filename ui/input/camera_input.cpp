/*
 * Turns mouse wheel steps and right-button drags into camera changes. Each one branches on camType
 * 1, the orthographic case, which changes orthoZoom through orthoZoomStep, while other cameras
 * move along their view. Orthographic pans are scaled by the camera's projection box. An orbit
 * first turns about the world y axis through the look-at point, then tilts about an axis that
 * rotateVector derives from up, a quarter turn and the look-at-to-eye vector.
 */
#include "camera_input.h"

#include "camera_math.h"

namespace {

constexpr double kDragDegrees = double(0.1f);                // degrees per pixel of an orbit or tilt
constexpr double kQuarterTurn = double(1.5707963705062866);  // pi / 2 in single precision
constexpr float kWheelStep = 0.025f;

}  // namespace

int wheelZoomAmount(float wheelScale, int delta) {
    return int(wheelScale * float(delta));
}

void wheelCamera(sg::Camera& camera, float wheelScale, int delta) {
    if (camera.camType == 1)
        camera.orthoZoom = orthoZoomStep(float(camera.orthoZoom), wheelZoomAmount(wheelScale, delta));
    else
        camera.move(Point3d(0.0, 0.0, double(float(delta) * kWheelStep)));
}

Point3d panOffset(const sg::Camera& camera, double dx, double dy) {
    if (camera.camType != 1) return Point3d(-dx, dy, 0.0);
    const sg::Camera::Projection p = camera.projection();
    const double width = p.right - p.left;
    const double height = p.top - p.bottom;
    if (!(width != 0.0) || !(height != 0.0)) return Point3d(0.0, 0.0, 0.0);
    // The entries 0 and 5 of the orthographic projection matrix.
    const double p0 = 2.0 / width;
    const double p5 = 2.0 / height;
    // Example: with a box 2000 wide, p0 is 0.001, so dx = 10 gives an x offset of 10 / (0.001 *
    // -1000) = -10, the same as the perspective pan.
    return Point3d(dx / (p0 * -1000.0), dy / (p5 * 1000.0), 0.0);
}

void dragCamera(sg::Camera& camera, double dx, double dy, Qt::KeyboardModifiers modifiers) {
    if (modifiers == Qt::ShiftModifier) {
        camera.move(panOffset(camera, dx, dy));
    } else if (modifiers == Qt::ControlModifier) {
        if (camera.camType == 1)
            camera.orthoZoom = orthoZoomStep(float(camera.orthoZoom), int(dy * -10.0));
        else
            camera.move(Point3d(0.0, 0.0, -dy));
    } else {
        camera.rotateAroundLookAt(Point3d(0.0, 1.0, 0.0), dx * -kDragDegrees);
        const Point3d side =
            rotateVector(camera.up, kQuarterTurn / kCameraDegToRad, camera.eye - camera.lookAt);
        camera.rotateAroundEye(side, dy * -kDragDegrees);
    }
}
