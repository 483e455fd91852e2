/*
 * Checks FrameRecording, which drives a FrameRecorder. start switches recording on, makes the
 * folder (frames when none is given) and moves the recorder's counter past the frames the folder
 * already holds. save writes one frame and returns whether it was written, false while off.
 * restart deletes the frames this recording saved and numbers on from its first, and stop switches
 * it off. A folder that cannot be written is reported once per recording through the recorded
 * messages, which the fixture clears before and after each test.
 */
#include "frame_recording.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "frame_recorder.h"
#include "message_sink.h"

namespace {

class FrameRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        image.fill(Qt::blue);
        clearRecordedMessages();
    }
    void TearDown() override {
        QDir::setCurrent(previous);
        clearRecordedMessages();
    }
    // Counts only the warnings this class gives, those under the title record frames.
    int warnings() const {
        int n = 0;
        for (const Message& m : recordedMessages()) n += m.title == "record frames";
        return n;
    }
    QString previous;
    QTemporaryDir dir;
    QImage image{8, 6, QImage::Format_RGB32};
};

TEST_F(FrameRecordingTest, RecordsIntoTheDefaultFolderMadeWhenMissing) {
    FrameRecorder recorder;
    FrameRecording recording;
    EXPECT_FALSE(recording.save(recorder, image));  // off: nothing
    EXPECT_TRUE(recording.overlayLine().isEmpty());
    recording.start(recorder, QString());
    EXPECT_TRUE(QDir("frames").exists());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(recording.save(recorder, image));
    EXPECT_TRUE(QFile::exists("frames/0000000.png"));
    EXPECT_TRUE(QFile::exists("frames/0000002.png"));
    EXPECT_EQ(recording.overlayLine(), QString::fromUtf8("recording \u2192 frames (3 frames)"));
    recording.stop();
    EXPECT_FALSE(recording.save(recorder, image));
    // Neither stop nor a save while off moves the counter.
    EXPECT_EQ(recorder.counter, 3);
    EXPECT_EQ(warnings(), 0);
}

TEST_F(FrameRecordingTest, ARecordingNeverOverwritesTheFramesAFolderHolds) {
    ASSERT_TRUE(QDir().mkpath("out"));
    for (const char* name : {"out/0000004.png", "out/0000011.png", "out/notes.png", "out/12.png"}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The result is one past the highest seven-digit frame name, 11. Names such as 12.png and
    // notes.png are not frame names and do not count.
    EXPECT_EQ(FrameRecording::nextFrameNumber("out"), 12);
    EXPECT_EQ(FrameRecording::nextFrameNumber("missing"), 0);
    FrameRecorder recorder;
    FrameRecording recording;
    // The recorder's counter, 0, is behind the folder's next number, so numbering starts at 12.
    recording.start(recorder, "out");
    EXPECT_TRUE(recording.save(recorder, image));
    EXPECT_TRUE(QFile::exists("out/0000012.png"));
    EXPECT_EQ(QFileInfo("out/0000011.png").size(), 0);  // left as it was
    // The process's numbering goes on when it is ahead of the folder.
    recorder.counter = 40;
    recording.start(recorder, "out");
    EXPECT_TRUE(recording.save(recorder, image));
    EXPECT_TRUE(QFile::exists("out/0000040.png"));
    // start resets saved(), so only the one frame since the second start counts.
    EXPECT_EQ(recording.saved(), 1);  // counted per recording
}

// Restarted (a flight begins), a recording removes only the frames it saved itself and numbers on
// from its own first frame; the folder's earlier frames stay as they were.
TEST_F(FrameRecordingTest, ARestartRemovesOnlyTheRecordingsOwnFramesAndNumbersFromItsFirst) {
    ASSERT_TRUE(QDir().mkpath("out"));
    {
        QFile earlier("out/0000004.png");
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    }
    FrameRecorder recorder;
    FrameRecording recording;
    EXPECT_EQ(recording.restart(recorder), 0);  // off: nothing
    recording.start(recorder, "out");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(recording.save(recorder, image));  // frames 5 to 8
    // restart returns the number of files it removed, here 4, and sets the counter back to 5, the
    // recording's first frame.
    EXPECT_EQ(recording.restart(recorder), 4);
    EXPECT_EQ(recorder.counter, 5);
    EXPECT_EQ(recording.saved(), 0);
    EXPECT_EQ(QDir("out").entryList(QDir::Files), QStringList{"0000004.png"});
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Red frames tell the new files at 5 and 6 apart from the removed ones.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(recording.save(recorder, red));
    EXPECT_EQ(QDir("out").entryList(QDir::Files), QStringList({"0000004.png", "0000005.png", "0000006.png"}));
    EXPECT_EQ(QImage("out/0000005.png").pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(QFileInfo("out/0000004.png").size(), 0);
    EXPECT_EQ(recording.overlayLine(), QString::fromUtf8("recording \u2192 out (2 frames)"));
    // Restarted before any frame: nothing to remove, the numbering stays.
    recording.stop();
    // After frames 5 and 6 the counter is 7, and the folder's next number is also 7, so start
    // keeps 7.
    recording.start(recorder, "out");
    EXPECT_EQ(recording.restart(recorder), 0);
    EXPECT_EQ(recorder.counter, 7);
}

TEST_F(FrameRecordingTest, AFolderThatCannotBeWrittenIsSaidOncePerRecording) {
    QFile blocker("blocked");  // a file where the folder would be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FrameRecorder recorder;
    FrameRecording recording;
    // The folder cannot be made under a file, so every save fails.
    recording.start(recorder, "blocked/frames");
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(recording.save(recorder, image));
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(recording.failed(), 5);
    // The overlay line counts the failed saves beside the saved ones.
    EXPECT_EQ(recording.overlayLine(), QString::fromUtf8("recording \u2192 blocked/frames (0 frames, 5 not saved)"));
    ASSERT_FALSE(recordedMessages().isEmpty());
    EXPECT_TRUE(recordedMessages().last().text.contains("blocked")) << recordedMessages().last().text.toStdString();
    // A new recording says it again, once.
    recording.stop();
    recording.start(recorder, "blocked/frames");
    for (int i = 0; i < 3; ++i) recording.save(recorder, image);
    EXPECT_EQ(warnings(), 2);
}

}  // namespace
