// The main window as a new user meets it: where it opens, a viewport and camera that follow its
// size, the frame key, the fitted view after a load, the "screen" setting kept inside the desktop,
// and a start on a platform without OpenGL. Needs an X display with OpenGL (xvfb-run); the window
// tests skip without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMutexLocker>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <limits>

#include "app.h"
#include "app/app_test_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "draw_rules.h"
#include "edit_panel.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "scene.h"
#include "settings_store.h"
#include "window_geometry.h"

namespace {

using Window = SuiteWindows;

// Sets "screen" for the views made while it lives; the shipped empty list comes back afterwards.
class ScreenSetting {
public:
    explicit ScreenSetting(const QString& value) { set(value); }
    ~ScreenSetting() { set(QStringLiteral("[]")); }

private:
    void set(const QString& value) {
        const QString path = _dir.filePath(QStringLiteral("screen.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("screen = %1;\n").arg(value).toUtf8());
        f.close();
        evaluateScriptFile(path);
    }
    QTemporaryDir _dir;
};

// The program's main window as main makes it: with the shipped settings ("screen" empty), no move
// or resize by the test. Made once for the tests of the suite and deleted after them.
Window& sharedWindow() {
    static Window w;
    return w;
}

Window& window() {
    Window& w = sharedWindow();
    if (!w.windows) {
        EXPECT_TRUE(w.show(QRect()));
        QTest::qWait(100);
    }
    return w;
}

bool haveDisplay() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Waits until the window is shown at its current size with the viewport covering it and the view
// still, then draws one frame: the camera and the nodes' screen positions are those of that size.
void settle(Window& w) {
    EXPECT_TRUE(waitFor([&] {
        const QWindow* handle = w.view->windowHandle();
        return handle && handle->isExposed() && w.view->viewportFollowsWindow();
    }));
    EXPECT_TRUE(stillFrame(w.scene));
}

void expectViewportFollowsWindow(Window& w) {
    const QSize size = w.view->size();
    EXPECT_EQ(w.view->viewport()->size(), size);
    EXPECT_EQ(w.scene->sceneRect(), QRectF(0, 0, size.width(), size.height()));
    EXPECT_EQ(w.scene->_camera.viewportX, 0);
    EXPECT_EQ(w.scene->_camera.viewportY, 0);
    EXPECT_EQ(w.scene->_camera.viewportW, size.width());
    EXPECT_EQ(w.scene->_camera.viewportH, size.height());
}

// Every node of the loaded network is in the window, a margin away from its border, and the
// network spans most of the window on its limiting side.
void expectWholeNetworkShown(Window& w) {
    City* city = app()._city;
    QMutexLocker lock(&city->_mutex);
    ASSERT_FALSE(city->_cnetwork._nodes.empty());
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Node* n : city->_cnetwork._nodes) {
        x0 = std::min(x0, n->_screen_pos[0]);
        x1 = std::max(x1, n->_screen_pos[0]);
        y0 = std::min(y0, n->_screen_pos[1]);
        y1 = std::max(y1, n->_screen_pos[1]);
    }
    const double W = w.view->viewport()->width(), H = w.view->viewport()->height();
    const std::string what = std::to_string(int(W)) + "x" + std::to_string(int(H));
    const double margin = 0.02 * std::min(W, H);
    EXPECT_GE(x0, margin) << what;
    EXPECT_GE(y0, margin) << what;
    EXPECT_LE(x1, W - margin) << what;
    EXPECT_LE(y1, H - margin) << what;
    const double fill = std::max((x1 - x0) / W, (y1 - y0) / H);
    EXPECT_GT(fill, 0.85) << what;
}

class MainWindowGlTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { sharedWindow().drop(); }
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
};

TEST_F(MainWindowGlTest, OpensOnMostOfTheScreenBesideThePanel) {
    Window& w = window();
    const QWidget* panel = w.windows->_controlpanelarea;
    ASSERT_TRUE(panel->isVisible());
    const QRect available = w.view->screen()->availableGeometry();
    const QRect frame = w.view->frameGeometry();
    EXPECT_TRUE(available.contains(frame));
    EXPECT_FALSE(frame.intersects(panel->frameGeometry()));
    EXPECT_EQ(w.view->height(), qRound(available.height() * kMainWindowScreenShare));
    const int room = available.right() - panel->frameGeometry().right() - kMainWindowPanelGap;
    EXPECT_EQ(w.view->width(), std::min(qRound(available.width() * kMainWindowScreenShare), room));
}

TEST_F(MainWindowGlTest, ViewportSceneAndCameraFollowTheWindow) {
    Window& w = window();
    const QRect opened = w.view->geometry();
    settle(w);
    expectViewportFollowsWindow(w);

    w.view->resize(700, 500);
    settle(w);
    expectViewportFollowsWindow(w);
    EXPECT_EQ(w.scene->_camera.viewportW, 700);

    // The drawing widget's native window reporting an old size (a late event from before it became
    // the viewport): the viewport covers the window again at once.
    w.view->viewport()->resize(640, 480);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.view->viewportFollowsWindow());
    settle(w);
    expectViewportFollowsWindow(w);

    w.view->setGeometry(opened);
    settle(w);
    expectViewportFollowsWindow(w);
}

TEST_F(MainWindowGlTest, FramelessAndBackKeepsTheGeometry) {
    Window& w = window();
    const QRect before = w.view->geometry();
    QKeyEvent f(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier);
    QApplication::sendEvent(w.scene, &f);
    settle(w);
    EXPECT_TRUE(w.view->isFrameless());
    EXPECT_TRUE(w.view->isVisible());
    EXPECT_EQ(w.view->size(), before.size());
    QApplication::sendEvent(w.scene, &f);
    settle(w);
    EXPECT_FALSE(w.view->isFrameless());
    EXPECT_TRUE(w.view->isVisible());
    EXPECT_EQ(w.view->geometry(), before);
    expectViewportFollowsWindow(w);
}

TEST_F(MainWindowGlTest, ALoadShowsTheWholeNetworkInAnyWindow) {
    Window& w = window();
    const QRect opened = w.view->geometry();
    for (const QSize size : {QSize(640, 480), QSize(1200, 500), QSize(500, 900), opened.size()}) {
        w.view->resize(size);
        settle(w);
        ASSERT_TRUE(w.scene->dropUrls({QUrl::fromLocalFile(sampleModel())}));
        ASSERT_TRUE(waitForJob(w.scene, sampleModel(), 120000));
        settle(w);
        expectWholeNetworkShown(w);
        // The edit panel's new edge-type rows are laid out at their size, not squashed into the
        // panel's first height (its tab scrolls to reach them).
        const ControlPanel* panel = w.windows->_controlpanel;
        EXPECT_GE(panel->_editpanel->height(), panel->_editpanel->sizeHint().height());
        for (const QLabel* label : panel->_editpanel->_edge_type_labels)
            if (label && !label->text().isEmpty()) {
                EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
            }
    }
    w.view->setGeometry(opened);
    settle(w);
}

// With the shipped settings, a load in a 1280 x 800 window draws the highest-valued nodes as discs
// at least 8 pixels across, and the lowest still as discs.
TEST_F(MainWindowGlTest, ShippedSettingsDrawNodeDiscsThatCanBeSeen) {
    Window& w = window();
    const QRect opened = w.view->geometry();
    w.view->resize(1280, 800);
    settle(w);
    ASSERT_TRUE(w.scene->dropUrls({QUrl::fromLocalFile(sampleModel())}));
    ASSERT_TRUE(waitForJob(w.scene, sampleModel(), 120000));
    settle(w);
    const OpenglDraw* gl = w.scene->_opengldraw;
    EXPECT_DOUBLE_EQ(gl->_circle_scale, scriptNumber(QStringLiteral("circle_scale"), 1.0));
    const double pixelsPerUnit = gl->_pixels_per_100 / 100.0;
    auto across = [&](double value) {
        return 2.0 * nodeDiscRadius(value, gl->_circle_scale, false) * gl->_size_max_circle * pixelsPerUnit;
    };
    EXPECT_GE(across(1.0), 8.0);
    EXPECT_LE(across(1.0), 16.0);
    EXPECT_GE(across(0.0), 2.5);
    w.view->setGeometry(opened);
    settle(w);
}

// The setting is kept inside the desktop: the largest X window would abort the X library, and
// 8000 x 8000 would take gigabytes of frame buffers.
TEST_F(MainWindowGlTest, ScreenSettingIsKeptInsideTheDesktop) {
    const QRect virtualArea = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    for (const QString& value : {QStringLiteral("[0, 0, 32767, 32767]"), QStringLiteral("[0, 0, 8000, 8000]"),
                                QStringLiteral("[-100000, 0, 300, 200]")}) {
        ScreenSetting setting(value);
        QGraphicsScene plain;
        GraphicsView view(&plain, QStringLiteral("screen test"));
        EXPECT_TRUE(virtualArea.contains(view.geometry())) << value.toStdString();
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view)) << value.toStdString();
        EXPECT_TRUE(virtualArea.contains(view.geometry())) << value.toStdString();
    }
}

// With "screen" set, the real view draws at the set size from its first frame.
TEST_F(MainWindowGlTest, WithTheScreenSettingTheFirstFramesCoverTheWindow) {
    Window w;
    {
        ScreenSetting setting(QStringLiteral("[620, 40, 900, 640]"));
        w.windows = new AppWindows(app());
        w.scene = w.windows->_scene;
        w.view = w.windows->_view;
    }
    EXPECT_EQ(w.view->geometry(), QRect(620, 40, 900, 640));
    ASSERT_TRUE(w.show(QRect()));
    settle(w);
    expectViewportFollowsWindow(w);
    EXPECT_EQ(w.scene->_camera.viewportW, 900);
    EXPECT_EQ(w.scene->_camera.viewportH, 640);
    w.drop();
}

// Without a display the offscreen platform has no OpenGL: the program says so and ends, rather
// than failing in its first paint.
TEST(ProgramPlatformTest, OffscreenWithoutOpenGlEndsWithAMessage) {
    QTemporaryDir work;
    QDir().mkpath(work.filePath(QStringLiteral("var")));
    const QDir defaults(QStringLiteral(ORLAQUIN_SOURCE_DIR "/var"));
    for (const QString& name : defaults.entryList(QDir::Files))
        QFile::copy(defaults.filePath(name), work.filePath(QStringLiteral("var/") + name));
    QProcess program;
    program.setWorkingDirectory(work.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORLAQUIN_EXECUTABLE), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished(5000);
        FAIL() << "the program kept running without OpenGL";
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("no OpenGL context")));
}

}  // namespace
