/*
 * Tests CamBox, which flies a camera through keyframe cameras. build turns the keys and a speed
 * into a frame count per leg. Each step call writes the next interpolated eye, look-at point, zoom
 * and up vector, and returns false once a path without loop has shown its last key. Every key is a
 * top-down orthographic camera. The folder tests run in a temporary working directory with a fresh
 * script engine, where the box loads its keys from a cambox folder.
 */
#include "cam_box.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>

#include "camera_keys.h"
#include "message_sink.h"
#include "settings_store.h"

namespace {

// A camera looking straight down from eye to the point 100 units below it, with -z as up.
sg::Camera key(Point3d eye, double zoom = 500) {
    sg::Camera c;
    c.setOrthoView(eye, eye - Point3d(0, 100, 0), {0, 0, -1}, zoom, -1e6, 1e6);
    return c;
}

// A path built directly from keys (build is what load and addKeyframe call).
CamBox path(std::vector<sg::Camera> keys, float speed, bool loop) {
    CamBox box;  // the test's working directory has no "cambox/" folder
    box.keys = std::move(keys);
    box.loop = loop;
    box.build(speed);
    box.playing = true;
    return box;
}

// One step's outputs; more holds step's return value.
struct Frame {
    bool more;
    Point3d eye, lookAt, up;
    float zoom;
};

Frame next(CamBox& box) {
    Frame f;
    // zoom starts as NaN, so a step that never writes it fails the finite and equality checks.
    f.zoom = NAN;
    f.more = box.step(f.eye, f.lookAt, f.zoom, f.up);
    return f;
}

//   key 0 ---- 100 units ----> key 1, at 10 units per frame: frames t = 0 .. 10
TEST(CamBox, TwoKeysWithoutLoopPlayElevenCamerasThenStop) {
    CamBox box = path({key({0, 100, 0}, 500), key({100, 100, 0}, 300)}, 10, false);
    // 100 units at 10 a frame make one leg of 10 frames. The 11 calls give t = 0 to 10, with the
    // zoom falling 20 a frame from 500 to 300.
    ASSERT_EQ(box.frames, std::vector<int>{10});
    for (int t = 0; t <= 10; ++t) {
        Frame f = next(box);
        EXPECT_EQ(f.more, t < 10) << "t = " << t;
        EXPECT_NEAR(f.eye.x, 10.0 * t, 1e-9);
        EXPECT_NEAR(f.lookAt.y, 0, 1e-9);
        EXPECT_NEAR(f.zoom, 500 - 20 * t, 1e-3);
    }
    EXPECT_FALSE(box.playing);
    Point3d eye(7, 7, 7), lookAt, up;
    float zoom = 7;
    EXPECT_FALSE(box.step(eye, lookAt, zoom, up));
    EXPECT_EQ(eye, Point3d(7, 7, 7));  // outputs left alone once stopped
    EXPECT_EQ(zoom, 7);
}

//   key 0 (0,0) --20--> key 1 (20,0) --20--> key 2 (20,20) --28.3--> back to key 0
TEST(CamBox, LoopReturnsToTheFirstKeyAndRepeats) {
    CamBox box = path({key({0, 0, 0}), key({20, 0, 0}), key({20, 0, 20})}, 10, true);
    // The legs of 20, 20 and 28.3 units at speed 10 become 2 frames each; the closing leg's 2.83
    // is cut down to 2.
    ASSERT_EQ(box.frames, (std::vector<int>{2, 2, 2}));
    // Each leg yields its frames 0 to 2, so a key shows twice where one leg ends and the next
    // starts: (20, 0) at calls 2 and 3, and (0, 0) at calls 8 and 9.
    const double xs[] = {0, 10, 20, 20, 20, 20, 20, 10, 0, 0, 10};
    const double zs[] = {0, 0, 0, 0, 10, 20, 20, 10, 0, 0, 0};
    for (int i = 0; i < 11; ++i) {
        Frame f = next(box);
        EXPECT_TRUE(f.more);
        EXPECT_NEAR(f.eye.x, xs[i], 1e-9) << "call " << i;
        EXPECT_NEAR(f.eye.z, zs[i], 1e-9) << "call " << i;
    }
    // Call 10 showed leg 0's frame 1, so the box now stands at leg 0, frame 2, the next frame to
    // show.
    EXPECT_EQ(box.leg, 0);
    EXPECT_EQ(box.frame, 2);
}

TEST(CamBox, LoopSetAfterBuildingDoesNotReadPastTheLegs) {
    // The constructor builds the folder's path before it sets loop: the closing leg is missing.
    CamBox box = path({key({0, 0, 0}), key({20, 0, 0})}, 10, false);
    box.loop = true;
    // With only one leg built, wrapping stays on leg 0, and every call still returns true.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(next(box).more);
    EXPECT_EQ(box.leg, 0);
}

struct DegenerateCase {
    const char* name;
    Point3d eye1;
    float speed;
};

class DegenerateLegTest : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateLegTest, ALegOfZeroFramesYieldsItsEndKeyOnce) {
    const DegenerateCase& c = GetParam();
    CamBox box = path({key({0, 100, 0}, 500), key(c.eye1, 250)}, c.speed, false);
    // In every case the leg has zero frames: either it is shorter than one step (0 or 5 units at
    // 10 a frame), or the speed is zero, negative or NaN.
    ASSERT_EQ(box.frames, std::vector<int>{0});
    Frame f = next(box);
    EXPECT_FALSE(f.more);
    EXPECT_TRUE(f.eye.isFinite() && f.lookAt.isFinite() && f.up.isFinite() && std::isfinite(f.zoom));
    EXPECT_EQ(f.eye, c.eye1);
    EXPECT_EQ(f.zoom, 250);
    EXPECT_FALSE(box.playing);
}

INSTANTIATE_TEST_SUITE_P(Legs, DegenerateLegTest,
                         ::testing::Values(DegenerateCase{"same_eye", {0, 100, 0}, 10},
                                           DegenerateCase{"shorter_than_speed", {5, 100, 0}, 10},
                                           DegenerateCase{"zero_speed", {50, 100, 0}, 0},
                                           DegenerateCase{"negative_speed", {50, 100, 0}, -3},
                                           DegenerateCase{"nan_speed", {50, 100, 0}, NAN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CamBox, ZeroFrameLegInsideALoopKeepsPlayingFinite) {
    // The first two keys coincide, so leg 0 has zero frames; the loop passes over it twenty times
    // with finite outputs.
    CamBox box = path({key({0, 0, 0}), key({0, 0, 0}), key({30, 0, 0})}, 10, true);
    for (int i = 0; i < 20; ++i) {
        Frame f = next(box);
        EXPECT_TRUE(f.more);
        EXPECT_TRUE(f.eye.isFinite() && std::isfinite(f.zoom));
    }
}

TEST(CamBox, ASingleKeyShowsThatKeyAndStops) {
    // One key builds no legs even with loop on. step shows that key once and returns false from
    // then on.
    CamBox box = path({key({1, 2, 3}, 80)}, 10, true);
    EXPECT_TRUE(box.frames.empty());
    Frame f = next(box);
    EXPECT_FALSE(f.more);
    EXPECT_EQ(f.eye, Point3d(1, 2, 3));
    EXPECT_EQ(f.zoom, 80);
    EXPECT_FALSE(next(box).more);
}

TEST(CamBox, NoKeysLeaveTheOutputsAlone) {
    CamBox box = path({}, 10, false);
    Point3d eye(7, 7, 7), lookAt, up;
    float zoom = 7;
    EXPECT_FALSE(box.step(eye, lookAt, zoom, up));
    EXPECT_EQ(eye, Point3d(7, 7, 7));
}

TEST(CamBox, DefaultViewFlightEndsOnTheDefaultCamera) {
    // The Ctrl+D flight: clear, the current camera at speed 1, loop off, the default camera.
    CamBox box = path({key({0, 0, 0})}, 1, true);
    box.clear();
    box.addKeyframe(key({0, 0, 0}, 100), 1);
    box.loop = false;
    box.addKeyframe(key({0, 0, 40}, 300), 20);
    // The second addKeyframe rebuilds at speed 20, so the 40-unit leg takes 2 frames.
    ASSERT_EQ(box.frames, std::vector<int>{2});
    Frame f;
    int calls = 0;
    do {
        f = next(box);
        ++calls;
    } while (f.more && calls < 100);
    // Frames 0, 1 and 2 of the single leg: the third call lands on the default camera and returns
    // false.
    EXPECT_EQ(calls, 3);
    EXPECT_NEAR(f.eye.z, 40, 1e-9);
    EXPECT_NEAR(f.zoom, 300, 1e-3);
}

class CamBoxFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine is recreated before each test, so the box never starts with keys loaded by an
        // earlier test.
        destroyScriptEngine();
        createScriptEngine();
        previous = QDir::currentPath();
        // The box finds its cambox folder through the working directory, so each test points that
        // at its own empty temporary directory.
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    void TearDown() override {
        QDir::setCurrent(previous);
        destroyScriptEngine();  // the camera keys stay behind in no later test
    }
    QString previous;
    QTemporaryDir dir;
};

TEST_F(CamBoxFolderTest, ConstructionLoadsTheFolderFilesInNameOrder) {
    // A subfolder whose name ends in .ini must not be taken as a key.
    QDir().mkpath("cambox/sub.ini");  // a folder, not a camera file
    key({0, 0, 60}).save("cambox/b.ini", QString());
    key({0, 0, 0}).save("cambox/a.ini", QString());
    // Files are read in name order, a.ini before b.ini, whatever order they were written in; loop
    // and playing start on.
    CamBox box;
    ASSERT_EQ(box.keys.size(), 2u);
    EXPECT_EQ(box.keys[0].eye, Point3d(0, 0, 0));
    EXPECT_EQ(box.keys[1].eye, Point3d(0, 0, 60));
    EXPECT_TRUE(box.loop);
    EXPECT_TRUE(box.playing);
}

// A damaged key between two good ones (an eye at 1e308, as a broken cambox/key_NNNN.ini holds) is left
// out with one message naming it; the path flies the other keys with finite cameras only.
TEST_F(CamBoxFolderTest, AKeyWhosePositionCannotBeUsedIsLeftOut) {
    ASSERT_TRUE(QDir().mkpath("cambox"));
    key({0, 0, 0}).save("cambox/key_0001.ini", QString());
    sg::Camera damaged = key({0, 0, 60});
    damaged.eye.x = 1e308;
    damaged.save("cambox/key_0002.ini", QString());
    key({0, 0, 120}).save("cambox/key_0003.ini", QString());
    // Earlier messages are cleared, so only this construction's are counted.
    clearRecordedMessages();
    CamBox box;
    ASSERT_EQ(box.keys.size(), 2u);
    EXPECT_EQ(box.keys[0].eye, Point3d(0, 0, 0));
    EXPECT_EQ(box.keys[1].eye, Point3d(0, 0, 120));
    QStringList said;
    for (const Message& m : recordedMessages())
        if (m.title == "camera file") said << m.text;
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(
        "The camera file cambox/key_0002.ini is not used: camEye = [1e+308, 0, 60] cannot be used"))
        << qPrintable(said[0]);

    box.loop = false;
    // The path is rebuilt without the closing leg, at the speed flightSpeed picks for the two keys
    // left.
    box.build(flightSpeed(box.keys));
    int calls = 0;
    // The loop ends at the first false or after 1000 calls. The length check shows no frame strays
    // beyond the farther good key, 120 units from the origin.
    for (Frame f = next(box); ++calls < 1000; f = next(box)) {
        EXPECT_TRUE(f.eye.isFinite() && f.lookAt.isFinite() && f.up.isFinite() && std::isfinite(f.zoom));
        EXPECT_LE(f.eye.length(), 120.0 + 1e-9);
        if (!f.more) break;
    }
    EXPECT_LT(calls, 1000);
}

TEST_F(CamBoxFolderTest, ConstructionWithoutAFolderHasNoKeys) {
    CamBox box;
    EXPECT_TRUE(box.keys.empty());
    // Even without the folder, loop starts on.
    EXPECT_TRUE(box.loop);
}

}  // namespace
