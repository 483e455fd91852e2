// Reading files from outside: regular files only, refused at once otherwise, and never more than the
// cap, counted on the bytes actually read.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/non_regular_files.h"
#include "file_read.h"

namespace {

// Writes the bytes into the temporary folder and returns the path. EXPECT is used because a fatal
// assertion cannot return from a function that gives a value.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The loop covers a FIFO, a device and a folder, each with the reason expected for it.
TEST(FileRead, AFifoADeviceAndAFolderAreRefusedAtOnceSayingWhatTheyAre) {
    QTemporaryDir dir;
    for (const NonRegularFile& f : makeNonRegularFiles(dir, QStringLiteral("weights.ini"))) {
        // Held across the reads, so the last check below can show that no read waited on a FIFO.
        FifoUnblocker unblock(f.path);
        // The whole read and the check alone refuse alike and hand back no bytes. The reason is
        // "it is " followed by the kind.
        const FileRead read = readRegularFile(f.path, 1 << 20, QStringLiteral("a weight file"));
        EXPECT_EQ(read.status, FileReadStatus::NotRegular) << f.what;
        EXPECT_EQ(read.why, f.why) << f.what;
        EXPECT_TRUE(read.bytes.isEmpty()) << f.what;
        const FileRead checked = checkRegularFile(f.path, 1 << 20, QStringLiteral("a weight file"));
        EXPECT_EQ(checked.status, FileReadStatus::NotRegular) << f.what;
        EXPECT_EQ(checked.why, f.why) << f.what;
        EXPECT_EQ(QStringLiteral("it is ") + nonRegularFileKind(f.path), f.why) << f.what;
        EXPECT_FALSE(unblock.released()) << f.what << ": the reader waited on the FIFO";
    }
}

TEST(FileRead, RegularFilesAreReadWholeUpToTheCap) {
    QTemporaryDir dir;
    const QString empty = writeFile(dir, "empty.ini", "");
    const QString ten = writeFile(dir, "ten.ini", "0123456789");
    // An empty file reads as ok, and a file of exactly 10 bytes is accepted under a cap of 10.
    FileRead read = readRegularFile(empty, 10, QStringLiteral("a weight file"));
    EXPECT_TRUE(read.ok());
    EXPECT_TRUE(read.bytes.isEmpty());
    read = readRegularFile(ten, 10, QStringLiteral("a weight file"));
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.bytes, QByteArray("0123456789"));
    EXPECT_TRUE(checkRegularFile(ten, 10, QStringLiteral("a weight file")).ok());
    EXPECT_TRUE(nonRegularFileKind(ten).isEmpty());
    // A link to a regular file is that file.
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(ten, link));
    // A symbolic link is followed to the file it names.
    EXPECT_EQ(readRegularFile(link, 10, QStringLiteral("a weight file")).bytes, QByteArray("0123456789"));

    // One byte over: refused by its size, unread.
    read = readRegularFile(ten, 9, QStringLiteral("a weight file"));
    // A cap of 9 refuses the 10-byte file by its size, reports that size and reads nothing;
    // checkRegularFile refuses the same way.
    EXPECT_EQ(read.status, FileReadStatus::TooLarge);
    EXPECT_EQ(read.size, 10);
    EXPECT_TRUE(read.bytes.isEmpty());
    EXPECT_EQ(checkRegularFile(ten, 9, QStringLiteral("a weight file")).status, FileReadStatus::TooLarge);

    const QString big = writeFile(dir, "big.ini", "x");
    // One byte past 16 MB, that is 16 × 2^20 + 1 bytes, is shown with one decimal as 16.0 MB,
    // against a cap written in whole MB.
    ASSERT_TRUE(QFile(big).resize((qint64(16) << 20) + 1));
    EXPECT_EQ(readRegularFile(big, qint64(16) << 20, QStringLiteral("a weight file")).why,
              "it holds 16.0 MB, more than the 16 MB a weight file may hold");
}

// A file whose reported size is 0 but that holds more (the kernel's files in /proc are such): the cap
// holds for what is read, not for what the size says.
TEST(FileRead, TheCapCountsTheBytesActuallyRead) {
    const QString environ = QStringLiteral("/proc/self/environ");
    if (!QFile::exists(environ)) GTEST_SKIP() << "no /proc";
    // The system reports size 0 for this file, so only the bytes actually read can trip the cap.
    const FileRead whole = readRegularFile(environ, 1 << 20, QStringLiteral("a table"));
    ASSERT_TRUE(whole.ok()) << qPrintable(whole.why);
    ASSERT_GT(whole.bytes.size(), 10);
    EXPECT_EQ(whole.size, 0) << "the size the system reports";
    // A cap one byte short of the real length. The reason then gives only the cap, because the
    // true size is not known.
    const qint64 cap = whole.bytes.size() - 1;
    const QString why = QStringLiteral("it holds more than the %1 bytes a table may hold").arg(cap);
    const FileRead capped = readRegularFile(environ, cap, QStringLiteral("a table"));
    EXPECT_EQ(capped.status, FileReadStatus::TooLarge);
    EXPECT_TRUE(capped.bytes.isEmpty());
    EXPECT_EQ(capped.why, why);

    // Read as a stream: it ends one byte past the cap, and says that there was more.
    RegularFileDevice device;
    FileRead refused;
    // The stream with a cap of cap - 1 yields cap bytes, one past its limit, and then reports that
    // there was more.
    ASSERT_TRUE(device.openFile(environ, cap - 1, QStringLiteral("a table"), refused))
        << qPrintable(refused.why);
    EXPECT_EQ(device.readAll(), whole.bytes.left(int(cap)));
    QString said;
    EXPECT_TRUE(device.exceeded(&said));
    EXPECT_EQ(said, QStringLiteral("it holds more than the %1 bytes a table may hold").arg(cap - 1));
    // A cap above the length gives the whole contents, with nothing exceeded.
    ASSERT_TRUE(device.openFile(environ, cap + 1, QStringLiteral("a table"), refused));
    EXPECT_EQ(device.readAll(), whole.bytes);
    EXPECT_FALSE(device.exceeded());
}

// The stream refuses what the whole read refuses, for the same reasons.
TEST(FileRead, TheStreamRefusesLikeTheWholeRead) {
    QTemporaryDir dir;
    std::vector<NonRegularFile> files = makeNonRegularFiles(dir, QStringLiteral("table.csv"));
    const QString big = writeFile(dir, "big.csv", "0123456789");
    // Besides the non-regular kinds, the list adds a file one byte over a cap of 9 and a file that
    // does not exist.
    files.push_back({"file over the cap", big,
                     QStringLiteral("it holds 10 bytes, more than the 9 bytes a table may hold")});
    files.push_back({"missing file", dir.filePath("none.csv"), QStringLiteral("there is no such file")});
    for (const NonRegularFile& f : files) {
        FifoUnblocker unblock(f.path);
        RegularFileDevice device;
        FileRead refused;
        // openFile returns false with the same reason as the whole read and leaves the device
        // closed.
        EXPECT_FALSE(device.openFile(f.path, 9, QStringLiteral("a table"), refused)) << f.what;
        EXPECT_EQ(refused.why, f.why) << f.what;
        EXPECT_FALSE(device.isOpen()) << f.what;
        EXPECT_FALSE(unblock.released()) << f.what;
    }
}

TEST(FileRead, MissingAndUnreadableFilesSaySo) {
    QTemporaryDir dir;
    // An empty path, a file that does not exist and a file in a folder that does not exist all
    // give Missing, with no kind.
    for (const QString& path : {QString(), dir.filePath("none.ini"), dir.filePath("none/x.ini")}) {
        const FileRead read = readRegularFile(path, 10, QStringLiteral("a weight file"));
        EXPECT_EQ(read.status, FileReadStatus::Missing) << qPrintable(path);
        EXPECT_EQ(read.why, "there is no such file");
        EXPECT_TRUE(nonRegularFileKind(path).isEmpty());
    }
    // Below a file: no folder of that name.
    const QString file = writeFile(dir, "plain", "x");
    // A path below a regular file is also Missing.
    EXPECT_EQ(readRegularFile(file + "/x.ini", 10, QStringLiteral("a weight file")).status,
              FileReadStatus::Missing);
}

}  // namespace
