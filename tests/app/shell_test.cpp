// The application shell end to end: start-up, dropping models on the view, what a frame shows, and
// closing while a job runs. Needs an X display with OpenGL (xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMimeData>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <cmath>

#include "app.h"
#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "edge.h"
#include "edge_list_order.h"
#include "element_layer_panel.h"
#include "eval_mode.h"
#include "graphics_view.h"
#include "message_sink.h"
#include "node.h"
#include "opengl_draw.h"
#include "routing_setting_panel.h"
#include "scene.h"

namespace {

using Shell = SuiteWindows;

// The shell the tests of the suite share: the program's start-up (main) with the view at a fixed
// size beside the panel window, made on first use and deleted after them; shown again when another
// test closed every window.
Shell& sharedShell() {
    static Shell s;
    return s;
}

Shell& shell() {
    Shell& s = sharedShell();
    EXPECT_TRUE(s.show());
    return s;
}

bool haveDisplay() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QString sfModel() {
    return QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
}

// One frame rendered into the back buffer and read back before it is swapped.
QImage grabFrame(Shell& s) {
    OpenglDraw* gl = s.scene->_opengldraw;
    SwapSwitch::set(gl, false);
    s.view->viewport()->repaint();
    QImage image = gl->grabFrameBuffer();
    SwapSwitch::set(gl, true);
    return image;
}

struct Probe {
    int inked = 0;  // pixels clearly different from the white background
    QRect extent;   // their bounding box
};

// Pixels that are not background, outside the logo's corner.
Probe probe(const QImage& image) {
    Probe p;
    const int w = image.width(), h = image.height();
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x > w - 200 && y > h - 90) continue;
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200) continue;
            ++p.inked;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    if (x1 >= 0) p.extent = QRect(QPoint(x0, y0), QPoint(x1, y1));
    return p;
}

int countMessages(MessageLevel level) {
    int n = 0;
    for (const Message& m : recordedMessages())
        if (m.level == level) ++n;
    return n;
}

QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    return QString::fromUtf8(f.readAll());
}

class ShellTest : public ::testing::Test {
protected:
    // Left open, the shared window would keep drawing the City's network and writing its nodes'
    // screen positions for the windows of later tests.
    static void TearDownTestSuite() {
        sharedShell().drop();
    }
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
};

// Makes a working folder holding the default var/ files the current one for its lifetime.
struct FreshWorkingFolder {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    FreshWorkingFolder() {
        QDir().mkpath(dir.filePath(QStringLiteral("var")));
        const QDir defaults(QStringLiteral(ORLAQUIN_SOURCE_DIR "/var"));
        for (const QString& name : defaults.entryList(QDir::Files))
            QFile::copy(defaults.filePath(name), dir.filePath(QStringLiteral("var/") + name));
        QDir::setCurrent(dir.path());
    }
    ~FreshWorkingFolder() { QDir::setCurrent(previous); }
};

// The start-up state, on a shell of its own made in a fresh working folder (the shared shell and the
// camera files change as the other tests run).
TEST_F(ShellTest, StartUpBuildsTheWindowsAndTheEightTabsInOrder) {
    FreshWorkingFolder folder;
    clearRecordedMessages();
    struct Own {
        Shell s;
        Own() { EXPECT_TRUE(s.show()); }
        ~Own() { s.drop(); }
    } own;
    Shell& s = own.s;
    EXPECT_EQ(s.view->windowTitle(), QStringLiteral("Orlaquin"));
    EXPECT_EQ(s.scene->_view, s.view);
    EXPECT_EQ(s.view->viewport(), s.scene->_opengldraw);
    EXPECT_EQ(s.scene->sceneRect(), QRectF(0, 0, s.view->width(), s.view->height()));

    QTabWidget* tabs = s.windows->_controlpanel->_tab;
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"visualize", "edit", "element layer(s)", "shortest path",
                                   "evaluation(total)", "evaluation(specify)", "Routing", "area"}));
    EXPECT_TRUE(tabs->tabBar()->isMovable());

    EXPECT_TRUE(s.windows->_controlpanelarea->isVisible());
    EXPECT_EQ(s.windows->_controlpanelarea->windowTitle(), QStringLiteral("Control Panel"));
    EXPECT_EQ(s.windows->_controlpanelarea->widget(), s.windows->_controlpanel);
    EXPECT_EQ(s.scene->_databoard->windowTitle(), QStringLiteral("data board"));
    EXPECT_FALSE(s.scene->_databoard->isVisible());
    EXPECT_FALSE(s.windows->_routingsettingpanel->isVisible());
    EXPECT_EQ(s.windows->_routingsettingpanel->size(), QSize(200, 200));
    EXPECT_EQ(s.scene->_logo.size(), QSize(160, 50));
    EXPECT_EQ(s.scene->_hit_range2, 10000);

    // The camera files of a fresh working directory: an orthographic top view.
    EXPECT_EQ(s.scene->_camera.camType, 1);
    EXPECT_DOUBLE_EQ(s.scene->_camera.orthoZoom, 500.0);
    EXPECT_EQ(s.scene->_camera_default.camType, 1);
    // Nothing at start-up asked for a box.
    EXPECT_EQ(countMessages(MessageLevel::Warning), 0);
    EXPECT_EQ(countMessages(MessageLevel::Critical), 0);

    EXPECT_TRUE(waitUntilStill(s.scene));
    const QImage frame = grabFrame(s);
    frame.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/shell_empty_view.png"));
    EXPECT_EQ(frame.size(), s.view->viewport()->size());
}

void expectModelShown(Shell& s, const QString& path, const QString& screenshot, int timeoutMs) {
    clearRecordedMessages();
    ASSERT_TRUE(s.scene->dropUrls({QUrl::fromLocalFile(path)}));
    EXPECT_EQ(s.scene->_toast, QStringLiteral("load ") + path);
    EXPECT_TRUE(s.scene->_show_data_text);
    ASSERT_TRUE(waitForJob(s.scene, path, timeoutMs)) << "the job did not end";
    City* city = app()._city;
    ASSERT_GT(city->_cnetwork._nodes.size(), 10u);
    EXPECT_EQ(s.scene->_sorted_edges.size(), city->_cnetwork._edges.size());
    EXPECT_GT(s.scene->_edge_length_average, 0.0);

    // The data board holds the table of the job's mode.
    EXPECT_EQ(s.scene->_databoard->toPlainText(), s.scene->dataBoardText());

    // The fitted top view, also written as the default camera.
    EXPECT_EQ(s.scene->_camera.camType, 1);
    EXPECT_TRUE(std::isfinite(s.scene->_camera.orthoZoom));
    EXPECT_GT(s.scene->_camera.orthoZoom, 0.0);
    const QString saved = readFile(QStringLiteral("var/camera_default.ini"));
    EXPECT_TRUE(saved.contains(QStringLiteral("camType=1;"))) << qPrintable(saved);
    EXPECT_TRUE(saved.contains(QStringLiteral("camNearZ=-1e+06;"))) << qPrintable(saved);
    EXPECT_TRUE(saved.contains(QStringLiteral("camFarZ=1e+06;"))) << qPrintable(saved);
    EXPECT_FALSE(saved.contains(QStringLiteral("inf"))) << qPrintable(saved);

    // Element-layer combos: one empty item, then the layers.
    ElementLayerPanel* layers = s.windows->_controlpanel->_elementlayerpanel;
    EXPECT_EQ(layers->_cbbox_0->count(), city->_generatrixpoints.size() + 1);
    EXPECT_EQ(layers->_cbbox_1->count(), city->_generatrixpoints.size() + 1);
    EXPECT_EQ(layers->_cbbox_0->itemText(0), QString());

    // The still picture: the network fills much of the window.
    EXPECT_TRUE(waitUntilStill(s.scene));
    const QImage frame = grabFrame(s);
    frame.save(screenshot);
    const Probe p = probe(frame);
    const int pixels = frame.width() * frame.height();
    EXPECT_GT(p.inked, pixels / 200) << "too few drawn pixels";
    EXPECT_GT(std::max(double(p.extent.width()) / frame.width(), double(p.extent.height()) / frame.height()),
              0.3)
        << "the network does not fill the view";
    EXPECT_EQ(countMessages(MessageLevel::Critical), 0);
}

TEST_F(ShellTest, DroppingTheSampleModelShowsItsNetwork) {
    Shell& s = shell();
    expectModelShown(s, sampleModel(), QStringLiteral(ORLAQUIN_BINARY_DIR "/shell_sample_town.png"), 120000);
    // Loading the same model again lists each layer once.
    expectModelShown(s, sampleModel(), QStringLiteral(ORLAQUIN_BINARY_DIR "/shell_sample_town_again.png"),
                     120000);
}

TEST_F(ShellTest, DroppingTheSanFranciscoModelShowsItsNetwork) {
    if (!QFileInfo::exists(sfModel())) GTEST_SKIP() << "no ../shared/data";
    expectModelShown(shell(), sfModel(), QStringLiteral(ORLAQUIN_BINARY_DIR "/shell_sf.png"), 300000);
}

// After a degree job on the San Francisco model the data board lists every node with its degree.
TEST_F(ShellTest, TheDataBoardListsTheDegreesOfSanFrancisco) {
    if (!QFileInfo::exists(sfModel())) GTEST_SKIP() << "no ../shared/data";
    Shell& s = shell();
    City* city = app()._city;
    if (city->_filename != sfModel()) {
        ASSERT_TRUE(s.scene->dropUrls({QUrl::fromLocalFile(sfModel())}));
        ASSERT_TRUE(waitForJob(s.scene, sfModel(), 300000));
    }
    city->requestJob(mode_degree);
    ASSERT_TRUE(waitForJob(s.scene, sfModel(), 300000));
    const QString board = s.scene->_databoard->toPlainText();
    EXPECT_TRUE(board.startsWith(QStringLiteral("node id,degree,\n"))) << qPrintable(board.left(200));
    EXPECT_EQ(board.count(QLatin1Char('\n')), int(city->_cnetwork._nodes.size()) + 1);
    const Node* first = city->_cnetwork._nodes.front();
    EXPECT_TRUE(board.contains(QStringLiteral("\n%1,%2\n").arg(first->_id).arg(first->degree())));

    s.scene->_databoard->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(s.scene->_databoard));
    s.scene->_databoard->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/shell_sf_databoard.png"));
    s.scene->_databoard->hide();
}

TEST_F(ShellTest, DropsOfNoModelAndDropsDuringAJobDoNothing) {
    Shell& s = shell();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("a.3dm.bak"));
    QDir(dir.path()).mkpath(QStringLiteral("b.3dm"));
    QFile::copy(sampleModel(), dir.filePath(QStringLiteral("PLAN.DWG")));
    QFile::copy(sampleModel(), dir.filePath(QStringLiteral("notes.3dm.txt")));
    City* city = app()._city;
    for (const char* name : {"a.3dm.bak", "b.3dm", "PLAN.DWG", "notes.3dm.txt", "missing.3dm"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_FALSE(s.scene->dropUrls({QUrl::fromLocalFile(path)})) << name;
        EXPECT_FALSE(city->isRunning()) << name;
    }

    // The drop handler itself, with a synthesized drop event.
    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.3dm.bak"))), QUrl::fromLocalFile(sampleModel())});
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    drop.setMimeData(&mime);
    QCoreApplication::sendEvent(s.scene, &drop);
    EXPECT_TRUE(city->isRunning() || s.scene->_toast == QStringLiteral("load ") + sampleModel());
    // A drop while the job runs is ignored.
    if (city->isRunning()) {
        EXPECT_FALSE(s.scene->dropUrls({QUrl::fromLocalFile(sampleModel())}));
    }
    ASSERT_TRUE(waitForJob(s.scene, sampleModel(), 120000));
}

// A dropped .csv gives the elements of every layer their attribute values and lists its columns in the
// element-layer panel; the network stays as it is.
TEST_F(ShellTest, DroppingAnAttributeTableGivesTheElementsTheirValues) {
    Shell& s = shell();
    City* city = app()._city;
    if (city->_filename != sampleModel() || city->_generatrixpoints.isEmpty()) {
        ASSERT_TRUE(s.scene->dropUrls({QUrl::fromLocalFile(sampleModel())}));
        ASSERT_TRUE(waitForJob(s.scene, sampleModel(), 120000));
    }
    ASSERT_FALSE(city->_generatrixpoints.isEmpty());
    ASSERT_FALSE(city->_generatrixpoints[0].elements.isEmpty());
    const QString name = city->_generatrixpoints[0].elements[0]._name;
    const std::size_t nodes = city->_cnetwork._nodes.size();

    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("attributes.csv"));
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("name,height,floors,\n%1,12.5,3,\nnobody,1,1,\n").arg(name).toUtf8());
    }
    ASSERT_TRUE(s.scene->dropUrls({QUrl::fromLocalFile(table)}));
    EXPECT_FALSE(city->isRunning());
    EXPECT_EQ(city->_filename, sampleModel());
    EXPECT_EQ(city->_cnetwork._nodes.size(), nodes);
    for (const ElementLayer& layer : city->_generatrixpoints) {
        for (const Element& e : layer.elements) {
            EXPECT_EQ(e._values, e._name == name ? (QVector<double>{12.5, 3, 0}) : (QVector<double>{0, 0, 0}))
                << qPrintable(e._name);
        }
    }
    QComboBox* values = s.windows->_controlpanel->_elementlayerpanel->_cbbox_2;
    QStringList items;
    for (int i = 0; i < values->count(); ++i) items << values->itemText(i);
    EXPECT_EQ(items, (QStringList{"", "height", "floors", ""}));

    // A table that cannot be opened changes nothing.
    QFile::remove(table);
    QDir().mkpath(table);
    EXPECT_FALSE(s.scene->dropUrls({QUrl::fromLocalFile(table)}));  // a folder is no table
    EXPECT_EQ(values->count(), 4);
    EXPECT_EQ(city->_generatrixpoints[0].elements[0]._values, (QVector<double>{12.5, 3, 0}));
    EXPECT_FALSE(s.scene->loadElementAttributes(dir.filePath(QStringLiteral("missing.csv"))));
    EXPECT_EQ(values->count(), 4);
    EXPECT_EQ(city->_generatrixpoints[0].elements[0]._values, (QVector<double>{12.5, 3, 0}));
}

// "edges.csv" in the working folder: the header, then the sorted edge list with the smaller node id
// first and every value followed by a comma.
TEST_F(ShellTest, TheEdgeListSlotWritesEdgesCsvInListOrder) {
    Shell& s = shell();
    City* city = app()._city;
    if (city->_filename != sampleModel() || s.scene->_sorted_edges.empty()) {
        ASSERT_TRUE(s.scene->dropUrls({QUrl::fromLocalFile(sampleModel())}));
        ASSERT_TRUE(waitForJob(s.scene, sampleModel(), 120000));
    }
    QFile::remove(QStringLiteral("edges.csv"));
    ASSERT_TRUE(QMetaObject::invokeMethod(s.scene, "slot_out_edgelistCsv"));
    QFile file(QStringLiteral("edges.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const std::vector<Edge*>& edges = s.scene->_sorted_edges;
    ASSERT_EQ(lines.size(), int(edges.size()) + 2);  // the header and the empty rest after the last line end
    EXPECT_EQ(lines.front(), QStringLiteral("id0,id1,actual length, tangent"));
    EXPECT_TRUE(lines.back().isEmpty());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge* e = edges[i];
        const int a = std::min(e->_node_a->_id, e->_node_b->_id);
        const int b = std::max(e->_node_a->_id, e->_node_b->_id);
        EXPECT_TRUE(lines[int(i) + 1].startsWith(QStringLiteral("%1,%2,%3,").arg(a).arg(b).arg(e->_length)))
            << qPrintable(lines[int(i) + 1]);
        EXPECT_TRUE(lines[int(i) + 1].endsWith(QLatin1Char(','))) << qPrintable(lines[int(i) + 1]);
        if (i > 0) { EXPECT_FALSE(compareEdgesForList(edges[i], edges[i - 1])) << i; }
    }
}

// The scene's slots in their meta-object order.
TEST_F(ShellTest, SceneSlotsKeepTheirOrder) {
    const QMetaObject& mo = Scene::staticMetaObject;
    QStringList names;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == QMetaMethod::Slot) names << QString::fromLatin1(mo.method(i).methodSignature());
    EXPECT_EQ(names.mid(0, 10),
              (QStringList{"cam_reset()", "slot_fileLoaeded()", "slot_adjust_fitview()", "slot_network_generated()",
                           "slot_out_edgelistCsv()", "slot_dump_edgelist()", "slot_apply_tawe_edge_weight()",
                           "slot_apply_reset_edge_weight()", "slot_databorad_update()",
                           "slot_city_thread_destroyed()"}));
}

// finished() of a job reaches the scene queued: the edges switched off during a job are switched on
// again once, after the latest job, and never while a job runs.
TEST_F(ShellTest, SwitchedOffEdgesComeBackOnlyAfterTheLatestJob) {
    Shell& s = shell();
    City* city = app()._city;
    // A loaded network whose latest job this scene has handled (an earlier test may have left
    // another scene's network, a stopped load that the next job would repeat, or none).
    if (city->_cnetwork._edges.empty() || !city->_isLoaded ||
        s.scene->handledJobGeneration() != city->jobGeneration()) {
        ASSERT_TRUE(s.scene->dropUrls({QUrl::fromLocalFile(sampleModel())}));
        ASSERT_TRUE(waitForJob(s.scene, sampleModel(), 120000));
    }
    Edge* edge = city->_cnetwork._edges.begin()->second;
    auto switchOff = [&] {
        QMutexLocker lock(&city->_mutex);
        edge->setOff(false);
        city->_off_edges.insert(edge);
    };
    switchOff();
    // A finished() of a job that was already handled: nothing happens.
    s.scene->slot_city_thread_destroyed();
    EXPECT_EQ(city->_off_edges.size(), 1u);
    EXPECT_FALSE(edge->_active);

    // While a job runs: nothing happens either.
    city->_eval_mode = mode_degree;
    city->start();
    s.scene->slot_city_thread_destroyed();
    s.scene->slot_databorad_update();
    if (city->isRunning()) {
        EXPECT_EQ(city->_off_edges.size(), 1u);
    }
    // After it, its own finished() switches the edge on again, once.
    s.scene->_databoard->clear();
    ASSERT_TRUE(waitForJob(s.scene, city->_filename, 120000));
    EXPECT_TRUE(city->_off_edges.empty());
    EXPECT_TRUE(edge->_active);
}

QString runTool(const QString& tool, const QStringList& arguments) {
    QProcess p;
    p.start(tool, arguments);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Whether process `pid` shows a top-level window titled "Orlaquin": a window of that title whose
// _NET_WM_PID is the process's and which is viewable. Windows of other processes (this test's own
// views) do not count.
bool processShowsItsWindow(const QString& xwininfo, const QString& xprop, qint64 pid) {
    static const QRegularExpression titled(QStringLiteral("^\\s*(0x[0-9a-fA-F]+) \"Orlaquin\""),
                                           QRegularExpression::MultilineOption);
    const QString tree = runTool(xwininfo, {QStringLiteral("-root"), QStringLiteral("-tree")});
    for (auto it = titled.globalMatch(tree); it.hasNext();) {
        const QString id = it.next().captured(1);
        const QString owner = runTool(xprop, {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID")});
        if (owner.trimmed() != QStringLiteral("_NET_WM_PID(CARDINAL) = %1").arg(pid)) continue;
        if (runTool(xwininfo, {QStringLiteral("-id"), id}).contains(QStringLiteral("IsViewable")))
            return true;
    }
    return false;
}

// The program itself in a fresh working directory: with its default var/ files, and with none at
// all (the missing camera files and settings are reported without holding up the start).
class ProgramStartTest : public ::testing::TestWithParam<bool> {
protected:
    static void TearDownTestSuite() {
        sharedShell().drop();
    }
};

TEST_P(ProgramStartTest, OpensTheWindowWithoutWaiting) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xwininfo.isEmpty() || xprop.isEmpty()) GTEST_SKIP() << "no xwininfo or xprop";
    // This process's own view carries the title too: it is found for this process, not for a
    // process id that no process has.
    Shell& own = shell();
    ASSERT_TRUE(own.view->isVisible());
    EXPECT_TRUE(processShowsItsWindow(xwininfo, xprop, QCoreApplication::applicationPid()));
    EXPECT_FALSE(processShowsItsWindow(xwininfo, xprop, 0));

    QTemporaryDir work;
    if (GetParam()) {
        QDir().mkpath(work.filePath(QStringLiteral("var")));
        const QDir defaults(QStringLiteral(ORLAQUIN_SOURCE_DIR "/var"));
        for (const QString& name : defaults.entryList(QDir::Files))
            QFile::copy(defaults.filePath(name), work.filePath(QStringLiteral("var/") + name));
    }
    QProcess program;
    program.setWorkingDirectory(work.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORLAQUIN_EXECUTABLE), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    bool found = false;
    QElapsedTimer clock;
    clock.start();
    while (!found && clock.elapsed() < 20000 && program.state() == QProcess::Running) {
        found = processShowsItsWindow(xwininfo, xprop, program.processId());
        if (!found) QThread::msleep(200);
    }
    EXPECT_TRUE(found) << "the program shows no window titled Orlaquin";
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    if (!program.waitForFinished(5000)) program.kill();
    program.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(WorkingDirectories, ProgramStartTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithDefaults") : std::string("Empty");
                         });

// Esc during a job ends the event loop; the job is stopped and waited for before the view goes (as
// main does), and the App with the script engine goes at the end of the process. The test has a shell
// of its own, deleted at its end.
TEST_F(ShellTest, ClosingDuringARunningJobEndsCleanly) {
    Shell s;
    ASSERT_TRUE(s.show());
    const QString model = QFileInfo::exists(sfModel()) ? sfModel() : sampleModel();
    City* city = app()._city;
    city->stopJob();
    ASSERT_TRUE(s.scene->dropUrls({QUrl::fromLocalFile(model)}));
    EXPECT_TRUE(city->isRunning());
    QTimer::singleShot(50, [&] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(s.scene, &esc);
    });
    // Never fires when Esc works; a local timer, so that it cannot end a later test's event loop.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    limit.stop();
    city->stopJob();
    EXPECT_FALSE(city->isRunning());
    s.drop();
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("var/camera.ini")));
}

}  // namespace
