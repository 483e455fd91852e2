/*
 * Tests sg::Camera: its zeroed default, the exact text that save writes, and load and loadWhole.
 * Both loaders evaluate a camera file as a script and check each value, falling back to defaults
 * or keeping fields and reporting through the recorded messages. Other tests derive orthographic,
 * perspective or identity projections from the stored fields and viewport without changing them,
 * and move or rotate the camera. The fixture gives each file test a temporary directory, a fresh
 * script engine and an empty message record, so keys and messages left by one test cannot be read
 * by the next.
 */
#include "camera.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>

#include "common/non_regular_files.h"
#include "message_sink.h"
#include "setting_checks.h"
#include "settings_store.h"

namespace {

class CameraFileTest : public ::testing::Test {
protected:
    // A fresh settings store for every test: camera keys of one test never leak into the next.
    void SetUp() override {
        destroyScriptEngine();
        createScriptEngine();
        clearRecordedMessages();
    }
    // The camera keys stay behind in no later test.
    void TearDown() override {
        // Puts the timeout back to 5000 so the 200 set by the endless-script test cannot carry
        // over.
        setScriptTimeout(5000);
        destroyScriptEngine();
        clearRecordedMessages();
    }

    // A message counts when its title matches exactly and its text contains the given part. The
    // first such message found is enough.
    static bool recorded(const QString& title, const QString& text) {
        for (const Message& m : recordedMessages())
            if (m.title == title && m.text.contains(text)) return true;
        return false;
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Writing truncates any earlier file of the same name. The path is returned even when opening
    // failed, which the EXPECT has already reported.
    QString write(const QString& name, const QString& text) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        f.write(text.toUtf8());
        return path(name);
    }

    // A file that cannot be opened reads as an empty string, so comparisons fail instead of the
    // test stopping.
    static QString read(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
        return QString::fromUtf8(f.readAll());
    }

    // The fitted top view of a network: orthographic, looking down -y, north (-z) up.
    static sg::Camera topView() {
        sg::Camera c;
        // The up vector is given with length 2. The saved text shows (0, 0, -1), so setOrthoView
        // normalises it. The zoom 1234.5678 is saved with six significant digits as 1234.57.
        c.setOrthoView({10, 100, -20.5}, {10, 0, -20.5}, {0, 0, -2}, 1234.5678, -1e6, 1e6);
        c.lensAngle = 30;
        c.aspect = 4.0 / 3.0;
        return c;
    }

    QTemporaryDir dir;
};

TEST(Camera, StartsWithEveryFieldZero) {
    sg::Camera c;
    EXPECT_EQ(c.eye, Point3d());
    EXPECT_EQ(c.savedUp, Point3d());
    EXPECT_EQ(c.lensAngle, 0);
    EXPECT_EQ(c.orthoZoom, 0);
    EXPECT_EQ(c.viewportW, 0);
    EXPECT_EQ(c.camType, 0);
}

TEST_F(CameraFileTest, SaveWritesTheExactCameraFile) {
    // Numbers use six significant digits: 4/3 becomes 1.33333 and 1e6 becomes 1e+06.
    topView().save(path("camera.ini"), QString());
    EXPECT_EQ(read(path("camera.ini")),
              "//!\n"
              "// cam settings\n"
              "camEye=Array(10, 100, -20.5);\n"
              "camLookAt=Array(10, 0, -20.5);\n"
              "camUp=Array(0, 0, -1);\n"
              "camLensAngle=30;\n"
              "camAspect=1.33333;\n"
              "camFarZ=1e+06;\n"
              "camNearZ=-1e+06;\n"
              "orthoZoom=1234.57;\n"
              "camType=1;\n");
}

TEST_F(CameraFileTest, SaveAppendsTheExtraTextAsALastLine) {
    // The extra text follows the camType line and gets its own newline.
    topView().save(path("camera.ini"), "speed=3;");
    EXPECT_TRUE(read(path("camera.ini")).endsWith("camType=1;\nspeed=3;\n"));
}

TEST_F(CameraFileTest, SaveToAnImpossiblePathWritesNothing) {
    // Missing parent folders are not created.
    topView().save(path("missing/folder/camera.ini"), QString());
    EXPECT_FALSE(QFile::exists(path("missing/folder/camera.ini")));
}

TEST_F(CameraFileTest, SaveThenLoadReproducesTheCamera) {
    sg::Camera saved = topView();
    saved.save(path("camera.ini"), QString());
    sg::Camera loaded;
    ASSERT_TRUE(loaded.load(path("camera.ini")));
    // Aspect and zoom went through six-digit text. 1234.5678 came back as 1234.57, a relative
    // error near 2e-6, within 1e-5.
    auto near6 = [](double a, double b) { return std::abs(a - b) <= 1e-5 * std::max(1.0, std::abs(b)); };
    EXPECT_EQ(loaded.eye, saved.eye);
    EXPECT_EQ(loaded.lookAt, saved.lookAt);
    EXPECT_EQ(loaded.up, saved.up);
    // load also fills the saved copies from the file.
    EXPECT_EQ(loaded.savedEye, saved.eye);
    EXPECT_EQ(loaded.savedUp, saved.up);
    EXPECT_EQ(loaded.camType, 1);
    EXPECT_EQ(loaded.lensAngle, 30);
    EXPECT_TRUE(near6(loaded.aspect, saved.aspect));
    EXPECT_EQ(loaded.farZ, 1e6);
    EXPECT_EQ(loaded.nearZ, -1e6);
    EXPECT_TRUE(near6(loaded.orthoZoom, saved.orthoZoom));
    // Saving the loaded camera again gives the same text.
    loaded.save(path("again.ini"), QString());
    // Rounded values print the same again, so the second save matches the first byte for byte.
    EXPECT_EQ(read(path("again.ini")), read(path("camera.ini")));
}

TEST_F(CameraFileTest, SaveNeverWritesANonFiniteNumber) {
    // A broken camera (as a path leg of zero frames used to leave) must still give a file that evaluates.
    sg::Camera c = topView();
    // Only the broken coordinate is replaced (x becomes 0); the other two coordinates of the eye
    // are written as they were.
    c.eye.x = NAN;
    c.lensAngle = INFINITY;
    c.orthoZoom = NAN;
    c.nearZ = -INFINITY;
    c.save(path("camera.ini"), QString());
    const QString text = read(path("camera.ini"));
    EXPECT_FALSE(text.contains("nan", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(text.contains("inf", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(text.contains("camEye=Array(0, 100, -20.5);\n"));
    EXPECT_TRUE(text.contains("camLensAngle=30;\n"));
    EXPECT_TRUE(text.contains("camNearZ=-1.17549e-38;\n"));
    EXPECT_TRUE(text.contains("orthoZoom=500;\n"));
    sg::Camera loaded;
    ASSERT_TRUE(loaded.load(path("camera.ini")));
    EXPECT_EQ(loaded.eye, Point3d(0, 100, -20.5));
    EXPECT_EQ(loaded.orthoZoom, 500);
}

TEST_F(CameraFileTest, LoadReplacesMissingAndNonFiniteValuesByTheDefaults) {
    sg::Camera c;
    c.eye = {1, 2, 3};
    c.lookAt = {4, 5, 6};
    // Every scalar here is non-finite or missing, so each takes its default: lens 30, aspect 2,
    // zoom 500 and the default planes.
    QString file = write("odd.ini",
                         "camType=1;\n"
                         "camEye=Array(NaN, 0, 0);\n"  // not finite: eye stays
                         "camLookAt=[7, 8];\n"         // two numbers: lookAt stays
                         "camUp=[0, 2, 0];\n"          // normalised
                         "camLensAngle=NaN;\n"
                         "camAspect=Infinity;\n"
                         "camFarZ=-Infinity;\n"
                         "camNearZ=undefined;\n"
                         "orthoZoom=null;\n");
    ASSERT_TRUE(c.load(file));
    EXPECT_EQ(c.camType, 1);
    EXPECT_EQ(c.eye, Point3d(1, 2, 3));
    EXPECT_EQ(c.lookAt, Point3d(4, 5, 6));
    EXPECT_EQ(c.up, Point3d(0, 1, 0));
    // The saved copy follows the look-at point that was kept, not the rejected one.
    EXPECT_EQ(c.savedLookAt, Point3d(4, 5, 6));
    EXPECT_EQ(c.lensAngle, 30);
    EXPECT_EQ(c.aspect, 2);
    EXPECT_EQ(c.farZ, 3.4028234663852886e38);
    EXPECT_EQ(c.nearZ, -1.1754943508222875e-38);
    EXPECT_EQ(c.orthoZoom, 500);
}

// A damaged camera file (an eye at 1e308, a look-at point at infinity, an up direction of NaN): load
// keeps that field and names the file and the value as written; loadWhole, which reads the keys of a
// camera path, uses nothing of the file. Both take the rest of a usable file as it stands.
TEST_F(CameraFileTest, PositionsThatAreNotFiniteOrAbsurdAreNotUsedAndNamed) {
    // Each case gives the line written, its key, the value as the message prints it, and the
    // field's name in the message. 1e308 prints as 1e+308, and -1e13 prints in full digits.
    const struct {
        const char* line;
        const char* key;
        const char* written;
        const char* what;
    } cases[] = {
        {"camEye=Array(1e308, 0, 0);", "camEye", "[1e+308, 0, 0]", "eye"},
        {"camEye=Array(0, -1e13, 0);", "camEye", "[0, -10000000000000, 0]", "eye"},
        {"camLookAt=[Infinity, 0, 0];", "camLookAt", "[Infinity, 0, 0]", "look-at point"},
        {"camUp=[0, NaN, 0];", "camUp", "[0, NaN, 0]", "up direction"},
    };
    forgetReportedSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The damaged line comes last, so as the script runs it overrides the good value set
        // earlier for the same key.
        const QString file =
            write("damaged.ini", QString("camEye=Array(1, 2, 3);\ncamLookAt=Array(1, 0, 3);\n"
                                         "camUp=Array(0, 0, -1);\northoZoom=250;\ncamType=1;\n") +
                                     c.line + "\n");
        // The limit is ±1e12 per coordinate, so -1e13 is out of range as well as the non-finite
        // values.
        const QString named = QString(
                                  "%1 = %2 cannot be used (each coordinate must be a number from -1e+12 to "
                                  "1e+12)")
                                  .arg(c.key, c.written);
        clearRecordedMessages();
        // Starting from topView lets the kept field be compared with topView's value.
        sg::Camera loaded = topView();
        ASSERT_TRUE(loaded.load(file));
        const Point3d kept = c.key == QString("camEye")      ? loaded.eye
                             : c.key == QString("camLookAt") ? loaded.lookAt
                                                             : loaded.up;
        const Point3d before = c.key == QString("camEye")      ? topView().eye
                               : c.key == QString("camLookAt") ? topView().lookAt
                                                               : topView().up;
        EXPECT_EQ(kept, before) << "the field stays as it was";
        EXPECT_TRUE(loaded.eye.isFinite() && loaded.lookAt.isFinite() && loaded.up.isFinite());
        EXPECT_EQ(loaded.orthoZoom, 250);  // the rest of the file is read
        ASSERT_EQ(recordedMessages().size(), 1);
        EXPECT_EQ(recordedMessages()[0].level, MessageLevel::Warning);
        EXPECT_EQ(recordedMessages()[0].title, "camera file");
        EXPECT_EQ(recordedMessages()[0].text,
                  QString("The camera file %1: %2: the %3 stays as it was.").arg(file, named, c.what));

        clearRecordedMessages();
        sg::Camera key = topView();
        // loadWhole refuses the whole file: even orthoZoom 250, which load took, is left at
        // topView's value.
        EXPECT_FALSE(key.loadWhole(file));
        EXPECT_EQ(key.eye, topView().eye);
        EXPECT_EQ(key.lookAt, topView().lookAt);
        EXPECT_EQ(key.up, topView().up);
        EXPECT_EQ(key.orthoZoom, topView().orthoZoom);
        ASSERT_EQ(recordedMessages().size(), 1);
        EXPECT_EQ(recordedMessages()[0].text,
                  QString("The camera file %1 is not used: %2.").arg(file, named));
    }
    // A whole file is read whole.
    sg::Camera key;
    clearRecordedMessages();
    // A file whose values are all usable is taken whole, with up normalised from length 2, and
    // with no message.
    ASSERT_TRUE(
        key.loadWhole(write("whole.ini", "camEye=[1, 2, 3]; camLookAt=[1, 0, 3]; camUp=[0, 0, -2];")));
    EXPECT_EQ(key.eye, Point3d(1, 2, 3));
    EXPECT_EQ(key.up, Point3d(0, 0, -1));
    EXPECT_TRUE(recordedMessages().isEmpty());
}

// Numbers of a camera file that cannot be used take their defaults, each with one message naming the
// key, the value as written and the file.
TEST_F(CameraFileTest, NumbersThatCannotBeUsedTakeTheirDefaultsAndAreNamed) {
    forgetReportedSettings();
    const QString file = write("numbers.ini",
                               "camEye=[0, 100, 0]; camLookAt=[0, 0, 0]; camUp=[0, 0, -1];\n"
                               "camLensAngle=1e308; camAspect=NaN; camFarZ=Infinity; camNearZ=-1e39;\n"
                               "orthoZoom=-5; camType=7;\n");
    sg::Camera c;
    ASSERT_TRUE(c.load(file));
    EXPECT_EQ(c.camType, 0);
    EXPECT_EQ(c.lensAngle, 30);
    EXPECT_EQ(c.aspect, 2);
    EXPECT_EQ(c.farZ, 3.4028234663852886e38);
    EXPECT_EQ(c.nearZ, -1.1754943508222875e-38);
    EXPECT_EQ(c.orthoZoom, 500);
    QStringList named;
    for (const Message& m : recordedMessages()) {
        EXPECT_TRUE(m.text.startsWith(QString("The setting %1 = ").arg(m.title))) << qPrintable(m.text);
        EXPECT_TRUE(m.text.contains(" in " + file + " cannot be used")) << qPrintable(m.text);
        // For "The setting camType = 7 in …", words 2 to 4 are "camType = 7". camType is reported
        // first although it is written last in the file.
        named << m.text.section(' ', 2, 4);
    }
    EXPECT_EQ(named, QStringList({"camType = 7", "camLensAngle = 1e+308", "camAspect = NaN",
                                  "camFarZ = Infinity", "camNearZ = -1e+39", "orthoZoom = -5"}));
}

TEST_F(CameraFileTest, LoadAcceptsAnyScriptThatDefinesTheKeys) {
    sg::Camera c;
    // The file is run as a script, so variables and expressions such as h = 100 are allowed.
    QString file = write("computed.ini",
                         "var h = 50 * 2;\n"
                         "camEye = [0, h, 0]; camLookAt = [0, 0, 0]; camUp = [0, 0, -1];\n"
                         "camLensAngle = 45; camAspect = 1.5; camFarZ = 1e4; camNearZ = 1;\n"
                         "orthoZoom = 250; camType = 0;\n");
    ASSERT_TRUE(c.load(file));
    EXPECT_EQ(c.eye, Point3d(0, 100, 0));
    EXPECT_EQ(c.lensAngle, 45);
    EXPECT_EQ(c.orthoZoom, 250);
    EXPECT_EQ(c.camType, 0);
}

TEST_F(CameraFileTest, LoadOfAMissingFileKeepsTheCamera) {
    // Keys of an earlier camera file are still in the engine; a missing file must not pick them up.
    sg::Camera other;
    // Loading this file leaves its keys in the engine, with nearZ -1. The later camera's nearZ
    // staying at -1e6 shows they were not used.
    other.setOrthoView({1, 2, 3}, {0, 0, 0}, {0, 1, 0}, 77, -1, 1);
    other.save(path("other.ini"), QString());
    ASSERT_TRUE(sg::Camera().load(path("other.ini")));
    sg::Camera c = topView();
    EXPECT_FALSE(c.load(path("no_such_camera.ini")));
    // A missing file makes load return false and report "could not open" with the path.
    EXPECT_TRUE(recorded("could not open", path("no_such_camera.ini")));
    EXPECT_EQ(c.eye, topView().eye);
    EXPECT_EQ(c.orthoZoom, topView().orthoZoom);
    EXPECT_EQ(c.nearZ, -1e6);
}

// A camera file that is a FIFO, a link to /dev/zero, a folder or a link to /dev/null is refused at
// once, saying what it is, and the camera stays as it was.
TEST_F(CameraFileTest, WhatIsNoRegularFileIsRefusedAndKeepsTheCamera) {
    // Each entry gives a path, what kind of entry it is, and the reason the message should name.
    for (const NonRegularFile& f : makeNonRegularFiles(dir, QStringLiteral("camera.ini"))) {
        clearRecordedMessages();
        sg::Camera c = topView();
        {
            // If released() turned true, load would have blocked on the FIFO until the unblocker
            // freed it. The inner scope ends the unblocker before the camera is checked.
            FifoUnblocker unblock(f.path);
            EXPECT_FALSE(c.load(f.path)) << f.what;
            EXPECT_FALSE(unblock.released()) << f.what << ": the reader waited on the FIFO";
        }
        EXPECT_TRUE(recorded("could not open", f.path + " was not read: " + f.why + ".")) << f.what;
        EXPECT_EQ(c.eye, topView().eye) << f.what;
        EXPECT_EQ(c.orthoZoom, topView().orthoZoom) << f.what;
    }
}

TEST_F(CameraFileTest, AMissingVectorKeyIsReportedAndKeepsItsVector) {
    sg::Camera c = topView();
    ASSERT_TRUE(c.load(write("partial.ini", "camLookAt=Array(1, 2, 3);\ncamType=1;\n")));
    // The undefined camEye is reported as a script error under the "Qt Script" title, while the
    // look-at point and camType given in the file are still read.
    EXPECT_TRUE(recorded("Qt Script", "script syntax error camEye"));
    EXPECT_EQ(c.eye, topView().eye);
    EXPECT_EQ(c.lookAt, Point3d(1, 2, 3));
    EXPECT_EQ(c.lensAngle, 30);  // undefined scalar keys read as NaN and fall back to the defaults
    EXPECT_EQ(c.orthoZoom, 500);
}

TEST_F(CameraFileTest, AnEndlessCameraScriptIsInterrupted) {
    // At 200 ms the endless loop is cut off. load still returns true, and the assignment made
    // before the loop still counts.
    setScriptTimeout(200);
    sg::Camera c;
    ASSERT_TRUE(c.load(write("loop.ini", "camEye=Array(4, 5, 6);\nwhile (true) {}\n")));
    EXPECT_EQ(c.eye, Point3d(4, 5, 6));
    EXPECT_TRUE(std::isfinite(c.orthoZoom) && std::isfinite(c.lensAngle));
}

struct OrthoCase {
    int w, h;
    double zoom;
    double left, right, bottom, top;
};

class OrthoProjectionTest : public ::testing::TestWithParam<OrthoCase> {};

// Half the larger side equals the zoom. The other side is scaled by its share of the pixels, so
// 600x800 at zoom 500 gives x ±375 and y ±500.
TEST_P(OrthoProjectionTest, BoundsFollowTheLargerSide) {
    const OrthoCase& c = GetParam();
    sg::Camera cam;
    cam.setOrthoView({0, 100, 0}, {0, 0, 0}, {0, 0, -1}, c.zoom, -1e6, 1e6);
    cam.setViewport(0, 0, c.w, c.h, 1.0);
    sg::Camera::Projection p = cam.projection();
    EXPECT_EQ(p.kind, sg::Camera::Projection::Orthographic);
    EXPECT_DOUBLE_EQ(p.left, c.left);
    EXPECT_DOUBLE_EQ(p.right, c.right);
    EXPECT_DOUBLE_EQ(p.bottom, c.bottom);
    EXPECT_DOUBLE_EQ(p.top, c.top);
    EXPECT_EQ(p.nearZ, -1e6);
    EXPECT_EQ(p.farZ, 1e6);
}

// In the 0x600 case the width counts as one pixel. Height is the larger side at ±500, and x is
// ±500·1/600.
INSTANTIATE_TEST_SUITE_P(
    Viewports, OrthoProjectionTest,
    ::testing::Values(OrthoCase{800, 600, 500, -500, 500, -375, 375},
                      OrthoCase{600, 800, 500, -375, 375, -500, 500}, OrthoCase{100, 100, 7, -7, 7, -7, 7},
                      // an empty viewport counts as one pixel square
                      OrthoCase{0, 0, 500, -500, 500, -500, 500},
                      OrthoCase{0, 600, 500, -500.0 / 600, 500.0 / 600, -500, 500},
                      // a zoom of zero (or below, or NaN) counts as the smallest zoom, 0.1
                      OrthoCase{800, 600, 0, -0.1, 0.1, -0.075, 0.075},
                      OrthoCase{800, 600, -3, -0.1, 0.1, -0.075, 0.075},
                      OrthoCase{800, 600, NAN, -0.1, 0.1, -0.075, 0.075}));

TEST(CameraProjection, PerspectiveWithoutAUsableNearPlaneGetsOneFromTheScene) {
    // The fitted top view stores near -1e6; P switches it to perspective.
    sg::Camera cam;
    cam.setOrthoView({0, 100, 0}, {0, 0, 0}, {0, 0, -1}, 500, -1e6, 1e6);
    cam.setPerspective();
    cam.lensAngle = 30;
    cam.setViewport(0, 0, 800, 600, 800.0 / 600.0);
    // The near plane comes from the scene. far must pass 5100, the scene size of 5000 plus the
    // eye's distance of 100 from the look-at point.
    cam.sceneSize = 5000;
    sg::Camera::Projection p = cam.projection();
    EXPECT_EQ(p.kind, sg::Camera::Projection::Perspective);
    EXPECT_GT(p.nearZ, 0);
    EXPECT_GT(p.farZ, 5100);
    EXPECT_DOUBLE_EQ(p.fovy, 30);
    EXPECT_DOUBLE_EQ(p.aspect, 800.0 / 600.0);
    // projection derives its planes without writing them back into the camera.
    EXPECT_EQ(cam.nearZ, -1e6);  // the stored fields stay
    EXPECT_EQ(cam.farZ, 1e6);
}

TEST(CameraProjection, PerspectiveKeepsValidPlanesAndMendsBrokenLensAndAspect) {
    sg::Camera cam;
    cam.eye = {0, 0, 10};
    cam.nearZ = 1;
    cam.farZ = 100;
    cam.lensAngle = 0;
    cam.aspect = 0;
    // The aspect passed here is 0, so the projection takes 400/200 = 2 from the viewport.
    // lensAngle 0 becomes 30, while the valid planes 1 and 100 pass through unchanged.
    cam.setViewport(0, 0, 400, 200, 0);
    sg::Camera::Projection p = cam.projection();
    EXPECT_EQ(p.nearZ, 1);
    EXPECT_EQ(p.farZ, 100);
    EXPECT_EQ(p.fovy, 30);
    EXPECT_EQ(p.aspect, 2);
}

TEST(CameraProjection, OtherCameraTypesKeepTheIdentity) {
    sg::Camera cam;
    // Only types 0 (perspective) and 1 (orthographic) get a projection. Type 2 gives the identity.
    cam.camType = 2;
    EXPECT_EQ(cam.projection().kind, sg::Camera::Projection::Identity);
}

TEST(CameraMotion, MoveIsInViewCoordinates) {
    sg::Camera cam;
    cam.eye = {0, 0, 10};
    cam.up = {0, 1, 0};
    // The look-at point starts at the origin, so forward is -z. The eye moves to (1, 2, 7), and
    // the look-at point moves with it by the same (1, 2, -3), reaching z = -3.
    cam.move({1, 2, 3});  // right, up, forward (toward the look-at point)
    EXPECT_NEAR(cam.eye.x, 1, 1e-12);
    EXPECT_NEAR(cam.eye.y, 2, 1e-12);
    EXPECT_NEAR(cam.eye.z, 7, 1e-12);
    EXPECT_NEAR(cam.lookAt.z, -3, 1e-12);
}

TEST(CameraMotion, OrbitAboutTheLookAtPointAndTurnAboutTheEye) {
    sg::Camera cam;
    cam.eye = {0, 0, 10};
    cam.up = {0, 1, 0};
    // By the right-hand rule, +z turned 90° about +y goes to +x. The up vector lies along the
    // axis, so it stays.
    cam.rotateAroundLookAt({0, 1, 0}, 90);  // orbit: eye swings from +z to +x
    EXPECT_NEAR(cam.eye.x, 10, 1e-5);
    EXPECT_NEAR(cam.eye.z, 0, 1e-5);
    EXPECT_EQ(cam.lookAt, Point3d());
    EXPECT_NEAR(cam.up.y, 1, 1e-12);

    // The view direction (-10, 0, 0) turned 90° about +z becomes (0, -10, 0), so the look-at point
    // reaches (10, -10, 0) and up turns from +y to -x.
    cam.rotateAroundEye({0, 0, 1}, 90);  // tilt: the eye stays and the look-at point swings
    EXPECT_NEAR(cam.eye.x, 10, 1e-5);
    EXPECT_NEAR(cam.lookAt.x, 10, 1e-5);
    EXPECT_NEAR(cam.lookAt.y, -10, 1e-5);
    EXPECT_NEAR(cam.up.x, -1, 1e-6);
}

TEST(CameraMotion, SetOrthoViewStoresAndNormalisesTheSavedCopies) {
    sg::Camera cam;
    // up (0, 3, 0) is normalised to (0, 1, 0) both in up and in its saved copy. setOrthoView also
    // sets camType 1.
    cam.setOrthoView({1, 2, 3}, {4, 5, 6}, {0, 3, 0}, 42, -1, 1);
    EXPECT_EQ(cam.camType, 1);
    EXPECT_EQ(cam.up, Point3d(0, 1, 0));
    EXPECT_EQ(cam.savedUp, Point3d(0, 1, 0));
    EXPECT_EQ(cam.savedEye, Point3d(1, 2, 3));
    EXPECT_EQ(cam.savedLookAt, Point3d(4, 5, 6));
    EXPECT_EQ(cam.orthoZoom, 42);
    cam.setPerspective();
    EXPECT_EQ(cam.camType, 0);
    cam.setOrthographic();
    EXPECT_EQ(cam.camType, 1);
}

}  // namespace
