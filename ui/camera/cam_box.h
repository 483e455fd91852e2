#pragma once

#include <vector>

#include "camera.h"
#include "point3d.h"

// A camera path: key cameras joined by legs that are interpolated frame by frame. Leg i runs from key i
// to key i + 1; with loop set, a last leg runs from the last key back to the first.
class CamBox {
public:
    // Loads the key cameras of the folder "cambox/" and then sets loop.
    CamBox();

    // Replaces the keys by the camera files of "cambox/" (sorted by name) and plays them. A file that
    // cannot be opened, or whose position or direction cannot be used, is left out with a message.
    void load();
    // Computes the legs for the given eye travel per frame and rewinds to the first frame.
    void build(float speed);
    // Writes the camera of the current frame and advances. False when nothing is playing, and on the
    // last frame of a path without loop (whose camera is still written).
    bool step(Point3d& eye, Point3d& lookAt, float& zoom, Point3d& up);
    void addKeyframe(const sg::Camera& key, float speed);
    // Empties the keys; the legs stay until the next build.
    void clear();

    bool loop = false;
    std::vector<sg::Camera> keys;
    std::vector<int> frames;
    std::vector<Point3d> eyeSteps;
    std::vector<Point3d> lookAtSteps;
    std::vector<Point3d> upSteps;
    std::vector<float> zoomSteps;
    int leg = 0;
    int frame = 0;
    float speed = 1.0f;  // world units of eye travel per frame
    bool playing = false;
};
