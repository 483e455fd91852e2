// The .3dm export in the real window: it runs beside the window, the panel window's progress row
// shows it and its stop button ends it; and the program's Node.js bridge ends with the program.
// Needs an X display with OpenGL (xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "app/app_test_util.h"
#include "app/own_x_server.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "edit_panel.h"
#include "exonx_model.h"
#include "graphics_view.h"
#include "job_progress_row.h"
#include "message_sink.h"
#include "model3dm_bridge.h"
#include "model3dm_writer.h"
#include "network_export.h"
#include "node.h"
#include "opengl_draw.h"
#include "scene.h"

namespace {

using View = SuiteWindows;

View& sharedView() {
    static View v;
    return v;
}

// The suite's window with the sample model loaded.
View& view() {
    View& v = sharedView();
    EXPECT_TRUE(v.show());
    EXPECT_TRUE(v.hold(sampleModel()));
    return v;
}

// Answers the next save dialog with `name` as it shows.
class SaveAnswer {
public:
    explicit SaveAnswer(const QString& name) {
        _poll.setInterval(50);
        QObject::connect(&_poll, &QTimer::timeout, [this, name] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                _caption = dialog->windowTitle();
                auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
                if (!edit || !buttons || !buttons->button(QDialogButtonBox::Save)) return;
                edit->setText(name);
                buttons->button(QDialogButtonBox::Save)->click();
                _poll.stop();
            }
        });
        _poll.start();
    }
    QString caption() const { return _caption; }

private:
    QTimer _poll;
    QString _caption;
};

// A stand-in bridge that takes a write and works on it without end, saying how far it got every
// 100 ms; named by ORLAQUIN_MODEL3DM while it lives.
class EndlessWriter {
public:
    EndlessWriter() {
        const QString bridge = _dir.filePath("bridge");
        QDir().mkpath(bridge + "/node_modules/rhino3dm");
        write(bridge + "/node_modules/rhino3dm/package.json", "{}");
        write(bridge + "/model3dm.js",
              "const frame = (k, b) => { const h = Buffer.alloc(5); h.write(k, 0, 'latin1');\n"
              "  h.writeUInt32LE(b.length, 1); process.stdout.write(Buffer.concat([h, b])); };\n"
              "const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v); return b; };\n"
              "frame('H', u32(1));\n"
              "let done = 0, timer = null;\n"
              "process.stdin.on('data', () => { if (!timer) timer = setInterval(() => {\n"
              "  done = Math.min(0.99, done + 0.001);\n"
              "  const p = Buffer.alloc(24); p.writeDoubleLE(done, 0); p.writeDoubleLE(done + 0.001, 8);\n"
              "  frame('P', p); }, 100); });\n");
        _old = qgetenv("ORLAQUIN_MODEL3DM");
        _had = qEnvironmentVariableIsSet("ORLAQUIN_MODEL3DM");
        qputenv("ORLAQUIN_MODEL3DM", bridge.toLocal8Bit());
    }
    ~EndlessWriter() {
        if (_had)
            qputenv("ORLAQUIN_MODEL3DM", _old);
        else
            qunsetenv("ORLAQUIN_MODEL3DM");
    }

private:
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    QTemporaryDir _dir;
    QByteArray _old;
    bool _had = false;
};

class ExportGlTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        sharedView().drop();
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
};

// The model written beside the window is the one the export describes for the City as it stands:
// every object, in order, on its layer, with its points and texts.
TEST_F(ExportGlTest, TheExportButtonWritesTheModelBesideTheWindow) {
    View& v = view();
    City* city = app()._city;
    const OpenglDraw* draw = v.scene->_opengldraw;
    const ModelWriteDescription expected =
        networkExportModel(*city, draw->_circle_scale * draw->_size_max_circle, draw->_edge_color_mode);
    ASSERT_FALSE(expected.objects.empty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("town.3dm"));
    {
        SaveAnswer answer(path);
        v.windows->_controlpanel->_editpanel->_button_3->click();
        EXPECT_EQ(answer.caption(), QStringLiteral("Export Street"));
    }
    EXPECT_TRUE(waitFor([&] { return !city->isRunning(); }, 120000));
    EXPECT_EQ(city->_status_text.get(), QStringLiteral("exported town.3dm"));
    EXONX_Model back;
    back.read(path);
    ASSERT_EQ(back._log, QStringLiteral("Successfully read\n"));
    EXPECT_EQ(back._archive_version, 50);
    ASSERT_EQ(back._objects.size(), expected.objects.size());
    for (std::size_t i = 0; i < expected.objects.size(); ++i) {
        SCOPED_TRACE(i);
        const ModelWriteObject& want = expected.objects[i];
        const ModelObject& got = back._objects[i];
        const ModelLayer* layer = back.layerFromIndex(got.layerIndex);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->name, expected.layers[std::size_t(want.layer)].name);
        if (want.kind == ModelWriteKind::Polyline) {
            ASSERT_EQ(got.type, ModelObjectType::Curve);
            const ModelCurve& c = back._curves[std::size_t(got.geometryIndex)];
            const std::vector<Point3d> points = c.isPolyline ? c.polylinePoints : std::vector<Point3d>{c.start, c.end};
            ASSERT_EQ(points.size(), want.points.size());
            for (std::size_t k = 0; k < points.size(); ++k) {
                EXPECT_EQ(points[k].x, want.points[k].x);
                EXPECT_EQ(points[k].y, want.points[k].y);
                EXPECT_EQ(points[k].z, want.points[k].z);
            }
        } else if (want.kind == ModelWriteKind::Text) {
            ASSERT_EQ(got.type, ModelObjectType::TextDot);
            EXPECT_EQ(back._textDots[std::size_t(got.geometryIndex)].text, want.text);
        } else {
            EXPECT_EQ(got.type, ModelObjectType::Brep);
        }
    }
}

// The window goes on while the bridge writes: its events are handled, the progress row shows the
// export moving, and the row's stop button ends it; the network is as it was and no file is left.
TEST_F(ExportGlTest, TheProgressRowShowsTheExportAndItsStopButtonEndsIt) {
    View& v = view();
    City* city = app()._city;
    auto* row = v.windows->_controlpanelarea->findChild<JobProgressRow*>();
    ASSERT_NE(row, nullptr);
    std::vector<double> values;
    for (const Node* n : city->_cnetwork._nodes) values.push_back(n->_value);
    const std::size_t edges = city->_cnetwork._edges.size();

    EndlessWriter endless;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("town.3dm"));
    {
        SaveAnswer answer(path);
        v.windows->_controlpanel->_editpanel->_button_3->click();
    }
    ASSERT_TRUE(city->isRunning());
    ASSERT_TRUE(city->exporting());

    // Timer events of the window come every 20 ms while the export runs, and the row shows it move.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    int firstValue = -1;
    EXPECT_TRUE(waitFor([&] {
        // From the row's first look at the export on (before it, the bar may show the last job's end).
        if (firstValue < 0 && row->_bar->format().startsWith(QStringLiteral("export ")))
            firstValue = row->_bar->value();
        return firstValue >= 0 && row->_bar->value() > firstValue && ticks >= 10;
    }, 120000)) << "ticks " << ticks << ", bar " << row->_bar->value() << ", first " << firstValue;
    tick.stop();
    EXPECT_TRUE(row->_bar->format().startsWith(QStringLiteral("export "))) << qPrintable(row->_bar->format());
    EXPECT_TRUE(row->_button_stop->isEnabled());
    row->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/export_progress_row.png"));

    row->_button_stop->click();
    EXPECT_FALSE(city->isRunning());
    EXPECT_FALSE(city->exporting());
    EXPECT_EQ(city->_status_text.get(), QStringLiteral("the export of town.3dm was stopped"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    ASSERT_EQ(city->_cnetwork._nodes.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(city->_cnetwork._nodes[i]->_value, values[i]);
    EXPECT_EQ(city->_cnetwork._edges.size(), edges);
    row->slot_refresh();
    EXPECT_FALSE(row->_button_stop->isEnabled());
}

// The bridge killed while the window is open: it is started again; a damaged model dropped next still
// gets its message and leaves the network as it was, and the model dropped after it loads.
TEST_F(ExportGlTest, AKilledBridgeIsStartedAgainAndTheNextDropsWork) {
    View& v = view();
    City* city = app()._city;
    Model3dmBridge& bridge = Model3dmBridge::instance();
    bridge.warmUp();
    ASSERT_TRUE(bridge.waitIdle(300000));
    const qint64 pid = bridge.processId();
    ASSERT_GT(pid, 0);
    const std::size_t nodes = city->_cnetwork._nodes.size();
    const Node* first = city->_cnetwork._nodes.front();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);

    QTemporaryDir dir;
    QFile model(sampleModel());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray bytes = model.readAll();
    const QString damaged = dir.filePath(QStringLiteral("damaged.3dm"));
    const QString copy = dir.filePath(QStringLiteral("copy.3dm"));
    for (const auto& [path, length] : {std::pair{damaged, 20000}, std::pair{copy, int(bytes.size())}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(length));
    }

    clearRecordedMessages();
    ASSERT_TRUE(v.scene->dropUrls({QUrl::fromLocalFile(damaged)}));
    ASSERT_TRUE(waitForJob(v.scene, sampleModel(), 120000));
    const QList<Message> messages = recordedMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith("damaged.3dm was not loaded: the model could not be read ("))
        << qPrintable(messages[0].text);
    EXPECT_FALSE(messages[0].text.contains("died")) << qPrintable(messages[0].text);
    EXPECT_EQ(city->_cnetwork._nodes.size(), nodes);
    EXPECT_EQ(city->_cnetwork._nodes.front(), first);

    clearRecordedMessages();
    ASSERT_TRUE(v.scene->dropUrls({QUrl::fromLocalFile(copy)}));
    ASSERT_TRUE(waitForJob(v.scene, copy, 120000));
    EXPECT_TRUE(recordedMessages().isEmpty());
    EXPECT_TRUE(city->_isLoaded);
    EXPECT_EQ(city->_cnetwork._nodes.size(), nodes);
    EXPECT_GT(bridge.processId(), 0);
    EXPECT_NE(bridge.processId(), pid);
}

// The node processes whose parent is `pid`.
QList<qint64> nodeChildren(qint64 pid) {
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 child = entry.toLongLong(&isPid);
        if (!isPid) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        if (close < 0 || !text.mid(0, close).contains("(node")) continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid) found << child;
    }
    return found;
}

// The last 2,000 bytes of a file.
QByteArray lastBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll().right(2000);
}

// Gone, or a zombie nobody has reaped yet.
bool processEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

// The program starts its bridge in the background and leaves no node process behind, whether it is
// quit (Esc in its window) or killed. The quit is played on an X server of its own: the pointer and the
// keys reach no window of the tests that run beside this one.
TEST_F(ExportGlTest, NoNodeProcessOutlivesTheProgram) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "killed");
        if (quit && (xdotool.isEmpty() || xvfb.isEmpty())) continue;
        // For the quit: a server of its own, named to the program and to xdotool (this program keeps
        // its own connection to the display it started on).
        struct OwnServer {
            QProcess server;
            QByteArray previous = qgetenv("DISPLAY");
            QString display;
            ~OwnServer() {
                if (display.isEmpty()) return;
                qputenv("DISPLAY", previous);
                server.terminate();
                if (!server.waitForFinished(10000)) server.kill();
            }
        } own;
        if (quit) {
            const int number = freeDisplayNumber();
            ASSERT_GE(number, 0);
            own.display = QStringLiteral(":%1").arg(number);
            own.server.start(xvfb, {own.display, QStringLiteral("-screen"), QStringLiteral("0"),
                                    QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            ASSERT_TRUE(own.server.waitForStarted(10000));
            // The server takes connections once its socket is there.
            QElapsedTimer serving;
            serving.start();
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            while (!QFileInfo::exists(socket) && serving.elapsed() < 30000) QThread::msleep(20);
            ASSERT_TRUE(QFileInfo::exists(socket)) << "the X server " << own.display.toStdString() << " did not start";
            qputenv("DISPLAY", own.display.toLocal8Bit());
        }
        QTemporaryDir work;
        QDir().mkpath(work.filePath(QStringLiteral("var")));
        const QDir defaults(QStringLiteral(ORLAQUIN_SOURCE_DIR "/var"));
        for (const QString& name : defaults.entryList(QDir::Files))
            QFile::copy(defaults.filePath(name), work.filePath(QStringLiteral("var/") + name));
        QProcess program;
        program.setWorkingDirectory(work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (quit) {
            env.insert(QStringLiteral("DISPLAY"), own.display);
            env.remove(QStringLiteral("XAUTHORITY"));  // the server above has no access control
        }
        program.setProcessEnvironment(env);
        // Its console lines go to files: a pipe nobody reads while this test waits would fill and hold
        // the program in its next write.
        program.setStandardOutputFile(work.filePath(QStringLiteral("output.txt")));
        program.setStandardErrorFile(work.filePath(QStringLiteral("errors.txt")));
        program.start(QStringLiteral(ORLAQUIN_EXECUTABLE), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
        QList<qint64> nodes;
        QElapsedTimer clock;
        clock.start();
        while (nodes.isEmpty() && clock.elapsed() < 120000 && program.state() == QProcess::Running) {
            nodes = nodeChildren(program.processId());
            if (nodes.isEmpty()) QThread::msleep(100);
        }
        ASSERT_EQ(nodes.size(), 1) << "the program started no bridge of its own";
        if (quit) {
            // Esc in the program's own window quits it (nothing to save).
            // The main window: of the windows that carry the program's name (the panel window's frame
            // may too), the largest. As a user quits: the pointer over it, away from the panel window
            // on its left, a click near its lower right corner and the key (a key sent to a window by name is not taken for the
            // user's).
            QString window;
            int width = 0, height = 0;
            while (window.isEmpty() && clock.elapsed() < 120000) {
                QProcess search;
                search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                       QString::number(program.processId()), QStringLiteral("--name"),
                                       QStringLiteral("^Orlaquin$")});
                search.waitForFinished(10000);
                for (const QString& id : QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
                    QProcess geometry;
                    geometry.start(xdotool, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
                    geometry.waitForFinished(10000);
                    int w = 0, h = 0;
                    for (const QString& line : QString::fromUtf8(geometry.readAllStandardOutput()).split('\n')) {
                        if (line.startsWith(QStringLiteral("WIDTH="))) w = line.mid(6).toInt();
                        if (line.startsWith(QStringLiteral("HEIGHT="))) h = line.mid(7).toInt();
                    }
                    if (w * h > width * height) {
                        window = id;
                        width = w;
                        height = h;
                    }
                }
                if (window.isEmpty()) QThread::msleep(200);
            }
            ASSERT_FALSE(window.isEmpty());
            ASSERT_GT(width, 100);
            // A program still starting on a loaded machine may miss the first key, as a user's key
            // would be: the quit is tried again (an Esc that only steps back leaves the next one to quit).
            bool ended = false;
            for (int attempt = 0; attempt < 6 && !ended; ++attempt) {
                // Without a window manager the keys go where the focus was last set: the program may
                // have set it on its panel window, where Esc only steps back.
                QProcess::execute(xdotool, {QStringLiteral("windowraise"), window});
                QProcess::execute(xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
                QProcess::execute(xdotool, {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                            QStringLiteral("--sync"), QString::number(width - 40),
                                            QString::number(height - 40), QStringLiteral("click"),
                                            QStringLiteral("1")});
                // The focus may have gone back to the panel window meanwhile (seen on a loaded machine):
                // set on the main window again right before the key.
                QProcess::execute(xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                                            QStringLiteral("key"), QStringLiteral("Escape")});
                ended = program.waitForFinished(10000);
            }
            if (!ended) {
                // What the program's windows were and what it printed, to tell a missed key from a hang.
                QProcess windows;
                windows.start(xdotool, {QStringLiteral("search"), QStringLiteral("--pid"),
                                        QString::number(program.processId()), QStringLiteral("--name"),
                                        QStringLiteral("."), QStringLiteral("getwindowname"), QStringLiteral("%@"),
                                        QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")});
                windows.waitForFinished(10000);
                ADD_FAILURE() << "Esc did not end the program; its windows: "
                              << windows.readAllStandardOutput().toStdString() << "its last output: "
                              << lastBytes(work.filePath(QStringLiteral("output.txt"))).toStdString()
                              << lastBytes(work.filePath(QStringLiteral("errors.txt"))).toStdString();
            }
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        } else {
            ::kill(pid_t(program.processId()), SIGKILL);
            program.waitForFinished(10000);
        }
        QElapsedTimer after;
        after.start();
        while (!processEnded(nodes[0]) && after.elapsed() < 30000) QThread::msleep(50);
        EXPECT_TRUE(processEnded(nodes[0])) << "node " << nodes[0] << " outlived the program";
        if (!processEnded(nodes[0])) ::kill(pid_t(nodes[0]), SIGKILL);
    }
}

}  // namespace
