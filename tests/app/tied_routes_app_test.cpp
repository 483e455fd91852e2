// End to end on the real window: on the sample town an origin and four destinations clicked from the
// "shortest path" tab give hundreds of equally cheap routes. The overlay lists them a group a line
// (one line for the routes of one cost between the same two nodes), and every row of the data board
// says which route it is and where it leaves the route before it. Needs an X display with OpenGL
// (xvfb-run).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineF>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "eval_mode.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "pick.h"
#include "scene.h"
#include "selection_mode.h"
#include "shortest_path_panel.h"

namespace {

QPointF screenOf(const Node* n) {
    return QPointF(n->_screen_pos[0], n->_screen_pos[1]);
}

void clickAt(GraphicsView* view, QPointF p) {
    mouse(view, QEvent::MouseMove, p, Qt::NoButton);
    mouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, p, Qt::LeftButton);
}

// Nodes of more than two streets that the hover picks at their own position, nearest to `towards`
// first.
std::vector<Node*> pickableNear(Scene* scene, QPointF towards) {
    City* city = app()._city;
    const QRectF inner = scene->sceneRect().adjusted(30, 30, -30, -30);
    std::vector<Node*> found;
    for (Node* n : city->_cnetwork._nodes) {
        if (!n->_active || n->degree() < 3 || !inner.contains(screenOf(n))) continue;
        if (pickHoverNode(city->_cnetwork._nodes, n->_screen_pos[0], n->_screen_pos[1], scene->_hit_range2,
                          city->_eval_2edgenodes) == n)
            found.push_back(n);
    }
    std::sort(found.begin(), found.end(), [&](Node* a, Node* b) {
        return QLineF(screenOf(a), towards).length() < QLineF(screenOf(b), towards).length();
    });
    return found;
}

void press(QPushButton* button) {
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

int indexOf(const std::vector<Node*>& nodes, int id) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]->_id == id) return int(i);
    return -1;
}

using TiedRoutesGlTest = AppWindowTest;

TEST_F(TiedRoutesGlTest, FourDestinationsOnTheSampleTownAreGroupedAndNumbered) {
    ASSERT_TRUE(open(sampleModel(), QRect(600, 0, 900, 700)));
    ASSERT_TRUE(stillFrame(scene));
    scene->_opengldraw->_label_mode = 1;  // no node labels over the picture

    ControlPanel* panels = windows->_controlpanel;
    ShortesetPathPanel* path = panels->_shortestpathpanel;
    panels->_tab->setCurrentWidget(path);
    ASSERT_EQ(path->_slider_2->value(), 1) << "k = 1: every equally cheap route, nothing more";
    press(path->_button_0);  // "origin"
    ASSERT_EQ(scene->_sel_mode, sel_mode_root);
    const QRectF area = scene->sceneRect();
    const std::vector<Node*> origins = pickableNear(scene, area.topLeft());
    ASSERT_FALSE(origins.empty());
    Node* origin = origins.front();
    clickAt(view, screenOf(origin));
    ASSERT_TRUE(waitForIdle(scene, 300000));
    ASSERT_EQ(city->_root_node, origin);
    ASSERT_TRUE(stillFrame(scene));

    // Four destinations across the town from the origin.
    press(path->_button_2);  // "destinations"
    ASSERT_EQ(scene->_sel_mode, sel_mode_trace_route_add);
    std::vector<Node*> destinations;
    for (Node* n : pickableNear(scene, area.bottomRight())) {
        if (n == origin) continue;
        destinations.push_back(n);
        if (destinations.size() == 4) break;
    }
    ASSERT_EQ(destinations.size(), 4u);
    for (Node* d : destinations) {
        clickAt(view, screenOf(d));
        ASSERT_TRUE(waitForIdle(scene, 300000));
        ASSERT_EQ(city->_target_node, d);
    }
    ASSERT_EQ(city->_eval_mode, mode_shortestpath_simple);

    const std::vector<Route> routes = city->_routes;
    std::set<Node*> ends;
    for (const Route& r : routes) {
        ASSERT_EQ(r._first, origin);
        ends.insert(r._last);
    }
    EXPECT_EQ(ends.size(), 4u);
    ASSERT_GT(routes.size(), 20u) << "a town of square blocks has many equally cheap routes";

    // The overlay: one line per group of one cost between the same two nodes, with its numbers.
    const QString text = scene->overlayDataText();
    scene->_show_data_text = true;
    grab(scene, view).save(QStringLiteral(ORLAQUIN_BINARY_DIR "/tied_routes_sample_town.png"));
    scene->_show_data_text = false;
    EXPECT_TRUE(text.contains(QStringLiteral("%1 path(s)\n").arg(routes.size()))) << qPrintable(text);
    const QRegularExpression line(
        QString::fromUtf8("^[ *]routes? (\\d+)(?:\u2013(\\d+) \\((\\d+) of one cost\\))?: "),
        QRegularExpression::MultilineOption);
    int lines = 0, grouped = 0;
    std::size_t covered = 0;
    for (auto it = line.globalMatch(text); it.hasNext(); ++lines) {
        const QRegularExpressionMatch m = it.next();
        const std::size_t first = m.captured(1).toUInt() - 1;
        const std::size_t last = m.captured(2).isEmpty() ? first : m.captured(2).toUInt() - 1;
        ASSERT_EQ(first, covered) << "the lines follow the list";
        ASSERT_LT(last, routes.size());
        if (!m.captured(2).isEmpty()) {
            ++grouped;
            EXPECT_EQ(m.captured(3).toUInt(), last - first + 1);
        }
        // Every route of the line goes to the same node at the same cost; the next one does not.
        for (std::size_t i = first; i <= last; ++i) {
            EXPECT_EQ(routes[i]._last, routes[first]._last) << i;
            EXPECT_NEAR(routes[i]._cost, routes[first]._cost, 0.01) << i;
        }
        if (last + 1 < routes.size()) {
            EXPECT_TRUE(routes[last + 1]._last != routes[first]._last ||
                        std::fabs(routes[last + 1]._cost - routes[first]._cost) > 0.01)
                << last + 1;
        }
        covered = last + 1;
    }
    EXPECT_GE(lines, 4);
    EXPECT_LE(lines, 5);
    EXPECT_GE(grouped, 1) << qPrintable(text);
    if (covered < routes.size()) {
        EXPECT_TRUE(text.contains(QString::fromUtf8("\u2026 and %1 more\n").arg(routes.size() - covered)));
    }

    // The data board: a numbered row per route; a route of a group says after which node it leaves
    // the route before it and which node it takes there.
    const QString board = scene->_databoard->toPlainText();
    const QStringList rows = board.split(QLatin1Char('\n'));
    ASSERT_GT(rows.size(), int(routes.size()));
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral(",route,differs from route,after node,through nodes,")))
        << qPrintable(rows[0]);
    int apart = 0;
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const QStringList f = rows[int(i) + 1].split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 11) << qPrintable(rows[int(i) + 1]);
        EXPECT_EQ(f[6].toUInt(), i + 1);
        EXPECT_NE(rows[int(i) + 1], rows[int(i)]) << "no row repeats the one before";
        if (f[7].isEmpty()) continue;
        ++apart;
        EXPECT_EQ(f[7].toUInt(), i) << "compared with the route before";
        const int after = f[8].toInt();
        const int taken = f[9].section(QLatin1Char(' '), 0, 0).toInt();
        const int here = indexOf(routes[i]._nodes, after);
        const int before = indexOf(routes[i - 1]._nodes, after);
        ASSERT_GE(here, 0);
        ASSERT_GE(before, 0);
        // Both routes reach the node the same way; from there this one takes the node named.
        EXPECT_EQ(here, before);
        for (int k = 0; k <= here; ++k) EXPECT_EQ(routes[i]._nodes[k], routes[i - 1]._nodes[k]);
        ASSERT_LT(here + 1, int(routes[i]._nodes.size()));
        EXPECT_EQ(routes[i]._nodes[here + 1]->_id, taken);
        EXPECT_NE(routes[i - 1]._nodes[here + 1]->_id, taken);
    }
    EXPECT_EQ(apart, int(routes.size()) - int(ends.size()))
        << "every route but the first to each destination (all of one cost) is set apart";

    scene->_sel_mode = sel_mode_none;
    scene->_opengldraw->_label_mode = 0;
    QMutexLocker lock(&city->_mutex);
    city->_routes.clear();
}

}  // namespace
