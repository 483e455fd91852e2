#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "element.h"
#include "point3d.h"

struct ModelCurve;

// The conventions by which a .3dm model and its file name describe a street network. Every rule that
// looks at a file name looks at the name alone, never at the folders above it.
namespace ModelConventions {

// The extensions are compared in any letter case.
enum class FileKind {
    NetworkFile,  // the name contains ".ntwk2" or ends with ".ntwk" (an automatic save; checked first)
    Ignored,      // the name contains ".dwg": nothing is read
    Model,        // the name contains ".3dm"
    Unknown,      // none of these: nothing is read
};

FileKind fileKind(const QString& path);
// The costs are the same both ways: the name contains "nondirected".
bool isNondirected(const QString& path);
// The model is in longitude/latitude: the name contains "EPSG4326" in any letter case.
bool isGeographic(const QString& path);

// The points of a street curve in model coordinates, by the kind of curve: a polyline NURBS curve or
// poly curve gives its polyline points, a poly curve of several segments that is no polyline the
// start of its first segment and the end of every segment, a polyline curve of more than two points
// all its points, any other curve its start and end.
std::vector<Point3d> curvePoints(const ModelCurve& curve);

// The edge type of a curve on the layer: 1 on "rail"; on a layer whose name contains "edge", the
// integer second field of the name split at "_" (0 without a second field, unchanged when it is no
// integer); 0 otherwise.
int edgeType(const QString& layer);

// The name of the element layer fed by text dots on `layer`: the lower-cased name with every
// "element_" removed, or an empty string when the lower-cased name does not contain "element_".
QString elementGroup(const QString& layer);

// The fields of a text dot's text, split at "," with empty fields kept.
QStringList dotFields(const QString& text);

// Appends the element to the first layer named `layerName`, or to a new layer of that name at the end.
void addToLayer(QVector<ElementLayer>& layers, const QString& layerName, const Element& element);

// Largest width or height of a ground picture, in pixels.
constexpr int kMaxPictureSide = 16384;

// The ground picture's file: the file of that name ("/" or "\\" separating the folders of the
// texture's path) in the model's folder when there is one, else the
// path as the model gives it. Only a regular file is accepted. Returns an empty string, with the
// reason in `message`, when neither is one.
QString groundPictureFile(const QString& modelPath, const QString& texturePath, QString* message);

// The picture's size can be read without decoding it and is at most kMaxPictureSide on a side; the
// reason in `message` otherwise.
bool groundPictureSizeOk(const QString& file, QString* message);

// Reads the ground picture, checking its size before decoding it: a picture larger than
// kMaxPictureSide on a side, or one whose size cannot be read, is refused with the reason in
// `message` and leaves `image` null.
bool readGroundPicture(const QString& file, QImage& image, QString* message);

}  // namespace ModelConventions
