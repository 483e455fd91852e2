// The grid picture of a network file: what a picture may cost once decoded is bounded by the bytes
// of its PNG, a crafted file is refused before it is decoded, and every picture the program saves
// loads again.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include "city.h"
#include "model_fixtures.h"
#include "network_file.h"
#include "network_file_picture.h"
#include "node.h"

namespace {

using namespace NetworkFilePicture;

TEST(NetworkFilePicture, DecodedCostIsBoundedByThePngBytes) {
    const qint64 MiB = qint64(1) << 20;
    struct Case {
        const char* what;
        qint64 decoded, png;
        bool accepted;
    };
    const Case cases[] = {
        {"small picture, tiny PNG", 4 * MiB, 100, true},
        {"exactly the free amount", kPictureFreeBytes, 1, true},
        {"just beyond it, tiny PNG", kPictureFreeBytes + 4, 1000, false},
        {"beyond it at the ratio", 256 * MiB, 256 * MiB / kPictureBytesPerPngByte, true},
        {"beyond it, one byte short of the ratio", 256 * MiB, 256 * MiB / kPictureBytesPerPngByte - 1, false},
        {"16384 x 16384 from 1 MB", decodedBytes(16384, 16384, 8), MiB, false},
        {"16384 x 16384 from 16 MiB", decodedBytes(16384, 16384, 8), 16 * MiB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_EQ(costAccepted(c.decoded, c.png, 1, 1, &why), c.accepted);
        EXPECT_EQ(why.isEmpty(), c.accepted);
    }
    EXPECT_EQ(decodedBytes(100, 10, 8), 4000);
    EXPECT_EQ(decodedBytes(100, 10, 1), 4000);
    EXPECT_EQ(decodedBytes(100, 10, 16), 8000);
}

void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// A chunk: length, type, data and a checksum (left 0: the bound refuses the picture before anything
// reads its data).
void chunk(QByteArray& out, const char* type, const QByteArray& data) {
    put32(out, quint32(data.size()));
    out += QByteArray(type, 4);
    out += data;
    put32(out, 0);
}

// A PNG whose header says 16384 x 16384 RGB, with about 1 MB of image data: what a picture of
// one colour of that size compresses to.
QByteArray claimingPng() {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    put32(header, 16384);
    put32(header, 16384);
    header += QByteArray::fromHex("0802000000");  // 8 bits, RGB, deflate, no filter, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", QByteArray(1 << 20, '\0'));
    chunk(png, "IEND", QByteArray());
    return png;
}

// A network of two nodes with this picture as its grid picture.
QByteArray fileWithPicture(const QImage& picture) {
    cNetwork net;
    Node* a = new Node(1, {0, 0, 0}, 0);
    Node* b = new Node(2, {10, 0, 0}, 0);
    net._nodes = {a, b};
    net.addEdge(a, b, false, 0, 0.0, 0.0);
    net._edge_types = {{0, 1.0}};
    return Packet_City(net, true, {}, std::vector<bool>(12, false), &picture,
                       gmtl::AABoxd({-5, 0, -5}, {15, 1, 15}), 5.0)
        .encode();
}

TEST(NetworkFilePicture, AFileOfAMegabyteCannotAskForAGigabytePicture) {
    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray bytes = fileWithPicture(small);
    // The picture's PNG, from its signature to the end of its IEND chunk, is replaced.
    const int start = bytes.indexOf(QByteArray("\x89PNG", 4));
    const int end = bytes.indexOf(QByteArray("IEND", 4)) + 8;
    ASSERT_GT(start, 0);
    ASSERT_GT(end, start);
    const QByteArray png = claimingPng();
    ASSERT_GT(png.size(), 1000000);
    ASSERT_LT(png.size(), 1100000);
    bytes.replace(start, end - start, png);

    Packet_City packet;
    QString error;
    EXPECT_FALSE(packet.read(bytes, &error));
    EXPECT_TRUE(error.contains("16384 x 16384")) << qPrintable(error);
    EXPECT_TRUE(error.contains("far more than")) << qPrintable(error);
    EXPECT_TRUE(packet._pictures.isEmpty());
    EXPECT_TRUE(packet._network.nodes.empty());
}

// The same crafted file dropped on a City that shows a network: the usual message, and the network
// stays as it was.
TEST(NetworkFilePicture, TheCityKeepsItsNetworkAndSaysTheCraftedFileWasNotLoaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QByteArray good = fileWithPicture(small);
    QByteArray crafted = good;
    const int start = crafted.indexOf(QByteArray("\x89PNG", 4));
    const int end = crafted.indexOf(QByteArray("IEND", 4)) + 8;
    crafted.replace(start, end - start, claimingPng());
    const QString goodPath = dir.filePath("good.ntwk2"), craftedPath = dir.filePath("crafted.ntwk2");
    for (const auto& [path, bytes] : {std::pair{goodPath, good}, {craftedPath, crafted}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    City city;
    ASSERT_TRUE(loadAndWait(city, goodPath));
    ASSERT_EQ(city._cnetwork._nodes.size(), 2u);
    ASSERT_NE(city._grid, nullptr);
    const Node* first = city._cnetwork._nodes.front();
    const Grid* grid = city._grid;

    city.reload(craftedPath);
    EXPECT_TRUE(city._status_text.get().contains("crafted.ntwk2 was not loaded"))
        << qPrintable(city._status_text.get());
    EXPECT_TRUE(city._status_text.get().contains("16384 x 16384")) << qPrintable(city._status_text.get());
    ASSERT_EQ(city._cnetwork._nodes.size(), 2u);
    EXPECT_EQ(city._cnetwork._nodes.front(), first);
    EXPECT_EQ(city._grid, grid);
}

TEST(NetworkFilePicture, EveryPictureTheProgramSavesLoadsAgain) {
    struct Case {
        const char* what;
        QImage picture;
        bool plain;  // written without compression
    };
    QImage map(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) map.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    // Of one grey and larger than the free amount as counted (four bytes a pixel): its usual PNG is a
    // few kilobytes.
    QImage even(4200, 4200, QImage::Format_Grayscale8);
    even.fill(128);
    ASSERT_GT(decodedBytes(4200, 4200, 8), kPictureFreeBytes);
    const Case cases[] = {
        {"a map", map, false},
        {"a large picture of one grey", even, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray png = encode(c.picture);
        QByteArray usual;
        QBuffer buffer(&usual);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "png").write(c.picture));
        if (c.plain) {
            EXPECT_GT(png.size(), 10 * usual.size());
        } else {
            EXPECT_EQ(png, usual) << "the usual PNG, as Qt streams a picture";
        }

        NetworkFileContent out;
        QString error;
        Packet_City packet;
        ASSERT_TRUE(packet.read(fileWithPicture(c.picture), &error)) << qPrintable(error);
        ASSERT_TRUE(packet.build(out, &error, nullptr)) << qPrintable(error);
        ASSERT_TRUE(out.hasGrid);
        EXPECT_EQ(out.picture.size(), c.picture.size());
        EXPECT_EQ(out.picture.convertToFormat(c.picture.format()), c.picture);
    }
}

}  // namespace
