#pragma once

#include <QString>

#include "point3d.h"

namespace sg {

// The view's camera: a perspective camera, or an orthographic camera with a zoom. It is stored as a
// small script of global assignments (see save) and read back through the settings script engine.
class Camera {
public:
    // What apply hands to OpenGL, computed without a GL context.
    struct Projection {
        enum Kind { Identity, Perspective, Orthographic };
        Kind kind = Identity;
        double fovy = 0.0, aspect = 0.0;                          // perspective
        double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;  // orthographic
        double nearZ = 0.0, farZ = 0.0;
        int viewportX = 0, viewportY = 0, viewportW = 0, viewportH = 0;
    };

    Camera();
    Camera(const Camera& other);
    Camera& operator=(const Camera& other);
    virtual ~Camera();

    virtual void setViewport(int x, int y, int w, int h, double aspect);
    virtual void resize(int w, int h, double aspect);
    virtual void update();
    virtual void apply();
    // Moves eye and look-at point by an offset in view coordinates (right, up, forward).
    virtual void move(Point3d offset);
    // Writes the camera file; nothing is reported when the file cannot be written.
    virtual void save(QString path, QString extra);
    // Evaluates the camera file and reads its keys. False, with the camera unchanged, when the file
    // cannot be opened (the settings store has shown its warning). A position or direction that is not
    // finite or lies outside kCameraCoordinateRange keeps its field, and a number that cannot be used
    // takes its default, each with a message naming the file and the value.
    virtual bool load(QString path);
    // As load, but a file with a position or direction that cannot be used is not used at all: false,
    // with its message, and the camera unchanged (a key of a camera path).
    bool loadWhole(QString path);

    void rotateAround(Point3d pivot, Point3d axis, double degrees);
    void rotateAroundEye(Point3d axis, double degrees);
    void rotateAroundLookAt(Point3d axis, double degrees);
    void setOrthoView(Point3d eye, Point3d lookAt, Point3d up, double zoom, double nearZ, double farZ);
    void setOrthographic();
    void setPerspective();

    // The projection apply sets up, with every guard applied; the stored fields stay as they are.
    Projection projection() const;
    // The text save writes.
    QString fileText(const QString& extra) const;

    Point3d eye;
    Point3d lookAt;
    Point3d up;
    Point3d savedEye;
    Point3d savedLookAt;
    Point3d savedUp;
    double lensAngle = 0.0;  // vertical field of view in degrees
    double aspect = 0.0;     // width / height
    double farZ = 0.0;
    double nearZ = 0.0;
    double orthoZoom = 0.0;  // world units across the larger side of the viewport
    int viewportX = 0;
    int viewportY = 0;
    int viewportW = 0;
    int viewportH = 0;
    int camType = 0;  // 0 perspective, 1 orthographic

    // Size of what the camera looks at (for instance the network's bounding-box diagonal), set by the
    // owner. Only used to derive perspective clip planes when the stored ones are unusable; not saved.
    double sceneSize = 0.0;

private:
    bool read(const QString& path, bool wholeOrNothing);
};

}  // namespace sg
