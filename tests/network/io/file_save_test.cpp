// Saves that fail say why: the first failure of a write is kept (never QSaveFile's "Writing canceled
// by application"), and the file that was there stays.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>

#include "common/file_size_limit.h"
#include "file_save.h"

namespace {

// A full disk, as /dev/full plays it: every write fails with "no space left on device".
TEST(FileSave, AFullDiskIsNamed) {
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly)) GTEST_SKIP() << "no /dev/full";
    // Held in the buffer, then refused when it goes out.
    EXPECT_EQ(full.write("x", 1), 1);
    EXPECT_FALSE(full.flush());
    EXPECT_NE(full.error(), QFileDevice::NoError);
    EXPECT_EQ(fileErrorText(full), "no space left on the device");
}

QByteArray contents(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(FileSave, AFailedWriteKeepsItsCauseAndTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.ntwk2"));
    {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the old network");
        QString why;
        ASSERT_TRUE(finishSave(file, true, &why)) << qPrintable(why);
    }
    ASSERT_EQ(contents(path), "the old network");

    const QByteArray block(1 << 20, 'x');
    // A write that fails on its way (the buffered bytes go out in the write) and one whose last
    // bytes fail only in the flush before the commit.
    for (const int size : {4 << 20, 100}) {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QString why;
        bool saved = false;
        {
            FileSizeLimit limit(50);
            if (!limit.set()) GTEST_SKIP() << "the file size limit cannot be set";
            bool written = true;
            for (int left = size; left > 0; left -= block.size())
                written = file.write(block.constData(), std::min(left, block.size())) >= 0 && written;
            saved = finishSave(file, written, &why);
        }
        EXPECT_FALSE(saved) << size;
        EXPECT_EQ(why, "the file is larger than the file system or the process may write") << size;
        EXPECT_EQ(contents(path), "the old network") << size;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.ntwk2"})
            << "no temporary file left";
    }

    // The caller's own verdict (a stream that failed) cancels the save too.
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half");
    QString why;
    EXPECT_FALSE(finishSave(file, false, &why));
    EXPECT_EQ(why, "the data could not be written completely");
    EXPECT_EQ(contents(path), "the old network");
}

}  // namespace
