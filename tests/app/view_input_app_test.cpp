// Mouse, keys and the overlay on the real view with the sample model loaded: hover, clicks in the
// selection modes, connect and Esc, keys, the wheel, and the Ctrl+S screen shot. Needs an X display
// with OpenGL (xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "app.h"
#include "app/app_test_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "graphics_view.h"
#include "grid.h"
#include "message_sink.h"
#include "opengl_draw.h"
#include "pick.h"
#include "scene.h"
#include "selection_mode.h"
#include "setting_checks.h"
#include "settings_store.h"
#include "view_actions.h"

namespace {

using View = SuiteWindows;

// The view the tests of the suite share, with the sample model loaded; made on first use and
// deleted after them.
View& sharedView() {
    static View v;
    return v;
}

View& view() {
    View& v = sharedView();
    if (!v.windows) {
        EXPECT_TRUE(v.show());
        EXPECT_TRUE(v.hold(sampleModel()));
        EXPECT_TRUE(stillFrame(v.scene));  // the nodes on the screen
    }
    // Shown again when another test closed every window.
    EXPECT_TRUE(v.show());
    return v;
}

// One frame of the still view: the screen positions of nodes and edges are current.
void frames() {
    EXPECT_TRUE(stillFrame(sharedView().scene));
}

void moveTo(View& v, QPointF p, Qt::MouseButtons buttons = Qt::NoButton,
            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* vp = v.view->viewport();
    QMouseEvent e(QEvent::MouseMove, p, vp->mapToGlobal(p.toPoint()), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(vp, &e);
}

void click(View& v, QPointF p, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* vp = v.view->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, p, vp->mapToGlobal(p.toPoint()), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, vp->mapToGlobal(p.toPoint()), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
}

void key(View& v, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(v.scene, &e);
}

QPointF screenOf(const Node* n) {
    return QPointF(n->_screen_pos[0], n->_screen_pos[1]);
}

// A node inside the window (away from its border) that the hover can pick: not of two edges, and
// the node of _nodes the hover picks at its own position. The fitted view brings the
// network to within a few per cent of the window's border, so the band kept clear is narrow.
Node* pickableNode(View& v, Node* awayFrom = nullptr) {
    City* city = app()._city;
    const QRectF inner = v.scene->sceneRect().adjusted(20, 20, -20, -20);
    for (Node* n : city->_cnetwork._nodes) {
        if (!inner.contains(screenOf(n)) || n->degree() == 2) continue;
        if (awayFrom && QLineF(screenOf(n), screenOf(awayFrom)).length() < 250) continue;
        if (pickHoverNode(city->_cnetwork._nodes, n->_screen_pos[0], n->_screen_pos[1], v.scene->_hit_range2,
                          city->_eval_2edgenodes) == n)
            return n;
    }
    return nullptr;
}

class ViewInputGlTest : public ::testing::Test {
protected:
    // Left open, the shared window would keep drawing the City's network and writing its nodes'
    // screen positions for the windows of later tests.
    static void TearDownTestSuite() {
        sharedView().drop();
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        View& v = view();
        ASSERT_GT(app()._city->_cnetwork._nodes.size(), 10u);
        v.scene->_sel_mode = sel_mode_none;
        v.scene->_toast_alpha = 0;
        frames();
    }
};

TEST_F(ViewInputGlTest, HoverPicksTheNearestNodeWithinTheRadiusAndClicksWriteTheCity) {
    View& v = view();
    City* city = app()._city;
    Node* n = pickableNode(v);
    ASSERT_NE(n, nullptr);
    moveTo(v, screenOf(n) + QPointF(3, 2));
    EXPECT_LT(QLineF(v.scene->_cursor_pos, screenOf(n) + QPointF(3, 2)).length(), 1.5);
    ASSERT_NE(v.scene->_hovered, nullptr);
    EXPECT_NE(v.scene->_hovered->degree(), 2);
    EXPECT_TRUE(withinPickRadius(v.scene->_hovered->_screen_pos, screenOf(n).x() + 3, screenOf(n).y() + 2,
                                 v.scene->_hit_range2));
    Node* hovered = v.scene->_hovered;

    // Far from every node: nothing is hovered.
    moveTo(v, QPointF(-5000, -5000));
    EXPECT_EQ(v.scene->_hovered, nullptr);

    // Mode 5 adds the hovered node to the picked origins; mode 15 to the destinations.
    city->_network_pickups.clear();
    city->_network_destinations.clear();
    v.scene->_sel_mode = sel_mode_add_origin;
    moveTo(v, screenOf(n) + QPointF(3, 2));
    click(v, screenOf(n) + QPointF(3, 2));
    EXPECT_EQ(city->_network_pickups.count(hovered), 1u);
    v.scene->_sel_mode = sel_mode_add_destination;
    click(v, screenOf(n) + QPointF(3, 2));
    EXPECT_EQ(city->_network_destinations.count(hovered), 1u);
    // Mode 20 removes the destination found at the click.
    v.scene->_sel_mode = sel_mode_routing_remove;
    click(v, screenOf(hovered));
    EXPECT_TRUE(city->_network_destinations.empty());
    // A right click does nothing to the City.
    v.scene->_sel_mode = sel_mode_add_origin;
    city->_network_pickups.clear();
    click(v, screenOf(n), Qt::RightButton);
    EXPECT_TRUE(city->_network_pickups.empty());
}

TEST_F(ViewInputGlTest, ConnectTwoNodesAndEscTwice) {
    View& v = view();
    City* city = app()._city;
    v.scene->_sel_mode = sel_mode_connect;
    frames();
    Node* a = pickableNode(v);
    ASSERT_NE(a, nullptr);
    Node* b = pickableNode(v, a);
    ASSERT_NE(b, nullptr);

    moveTo(v, screenOf(a));
    const std::uint64_t beforeHold = city->drawVersion();
    click(v, screenOf(a));
    EXPECT_EQ(v.scene->_connect_from, a);
    EXPECT_TRUE(a->_selected);
    EXPECT_GT(city->drawVersion(), beforeHold);  // the held node's ring is drawn
    frames();                                    // the rubber band is drawn from the cursor to the held node

    // First Esc releases the held node and keeps the program running.
    const std::uint64_t beforeEsc = city->drawVersion();
    key(v, Qt::Key_Escape);
    EXPECT_EQ(v.scene->_connect_from, nullptr);
    EXPECT_FALSE(a->_selected);
    EXPECT_GT(city->drawVersion(), beforeEsc);  // and its ring goes
    EXPECT_TRUE(v.view->isVisible());

    moveTo(v, screenOf(a));
    click(v, screenOf(a));
    moveTo(v, screenOf(b));
    ASSERT_EQ(v.scene->_hovered, b);
    click(v, screenOf(b));
    Edge* e = city->_cnetwork.findEdge(a, b);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->_active);
    EXPECT_TRUE(e->_manual);
    EXPECT_EQ(v.scene->_connect_from, nullptr);
    EXPECT_FALSE(a->_selected || b->_selected);
}

TEST_F(ViewInputGlTest, DisconnectAndNodeOffDragChangeTheNetwork) {
    View& v = view();
    City* city = app()._city;
    v.scene->_sel_mode = sel_mode_disconnect;
    frames();  // the drawing projects the edge midpoints in this mode
    const QRectF inner = v.scene->sceneRect().adjusted(40, 40, -40, -40);
    Edge* target = nullptr;
    for (auto& entry : city->_cnetwork._edges) {
        Edge* e = entry.second;
        const QPointF p(e->_screen_pos[0], e->_screen_pos[1]);
        if (e->_active && inner.contains(p) &&
            pickEdge(city->_cnetwork._edges, p.x(), p.y(), v.scene->_hit_range2) == e) {
            target = e;
            break;
        }
    }
    ASSERT_NE(target, nullptr);
    click(v, QPointF(target->_screen_pos[0], target->_screen_pos[1]));
    EXPECT_FALSE(target->_active);

    v.scene->_sel_mode = sel_mode_node_off;
    frames();
    Node* n = pickableNode(v);
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->_active);
    moveTo(v, screenOf(n), Qt::NoButton);
    EXPECT_TRUE(n->_active);  // hovering alone switches nothing
    QWidget* vp = v.view->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, screenOf(n), vp->mapToGlobal(screenOf(n).toPoint()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    moveTo(v, screenOf(n), Qt::LeftButton);
    EXPECT_FALSE(n->_active);
    v.scene->_sel_mode = sel_mode_node_on;
    moveTo(v, screenOf(n), Qt::LeftButton);
    EXPECT_TRUE(n->_active);
    QMouseEvent release(QEvent::MouseButtonRelease, screenOf(n), vp->mapToGlobal(screenOf(n).toPoint()),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
}

TEST_F(ViewInputGlTest, KeysToggleTheirFlagsWithTheExactModifierRule) {
    View& v = view();
    OpenglDraw* gl = v.scene->_opengldraw;
    const bool text = v.scene->_show_data_text;
    key(v, Qt::Key_T);
    EXPECT_NE(v.scene->_show_data_text, text);
    const bool edges = gl->_show_edges;
    key(v, Qt::Key_E, Qt::ShiftModifier);  // Shift+E does nothing
    EXPECT_EQ(gl->_show_edges, edges);
    key(v, Qt::Key_E);
    EXPECT_NE(gl->_show_edges, edges);
    key(v, Qt::Key_E);
    key(v, Qt::Key_H);
    EXPECT_TRUE(v.scene->_show_edge_labels);
    EXPECT_TRUE(gl->_edge_labels);
    key(v, Qt::Key_H);
    EXPECT_FALSE(gl->_edge_labels);
    const int size = gl->_point_size;
    key(v, Qt::Key_Up);
    EXPECT_EQ(gl->_point_size, size + 1);
    key(v, Qt::Key_Down);
    key(v, Qt::Key_Down);
    EXPECT_EQ(gl->_point_size, std::max(1, size - 1));
    const bool routes = gl->_show_routes;
    key(v, Qt::Key_R);
    EXPECT_NE(gl->_show_routes, routes);
    key(v, Qt::Key_R);
    key(v, Qt::Key_P);
    EXPECT_EQ(v.scene->_camera.camType, 0);
    key(v, Qt::Key_O);
    EXPECT_EQ(v.scene->_camera.camType, 1);
    frames();
}

TEST_F(ViewInputGlTest, WheelZoomsTheOrthographicCamera) {
    View& v = view();
    v.scene->_camera.orthoZoom = 50;
    QWidget* vp = v.view->viewport();
    const QPointF p(100, 100);
    QWheelEvent wheel(p, vp->mapToGlobal(p.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &wheel);
    EXPECT_NEAR(v.scene->_camera.orthoZoom, 47.0, 1e-4);
    key(v, Qt::Key_D, Qt::ControlModifier);  // back to the fitted default camera
    frames();
}

// A wheel setting that is no number zooms as the default 1 does, and says so once.
TEST_F(ViewInputGlTest, AWheelScaleThatIsNoNumberZoomsAsOneAndIsNamed) {
    View& v = view();
    QTemporaryDir dir;
    auto setWheelScale = [&](const char* value) {
        QFile f(dir.filePath(QStringLiteral("wheel.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("wheel_scale = ") + value + ";\n");
        f.close();
        ASSERT_TRUE(evaluateScriptFile(f.fileName()));
    };
    setWheelScale("NaN");
    forgetReportedSettings();
    clearRecordedMessages();
    QWidget* vp = v.view->viewport();
    const QPointF p(100, 100);
    for (double zoom : {50.0, 47.0}) {
        QWheelEvent wheel(p, vp->mapToGlobal(p.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        v.scene->_camera.orthoZoom = 50;
        QApplication::sendEvent(vp, &wheel);
        EXPECT_NEAR(v.scene->_camera.orthoZoom, 47.0, 1e-4) << zoom;
    }
    setWheelScale("1.0");
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages().front().title, "wheel_scale");
    EXPECT_TRUE(recordedMessages().front().text.startsWith("The setting wheel_scale = NaN cannot be used"));
    key(v, Qt::Key_D, Qt::ControlModifier);
    frames();
}

// Counts the paint events of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// An idle window paints nothing; a change of what it shows (the camera, a drawing switch written by
// a panel, a value of the City) or input paints again. The test counts the repaint timer's ticks
// and the frames, never time: on a loaded machine ticks and frames come late, not wrong.
TEST_F(ViewInputGlTest, AnIdleWindowPaintsOnlyWhenWhatItShowsChanges) {
    View& v = view();
    City* city = app()._city;
    QWidget* vp = v.view->viewport();
    PaintCounter counter;
    vp->installEventFilter(&counter);
    // Each tick of the repaint timer decides whether a frame is painted.
    int ticks = 0;
    const QMetaObject::Connection tickCounter =
        QObject::connect(v.scene->_repaint_timer, &QTimer::timeout, [&ticks] { ++ticks; });
    // The frames painted over the next n ticks.
    auto paintsOverTicks = [&](int n) {
        const int before = counter.paints;
        const int until = ticks + n;
        EXPECT_TRUE(waitFor([&] { return ticks >= until; })) << "the repaint timer stopped";
        return counter.paints - before;
    };
    // Waits for the next frame.
    auto painted = [&] {
        const int before = counter.paints;
        return waitFor([&] { return counter.paints > before; });
    };
    // Waits until nothing moves by itself and ten ticks in a row paint nothing (what moved or faded
    // has settled).
    auto settled = [&] {
        return waitFor([&] { return !v.scene->frameMoving() && paintsOverTicks(10) == 0; });
    };
    ASSERT_FALSE(city->isRunning());
    ASSERT_TRUE(settled()) << "the toast fades, the picture settles";
    EXPECT_EQ(paintsOverTicks(20), 0) << "an idle window paints";

    v.scene->_camera.orthoZoom *= 0.9;
    EXPECT_TRUE(painted()) << "the camera moved";
    EXPECT_TRUE(settled());

    v.scene->_opengldraw->_show_edges = !v.scene->_opengldraw->_show_edges;
    EXPECT_TRUE(painted()) << "a drawing switch changed";
    v.scene->_opengldraw->_show_edges = !v.scene->_opengldraw->_show_edges;
    EXPECT_TRUE(painted());

    {
        QMutexLocker lock(&city->_mutex);
        city->_cnetwork._nodes.front()->_value = 1.0 - city->_cnetwork._nodes.front()->_value;
        city->touchDrawing();
    }
    EXPECT_TRUE(painted()) << "a value of the City changed";

    // A fading message paints every tick until it has gone: 26 frames fade it (alpha 255 down to 5),
    // one more shows the view without it; then nothing.
    const int beforeToast = counter.paints;
    v.scene->showToast(QStringLiteral("fading"));
    EXPECT_TRUE(waitFor([&] { return v.scene->_toast_alpha <= 0.0; })) << "the toast does not fade";
    EXPECT_TRUE(settled());
    EXPECT_GE(counter.paints - beforeToast, 27);

    key(v, Qt::Key_T);  // the data text: input, and a switch
    EXPECT_TRUE(painted());
    key(v, Qt::Key_T);
    EXPECT_TRUE(painted());
    EXPECT_TRUE(settled());
    QObject::disconnect(tickCounter);
    vp->removeEventFilter(&counter);
    key(v, Qt::Key_D, Qt::ControlModifier);  // back to the fitted default camera
}

TEST_F(ViewInputGlTest, AClickAfterAReloadUsesNoNodeOfTheOldNetwork) {
    View& v = view();
    City* city = app()._city;
    Node* n = pickableNode(v);
    ASSERT_NE(n, nullptr);
    moveTo(v, screenOf(n));
    ASSERT_NE(v.scene->_hovered, nullptr);
    // A reload that does not pass through the drop (which forgets the hover itself).
    city->reloadAndEvaluate(sampleModel());
    // While the job runs, a click that would change the picks is ignored with a toast.
    v.scene->_sel_mode = sel_mode_add_origin;
    if (city->isRunning()) {
        const std::size_t before = city->_network_pickups.size();
        click(v, QPointF(-5000, -5000));
        if (city->isRunning()) {
            EXPECT_EQ(v.scene->_toast, QString(kBusyToast));
            EXPECT_EQ(city->_network_pickups.size(), before);
        }
    }
    city->wait();
    ASSERT_TRUE(waitForJob(v.scene, sampleModel(), 120000));
    frames();
    // No mouse move since: the click must not add a freed node.
    city->_network_pickups.clear();
    click(v, QPointF(-5000, -5000));
    EXPECT_TRUE(city->_network_pickups.empty());
    EXPECT_EQ(v.scene->_hovered, nullptr);
}

TEST_F(ViewInputGlTest, CtrlSWritesAPngOfThePicture) {
    View& v = view();
    QTemporaryDir dir;
    const QString name = dir.filePath("shot");  // no suffix: ".png" is added
    bool answered = false;
    // Answers the save dialog as soon as it shows (the frame is rendered before it opens).
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible() || answered) continue;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save Scene"));
            EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
            if (!edit || !box || !box->button(QDialogButtonBox::Save)) continue;
            edit->setText(name);
            box->button(QDialogButtonBox::Save)->click();
            answered = true;
        }
    });
    poll.start();
    QTimer::singleShot(10000, [] {  // never leave a dialog open
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w)) dialog->reject();
    });
    key(v, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(answered);
    const QString file = name + ".png";
    ASSERT_TRUE(QFileInfo::exists(file));
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), v.view->viewport()->size());
    // The picture of the network, not an empty or undefined buffer: many pixels differ from the
    // background colour.
    const QRgb background = image.pixel(image.width() / 2, 2);
    int differing = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != background) ++differing;
    EXPECT_GT(differing, 200);
    image.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/view_input_screenshot.png"));
}

// Ctrl+N exports the node values of the current mode as CSV: a mode with a table asks for the file
// and writes it; a mode without one is refused before any file dialog opens.
TEST_F(ViewInputGlTest, CtrlNExportsTheValuesOrRefusesAModeWithoutATableBeforeAsking) {
    View& v = view();
    City* city = app()._city;
    ASSERT_FALSE(city->isRunning());
    const int mode = city->_eval_mode;
    QTemporaryDir dir;
    const QString name = dir.filePath("values");  // no suffix: ".csv" is added
    int dialogs = 0;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
            if (!edit || !box || !box->button(QDialogButtonBox::Save)) continue;
            ++dialogs;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("export csv"));
            edit->setText(name);
            box->button(QDialogButtonBox::Save)->click();
        }
    });
    poll.start();
    QTimer::singleShot(10000, [] {  // never leave a dialog open
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w)) dialog->reject();
    });

    city->_eval_mode = mode_sphere_to_come;
    clearRecordedMessages();
    key(v, Qt::Key_N, Qt::ControlModifier);
    QTest::qWait(300);  // a dialog, had one opened, would have been seen
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages().front().text,
              QString("The values of evaluation mode %1 cannot be exported.").arg(mode_sphere_to_come));
    EXPECT_FALSE(QFileInfo::exists(name + ".csv"));

    city->_eval_mode = mode_degree;
    clearRecordedMessages();
    key(v, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(recordedMessages().isEmpty());
    QFile file(name + ".csv");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readLine(), QByteArray("id,connections,degree,\n"));
    city->_eval_mode = mode;
}

// A network whose grid has no picture draws none: the sample town's ground picture does not stay
// under it. The sample town's own grid is put back afterwards.
TEST_F(ViewInputGlTest, AGridWithoutAPictureDropsThePictureOfTheModelBefore) {
    View& v = view();
    City* city = app()._city;
    ASSERT_NE(city->_grid, nullptr);
    ASSERT_NE(v.scene->_opengldraw->_map_texture, nullptr);
    Grid* bare = new Grid(city->_grid->_bbox, city->_grid->_unit);
    ASSERT_EQ(bare->_image.width(), 0);
    Grid* kept = nullptr;
    {
        QMutexLocker lock(&city->_mutex);
        kept = city->_grid;
        city->_grid = bare;
    }
    v.scene->slot_network_generated();
    EXPECT_EQ(v.scene->_opengldraw->_map_texture, nullptr);
    {
        QMutexLocker lock(&city->_mutex);
        city->_grid = kept;
    }
    delete bare;
    v.scene->slot_network_generated();
    EXPECT_NE(v.scene->_opengldraw->_map_texture, nullptr);
    frames();
}

}  // namespace
