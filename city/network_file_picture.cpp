/*
 * Writes a grid picture as PNG and judges whether a PNG's decoded size is in proportion to its
 * stored size. encode writes Qt's default PNG, reads width, height and bit depth back from that
 * stream's header and, when costAccepted rejects it, writes the picture again at quality 100,
 * keeping the first stream if the rewrite fails.
 */
#include "network_file_picture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <cstring>

namespace NetworkFilePicture {

qint64 decodedBytes(quint32 width, quint32 height, int bitDepth) {
    return qint64(width) * qint64(height) * (bitDepth > 8 ? 8 : 4);
}

bool costAccepted(qint64 decoded, qint64 pngBytes, quint32 width, quint32 height, QString* why) {
    // Example: 8192 x 8192 at 8 bits decodes to 256 MiB, above the free 64 MiB, so it passes only
    // with at least 256 MiB / 64 = 4 MiB of PNG.
    if (decoded <= kPictureFreeBytes || decoded / kPictureBytesPerPngByte <= pngBytes) return true;
    if (!why) return false;
    *why = QString(
               "the grid picture of %1 x %2 pixels would take %3 MiB, far more than its %4 KiB "
               "in the file can hold")
               .arg(width)
               .arg(height)
               .arg(decoded >> 20)
               .arg((pngBytes + 1023) / 1024);
    return false;
}

namespace {

QByteArray png(const QImage& picture, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(picture)) return QByteArray();
    return bytes;
}

// Width, height and bit depth from the header chunk that every PNG starts with.
bool header(const QByteArray& bytes, quint32& width, quint32& height, int& bitDepth) {
    // The IHDR type sits at offset 12, after the 8-byte signature and the chunk's 4-byte length;
    // width, height and bit depth then follow at offsets 16, 20 and 24.
    if (bytes.size() < 8 + 8 + 13 || std::memcmp(bytes.constData() + 12, "IHDR", 4) != 0) return false;
    const uchar* data = reinterpret_cast<const uchar*>(bytes.constData());
    width = qFromBigEndian<quint32>(data + 16);
    height = qFromBigEndian<quint32>(data + 20);
    bitDepth = data[24];
    return true;
}

}  // namespace

QByteArray encode(const QImage& picture) {
    QByteArray bytes = png(picture, -1);
    quint32 width = 0, height = 0;
    int bitDepth = 8;
    // A stream whose header cannot be read, such as the empty result of a failed write, is
    // returned unchanged.
    if (!header(bytes, width, height, bitDepth) ||
        costAccepted(decodedBytes(width, height, bitDepth), bytes.size(), width, height, nullptr))
        return bytes;
    // Quality 100 is PNG without compression.
    const QByteArray plain = png(picture, 100);
    return plain.isEmpty() ? bytes : plain;
}

}  // namespace NetworkFilePicture
