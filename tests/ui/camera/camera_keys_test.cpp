/*
 * Tests the camera key store and the camera path built from it. addCameraKey names each file with
 * nextCameraKeyName and writes it into "cambox/" relative to the working directory. cameraKeyFiles
 * lists what is there, clearCameraKeys empties it, and a CamBox loads the files back as keys.
 * flightSpeed turns the key positions into a speed that build and step use to fly the path. The
 * fixture tests need a fresh script engine and their own working directory, because loading
 * evaluates the key files.
 */
#include "camera_keys.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cam_box.h"
#include "settings_store.h"

namespace {

// Every test works in a fresh working directory: "cambox/" is relative to it.
class CameraKeysTest : public ::testing::Test {
protected:
    // The old directory is kept so TearDown can return to it before the temporary directory member
    // is destroyed and removed.
    void SetUp() override {
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        destroyScriptEngine();
        createScriptEngine();  // the camera loader evaluates the key files
    }
    void TearDown() override {
        destroyScriptEngine();
        QDir::setCurrent(previous);
    }
    QString previous;
    QTemporaryDir dir;
};

// The eye sits 100 units above the look-at point, so the camera looks straight down with -z as up,
// orthographic at the given zoom.
sg::Camera camera(Point3d eye, double zoom) {
    sg::Camera c;
    c.setOrthoView(eye, eye - Point3d(0, 100, 0), {0, 0, -1}, zoom, -1e6, 1e6);
    return c;
}

TEST(CameraKeyNames, NextNumberFollowsTheHighestNumberedKey) {
    struct Case {
        QStringList names;
        QString next;
    };
    // The next name is the highest four-digit number plus one, zero-padded. Names not of the exact
    // form key_NNNN.ini are ignored, such as two digits or a .bak suffix, and 0999 rolls over to
    // 1000.
    const Case cases[] = {
        {{}, "key_0001.ini"},
        {{"key_0001.ini", "key_0002.ini"}, "key_0003.ini"},
        {{"key_0001.ini", "key_0007.ini", "key_0003.ini"}, "key_0008.ini"},  // a gap stays a gap
        {{"a.ini", "readme.txt", "key_12.ini", "key_0002.ini.bak"}, "key_0001.ini"},  // not numbered keys
        {{"key_0999.ini"}, "key_1000.ini"},
    };
    // The joined input names identify which case failed.
    for (const Case& c : cases) EXPECT_EQ(nextCameraKeyName(c.names), c.next) << c.names.join(",").toStdString();
}

TEST_F(CameraKeysTest, AddedKeysAreNumberedInOrderAndTheCameraPathLoadsThem) {
    EXPECT_TRUE(cameraKeyFiles().isEmpty());  // no folder yet
    const sg::Camera a = camera({10, 100, -20}, 500), b = camera({250.5, 100, 40}, 320), c = camera({-3, 80, 7}, 64);
    QString error;
    // The returned path is relative to the working directory.
    EXPECT_EQ(addCameraKey(a, &error), "cambox/key_0001.ini");
    EXPECT_EQ(addCameraKey(b, &error), "cambox/key_0002.ini");
    EXPECT_EQ(addCameraKey(c, &error), "cambox/key_0003.ini");
    EXPECT_EQ(cameraKeyFiles(), QStringList({"key_0001.ini", "key_0002.ini", "key_0003.ini"}));

    CamBox path;  // loads "cambox/"
    ASSERT_EQ(path.keys.size(), 3u);
    const sg::Camera* written[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(path.keys[i].eye, written[i]->eye);
        EXPECT_EQ(path.keys[i].lookAt, written[i]->lookAt);
        EXPECT_EQ(path.keys[i].up, written[i]->up);
        EXPECT_EQ(path.keys[i].orthoZoom, written[i]->orthoZoom);
        // setOrthoView gives camType 1, and the loaded keys keep it.
        EXPECT_EQ(path.keys[i].camType, 1);
    }
}

TEST_F(CameraKeysTest, ClearRemovesEveryKeyFileButNotSubFolders) {
    QString error;
    addCameraKey(camera({0, 100, 0}, 500), &error);
    addCameraKey(camera({9, 100, 0}, 500), &error);
    // A user's file counts among the key files, so three are listed and three are removed.
    QFile other("cambox/mine.ini");  // a key the user put there: the path loads it too
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(QDir().mkpath("cambox/sub"));
    EXPECT_EQ(cameraKeyFiles().size(), 3);
    int failed = -1;
    // The return value counts the files removed, and failed receives the count that could not be.
    EXPECT_EQ(clearCameraKeys(&failed), 3);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(cameraKeyFiles().isEmpty());
    EXPECT_TRUE(QDir("cambox/sub").exists());
    // Numbering starts again.
    EXPECT_EQ(addCameraKey(camera({0, 100, 0}, 500), &error), "cambox/key_0001.ini");
}

// A plain file named "cambox" stops the folder from being made, so nothing is written and the
// error names the folder.
TEST_F(CameraKeysTest, AFolderThatCannotBeMadeIsSaid) {
    QFile blocker("cambox");  // a file where the folder would be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_TRUE(addCameraKey(camera({0, 100, 0}, 500), &error).isEmpty());
    EXPECT_TRUE(error.contains("cambox")) << error.toStdString();
    EXPECT_TRUE(cameraKeyFiles().isEmpty());
}

// The legs are 90 and 270 units long, so the speed is 360 / (2 · kFramesPerLeg). One key, or two
// equal keys, give no movement, so the speed is zero.
TEST(CameraPathSpeed, LegsAverageTheFramesPerLegAndStillKeysGiveNone) {
    // Two legs of 90 and 270 units: 180 frames at 2 units per frame.
    const std::vector<sg::Camera> keys{camera({0, 100, 0}, 500), camera({90, 100, 0}, 500),
                                       camera({90, 100, 270}, 500)};
    EXPECT_FLOAT_EQ(flightSpeed(keys), 360.0f / (2 * kFramesPerLeg));
    EXPECT_EQ(flightSpeed({keys[0]}), 0.0f);
    EXPECT_EQ(flightSpeed({keys[0], keys[0]}), 0.0f);

    CamBox path;
    path.keys = keys;
    path.loop = false;
    path.build(flightSpeed(keys));
    path.playing = true;
    const int total = pathCameraCount(path);
    // Each leg yields its frame count plus one camera.
    EXPECT_EQ(total, (path.frames[0] + 1) + (path.frames[1] + 1));
    // Each leg's frame count is rounded, so the sum may miss 2 · kFramesPerLeg by one.
    EXPECT_NEAR(path.frames[0] + path.frames[1], 2 * kFramesPerLeg, 1);
    // Stepping to the end produces exactly that many cameras, the last one the last key.
    Point3d eye, lookAt, up;
    float zoom = 0;
    int produced = 0;
    EXPECT_EQ(pathCamerasDone(path), 0);
    bool more = true;
    // The cap ends the loop should step never return false. The camera from the final step, which
    // returns false, still counts as produced.
    while (more && produced < 10000) {
        more = path.step(eye, lookAt, zoom, up);
        ++produced;
        if (more) {
            EXPECT_EQ(pathCamerasDone(path), produced);
        }
    }
    EXPECT_EQ(produced, total);
    EXPECT_NEAR((eye - keys[2].eye).length(), 0.0, 1e-6);
}

}  // namespace
