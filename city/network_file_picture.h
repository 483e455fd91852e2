#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

// The grid picture of a network file: a PNG stream inside the file. What a picture costs once
// decoded is bounded by what the file holds: any picture up to kPictureFreeBytes, a larger one only
// when its PNG takes at least 1 / kPictureBytesPerPngByte of its decoded size. A PNG of a few
// hundred kilobytes can otherwise claim a picture of a gigabyte.
namespace NetworkFilePicture {

// Decoded cost of every picture that is accepted whatever its PNG size (a 4096 x 4096 picture).
constexpr qint64 kPictureFreeBytes = qint64(64) << 20;
// Beyond it, decoded bytes per byte of PNG at most.
constexpr qint64 kPictureBytesPerPngByte = 64;

// The bytes of the decoded picture of a PNG header: four per pixel, eight for 16-bit samples.
qint64 decodedBytes(quint32 width, quint32 height, int bitDepth);

// Whether a picture of `decoded` bytes may come from `pngBytes` bytes of PNG. Otherwise the reason
// (with the width and height of the picture) is in `why`.
bool costAccepted(qint64 decoded, qint64 pngBytes, quint32 width, quint32 height, QString* why);

// The PNG stream of a picture as the network file holds it: Qt's usual PNG when it is within the
// bound above; a picture of such even content that its usual PNG is below the bound is written
// uncompressed, so that every saved picture loads again.
QByteArray encode(const QImage& picture);

}  // namespace NetworkFilePicture
