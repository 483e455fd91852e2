/*
 * Holds one view camera, turns it into OpenGL viewport, projection and model-view matrices, moves
 * and rotates it, and writes and reads it as a settings script. projection derives a perspective
 * or orthographic volume from camType and replaces unusable lens angle, aspect, zoom or clip
 * values; apply loads that volume and the look-at transform. save writes the keys as script
 * assignments through fileText. read evaluates such a file and checks all three vectors before any
 * of them is taken. It then fills the scalars with range-checked values and records the result as
 * the saved view.
 */
#include "camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "camera_math.h"
#include "message_sink.h"
#include "setting_checks.h"
#include "settings_store.h"

namespace sg {

namespace {

// Defaults of the camera keys, used for keys the file leaves null, undefined or non-finite.
constexpr int kDefaultCamType = 0;
// Each default serves both read, for keys it replaces, and fileText, for non-finite fields, so a
// written fallback reads back as the same value.
constexpr double kDefaultLensAngle = 30.0;
constexpr double kDefaultAspect = 2.0;
constexpr double kDefaultFarZ = 3.4028234663852886e38;
constexpr double kDefaultNearZ = -1.1754943508222875e-38;
constexpr double kDefaultOrthoZoom = 500.0;

// Numbers of a camera file: general notation, six significant digits. A non-finite number would make
// the file fail to evaluate, so it is written as the fallback instead.
QString number(double v, double fallback) {
    // Example: 1234567.0 is written 1.23457e+06, and NaN is written as the fallback.
    return QString::number(std::isfinite(v) ? v : fallback, 'g', 6);
}

QString vectorLine(const char* key, const Point3d& p) {
    // Example: an eye of (1, 2.5, 0) gives "camEye=Array(1, 2.5, 0);". A non-finite coordinate is
    // written as 0.
    return QStringLiteral("%1=Array(%2, %3, %4);\n")
        .arg(QLatin1String(key), number(p.x, 0.0), number(p.y, 0.0), number(p.z, 0.0));
}

QString scalarLine(const char* key, double v, double fallback) {
    return QStringLiteral("%1=%2;\n").arg(QLatin1String(key), number(v, fallback));
}

// A vector key of three numbers into `target`; another number of elements leaves `target` as it is.
// False when a coordinate is not finite or lies outside the working range of a camera.
bool readVector(const char* key, Point3d& target) {
    std::vector<double> v = scriptNumberArray(QString::fromLatin1(key), false);
    // Returning true means an absent vector is no failure in read: the camera keeps its current
    // value for it.
    if (v.size() != 3) return true;
    for (double x : v)
        if (!std::isfinite(x) || x < kCameraCoordinateRange.low || x > kCameraCoordinateRange.high)
            return false;
    // target changes only after all three coordinates pass the range test.
    target = Point3d(v[0], v[1], v[2]);
    return true;
}

}  // namespace

Camera::Camera() = default;
Camera::Camera(const Camera& other) = default;
Camera& Camera::operator=(const Camera& other) = default;
Camera::~Camera() = default;

void Camera::setViewport(int x, int y, int w, int h, double aspect_) {
    viewportX = x;
    viewportY = y;
    viewportW = w;
    viewportH = h;
    aspect = aspect_;
}

void Camera::resize(int w, int h, double aspect_) {
    viewportW = w;
    viewportH = h;
    aspect = aspect_;
}

void Camera::update() {}

Camera::Projection Camera::projection() const {
    Projection p;
    p.viewportX = viewportX;
    p.viewportY = viewportY;
    // Negative sizes become 0, so glViewport never gets a negative width or height.
    p.viewportW = std::max(0, viewportW);
    p.viewportH = std::max(0, viewportH);
    if (camType == 0) {
        p.kind = Projection::Perspective;
        // A lens angle outside the open range 0 to 180 degrees falls back to 30.
        p.fovy =
            std::isfinite(lensAngle) && lensAngle > 0.0 && lensAngle < 180.0 ? lensAngle : kDefaultLensAngle;
        // A stored positive aspect wins. Otherwise the viewport's is used (800 x 400 gives 2), or
        // 1 for an empty viewport.
        if (std::isfinite(aspect) && aspect > 0.0)
            p.aspect = aspect;
        else
            p.aspect = p.viewportW > 0 && p.viewportH > 0 ? double(p.viewportW) / p.viewportH : 1.0;
        ClipPlanes planes = perspectiveClipPlanes(nearZ, farZ, sceneSize, (lookAt - eye).length());
        p.nearZ = planes.nearZ;
        p.farZ = planes.farZ;
    } else if (camType == 1) {
        p.kind = Projection::Orthographic;
        // An empty viewport or a zero zoom would divide by zero or give an empty volume.
        double w = std::max(1, viewportW);
        double h = std::max(1, viewportH);
        double zoom = std::isfinite(orthoZoom) && orthoZoom > 0.0 ? orthoZoom : 0.1;
        // s fits the longer side to zoom: 800 x 400 at zoom 500 gives s = 0.625, so left and right
        // are ±500 and bottom and top ±250.
        double s = zoom / std::max(w, h);
        p.left = -w * s;
        p.right = w * s;
        p.bottom = -h * s;
        p.top = h * s;
        p.nearZ = nearZ;
        p.farZ = farZ;
        // glOrtho rejects equal near and far planes, and non-finite ones are no usable volume, so
        // a wide ±1e6 range takes their place.
        if (!std::isfinite(p.nearZ) || !std::isfinite(p.farZ) || p.nearZ == p.farZ) {
            p.nearZ = -1e6;
            p.farZ = 1e6;
        }
    }
    return p;
}

void Camera::apply() {
    Projection p = projection();
    // Each call resets both matrices, so the model-view holds the look-at transform alone; object
    // transforms have to be applied after this.
    glViewport(p.viewportX, p.viewportY, p.viewportW, p.viewportH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (p.kind == Projection::Perspective)
        gluPerspective(p.fovy, p.aspect, p.nearZ, p.farZ);
    else if (p.kind == Projection::Orthographic)
        glOrtho(p.left, p.right, p.bottom, p.top, p.nearZ, p.farZ);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, lookAt.x, lookAt.y, lookAt.z, up.x, up.y, up.z);
}

void Camera::move(Point3d offset) {
    // Eye and look-at move by the same converted offset, so the view's direction and distance stay
    // the same.
    Point3d d = viewToWorld(lookAt - eye, up, offset, Point3d());
    eye += d;
    lookAt += d;
}

QString Camera::fileText(const QString& extra) const {
    QString text;
    text += QStringLiteral("//!\n");
    text += QStringLiteral("// cam settings\n");
    text += vectorLine("camEye", eye);
    text += vectorLine("camLookAt", lookAt);
    text += vectorLine("camUp", up);
    text += scalarLine("camLensAngle", lensAngle, kDefaultLensAngle);
    text += scalarLine("camAspect", aspect, kDefaultAspect);
    text += scalarLine("camFarZ", farZ, kDefaultFarZ);
    text += scalarLine("camNearZ", nearZ, kDefaultNearZ);
    text += scalarLine("orthoZoom", orthoZoom, kDefaultOrthoZoom);
    text += QStringLiteral("camType=%1;\n").arg(camType);
    // extra is appended as given, on its own line after the keys.
    if (!extra.isEmpty()) text += extra + QLatin1Char('\n');
    return text;
}

void Camera::save(QString path, QString extra) {
    // Written to a temporary file and renamed, so a failed write keeps the previous camera file.
    QSaveFile file(path);
    // Where no temporary file can be made next to the target, the write goes straight into the
    // file and loses that protection.
    file.setDirectWriteFallback(true);
    // A file that cannot be opened is skipped without any message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return;
    file.write(fileText(extra).toUtf8());
    file.commit();
}

bool Camera::load(QString path) {
    // Partial read: a bad vector is skipped with a message, and the other keys still apply.
    return read(path, false);
}

bool Camera::loadWhole(QString path) {
    // All-or-nothing read: one bad vector rejects the whole file, which is how CamBox::load leaves
    // such files out.
    return read(path, true);
}

bool Camera::read(const QString& path, bool wholeOrNothing) {
    // A file that does not evaluate changes nothing.
    if (!evaluateScriptFile(path)) return false;
    // A position or direction that is not finite or lies far outside any model would take the view,
    // and everything projected with it, to nowhere: it is not used, with a message.
    Point3d newEye = eye, newLookAt = lookAt, newUp = up;
    // For a bad vector, usable prints and posts a warning. It returns true only in partial mode,
    // where the copy in newEye, newLookAt or newUp keeps the old value.
    auto usable = [&](bool read, const char* key, const char* what) {
        if (read) return true;
        const QString written = QString("%1 = %2 cannot be used (each coordinate must be %3)")
                                    .arg(QLatin1String(key), scriptValueText(QString::fromLatin1(key)),
                                         settingRangeText(kCameraCoordinateRange));
        const QString text = wholeOrNothing
                                 ? QString("The camera file %1 is not used: %2.").arg(path, written)
                                 : QString("The camera file %1: %2: the %3 stays as it was.")
                                       .arg(path, written, QLatin1String(what));
        std::printf("%s\n", qPrintable(text));
        postMessage(MessageLevel::Warning, QStringLiteral("camera file"), text);
        return !wholeOrNothing;
    };
    // In whole mode the chain stops at the first bad vector, before any field has changed.
    if (!usable(readVector("camEye", newEye), "camEye", "eye") ||
        !usable(readVector("camLookAt", newLookAt), "camLookAt", "look-at point") ||
        !usable(readVector("camUp", newUp), "camUp", "up direction"))
        return false;
    // The vectors are committed only after all three checks have passed.
    eye = newEye;
    lookAt = newLookAt;
    up = newUp;
    // Numbers that cannot be used are replaced by their defaults, with a message.
    camType = checkedInt("camType", kDefaultCamType, kCameraTypeRange, kDefaultCamType, QString(), path);
    lensAngle = checkedNumber("camLensAngle", kDefaultLensAngle, kLensAngleRange, kDefaultLensAngle, path);
    aspect = checkedNumber("camAspect", kDefaultAspect, kCameraAspectRange, kDefaultAspect, path);
    farZ = checkedNumber("camFarZ", kDefaultFarZ, kClipDistanceRange, kDefaultFarZ, path);
    nearZ = checkedNumber("camNearZ", kDefaultNearZ, kClipDistanceRange, kDefaultNearZ, path);
    orthoZoom = checkedNumber("orthoZoom", kDefaultOrthoZoom, kOrthoZoomRange, kDefaultOrthoZoom, path);
    up = normalized(up);
    // The view just read becomes the saved view.
    savedEye = eye;
    savedLookAt = lookAt;
    savedUp = normalized(up);
    return true;
}

void Camera::rotateAround(Point3d pivot, Point3d axis, double degrees) {
    // Eye and look-at turn about the pivot; up is a direction, so it only turns.
    eye = rotateVector(axis, degrees, eye - pivot) + pivot;
    lookAt = rotateVector(axis, degrees, lookAt - pivot) + pivot;
    up = rotateVector(axis, degrees, up);
}

void Camera::rotateAroundEye(Point3d axis, double degrees) {
    // Pivoting on the eye leaves it in place and swings the look-at point around it.
    rotateAround(eye, axis, degrees);
}

void Camera::rotateAroundLookAt(Point3d axis, double degrees) {
    // Pivoting on the look-at point moves the eye around what it looks at.
    rotateAround(lookAt, axis, degrees);
}

void Camera::setOrthoView(Point3d eye_, Point3d lookAt_, Point3d up_, double zoom, double nearZ_,
                          double farZ_) {
    // Also makes this view the saved one. zoom, near and far are taken unchecked; projection
    // replaces unusable values when the volume is built.
    camType = 1;
    eye = eye_;
    lookAt = lookAt_;
    up = normalized(up_);
    savedEye = eye;
    savedLookAt = lookAt;
    savedUp = up;
    orthoZoom = zoom;
    nearZ = nearZ_;
    farZ = farZ_;
}

void Camera::setOrthographic() {
    // Only the type changes; eye, zoom and clip values stay for a switch back.
    camType = 1;
}

void Camera::setPerspective() {
    camType = 0;
}

}  // namespace sg
