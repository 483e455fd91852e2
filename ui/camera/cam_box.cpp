/*
 * Plays a camera path. load reads key cameras from "cambox/". build turns each pair of
 * neighbouring keys into a leg, with a frame count and per-frame increments of eye, look-at point,
 * up and zoom. step walks the legs one frame per call and writes the interpolated camera. Keys,
 * legs, leg and frame are shared state: build must run after the keys change, which load and
 * addKeyframe do, so step checks that the current leg still has a key.
 */
#include "cam_box.h"

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <cmath>

namespace {

// Frames of a leg whose eye travels dist at speed: 0 when the travel is shorter than one step, when the
// speed is not positive, or when either is not finite.
int legFrames(double dist, float speed) {
    // A NaN speed fails the speed > 0 test, so it also gives 0 frames.
    if (!(speed > 0.0f) || !std::isfinite(speed) || !std::isfinite(dist)) return 0;
    double f = dist / speed;
    // Example: dist 10 at speed 4 gives f = 2.5, truncated to 2 frames.
    if (!(f >= 1.0)) return 0;
    return f >= double(INT_MAX) ? INT_MAX : static_cast<int>(f);
}

}  // namespace

CamBox::CamBox() {
    load();
    // loop is set after load, so the legs load built have no leg from the last key back to the
    // first until build runs again; until then step wraps from the last leg straight to leg 0.
    loop = true;
}

void CamBox::load() {
    keys.clear();
    QDir dir(QStringLiteral("cambox/"));
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : files) {
        sg::Camera camera;
        if (camera.loadWhole(QStringLiteral("cambox/") + info.fileName())) keys.push_back(camera);
    }
    build(speed);
    playing = true;
}

void CamBox::build(float speed_) {
    speed = speed_;
    frames.clear();
    eyeSteps.clear();
    lookAtSteps.clear();
    upSteps.clear();
    zoomSteps.clear();
    const size_t n = keys.size();
    if (n >= 2) {
        // With loop, n keys give n legs, the last one reaching key 0 through the modulo below;
        // without loop they give n - 1 legs.
        const size_t legs = loop ? n : n - 1;
        for (size_t i = 0; i < legs; ++i) {
            const sg::Camera& a = keys[i];
            const sg::Camera& b = keys[(i + 1) % n];
            // Only the eye's travel counts, so a leg whose eye stays put gets 0 frames even when
            // look-at, up or zoom change.
            int f = legFrames((b.eye - a.eye).length(), speed);
            frames.push_back(f);
            if (f == 0) {
                // A leg without frames jumps to its end key; no steps are needed.
                eyeSteps.push_back(Point3d());
                lookAtSteps.push_back(Point3d());
                upSteps.push_back(Point3d());
                zoomSteps.push_back(0.0f);
            } else {
                // Dividing by the truncated f lands exactly on b: eye travel 10 at speed 4 gives 2
                // frames of 5 units each.
                eyeSteps.push_back((b.eye - a.eye) / f);
                lookAtSteps.push_back((b.lookAt - a.lookAt) / f);
                upSteps.push_back((b.up - a.up) / f);
                zoomSteps.push_back(static_cast<float>(b.orthoZoom - a.orthoZoom) / f);
            }
        }
    }
    leg = 0;
    frame = 0;
}

bool CamBox::step(Point3d& eye, Point3d& lookAt, float& zoom, Point3d& up) {
    if (keys.empty() || !playing) return false;
    const int legs = static_cast<int>(frames.size());
    if (legs == 0 || leg < 0 || leg >= legs || static_cast<size_t>(leg) >= keys.size()) {
        // A single key (or legs that do not match the keys): show the first key and stop.
        const sg::Camera& a = keys.front();
        eye = a.eye;
        lookAt = a.lookAt;
        zoom = static_cast<float>(a.orthoZoom);
        up = a.up;
        leg = 0;
        frame = 0;
        playing = false;
        return false;
    }
    const sg::Camera& a = keys[leg];
    // A zero-frame leg writes its end key at once, and the frame test below ends that leg on this
    // same call.
    if (frames[leg] == 0) {
        const sg::Camera& b = keys[(leg + 1) % keys.size()];
        eye = b.eye;
        lookAt = b.lookAt;
        zoom = static_cast<float>(b.orthoZoom);
        up = b.up;
    } else {
        // frame runs from 0 to frames[leg], so a leg of 2 frames writes a, a + step and b. The
        // next leg's frame 0 writes b again.
        const double t = frame;
        eye = a.eye + eyeSteps[leg] * t;
        lookAt = a.lookAt + lookAtSteps[leg] * t;
        zoom = static_cast<float>(zoomSteps[leg] * t + a.orthoZoom);
        up = a.up + upSteps[leg] * t;
    }
    if (frame < frames[leg]) {
        ++frame;
        return true;
    }
    frame = 0;
    // With loop the path never ends: after the last leg it starts again at leg 0.
    if (loop) {
        leg = leg + 1 < legs ? leg + 1 : 0;
        return true;
    }
    if (leg < legs - 1) {
        ++leg;
        return true;
    }
    // The last key was written on this call; the path rewinds and stops.
    leg = 0;
    playing = false;
    return false;
}

void CamBox::addKeyframe(const sg::Camera& key, float speed_) {
    keys.push_back(key);
    // Rebuilding rewinds any play in progress to the first key.
    build(speed_);
    playing = true;
}

void CamBox::clear() {
    // step returns false while keys is empty, whatever playing and the remaining legs hold.
    keys.clear();
}
