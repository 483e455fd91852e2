/*
 * Applies the rules by which a model's file name and layer names describe a street network, turns
 * model curves into street points, and finds, size-checks and decodes the ground picture. Every
 * file-name rule goes through fileNameOf, so folder names never count. Both picture functions read
 * the bytes into memory through readPictureBytes and check the header size with sizeOk before
 * anything else. As a result, groundPictureSizeOk and readGroundPicture refuse the same files, and
 * only readGroundPicture decodes pixels.
 */
#include "model_conventions.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

#include "exonx_model.h"
#include "file_read.h"

namespace ModelConventions {

namespace {

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

}  // namespace

// The order of the tests decides names that match more than one rule: "town.3dm.ntwk2" is a
// network file, and "plan.dwg.3dm" is ignored rather than read as a model.
FileKind fileKind(const QString& path) {
    // Extensions in any letter case: "TOWN.3DM" is a model.
    const QString name = fileNameOf(path).toLower();
    if (name.contains(".ntwk2") || name.endsWith(".ntwk")) return FileKind::NetworkFile;
    if (name.contains(".dwg")) return FileKind::Ignored;
    if (name.contains(".3dm")) return FileKind::Model;
    return FileKind::Unknown;
}

// Unlike isGeographic, this test keeps the letter case, so "Nondirected" does not match.
bool isNondirected(const QString& path) {
    return fileNameOf(path).contains("nondirected");
}

bool isGeographic(const QString& path) {
    return fileNameOf(path).toUpper().contains("EPSG4326");
}

// For a poly curve whose segments run A→B, B→C, C→D, the result is A, B, C, D: the first segment's
// start, then each segment's end. A polyline curve of exactly two points falls back to start and
// end.
std::vector<Point3d> curvePoints(const ModelCurve& c) {
    switch (c.kind) {
        case CurveKind::Nurbs:
            if (c.isPolyline) return c.polylinePoints;
            return {c.start, c.end};
        case CurveKind::PolyCurve:
            if (c.segmentCount > 1) {
                if (c.isPolyline) return c.polylinePoints;
                if (c.segmentEnds.empty()) return {c.start, c.end};
                std::vector<Point3d> points{c.segmentEnds.front()[0]};
                for (const auto& ends : c.segmentEnds) points.push_back(ends[1]);
                return points;
            }
            return {c.start, c.end};
        case CurveKind::Polyline:
            if (c.polylinePoints.size() > 2) return c.polylinePoints;
            return {c.start, c.end};
        default:
            return {c.start, c.end};
    }
}

// Only the second field is read, not the field after "edge": "edge_3" gives 3, "road_edge_5" gives
// 0 because "edge" is no integer, and "edge" alone gives 0. The test is case-sensitive, so
// "Edge_2" gives 0.
int edgeType(const QString& layer) {
    int type = 0;
    if (layer == "rail") type = 1;
    if (layer.contains("edge")) {
        const QStringList parts = layer.split('_');
        if (parts.size() < 2) {
            type = 0;
        } else {
            bool ok = false;
            const int n = parts[1].toInt(&ok, 10);
            if (ok) type = n;
        }
    }
    return type;
}

QString elementGroup(const QString& layer) {
    QString lower = layer.toLower();
    if (!lower.contains("element_")) return QString();
    // QString::remove changes `lower` in place and drops every occurrence: "Element_Shops" gives
    // "shops".
    return lower.remove("element_");
}

QStringList dotFields(const QString& text) {
    // "a,,b" gives three fields, the middle one empty, so field positions stay fixed.
    return text.split(',');
}

void addToLayer(QVector<ElementLayer>& layers, const QString& layerName, const Element& element) {
    // Layers are matched by exact name with a linear search, so the first layer with a duplicate
    // name takes the element.
    for (ElementLayer& layer : layers) {
        if (layer.name == layerName) {
            layer.elements.append(element);
            return;
        }
    }
    ElementLayer layer;
    layer.name = layerName;
    layer.elements.append(element);
    layers.append(layer);
}

QString groundPictureFile(const QString& modelPath, const QString& texturePath, QString* message) {
    if (texturePath.isEmpty()) {
        if (message) *message = "the picture frame has no texture";
        return QString();
    }
    // Models made on Windows name the texture with backslashes: the name follows the last separator
    // of either kind.
    const QString name =
        texturePath.mid(std::max(texturePath.lastIndexOf('/'), texturePath.lastIndexOf('\\')) + 1);
    QStringList candidates;
    if (!name.isEmpty()) candidates << QFileInfo(modelPath).absoluteDir().filePath(name);
    candidates << texturePath;
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        // isFile turns away a folder that has the texture's name; the file in the model's folder
        // wins over the given path.
        if (info.exists() && info.isFile()) return info.absoluteFilePath();
    }
    if (message) *message = QString("could not find %1").arg(texturePath);
    return QString();
}

namespace {

// The picture file's bytes, read only from a regular file and at most kMaxPictureFileBytes of them.
bool readPictureBytes(const QString& file, QByteArray& bytes, QString* message) {
    FileRead read = readRegularFile(file, kMaxPictureFileBytes, QStringLiteral("a ground picture"));
    if (!read.ok()) {
        if (message) *message = QString("could not read the picture %1: %2").arg(file, read.why);
        return false;
    }
    bytes = std::move(read.bytes);
    return true;
}

// QImageReader::size reads only the header, so an oversized picture is refused before any pixels
// are decoded. For example, 20000 x 100 is refused because one side is over the limit.
bool sizeOk(QImageReader& reader, const QString& file, QString* message) {
    const QSize size = reader.size();
    if (!size.isValid()) {
        if (message) *message = QString("could not read the picture %1").arg(file);
        return false;
    }
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) {
        if (message)
            *message = QString("the picture %1 is too large (%2 x %3 pixels; at most %4 on a side)")
                           .arg(file)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(kMaxPictureSide);
        return false;
    }
    return true;
}

}  // namespace

bool groundPictureSizeOk(const QString& file, QString* message) {
    QByteArray bytes;
    if (!readPictureBytes(file, bytes, message)) return false;
    // The buffer reads the bytes already in memory, so the file is opened only once and the reader
    // never reads more than readPictureBytes allowed.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The suffix names the format as it does for a file; the content decides when it does not fit.
    QImageReader reader(&buffer, QFileInfo(file).suffix().toLatin1());
    return sizeOk(reader, file, message);
}

bool readGroundPicture(const QString& file, QImage& image, QString* message) {
    // The image is cleared first, so every failure path leaves it null, including the early
    // returns.
    image = QImage();
    QByteArray bytes;
    if (!readPictureBytes(file, bytes, message)) return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(file).suffix().toLatin1());
    if (!sizeOk(reader, file, message)) return false;
    if (!reader.read(&image)) {
        if (message) *message = QString("could not read the picture %1: %2").arg(file, reader.errorString());
        // A failed read may leave part of an image behind; it is cleared so the caller sees null.
        image = QImage();
        return false;
    }
    return true;
}

}  // namespace ModelConventions
