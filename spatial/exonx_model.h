#pragma once

#include <QDir>
#include <QString>
#include <array>
#include <vector>

#include "point3d.h"

class Progress;

// What a .3dm model holds, as far as this program uses it. Every point is in the model's own
// coordinates (z up); toScene() gives the scene point (x, z, -y).
//
// The file is read by openNURBS (the npm package rhino3dm) in a Node.js process that streams the
// facts below; which objects count (visible layer, hidden mode, curve kinds) is decided by the
// readers of this model, not by the script.

struct ModelLayer {
    int index = -1;  // the layer's index in the file's layer table
    QString name;
    bool visible = true;
    int renderMaterialIndex = -1;  // the layer's render material, -1 for the default material
    std::array<int, 3> color{{0, 0, 0}};  // the layer's display colour, 0..255 per channel
};

struct ModelMaterial {
    QString texturePath;  // full path of the first bitmap texture, empty without one
};

enum class CurveKind { Nurbs, Polyline, PolyCurve, Line, Arc, Other };

struct ModelCurve {
    CurveKind kind = CurveKind::Other;
    Point3d start;
    Point3d end;
    bool isPolyline = false;                          // openNURBS's IsPolyline answer for this curve
    std::vector<Point3d> polylinePoints;              // the polyline's points when isPolyline
    int segmentCount = 0;                             // poly curve: number of segments
    std::vector<std::array<Point3d, 2>> segmentEnds;  // poly curve: start and end of each segment
    std::vector<Point3d> pointsAtIntegers;            // PointAt(i) for i = 0 .. (point or segment count) - 1
};

struct ModelTextDot {
    Point3d point;
    QString text;
};

struct ModelMeshFace {
    int count = 0;  // 3 for a triangle, 4 for a quad; anything else is no usable face
    std::array<int, 4> v{{0, 0, 0, 0}};
};

struct ModelMesh {
    std::vector<Point3d> vertices;
    std::vector<ModelMeshFace> faces;
};

struct ModelBrep {
    Point3d boxMin;
    Point3d boxMax;
};

enum class ModelObjectType { Curve, TextDot, Point, Mesh, Brep, Other };

struct ModelObject {
    ModelObjectType type = ModelObjectType::Other;
    int layerIndex = -1;
    bool hidden = false;     // the attributes' mode is the hidden mode
    int materialSource = 0;  // 0 from layer, 1 from object, 3 from parent (openNURBS's numbering)
    int materialIndex = -1;
    int colorSource = 0;                  // 0 from layer, 1 from object (openNURBS's numbering)
    std::array<int, 3> color{{0, 0, 0}};  // the object's own colour, used when it comes from the object
    int geometryIndex = -1;  // index into the list of the object's type (curves, textDots, ...)
};

class EXONX_Model {
public:
    EXONX_Model() = default;
    virtual ~EXONX_Model() = default;

    // Reads the file at `path`. On success prints "Successfully read" and sets _file_path and
    // _folder; on any failure prints why and leaves the model empty (no layers, no objects).
    // The file is read by the program's Node.js bridge (Model3dmBridge) running the script found in
    // the folder named by the environment variable ORLAQUIN_MODEL3DM, or else in the one fixed at
    // build time. `progress` is given the read's progress; a read that takes longer than
    // readTimeoutMs(), or is asked to stop through `progress`, is ended and fails.
    void read(QString path, Progress* progress = nullptr);
    // Empties the model; _file_path, _folder and _log stay.
    void clear();

    // The layer with this index, or null when the file has none.
    const ModelLayer* layerFromIndex(int index) const;
    // The object counts for the readers: its layer exists and is visible, and it is not hidden.
    bool counts(const ModelObject& object) const;
    // The material the object renders with, or null for the default material: the layer's render
    // material when the material comes from the layer, else the object's material index.
    const ModelMaterial* renderMaterial(const ModelObject& object) const;

    static Point3d toScene(const Point3d& p) { return {p.x, p.z, -p.y}; }

    // The folder of the bridge script used by read().
    static QString bridgeDir();
    static int readTimeoutMs();
    static void setReadTimeoutMs(int ms);

    std::vector<ModelLayer> _layers;
    std::vector<ModelMaterial> _materials;
    std::vector<ModelObject> _objects;  // in file order
    std::vector<ModelCurve> _curves;
    std::vector<ModelTextDot> _textDots;
    std::vector<Point3d> _points;
    std::vector<ModelMesh> _meshes;
    std::vector<ModelBrep> _breps;

    int _archive_version = 0;  // the file's openNURBS archive version (50 for version 5, 70 for 7)

    QString _file_path;
    QDir _folder;
    QString _log;  // what the last read printed on the console
};
