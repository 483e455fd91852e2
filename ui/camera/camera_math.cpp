#include "camera_math.h"

#include <algorithm>
#include <cmath>

Point3d viewToWorld(Point3d direction, Point3d up, Point3d offset, Point3d origin) {
    Point3d forward = normalized(direction);
    Point3d right = normalized(cross(forward, up));
    Point3d upView = normalized(cross(right, forward));
    return origin + right * offset.x + upView * offset.y + forward * offset.z;
}

Point3d rotateVector(Point3d axis, double degrees, Point3d v) {
    double len = axis.length();
    if (!(len > 0.0) || !std::isfinite(len)) return v;
    Point3d a = axis / len;
    double angle = degrees * kCameraDegToRad;
    double c = std::cos(angle);
    double s = std::sin(angle);
    double t = 1.0 - c;
    // Rows of the rotation part of a 4 x 4 matrix; the translation part is zero for a vector.
    double m[3][3] = {
        {t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y},
        {t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x},
        {t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c},
    };
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

float orthoZoomStep(float zoom, int amount) {
    // A city-sized model fits at a zoom of thousands, where fixed steps would take hundreds of wheel
    // notches: above 1000 a notch (an amount of 120) takes a fixed share of the zoom instead, the same
    // 3 % that the step below makes at 1000.
    if (zoom > kZoomStepFixedShareAbove) {
        const double r = double(zoom) * std::pow(1.0 - kZoomShareOfANotch, double(amount) / kZoomNotch);
        const float f = static_cast<float>(r);
        return f >= 0.1f ? f : 0.1f;
    }
    double k;
    if (zoom <= 10.0f)
        k = 0.1;
    else if (zoom <= 100.0f)
        k = 1.0;
    else if (zoom <= 200.0f)
        k = 2.0;
    else
        k = 10.0;
    const double rate = 0.025f;  // single precision on purpose
    float r = static_cast<float>(static_cast<double>(zoom) - amount * k * rate);
    // A NaN zoom (from a broken camera file) falls back to the minimum as well.
    if (!(r >= 0.0f)) return 0.1f;
    return r;
}

ClipPlanes perspectiveClipPlanes(double nearZ, double farZ, double sceneSize, double eyeDistance) {
    if (std::isfinite(nearZ) && std::isfinite(farZ) && nearZ > 0.0 && farZ > nearZ) return {nearZ, farZ};
    double size = std::isfinite(sceneSize) && sceneSize > 0.0 ? sceneSize : 0.0;
    double dist = std::isfinite(eyeDistance) && eyeDistance > 0.0 ? eyeDistance : 0.0;
    double reach = std::max(1.0, size + dist);
    ClipPlanes planes;
    planes.nearZ = std::isfinite(nearZ) && nearZ > 0.0 ? nearZ : reach * 1e-4;
    // The far plane reaches at least well past the scene seen from the eye.
    planes.farZ = planes.nearZ + reach * 4.0;
    if (std::isfinite(farZ) && farZ > planes.farZ) planes.farZ = farZ;
    return planes;
}
