// The camera path and the recording of frames on the real window, through the visual tab's widgets:
// camera keys added, counted and cleared; a path played to its end and one ended by the stop control
// or Esc; a recorded two-key flight, also one played a while after the recording began; a frame
// folder that cannot be written. Needs an X display with OpenGL (xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "cam_box.h"
#include "camera_keys.h"
#include "city.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "graphics_view.h"
#include "job_progress_row.h"
#include "message_sink.h"
#include "node.h"
#include "opengl_draw.h"
#include "scene.h"
#include "visual_panel.h"

namespace {

using View = SuiteWindows;

View& sharedView() {
    static View v;
    return v;
}

// The suite's window with the sample model loaded, no flight and no recording, and no camera keys.
View& view() {
    View& v = sharedView();
    EXPECT_TRUE(v.show());
    EXPECT_TRUE(v.hold(sampleModel()));
    v.scene->endFlight();
    v.scene->setRecording(false);
    v.scene->_frames_folder.clear();
    clearCameraKeys(nullptr);
    v.windows->_controlpanel->_visualpanel->refreshCameraKeys();
    QTest::qWait(200);
    return v;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) QTest::qWait(5);
    return done();
}

VisualPanel* panel(View& v) {
    return v.windows->_controlpanel->_visualpanel;
}

// The fit view of the model, and the same view moved sideways by a quarter of its width with a closer
// zoom: two keys whose pictures differ.
void twoKeyCameras(View& v, sg::Camera& first, sg::Camera& second) {
    v.scene->slot_adjust_fitview();
    first = v.scene->_camera;
    second = first;
    const Point3d shift(first.orthoZoom * 0.25, 0, 0);
    second.setOrthoView(first.eye + shift, first.lookAt + shift, first.up, first.orthoZoom * 0.6, first.nearZ,
                        first.farZ);
}

// Adds the two keys with the tab's button, moving the view's camera to each first.
void addTwoKeys(View& v, sg::Camera& first, sg::Camera& second) {
    twoKeyCameras(v, first, second);
    v.scene->_camera = first;
    panel(v)->_button_5->click();
    v.scene->_camera = second;
    panel(v)->_button_5->click();
    v.scene->_camera = first;
    // The message naming the key fades before any picture is compared.
    waitFor([&] { return v.scene->_toast_alpha <= 0.0; }, 10000);
}

// Answers the next question box with the button of this text, as soon as it shows.
class QuestionAnswer {
public:
    explicit QuestionAnswer(QMessageBox::StandardButton button) {
        _poll.setInterval(30);
        QObject::connect(&_poll, &QTimer::timeout, [this, button] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || !box->button(button)) continue;
                _text = box->text();
                box->button(button)->click();
                _poll.stop();
                return;
            }
        });
        _poll.start();
    }
    QString text() const { return _text; }

private:
    QTimer _poll;
    QString _text;
};

// The share of pixels whose colour differs by more than `tolerance` in any channel.
double differingShare(const QImage& a, const QImage& b, int tolerance = 24) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    long long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > tolerance || std::abs(p.green() - q.green()) > tolerance ||
                std::abs(p.blue() - q.blue()) > tolerance)
                ++differing;
        }
    return double(differing) / (double(a.width()) * a.height());
}

QImage quarter(const QImage& image) {
    return image.scaled(image.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Pixels of the recording line's dark red text and frame.
// Red pixels where the recording line is drawn (under the colour legends, at the top right).
int recordingLinePixels(const QImage& image, const QRectF& lineBox) {
    const QRect box = lineBox.toAlignedRect().intersected(image.rect());
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 70 && c.blue() < 70) ++n;
        }
    return n;
}

QStringList pngFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

class CameraPathGlTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        View& v = sharedView();
        if (app()._city) app()._city->stopJob();
        if (v.scene) {
            v.scene->endFlight();
            v.scene->setRecording(false);
        }
        clearCameraKeys(nullptr);
        v.drop();
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        clearRecordedMessages();
    }
};

TEST_F(CameraPathGlTest, KeysAreAddedCountedReadByTheCameraLoaderAndClearedAfterAQuestion) {
    View& v = view();
    VisualPanel* p = panel(v);
    EXPECT_EQ(p->_label_button_5->text(), "camera keys: 0");
    sg::Camera first, second;
    addTwoKeys(v, first, second);
    EXPECT_EQ(p->_label_button_5->text(), "camera keys: 2");
    EXPECT_EQ(cameraKeyFiles(), QStringList({"key_0001.ini", "key_0002.ini"}));
    EXPECT_TRUE(QFile::exists(QDir::current().filePath("cambox/key_0002.ini")));  // in the working directory

    // The loader of the camera path reads them back as the cameras they were, to six digits.
    CamBox loaded;
    ASSERT_EQ(loaded.keys.size(), 2u);
    const sg::Camera* written[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT((loaded.keys[i].eye - written[i]->eye).length(), 1e-5 * (1 + written[i]->eye.length()));
        EXPECT_LT((loaded.keys[i].lookAt - written[i]->lookAt).length(), 1e-5 * (1 + written[i]->lookAt.length()));
        EXPECT_NEAR(loaded.keys[i].orthoZoom, written[i]->orthoZoom, 1e-5 * written[i]->orthoZoom);
        EXPECT_EQ(loaded.keys[i].camType, 1);
    }
    EXPECT_TRUE(p->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/camera_path_visual_tab.png")));

    // Clearing asks first: Cancel keeps the keys, Yes removes them.
    {
        QuestionAnswer answer(QMessageBox::Cancel);
        p->_button_6->click();
        EXPECT_TRUE(answer.text().contains("2 camera key")) << answer.text().toStdString();
    }
    EXPECT_EQ(cameraKeyFiles().size(), 2);
    EXPECT_EQ(p->_label_button_5->text(), "camera keys: 2");
    {
        QuestionAnswer answer(QMessageBox::Yes);
        p->_button_6->click();
        EXPECT_FALSE(answer.text().isEmpty());
    }
    EXPECT_TRUE(cameraKeyFiles().isEmpty());
    EXPECT_EQ(p->_label_button_5->text(), "camera keys: 0");
}

TEST_F(CameraPathGlTest, APathWithFewerThanTwoKeysSaysSoAndDoesNotFly) {
    View& v = view();
    VisualPanel* p = panel(v);
    for (int keys = 0; keys < 2; ++keys) {
        SCOPED_TRACE(keys);
        const sg::Camera before = v.scene->_camera;
        p->_button_7->click();
        EXPECT_FALSE(v.scene->_interpolating);
        EXPECT_TRUE(v.scene->_toast.contains("camera key")) << v.scene->_toast.toStdString();
        QTest::qWait(100);
        EXPECT_EQ(v.scene->_camera.eye, before.eye);
        p->_button_5->click();  // one key for the second round
    }
}

TEST_F(CameraPathGlTest, APlayedPathEndsByItselfAtTheLastKey) {
    View& v = view();
    VisualPanel* p = panel(v);
    auto* row = v.windows->_controlpanelarea->findChild<JobProgressRow*>();
    ASSERT_NE(row, nullptr);
    sg::Camera first, second;
    addTwoKeys(v, first, second);
    p->_button_7->click();
    ASSERT_TRUE(v.scene->_interpolating);
    EXPECT_FALSE(v.scene->_cambox.loop);
    EXPECT_EQ(v.scene->_cambox.keys.size(), 2u);
    EXPECT_GT(v.scene->_cambox.frames.at(0), 10);
    row->slot_refresh();
    EXPECT_TRUE(row->_button_stop->isEnabled()) << "the stop control ends a flight";
    // Half way the camera is between the keys.
    ASSERT_TRUE(waitFor([&] { return pathCamerasDone(v.scene->_cambox) > v.scene->_cambox.frames[0] / 2; }, 60000));
    EXPECT_GT(v.scene->_camera.eye.x, first.eye.x);
    EXPECT_LT(v.scene->_camera.eye.x, second.eye.x);
    ASSERT_TRUE(waitFor([&] { return !v.scene->_interpolating; }, 120000)) << "the flight did not end";
    EXPECT_LT((v.scene->_camera.eye - second.eye).length(), 1e-3 * (1 + second.eye.length()));
    EXPECT_NEAR(v.scene->_camera.orthoZoom, second.orthoZoom, 1e-3 * second.orthoZoom);
    row->slot_refresh();
    EXPECT_FALSE(row->_button_stop->isEnabled());
}

// A damaged camera key (an eye at 1e308, as a broken cambox/key_NNNN.ini holds) is left out of the
// path with one message naming the file and the value; the path flies the two good keys, and what the
// overlay is given in every frame (the scale, the nodes' window positions) stays finite.
TEST_F(CameraPathGlTest, ADamagedKeyIsLeftOutAndTheOverlayOnlySeesFinitePositions) {
    View& v = view();
    VisualPanel* p = panel(v);
    sg::Camera first, second;
    addTwoKeys(v, first, second);
    sg::Camera damaged = second;
    damaged.eye.x = 1e308;
    damaged.save(cameraKeyFolder() + "/key_0003.ini", QString());
    ASSERT_EQ(cameraKeyFiles().size(), 3);
    clearRecordedMessages();
    v.scene->_camera = first;
    p->_button_7->click();
    ASSERT_TRUE(v.scene->_interpolating);
    EXPECT_EQ(v.scene->_cambox.keys.size(), 2u);
    int said = 0;
    for (const Message& m : recordedMessages())
        if (m.title == "camera file") {
            ++said;
            EXPECT_TRUE(
                m.text.startsWith("The camera file cambox/key_0003.ini is not used: camEye = [1e+308, "))
                << m.text.toStdString();
        }
    EXPECT_EQ(said, 1);
    int frames = 0;
    bool finite = true;
    QElapsedTimer clock;
    clock.start();
    while (v.scene->_interpolating && clock.elapsed() < 120000) {
        QTest::qWait(20);
        ++frames;
        finite = finite && std::isfinite(v.scene->_opengldraw->_pixels_per_100);
        QMutexLocker lock(&app()._city->_mutex);
        for (const Node* n : app()._city->_cnetwork._nodes)
            finite = finite && std::isfinite(n->_screen_pos[0]) && std::isfinite(n->_screen_pos[1]);
    }
    EXPECT_FALSE(v.scene->_interpolating) << "the flight did not end";
    EXPECT_GT(frames, 10);
    EXPECT_TRUE(finite);
    EXPECT_LT((v.scene->_camera.eye - second.eye).length(), 1e-3 * (1 + second.eye.length()));
}

TEST_F(CameraPathGlTest, TheStopButtonAndEscEndAFlightWhereItIsAndEscDoesNotQuit) {
    View& v = view();
    VisualPanel* p = panel(v);
    auto* row = v.windows->_controlpanelarea->findChild<JobProgressRow*>();
    ASSERT_NE(row, nullptr);
    sg::Camera first, second;
    addTwoKeys(v, first, second);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "stop button" : "Esc");
        v.scene->_camera = first;
        p->_button_7->click();
        ASSERT_TRUE(waitFor([&] { return pathCamerasDone(v.scene->_cambox) >= 3; }, 60000));
        ASSERT_TRUE(v.scene->_interpolating);
        row->slot_refresh();
        if (round == 0) {
            ASSERT_TRUE(row->_button_stop->isEnabled());
            row->_button_stop->click();
        } else {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(v.scene, &esc);
        }
        EXPECT_FALSE(v.scene->_interpolating);
        const Point3d stoppedAt = v.scene->_camera.eye;
        QTest::qWait(200);
        EXPECT_EQ(v.scene->_camera.eye, stoppedAt) << "the camera stays where the flight ended";
        EXPECT_LT(stoppedAt.x, second.eye.x);
        EXPECT_TRUE(v.view->isVisible()) << "Esc ended the flight, not the program";
    }
}

TEST_F(CameraPathGlTest, PlayingWithTooFewKeysLeavesARecordedFlightPlaying) {
    View& v = view();
    VisualPanel* p = panel(v);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    v.scene->_frames_folder = out.filePath("flight");
    sg::Camera first, second;
    addTwoKeys(v, first, second);
    p->_check_18->click();
    p->_button_7->click();
    ASSERT_TRUE(waitFor([&] { return pathCamerasDone(v.scene->_cambox) >= 3; }, 60000));
    const int cameras = pathCameraCount(v.scene->_cambox);
    const int firstNumber = v.scene->_recording._flight_first;
    // The keys are removed while the flight plays, and "play camera path" is pressed again.
    clearCameraKeys(nullptr);
    p->_button_7->click();
    EXPECT_TRUE(v.scene->_toast.startsWith("no camera path")) << v.scene->_toast.toStdString();
    const int done = pathCamerasDone(v.scene->_cambox);
    ASSERT_TRUE(waitFor([&] { return pathCamerasDone(v.scene->_cambox) > done + 2 || !v.scene->_interpolating; }, 60000));
    EXPECT_TRUE(v.scene->_interpolating) << "the flight was ended by a click that started none";
    EXPECT_TRUE(v.scene->_recording.on());
    ASSERT_TRUE(waitFor([&] { return !v.scene->_interpolating; }, 240000)) << "the flight did not end";
    EXPECT_FALSE(v.scene->_recording.on());
    EXPECT_EQ(v.scene->_recording.saved(), cameras) << "the whole flight is recorded";
    EXPECT_EQ(v.scene->_toast, QStringLiteral("camera path recorded: frames %1 to %2 in %3")
                                   .arg(FrameRecorder::frameName(firstNumber),
                                        FrameRecorder::frameName(firstNumber + cameras - 1),
                                        QDir::toNativeSeparators(out.filePath("flight"))));
}

TEST_F(CameraPathGlTest, ARecordedTwoKeyFlightGivesOneFramePerCameraFromTheFirstKeyToTheLast) {
    View& v = view();
    VisualPanel* p = panel(v);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString folder = out.filePath("flight");
    v.scene->_frames_folder = folder;
    sg::Camera first, second;
    addTwoKeys(v, first, second);
    // The pictures of the two keys as the camera loader reads them (to six digits), unrecorded.
    const CamBox keys;
    ASSERT_EQ(keys.keys.size(), 2u);
    auto keyPicture = [&](const sg::Camera& key) {
        v.scene->_camera.setOrthoView(key.eye, key.lookAt, key.up, key.orthoZoom, first.nearZ, first.farZ);
        return grab(v.scene, v.view);
    };
    const QImage firstKey = keyPicture(keys.keys[0]);
    const QImage secondKey = keyPicture(keys.keys[1]);
    v.scene->_camera = first;
    ASSERT_GT(differingShare(firstKey, secondKey), 0.01) << "the keys look alike";

    // Ticked and played at once: the flight is the whole recording.
    p->_check_18->click();
    ASSERT_TRUE(v.scene->_recording.on());
    EXPECT_TRUE(QDir(folder).exists()) << "the folder is made when missing";
    p->_button_7->click();
    ASSERT_TRUE(v.scene->_interpolating);
    const int cameras = pathCameraCount(v.scene->_cambox);
    const int firstNumber = v.scene->_frame_recorder.counter;  // a fresh folder: the process's numbering
    EXPECT_EQ(cameras, v.scene->_cambox.frames.at(0) + 1);
    ASSERT_TRUE(waitFor([&] { return !v.scene->_interpolating; }, 240000)) << "the flight did not end";
    // Its end ends the recording: the box is unticked and nothing more is written.
    EXPECT_FALSE(v.scene->_recording.on());
    EXPECT_FALSE(p->_check_18->isChecked());
    EXPECT_EQ(v.scene->_toast, QStringLiteral("camera path recorded: frames %1 to %2 in %3")
                                   .arg(FrameRecorder::frameName(firstNumber),
                                        FrameRecorder::frameName(firstNumber + cameras - 1),
                                        QDir::toNativeSeparators(folder)));
    QTest::qWait(200);
    const QStringList frames = pngFiles(folder);
    ASSERT_EQ(frames.size(), cameras);
    EXPECT_EQ(frames.first(), FrameRecorder::frameName(firstNumber));
    const QImage firstFrame(QDir(folder).filePath(frames.first()));
    const QImage lastFrame(QDir(folder).filePath(frames.last()));
    const QImage middleFrame(QDir(folder).filePath(frames.at(frames.size() / 2)));
    firstFrame.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/camera_path_first_frame.png"));
    firstKey.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/camera_path_first_key.png"));
    secondKey.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/camera_path_second_key.png"));
    lastFrame.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/camera_path_last_frame.png"));
    EXPECT_EQ(firstFrame.size(), firstKey.size());
    EXPECT_GT(differingShare(firstFrame, lastFrame), 0.01) << "first and last frames are alike";
    EXPECT_GT(differingShare(firstFrame, middleFrame), 0.001);
    // Pictures of the same camera may differ by half a pixel along the lines: compared a quarter in size.
    EXPECT_LT(differingShare(quarter(firstFrame), quarter(firstKey)), 0.01) << "the first frame is not the first key";
    EXPECT_LT(differingShare(quarter(lastFrame), quarter(secondKey)), 0.01) << "the last frame is not the last key";
    EXPECT_GT(differingShare(quarter(firstFrame), quarter(secondKey)), 0.05);
    ASSERT_FALSE(v.scene->_recording_line_box.isEmpty()) << "no recording line drawn";
    EXPECT_EQ(recordingLinePixels(firstFrame, v.scene->_recording_line_box), 0) << "the recording line was recorded";
}

// The box ticked a while before the flight, with the view still at the second key where it was
// added: the recording of the flight starts with the first key's camera, not with the frames of the
// view before the flight.
TEST_F(CameraPathGlTest, AFlightPlayedAWhileAfterTheBoxWasTickedIsRecordedFromTheFirstKey) {
    View& v = view();
    VisualPanel* p = panel(v);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString folder = out.filePath("flight");
    v.scene->_frames_folder = folder;
    sg::Camera first, second;
    addTwoKeys(v, first, second);
    const CamBox keys;
    ASSERT_EQ(keys.keys.size(), 2u);
    auto keyPicture = [&](const sg::Camera& key) {
        v.scene->_camera.setOrthoView(key.eye, key.lookAt, key.up, key.orthoZoom, first.nearZ, first.farZ);
        return grab(v.scene, v.view);
    };
    const QImage firstKey = keyPicture(keys.keys[0]);
    const QImage secondKey = keyPicture(keys.keys[1]);
    v.scene->_camera = second;  // the view the last key was added at

    p->_check_18->click();
    ASSERT_TRUE(v.scene->_recording.on());
    const int firstNumber = v.scene->_frame_recorder.counter;
    ASSERT_TRUE(waitFor([&] { return v.scene->_recording.saved() >= 13; }, 30000));
    ASSERT_GE(pngFiles(folder).size(), 13) << "the view before the flight was not recorded";
    p->_button_7->click();
    ASSERT_TRUE(v.scene->_interpolating);
    const int cameras = pathCameraCount(v.scene->_cambox);
    ASSERT_TRUE(waitFor([&] { return !v.scene->_interpolating; }, 240000)) << "the flight did not end";
    EXPECT_FALSE(v.scene->_recording.on());
    EXPECT_EQ(v.scene->_toast.toStdString(), QStringLiteral("camera path recorded: frames %1 to %2 in %3")
                                                 .arg(FrameRecorder::frameName(firstNumber),
                                                      FrameRecorder::frameName(firstNumber + cameras - 1),
                                                      QDir::toNativeSeparators(folder))
                                                 .toStdString());
    QTest::qWait(200);
    const QStringList frames = pngFiles(folder);
    ASSERT_EQ(frames.size(), cameras) << "frames of the view before the flight are left in the recording";
    EXPECT_EQ(frames.first(), FrameRecorder::frameName(firstNumber));
    const QImage firstFrame(QDir(folder).filePath(frames.first()));
    const QImage lastFrame(QDir(folder).filePath(frames.last()));
    firstFrame.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/camera_path_ticked_first_frame.png"));
    firstKey.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/camera_path_ticked_first_key.png"));
    EXPECT_LT(differingShare(quarter(firstFrame), quarter(firstKey)), 0.01) << "the first frame is not the first key";
    EXPECT_GT(differingShare(quarter(firstFrame), quarter(secondKey)), 0.05) << "the first frame is the view before";
    EXPECT_LT(differingShare(quarter(lastFrame), quarter(secondKey)), 0.01) << "the last frame is not the last key";
}

TEST_F(CameraPathGlTest, WhileRecordingTheViewPaintsSteadilyAndShowsALineThatIsNotRecorded) {
    View& v = view();
    VisualPanel* p = panel(v);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    v.scene->_frames_folder = out.filePath("idle");
    p->_check_18->click();
    ASSERT_TRUE(v.scene->_recording.on());
    // Nothing changes in the view, and still frame after frame is saved.
    EXPECT_TRUE(waitFor([&] { return v.scene->_recording.saved() >= 8; }, 30000));
    const QImage onScreen = grab(v.scene, v.view);
    onScreen.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/camera_path_recording_line.png"));
    EXPECT_TRUE(v.scene->_recording.overlayLine().startsWith(QString::fromUtf8("recording \u2192 "))) ;
    EXPECT_GT(recordingLinePixels(onScreen, v.scene->_recording_line_box), 30) << "no recording line on the screen";
    p->_check_18->click();
    EXPECT_FALSE(v.scene->_recording.on());
    const QStringList frames = pngFiles(out.filePath("idle"));
    ASSERT_GE(frames.size(), 8);
    EXPECT_EQ(recordingLinePixels(QImage(QDir(out.filePath("idle")).filePath(frames.last())), v.scene->_recording_line_box), 0);
    const int written = frames.size();
    QTest::qWait(300);
    EXPECT_EQ(pngFiles(out.filePath("idle")).size(), written) << "frames saved after the box was unticked";
}

TEST_F(CameraPathGlTest, AFrameFolderThatCannotBeWrittenIsSaidOnce) {
    View& v = view();
    VisualPanel* p = panel(v);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QFile blocker(out.filePath("blocked"));  // a file where the folder would be: no one can write there
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    v.scene->_frames_folder = out.filePath("blocked/frames");
    p->_check_18->click();
    ASSERT_TRUE(waitFor([&] { return v.scene->_recording.failed() >= 10; }, 30000));
    p->_check_18->click();
    int said = 0;
    for (const Message& m : recordedMessages())
        if (m.title == "record frames") {
            ++said;
            EXPECT_TRUE(m.text.contains("blocked")) << m.text.toStdString();
        }
    EXPECT_EQ(said, 1);
}

TEST_F(CameraPathGlTest, TheFramesFolderButtonChoosesAnotherFolderForTheRun) {
    View& v = view();
    VisualPanel* p = panel(v);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString chosen = out.filePath("talk");
    ASSERT_TRUE(QDir().mkpath(chosen));
    QString startedIn;
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            startedIn = dialog->directory().absolutePath();
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            if (!edit || !buttons || !buttons->button(QDialogButtonBox::Open)) {
                dialog->reject();
            } else {
                edit->setText(chosen);
                buttons->button(QDialogButtonBox::Open)->click();
            }
            poll.stop();
            return;
        }
    });
    poll.start();
    p->_button_8->click();
    EXPECT_EQ(startedIn, QDir::current().absoluteFilePath("frames")) << "the dialog opens in the default folder";
    EXPECT_EQ(QDir(v.scene->_frames_folder).absolutePath(), chosen);
    p->_check_18->click();
    ASSERT_TRUE(waitFor([&] { return v.scene->_recording.saved() >= 3; }, 30000));
    EXPECT_TRUE(v.scene->_recording.overlayLine().contains("talk")) << v.scene->_recording.overlayLine().toStdString();
    p->_check_18->click();
    EXPECT_GE(pngFiles(chosen).size(), 3);
}

}  // namespace
