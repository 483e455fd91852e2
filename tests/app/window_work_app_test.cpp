// Working in the real window: the click picks the nearest of what lies within the radius (a street by
// its drawn line) and shows it highlighted before the click; the overlay names the click mode and Esc
// or a right click leaves it; Esc, closing the main window, a dropped model and "Revert Street" ask
// before unsaved edits are lost; the control-panel window stays and key 1 brings it back; the stop
// control ends a long job. Needs an X display with OpenGL (xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <functional>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "click_mode.h"
#include "common/prompt_stop.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "edge.h"
#include "edit_panel.h"
#include "evaluation_panel.h"
#include "graphics_view.h"
#include "job_progress_row.h"
#include "node.h"
#include "pick.h"
#include "quit_question.h"
#include "scene.h"
#include "selection_mode.h"
#include "shortest_path_panel.h"
#include "visual_panel.h"

namespace {

using View = SuiteWindows;

View& sharedView() {
    static View v;
    return v;
}

// The suite's window, with `model` loaded and no edits: made on first use, shown again when a test
// closed it, and the model dropped again when another one is loaded or the network was edited.
View& view(const QString& model = sampleModel()) {
    View& v = sharedView();
    EXPECT_TRUE(v.show());
    EXPECT_TRUE(v.hold(model, SuiteWindows::Edits::Reloaded));
    v.scene->_sel_mode = sel_mode_none;
    EXPECT_TRUE(stillFrame(v.scene));  // every node where the still picture shows it
    return v;
}

QPointF screenOf(const Node* n) {
    return QPointF(n->_screen_pos[0], n->_screen_pos[1]);
}

void moveTo(View& v, QPointF p, Qt::MouseButtons buttons = Qt::NoButton) {
    QWidget* vp = v.view->viewport();
    QMouseEvent e(QEvent::MouseMove, p, vp->mapToGlobal(p.toPoint()), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

void press(View& v, QPointF p, Qt::MouseButton button) {
    mouse(v.view, QEvent::MouseButtonPress, p, button);
}

void release(View& v, QPointF p, Qt::MouseButton button) {
    QWidget* vp = v.view->viewport();
    QMouseEvent e(QEvent::MouseButtonRelease, p, vp->mapToGlobal(p.toPoint()), button, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

void click(View& v, QPointF p, Qt::MouseButton button = Qt::LeftButton) {
    press(v, p, button);
    release(v, p, button);
}

void key(View& v, int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(v.scene, &e);
}

// Pixels of the highlight's colour (an orange core) within `radius` of the point.
int highlightPixels(const QImage& image, QPointF at, int radius) {
    int n = 0;
    for (int y = int(at.y()) - radius; y <= int(at.y()) + radius; ++y)
        for (int x = int(at.x()) - radius; x <= int(at.x()) + radius; ++x) {
            if (!image.rect().contains(x, y)) continue;
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 220 && c.green() > 70 && c.green() < 150 && c.blue() < 60) ++n;
        }
    return n;
}

// Two nodes the hover can pick whose windows points lie within the pick radius of one point that is
// nearer to the later one in _nodes: `earlier` precedes `later`.
bool twoNodesInTheRadius(View& v, Node*& earlier, Node*& later, QPointF& cursor) {
    City* city = app()._city;
    const std::vector<Node*>& nodes = city->_cnetwork._nodes;
    const QRectF inner = v.scene->sceneRect().adjusted(30, 30, -30, -30);
    const double r = std::sqrt(double(v.scene->_hit_range2));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node* a = nodes[i];
        if (a->degree() == 2 || !inner.contains(screenOf(a))) continue;
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            Node* b = nodes[j];
            if (b->degree() == 2 || !inner.contains(screenOf(b))) continue;
            const QPointF ab = screenOf(b) - screenOf(a);
            const double d = std::hypot(ab.x(), ab.y());
            if (d < 20.0 || d > r) continue;
            // A quarter of the way from the later node to the earlier one: both within the radius, the
            // later one nearer; no other node nearer than the later one.
            const QPointF p = screenOf(b) - ab * 0.25;
            if (!withinPickRadius(a->_screen_pos, p.x(), p.y(), v.scene->_hit_range2)) continue;
            if (pickHoverNode(nodes, p.x(), p.y(), v.scene->_hit_range2, city->_eval_2edgenodes) != b)
                continue;
            earlier = a;
            later = b;
            cursor = p;
            return true;
        }
    }
    return false;
}

// Answers the next boxes and dialogs as they show: each answer is called with the widget and returns
// true when it answered it. Whatever is still open after the time limit is rejected.
class Answerer {
public:
    explicit Answerer(std::vector<std::function<bool(QWidget*)>> answers) : _answers(std::move(answers)) {
        _poll.setInterval(50);
        QObject::connect(&_poll, &QTimer::timeout, [this] {
            if (_next >= _answers.size()) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || !(qobject_cast<QMessageBox*>(w) || qobject_cast<QFileDialog*>(w)))
                    continue;
                if (_answers[_next](w)) {
                    ++_next;
                    return;
                }
            }
        });
        _poll.start();
        _limit.setSingleShot(true);
        QObject::connect(&_limit, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
            }
        });
        _limit.start(20000);
    }
    std::size_t answered() const { return _next; }

private:
    std::vector<std::function<bool(QWidget*)>> _answers;
    std::size_t _next = 0;
    QTimer _poll;
    QTimer _limit;
};

// Clicks the button of the quit question with this text.
std::function<bool(QWidget*)> quitAnswer(const QString& text, QString* question = nullptr,
                                         QString* informative = nullptr) {
    return [text, question, informative](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return false;
        if (question) *question = box->text();
        if (informative) *informative = box->informativeText();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) {
                b->click();
                return true;
            }
        return false;
    };
}

// Saves under this name in the file dialog, or cancels it when the name is empty.
std::function<bool(QWidget*)> fileAnswer(const QString& name, QString* caption = nullptr) {
    return [name, caption](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return false;
        if (caption) *caption = dialog->windowTitle();
        if (name.isEmpty()) {
            dialog->reject();
            return true;
        }
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        if (!edit || !buttons || !buttons->button(QDialogButtonBox::Save)) return false;
        edit->setText(name);
        buttons->button(QDialogButtonBox::Save)->click();
        return true;
    };
}

// An edit a user would lose: a street switched off with the disconnect click.
void disconnectAStreet(View& v) {
    City* city = app()._city;
    v.scene->_sel_mode = sel_mode_disconnect;
    // The drawing projects the edges' midpoints and drawn lines in this mode: a frame drawn since.
    ASSERT_TRUE(stillFrame(v.scene));
    for (auto& entry : city->_cnetwork._edges) {
        Edge* e = entry.second;
        const QPointF p(e->_screen_pos[0], e->_screen_pos[1]);
        if (!e->_active || !v.scene->sceneRect().adjusted(40, 40, -40, -40).contains(p)) continue;
        moveTo(v, p);
        click(v, p);
        break;
    }
    v.scene->_sel_mode = sel_mode_none;
    ASSERT_TRUE(city->hasUnsavedEdits());
}

int switchedOffStreets() {
    int n = 0;
    for (const auto& entry : app()._city->_cnetwork._edges) n += entry.second->_active ? 0 : 1;
    return n;
}

// A long street bowed to the north with a short street hanging from its east end, in a loop of five
// (tests/fixtures/generate_models.js "pick"): written once per program; empty when that failed.
QString pickModel() {
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) return path;
    const QString out = dir.filePath(QStringLiteral("pick.3dm"));
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("node")),
            {QStringLiteral(ORLAQUIN_SOURCE_DIR "/tests/fixtures/generate_models.js"), QStringLiteral("pick"),
             out});
    if (p.waitForFinished(120000) && p.exitCode() == 0 && QFileInfo::exists(out))
        path = out;
    else
        ADD_FAILURE() << "fixture generator failed: " << p.readAllStandardError().constData();
    return path;
}

class WindowWorkGlTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        if (app()._city) app()._city->stopJob();
        setQuitQuestion({});
        sharedView().drop();
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        // A test that closes every window does not end the process's event handling.
        _quitOnClose = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        QGuiApplication::setQuitOnLastWindowClosed(_quitOnClose);
        setQuitQuestion({});
    }
    bool _quitOnClose = true;
};

// ---- the right pick, shown before the click -------------------------------------------------------

TEST_F(WindowWorkGlTest, TheNearerOfTwoNodesInTheRadiusIsHighlightedAndPicked) {
    View& v = view();
    City* city = app()._city;
    v.scene->_sel_mode = sel_mode_connect;
    QTest::qWait(100);
    Node *earlier = nullptr, *later = nullptr;
    QPointF cursor;
    ASSERT_TRUE(twoNodesInTheRadius(v, earlier, later, cursor)) << "no two nodes within the radius";

    // The plain mode picks nothing and highlights nothing.
    v.scene->_sel_mode = sel_mode_none;
    moveTo(v, cursor);
    const QImage plain = grab(v.scene, v.view);
    v.scene->_sel_mode = sel_mode_connect;
    moveTo(v, cursor);
    EXPECT_EQ(v.scene->_hovered, later);
    // The ring is drawn around the node the click will pick, before the click.
    const QImage shown = grab(v.scene, v.view);
    shown.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/window_work_hover_connect.png"));
    EXPECT_GT(highlightPixels(shown, screenOf(later), 14) - highlightPixels(plain, screenOf(later), 14), 20);
    EXPECT_EQ(highlightPixels(shown, screenOf(earlier), 4), highlightPixels(plain, screenOf(earlier), 4));

    // The pointer leaving the view takes the highlight with it; back in the view, it is there again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v.view->viewport(), &leave);
    EXPECT_EQ(v.scene->_hovered, nullptr);
    EXPECT_LE(highlightPixels(grab(v.scene, v.view), screenOf(later), 14), highlightPixels(plain, screenOf(later), 14));
    moveTo(v, cursor);
    ASSERT_EQ(v.scene->_hovered, later);

    click(v, cursor);
    EXPECT_EQ(v.scene->_connect_from, later);
    EXPECT_TRUE(later->_selected);
    EXPECT_FALSE(earlier->_selected);
    key(v, Qt::Key_Escape);  // releases it
    EXPECT_EQ(v.scene->_connect_from, nullptr);

    // The destination removal picks the nearer destination too.
    {
        QMutexLocker lock(&city->_mutex);
        city->_network_destinations = {earlier, later};
    }
    v.scene->_sel_mode = sel_mode_routing_remove;
    moveTo(v, cursor);
    EXPECT_EQ(v.scene->_hovered, later);
    click(v, cursor);
    EXPECT_EQ(city->_network_destinations.count(later), 0u);
    EXPECT_EQ(city->_network_destinations.count(earlier), 1u);
    city->_network_destinations.clear();
    v.scene->_sel_mode = sel_mode_none;
}

TEST_F(WindowWorkGlTest, TheStreetUnderTheCursorIsHighlightedInTheDisconnectMode) {
    View& v = view();
    City* city = app()._city;
    v.scene->_sel_mode = sel_mode_disconnect;
    ASSERT_TRUE(stillFrame(v.scene));  // the edges' midpoints and drawn lines are projected in this mode
    Edge* target = nullptr;
    for (auto& entry : city->_cnetwork._edges) {
        Edge* e = entry.second;
        const QPointF p(e->_screen_pos[0], e->_screen_pos[1]);
        if (e->_active && v.scene->sceneRect().adjusted(40, 40, -40, -40).contains(p) &&
            pickEdge(city->_cnetwork._edges, p.x() + 2, p.y() + 1, v.scene->_hit_range2) == e) {
            target = e;
            break;
        }
    }
    ASSERT_NE(target, nullptr);
    const QPointF mid(target->_screen_pos[0], target->_screen_pos[1]);
    moveTo(v, QPointF(-5000, -5000));
    EXPECT_EQ(v.scene->_hovered_edge, nullptr);
    const QImage plain = grab(v.scene, v.view);
    moveTo(v, mid + QPointF(2, 1));
    EXPECT_EQ(v.scene->_hovered_edge, target);
    const QImage shown = grab(v.scene, v.view);
    shown.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/window_work_hover_disconnect.png"));
    // Along the street: at its midpoint and near both of its nodes.
    const QPointF a = screenOf(target->_node_a), b = screenOf(target->_node_b);
    for (double t : {0.15, 0.5, 0.85}) {
        const QPointF at = a + (b - a) * t;
        EXPECT_GT(highlightPixels(shown, at, 4) - highlightPixels(plain, at, 4), 3) << t;
    }
    v.scene->_sel_mode = sel_mode_none;
}

// The pick fixture at the fitted view. A cursor on the long street's drawn line near its east end lies
// nearer to the short street's midpoint than to any other, and far from the middle of the long
// street's chord: the click must take the long street all the same, and the highlight must show it
// whole before the click.
TEST_F(WindowWorkGlTest, TheDisconnectClickTakesTheStreetUnderTheCursorNotTheNearestMidpoint) {
    const QString model = pickModel();
    ASSERT_FALSE(model.isEmpty());
    View& v = view(model);
    City* city = app()._city;
    Edge *bowed = nullptr, *shortOne = nullptr;
    for (auto& entry : city->_cnetwork._edges) {
        Edge* e = entry.second;
        if (e->_points.size() == 3) bowed = e;
        if (std::abs(e->_length - 70.0) < 1.0) shortOne = e;
    }
    ASSERT_NE(bowed, nullptr) << "the long street keeps its three inner points";
    ASSERT_NE(shortOne, nullptr);
    v.scene->_sel_mode = sel_mode_disconnect;
    ASSERT_TRUE(stillFrame(v.scene));
    ASSERT_EQ(bowed->_screen_strip.size(), 5u) << "its drawn line: both ends and the inner points";

    // A third of the way along the long street's last drawn segment, from its east end.
    const auto& strip = bowed->_screen_strip;
    // The strip runs from the node a to b: east is the end with the larger window x.
    const bool eastLast = strip.back()[0] > strip.front()[0];
    const std::array<double, 3>& end = eastLast ? strip[4] : strip[0];
    const std::array<double, 3>& inner = eastLast ? strip[3] : strip[1];
    const QPointF east(end[0], end[1]);
    const QPointF cursor = east + (QPointF(inner[0], inner[1]) - east) / 3.0;
    // The fixture shows the fault: of the midpoints within the radius, the short street's is nearest.
    Edge* nearestMidpoint = nullptr;
    double nearest2 = 0.0;
    for (auto& entry : city->_cnetwork._edges) {
        const double d2 = pickDistance2(entry.second->_screen_pos, cursor.x(), cursor.y());
        if (d2 < v.scene->_hit_range2 && (!nearestMidpoint || d2 < nearest2))
            nearestMidpoint = entry.second, nearest2 = d2;
    }
    ASSERT_EQ(nearestMidpoint, shortOne) << "the fixture no longer shows the nearest-midpoint fault";

    moveTo(v, QPointF(-5000, -5000));
    const QImage plain = grab(v.scene, v.view);
    moveTo(v, cursor);
    EXPECT_EQ(v.scene->_hovered_edge, bowed);
    const QImage shown = grab(v.scene, v.view);
    shown.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/window_work_disconnect_bowed.png"));
    // Highlighted along every drawn segment of the long street, and not along the short one.
    for (std::size_t i = 0; i + 1 < strip.size(); ++i) {
        const QPointF mid((strip[i][0] + strip[i + 1][0]) / 2.0, (strip[i][1] + strip[i + 1][1]) / 2.0);
        EXPECT_GT(highlightPixels(shown, mid, 4) - highlightPixels(plain, mid, 4), 3) << "segment " << i;
    }
    const QPointF shortMid(shortOne->_screen_pos[0], shortOne->_screen_pos[1]);
    EXPECT_LE(highlightPixels(shown, shortMid, 3), highlightPixels(plain, shortMid, 3));

    click(v, cursor);
    EXPECT_FALSE(bowed->_active);
    EXPECT_TRUE(shortOne->_active);
    EXPECT_EQ(switchedOffStreets(), 1);
    v.scene->_sel_mode = sel_mode_none;
}

// ---- the click mode: named, and left with Esc or a right click --------------------------------------

TEST_F(WindowWorkGlTest, TheOverlayNamesTheClickModeAndEscOrARightClickLeavesIt) {
    View& v = view();
    // The line sits at the bottom, between the scale bar and the logo.
    const int vw = v.view->viewport()->width(), vh = v.view->viewport()->height();
    const QRect corner(vw / 5 + 40, vh - 40, vw - vw / 5 - 40 - 170, 40);
    auto cornerInk = [&](const QImage& image) {
        int n = 0;
        for (int y = corner.top(); y < corner.bottom(); ++y)
            for (int x = corner.left(); x < corner.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() < 90 && c.green() < 90 && c.blue() < 90) ++n;
            }
        return n;
    };
    moveTo(v, QPointF(-5000, -5000));
    const int plain = cornerInk(grab(v.scene, v.view));

    v.scene->_sel_mode = sel_mode_delivery_order;
    const QImage named = grab(v.scene, v.view);
    named.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/window_work_mode_line.png"));
    EXPECT_GT(cornerInk(named), plain + 100) << "no mode line";
    EXPECT_EQ(clickModeLine(sel_mode_delivery_order),
              QStringLiteral("click mode: add delivery order   (Esc or right click: leave)"));
    EXPECT_TRUE(clickModeLine(sel_mode_none).isEmpty());

    // Esc leaves the mode, and only a second Esc would quit.
    key(v, Qt::Key_Escape);
    EXPECT_EQ(v.scene->_sel_mode, sel_mode_none);
    EXPECT_TRUE(v.view->isVisible());
    EXPECT_LE(cornerInk(grab(v.scene, v.view)), plain + 10);

    // Connect mode with a held node: Esc releases the node, the next Esc leaves the mode.
    v.scene->_sel_mode = sel_mode_connect;
    QTest::qWait(100);
    Node *earlier = nullptr, *later = nullptr;
    QPointF cursor;
    ASSERT_TRUE(twoNodesInTheRadius(v, earlier, later, cursor));
    moveTo(v, cursor);
    click(v, cursor);
    ASSERT_EQ(v.scene->_connect_from, later);
    key(v, Qt::Key_Escape);
    EXPECT_EQ(v.scene->_connect_from, nullptr);
    EXPECT_EQ(v.scene->_sel_mode, sel_mode_connect);
    key(v, Qt::Key_Escape);
    EXPECT_EQ(v.scene->_sel_mode, sel_mode_none);

    // Esc in the panel window, where the button that chose the mode was pressed, leaves it too.
    v.scene->_sel_mode = sel_mode_routing_add;
    QWidget* panel = v.windows->_controlpanelarea;
    panel->activateWindow();
    if (QTest::qWaitForWindowActive(panel, 3000)) {
        QTest::keyClick(panel, Qt::Key_Escape);
        EXPECT_EQ(v.scene->_sel_mode, sel_mode_none);
        QTest::keyClick(panel, Qt::Key_Escape);  // and never quits from there
        EXPECT_TRUE(v.view->isVisible());
    }
    v.scene->_sel_mode = sel_mode_none;

    // A right drag moves the camera and keeps the mode; a right click leaves it.
    City* city = app()._city;
    v.scene->_sel_mode = sel_mode_add_origin;
    const Point3d up = v.scene->_camera.up;
    const QPointF from(300, 300);
    press(v, from, Qt::RightButton);
    for (int i = 1; i <= 4; ++i) moveTo(v, from + QPointF(10 * i, 0), Qt::RightButton);
    release(v, from + QPointF(40, 0), Qt::RightButton);
    EXPECT_GT(std::abs(v.scene->_camera.up.x - up.x) + std::abs(v.scene->_camera.up.z - up.z), 1e-3)
        << "the right drag did not turn the camera";
    EXPECT_EQ(v.scene->_sel_mode, sel_mode_add_origin);
    city->_network_pickups.clear();
    click(v, from, Qt::RightButton);
    EXPECT_EQ(v.scene->_sel_mode, sel_mode_none);
    EXPECT_TRUE(city->_network_pickups.empty());
    EXPECT_TRUE(v.view->isVisible());
    QKeyEvent back(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier);
    QApplication::sendEvent(v.scene, &back);
}

// ---- no lost work -----------------------------------------------------------------------------------

TEST_F(WindowWorkGlTest, WithoutUnsavedEditsEscQuitsAtOnce) {
    View& v = view();
    ASSERT_FALSE(app()._city->hasUnsavedEdits());
    int asked = 0;
    setQuitQuestion([&](EditsLoss, const QString&) {
        ++asked;
        return QuitAnswer::Cancel;
    });
    QFile::remove(QStringLiteral("var/camera.ini"));
    key(v, Qt::Key_Escape);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(v.view->isVisible()) << "the windows stay open";
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("var/camera.ini")));
}

TEST_F(WindowWorkGlTest, WithUnsavedEditsEscAsksFirstAndCancelKeepsTheProgram) {
    View& v = view();
    disconnectAStreet(v);
    installQuitQuestionBox();
    QString question;
    {
        Answerer answers({quitAnswer(QStringLiteral("Cancel"), &question)});
        key(v, Qt::Key_Escape);
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_EQ(question, QStringLiteral("The network has changes that are not saved."));
    EXPECT_TRUE(v.view->isVisible()) << "Cancel ended the program";
    EXPECT_TRUE(app()._city->hasUnsavedEdits());
    {
        Answerer answers({quitAnswer(QStringLiteral("Quit without saving"))});
        key(v, Qt::Key_Escape);
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_FALSE(v.view->isVisible());
}

TEST_F(WindowWorkGlTest, SaveAsksForTheNetworkFileAndACancelledDialogKeepsTheProgram) {
    View& v = view();
    disconnectAStreet(v);
    installQuitQuestionBox();
    QTemporaryDir dir;
    QString caption;
    {
        Answerer answers({quitAnswer(QStringLiteral("Save")), fileAnswer(QString(), &caption)});
        key(v, Qt::Key_Escape);
        EXPECT_EQ(answers.answered(), 2u);
    }
    EXPECT_EQ(caption, QStringLiteral("Save Street"));
    EXPECT_TRUE(v.view->isVisible()) << "a cancelled file dialog ended the program";
    const QString name = dir.filePath(QStringLiteral("edited"));
    {
        Answerer answers({quitAnswer(QStringLiteral("Save")), fileAnswer(name)});
        key(v, Qt::Key_Escape);
        EXPECT_EQ(answers.answered(), 2u);
    }
    EXPECT_TRUE(QFileInfo::exists(name + QStringLiteral(".ntwk2")));
    EXPECT_FALSE(app()._city->hasUnsavedEdits());
    EXPECT_FALSE(v.view->isVisible());

    // The saved file, dropped on the window again, holds the edit and nothing unsaved: Esc quits at
    // once.
    auto switchedOff = [] {
        int n = 0;
        for (const auto& entry : app()._city->_cnetwork._edges) n += entry.second->_active ? 0 : 1;
        return n;
    };
    const int off = switchedOff();
    ASSERT_GT(off, 0);
    View& again = view(name + QStringLiteral(".ntwk2"));
    ASSERT_EQ(app()._city->_filename, name + QStringLiteral(".ntwk2"));
    EXPECT_EQ(switchedOff(), off);
    EXPECT_FALSE(app()._city->hasUnsavedEdits());
    int asked = 0;
    setQuitQuestion([&](EditsLoss, const QString&) {
        ++asked;
        return QuitAnswer::Cancel;
    });
    key(again, Qt::Key_Escape);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(again.view->isVisible());
}

TEST_F(WindowWorkGlTest, ClosingTheMainWindowWithUnsavedEditsAsksToo) {
    View& v = view();
    disconnectAStreet(v);
    installQuitQuestionBox();
    {
        Answerer answers({quitAnswer(QStringLiteral("Cancel"))});
        EXPECT_FALSE(v.view->close());
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_TRUE(v.view->isVisible());
    {
        Answerer answers({quitAnswer(QStringLiteral("Quit without saving"))});
        EXPECT_TRUE(v.view->close());
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_FALSE(v.view->isVisible());
}

// ---- a dropped model and "Revert Street" ask before unsaved edits are lost -----------------------------

TEST_F(WindowWorkGlTest, WithoutUnsavedEditsADroppedModelLoadsAtOnce) {
    const QString other = pickModel();
    ASSERT_FALSE(other.isEmpty());
    View& v = view();
    ASSERT_FALSE(app()._city->hasUnsavedEdits());
    int asked = 0;
    setQuitQuestion([&](EditsLoss, const QString&) {
        ++asked;
        return QuitAnswer::Cancel;
    });
    ASSERT_TRUE(v.scene->dropUrls({QUrl::fromLocalFile(other)}));
    ASSERT_TRUE(waitForJob(v.scene, other, 120000));
    EXPECT_EQ(asked, 0);
}

TEST_F(WindowWorkGlTest, ADroppedModelOnUnsavedEditsAsksAndCancelKeepsTheNetworkAndItsEdits) {
    const QString other = pickModel();
    ASSERT_FALSE(other.isEmpty());
    View& v = view();
    City* city = app()._city;
    disconnectAStreet(v);
    const Node* first = city->_cnetwork._nodes.front();
    const int off = switchedOffStreets();
    const std::uint64_t jobs = city->jobGeneration();
    auto unchanged = [&](const char* how) {
        EXPECT_FALSE(city->isRunning()) << how;
        EXPECT_EQ(city->jobGeneration(), jobs) << how;
        EXPECT_EQ(city->_filename, sampleModel()) << how;
        EXPECT_EQ(city->_cnetwork._nodes.front(), first) << how;
        EXPECT_EQ(switchedOffStreets(), off) << how;
        EXPECT_TRUE(city->hasUnsavedEdits()) << how;
    };
    installQuitQuestionBox();
    QString question, informative;
    {
        Answerer answers({quitAnswer(QStringLiteral("Cancel"), &question, &informative)});
        EXPECT_FALSE(v.scene->dropUrls({QUrl::fromLocalFile(other)}));
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_EQ(question, QStringLiteral("The network has changes that are not saved."));
    EXPECT_EQ(informative, QStringLiteral("Save them before pick.3dm replaces the network?"));
    unchanged("Cancel");

    // Dropped as a file manager drops it: the question comes once the drop has ended.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(other)});
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    drop.setMimeData(&mime);
    {
        Answerer answers({quitAnswer(QStringLiteral("Cancel"))});
        QCoreApplication::sendEvent(v.scene, &drop);
        EXPECT_EQ(answers.answered(), 0u) << "asked inside the drop";
        EXPECT_TRUE(waitFor([&] { return answers.answered() == 1u; }, 30000));
    }
    EXPECT_TRUE(drop.isAccepted());
    QTest::qWait(50);
    unchanged("Cancel after a drop");

    // An element-attribute table replaces no network: nothing to ask.
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("shops.csv"));
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("name,floor area\n\"shop 3,W\",120\n");
    }
    int asked = 0;
    setQuitQuestion([&](EditsLoss, const QString&) {
        ++asked;
        return QuitAnswer::Cancel;
    });
    EXPECT_TRUE(v.scene->dropUrls({QUrl::fromLocalFile(table)}));
    EXPECT_EQ(asked, 0);
    unchanged("a table");

    // Discard: the dropped model replaces the network, edits and all.
    installQuitQuestionBox();
    {
        Answerer answers({quitAnswer(QStringLiteral("Discard"))});
        EXPECT_TRUE(v.scene->dropUrls({QUrl::fromLocalFile(other)}));
        EXPECT_EQ(answers.answered(), 1u);
    }
    ASSERT_TRUE(waitForJob(v.scene, other, 120000));
    EXPECT_EQ(switchedOffStreets(), 0);
    EXPECT_FALSE(city->hasUnsavedEdits());
}

TEST_F(WindowWorkGlTest, SaveBeforeADroppedModelKeepsTheEditsInTheNetworkFile) {
    const QString other = pickModel();
    ASSERT_FALSE(other.isEmpty());
    View& v = view();
    City* city = app()._city;
    disconnectAStreet(v);
    const int off = switchedOffStreets();
    const std::uint64_t jobs = city->jobGeneration();
    installQuitQuestionBox();
    // A cancelled file dialog saves nothing and drops nothing.
    {
        Answerer answers({quitAnswer(QStringLiteral("Save")), fileAnswer(QString())});
        EXPECT_FALSE(v.scene->dropUrls({QUrl::fromLocalFile(other)}));
        EXPECT_EQ(answers.answered(), 2u);
    }
    EXPECT_EQ(city->jobGeneration(), jobs);
    EXPECT_EQ(city->_filename, sampleModel());
    EXPECT_EQ(switchedOffStreets(), off);
    EXPECT_TRUE(city->hasUnsavedEdits());

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("before_the_drop"));
    {
        Answerer answers({quitAnswer(QStringLiteral("Save")), fileAnswer(name)});
        EXPECT_TRUE(v.scene->dropUrls({QUrl::fromLocalFile(other)}));
        EXPECT_EQ(answers.answered(), 2u);
    }
    ASSERT_TRUE(waitForJob(v.scene, other, 120000));
    EXPECT_FALSE(city->hasUnsavedEdits());
    const QString saved = name + QStringLiteral(".ntwk2");
    ASSERT_TRUE(QFileInfo::exists(saved));
    // The saved file holds the edit.
    view(saved);
    EXPECT_EQ(city->_filename, saved);
    EXPECT_EQ(switchedOffStreets(), off);
    EXPECT_FALSE(city->hasUnsavedEdits());
}

TEST_F(WindowWorkGlTest, RevertStreetWithUnsavedEditsAsksFirst) {
    View& v = view();
    City* city = app()._city;
    QPushButton* revert = v.windows->_controlpanel->_editpanel->_button_2;
    ASSERT_EQ(revert->text(), QStringLiteral("Revert Street"));
    disconnectAStreet(v);
    const int off = switchedOffStreets();
    const std::uint64_t jobs = city->jobGeneration();
    installQuitQuestionBox();
    QString informative;
    {
        Answerer answers({quitAnswer(QStringLiteral("Cancel"), nullptr, &informative)});
        QTest::mouseClick(revert, Qt::LeftButton);
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_EQ(informative,
              QStringLiteral("Save them before the network is read again from sample_town.3dm?"));
    EXPECT_FALSE(city->isRunning());
    EXPECT_EQ(city->jobGeneration(), jobs);
    EXPECT_EQ(switchedOffStreets(), off);
    EXPECT_TRUE(city->hasUnsavedEdits());
    {
        Answerer answers({quitAnswer(QStringLiteral("Discard"))});
        QTest::mouseClick(revert, Qt::LeftButton);
        EXPECT_EQ(answers.answered(), 1u);
    }
    ASSERT_TRUE(waitForJob(v.scene, sampleModel(), 120000));
    EXPECT_GT(city->jobGeneration(), jobs);
    EXPECT_EQ(switchedOffStreets(), 0);
    EXPECT_FALSE(city->hasUnsavedEdits());
    // Without edits it reads the file again at once.
    int asked = 0;
    setQuitQuestion([&](EditsLoss, const QString&) {
        ++asked;
        return QuitAnswer::Cancel;
    });
    const std::uint64_t before = city->jobGeneration();
    QTest::mouseClick(revert, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return city->jobGeneration() > before && !city->isRunning(); }));
    EXPECT_EQ(asked, 0);
}

// ---- the panel window -------------------------------------------------------------------------------

TEST_F(WindowWorkGlTest, ThePanelWindowDependsOnNoOtherWindowAndKey1BringsItBack) {
    View& v = view();
    QWidget* panel = v.windows->_controlpanelarea;
    QWidget* board = v.scene->_databoard;
    ASSERT_TRUE(panel->isVisible());
    // The data board is a window of its own: a window manager that minimises a window with its
    // transient children takes nothing else with it.
    v.windows->_controlpanel->_visualpanel->_button_3->click();
    ASSERT_TRUE(board->isVisible());
    EXPECT_EQ(board->parentWidget(), nullptr);
    ASSERT_NE(board->windowHandle(), nullptr);
    EXPECT_EQ(board->windowHandle()->transientParent(), nullptr);
    board->showMinimized();
    QTest::qWait(100);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->windowState() & Qt::WindowMinimized);
    // "open data board" brings a minimised board back.
    v.windows->_controlpanel->_visualpanel->_button_3->click();
    EXPECT_FALSE(board->windowState() & Qt::WindowMinimized);
    board->hide();

    // Key 1 shows the panel window from any state. (Without a window manager, as here, a window that
    // was once minimised is reported minimised again when it is next mapped: the hidden state first.)
    for (int state = 0; state < 2; ++state) {
        if (state == 0)
            panel->hide();
        else
            panel->showMinimized();
        QTest::qWait(100);
        key(v, Qt::Key_1);
        QTest::qWait(100);
        EXPECT_TRUE(panel->isVisible()) << state;
        EXPECT_FALSE(panel->windowState() & Qt::WindowMinimized) << state;
    }
}

// ---- the stop control -------------------------------------------------------------------------------

TEST_F(WindowWorkGlTest, TheStopButtonAndTheStopKeyEndALongJobWithinHalfASecond) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/peninsula.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";
    View& v = view(model);
    City* city = app()._city;
    ControlPanel* panels = v.windows->_controlpanel;
    auto* row = v.windows->_controlpanelarea->findChild<JobProgressRow*>();
    ASSERT_NE(row, nullptr);
    // The row follows the City at its next tick after the load.
    EXPECT_TRUE(waitFor([&] { return !row->_button_stop->isEnabled(); })) << "nothing runs";
    // Betweenness over the three shortest routes of every pair: minutes of work on this model.
    panels->_shortestpathpanel->_slider_2->setValue(3);
    ASSERT_TRUE(waitForIdle(v.scene, 120000));
    ASSERT_EQ(city->_k_paths, 3);

    StopWatch watch(*city, &city->_progress);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "stop button" : "stop key");
        panels->_evaluationpanel->_eval_buttons[7]->click();  // "Betweenness"
        ASSERT_TRUE(city->isRunning());
        // The progress moves, in the City and in the panel window's row.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && city->isRunning() && row->_bar->value() <= 0) QTest::qWait(20);
        ASSERT_TRUE(city->isRunning()) << "the job ended before it could be stopped";
        EXPECT_GT(city->_progress.value(), 0.0);
        EXPECT_GT(row->_bar->value(), 0);
        EXPECT_TRUE(row->_button_stop->isEnabled());
        if (round == 0) row->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/window_work_progress_row.png"));

        // The control waits for the job's end; the worker does next to nothing after the request.
        const StopRecord stop = watch.stop([&] {
            if (round == 0)
                row->_button_stop->click();
            else
                key(v, Qt::Key_X);
            while (city->isRunning()) QTest::qWait(1);
        });
        EXPECT_FALSE(city->isRunning());
        EXPECT_TRUE(stop.runningAtRequest);
        EXPECT_TRUE(servedPromptly(stop));
        EXPECT_TRUE(waitForIdle(v.scene, 10000));
        row->slot_refresh();
        EXPECT_FALSE(row->_button_stop->isEnabled());
    }
    panels->_shortestpathpanel->_slider_2->setValue(1);
    EXPECT_TRUE(waitForIdle(v.scene, 120000));
}

}  // namespace
