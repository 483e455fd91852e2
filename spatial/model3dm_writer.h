#pragma once

#include <QString>
#include <array>
#include <vector>

#include "point3d.h"

class Progress;

// A .3dm model to be written: layers and objects only, every point in model coordinates (z up).
// The model is written by openNURBS (the npm package rhino3dm) in the Node.js bridge, file version 5.

struct ModelWriteLayer {
    QString name;
    std::array<int, 3> color{{0, 0, 0}};
};

enum class ModelWriteKind { Polyline = 0, Disc = 1, Text = 2 };

struct ModelWriteObject {
    ModelWriteKind kind = ModelWriteKind::Polyline;
    int layer = 0;          // index into the description's layers
    bool hasColor = false;  // the object's own colour; otherwise it takes its layer's
    std::array<int, 3> color{{0, 0, 0}};
    std::vector<Point3d> points;  // polyline: its points; disc and text: the centre or the anchor
    double radius = 0.0;          // disc
    QString text;                 // text
};

struct ModelWriteDescription {
    QString notes;
    QString applicationName;
    QString applicationUrl;
    QString applicationDetails;
    std::vector<ModelWriteLayer> layers;
    std::vector<ModelWriteObject> objects;
};

// The description as the bridge reads it from its standard input. `progress` is moved from `from` to
// `to` as the objects go in; a stop asked for through it gives an empty array.
QByteArray encodeModelWriteDescription(const ModelWriteDescription& description, Progress* progress = nullptr,
                                       double from = 0.0, double to = 0.0);

// Writes the model to `path` through the program's Node.js bridge (Model3dmBridge); the description's
// objects are freed as they are encoded. The target is replaced only once the whole model has been
// made and written; on any failure (no Node.js or rhino3dm, a geometry openNURBS refuses, a file that
// cannot be written, a bridge that takes longer than `timeoutMs`) or a stop asked for through
// `progress`, it is left as it was and false is returned with the cause in `error`. `progress` is given the write's progress from `from` to 100 per cent: the
// description's bytes first (2 points), the bridge up to 95, the file saved in pieces (each flushed to
// the disk) up to 100.
bool writeModel3dm(ModelWriteDescription&& description, const QString& path, QString* error,
                   int timeoutMs = 120000, Progress* progress = nullptr, double from = 0.0);
