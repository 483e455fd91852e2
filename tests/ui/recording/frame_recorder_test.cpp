/*
 * Checks FrameRecorder, which saves an image as a PNG named from its counter. The file goes into
 * the recorder's folder, or into frames under the working directory when the folder is empty, and
 * the counter goes up on each save even when the save fails. frameName pads numbers to seven
 * digits. The fixture moves the working directory into a temporary one so that every relative path
 * lands there.
 */
#include "frame_recorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class FrameRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        image.fill(Qt::red);
    }
    // The working directory goes back before the members are destroyed, so the temporary directory
    // is not removed while it is current.
    void TearDown() override { QDir::setCurrent(previous); }
    QString previous;
    QTemporaryDir dir;
    QImage image{4, 3, QImage::Format_RGB32};
};

TEST_F(FrameRecorderTest, WritesNumberedFramesIntoTheFolder) {
    FrameRecorder recorder;
    // Starting at 42, two saves write 0000042.png and 0000043.png and leave the counter at 44.
    recorder.counter = 42;
    recorder.folder = "out";
    recorder.saveFrame(image);
    recorder.saveFrame(image);
    EXPECT_EQ(recorder.counter, 44);
    QImage back("out/0000042.png");
    EXPECT_EQ(back.size(), QSize(4, 3));
    EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(QFile::exists("out/0000043.png"));
}

TEST_F(FrameRecorderTest, EmptyFolderMeansFramesInTheWorkingDirectory) {
    FrameRecorder recorder;
    EXPECT_EQ(recorder.counter, 0);
    EXPECT_TRUE(recorder.folder.isEmpty());
    recorder.saveFrame(image);
    EXPECT_TRUE(QFile::exists(dir.filePath("frames/0000000.png")));
}

TEST_F(FrameRecorderTest, AFailedSaveIsSilentAndStillCounts) {
    QFile blocker("blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    FrameRecorder recorder;
    recorder.folder = "blocked";
    recorder.saveFrame(image);
    EXPECT_EQ(recorder.counter, 1);
}

TEST(FrameRecorderNames, PadToSevenDigitsBelowAMillion) {
    EXPECT_EQ(FrameRecorder::frameName(0), "0000000.png");
    EXPECT_EQ(FrameRecorder::frameName(42), "0000042.png");
    EXPECT_EQ(FrameRecorder::frameName(999999), "0999999.png");
    EXPECT_EQ(FrameRecorder::frameName(1000000), "1000000.png");
    EXPECT_EQ(FrameRecorder::frameName(12345678), "12345678.png");
}

}  // namespace
