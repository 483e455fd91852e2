// The overlay's node info while the worker searches: the overlay reads only the search state the City
// published under its mutex, never the nodes' tie-parent sets that a running search clears and refills.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <cmath>

#include "city.h"
#include "city/settings_test_util.h"
#include "node.h"
#include "node_label_flags.h"
#include "overlay_painter.h"

namespace {

// A square grid of side x side nodes, 10 m apart: many equal-cost paths, so most nodes have two tie
// parents. Screen positions spread the nodes over a width x width window.
//
//   o - o - o - ... - o
//   |   |   |         |
//   o - o - o - ... - o
//   ...
void grid(City& city, int side, int width) {
    cNetwork& net = city._cnetwork;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            Node* n = new Node(y * side + x, {10.0 * x, 0, -10.0 * y}, 0);
            n->_screen_pos = {{double(x * width / side), double(y * width / side), 0.0}};
            net._nodes.push_back(n);
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side)
                net.addEdge(net._nodes[y * side + x], net._nodes[y * side + x + 1], false, 0, 0, 0);
            if (y + 1 < side)
                net.addEdge(net._nodes[y * side + x], net._nodes[(y + 1) * side + x], false, 0, 0, 0);
        }
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
}

// The overlay's input for the node info as the scene gathers it, under the City's mutex: the
// distance-and-ties form (H on) of mode 14.
OverlayInput nodeInfoInput(City& city, NodeLabelFlags& flags, int width) {
    NodeLabelFlags::Key key;
    key.firstNode = city._cnetwork._nodes.front();
    key.nodeCount = city._cnetwork._nodes.size();
    key.edgeCount = city._cnetwork._edges.size();
    key.drawVersion = city.drawVersion();
    key.jobGeneration = city.jobGeneration();
    key.workerRunning = city.isRunning();
    flags.update(city._cnetwork._nodes, key);
    OverlayInput in;
    in.w = width;
    in.h = width;
    in.rect = QRectF(0, 0, width, width);
    in.labelFont = QFont("Helvetica", 8);
    in.messageFont = QFont("Helvetica", 20);
    in.workerRunning = key.workerRunning;
    in.showNodeInfo = true;
    in.showEdgeLabels = true;
    in.data.evalMode = mode_cost;
    in.evalMode = mode_cost;
    in.nodes = &city._cnetwork._nodes;
    in.flags = &flags;
    in.search = &city._search_info;
    in.showElementLabels = false;
    return in;
}

// The worker searches from one origin after another (the paths between the element layers, with an
// empty destination layer) while the overlay paints the distance and tie parents of every node.
TEST(OverlaySearchRace, NodeInfoPaintsWhileTheWorkerSearches) {
    SettingsFixture fx;
    City city;
    const int side = 40, width = 400;
    grid(city, side, width);
    ElementLayer origins{"origins", {}}, destinations{"destinations", {}};
    for (int i = 0; i < 200; ++i) {
        Element e({0, 0, 0}, QString("o%1").arg(i));
        e._nearest = city._cnetwork._nodes[(i * 7919) % city._cnetwork._nodes.size()];
        origins.elements.push_back(e);
    }
    city._generatrixpoints = {origins, destinations};
    city._origin_layer_id = 0;
    city._destination_layer_id = 1;

    NodeLabelFlags flags;
    QImage image(width, width, QImage::Format_ARGB32);
    int jobs = 0, paintsWhileRunning = 0, mixedLabels = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500 || jobs < 2) {
        if (!city.isRunning()) {
            city._eval_mode = mode_shortestpath_layer_o_d;
            city.start();
            ++jobs;
        }
        image.fill(Qt::white);
        QPainter p(&image);
        QMutexLocker lock(&city._mutex);
        if (city.isRunning()) ++paintsWhileRunning;
        const OverlayInput in = nodeInfoInput(city, flags, width);
        paintOverlay(p, in);
        // The labels the overlay drew show one search: every tie parent is one 10 m edge nearer.
        for (std::size_t i = 0; i < city._cnetwork._nodes.size(); ++i) {
            int lines = 0;
            const QStringList rows =
                nodeInfoText(city._cnetwork._nodes[i], *in.search, i, mode_cost, true, lines).split('\n');
            ASSERT_EQ(rows.size(), lines + 1);  // the text ends with a line break
            const double distance = rows[0].section(':', 1).toDouble();
            for (int r = 1; r < lines; ++r) {
                const double parentDistance = rows[r].section('(', 1).section(')', 0, 0).toDouble();
                if (std::fabs(parentDistance + 10.0 - distance) > 1e-6) ++mixedLabels;
            }
        }
    }
    ASSERT_TRUE(city.wait(120000));
    EXPECT_GT(paintsWhileRunning, 0);
    EXPECT_EQ(mixedLabels, 0) << "labels mixed the state of two searches";

    // What the overlay read is the search the last job left.
    QMutexLocker lock(&city._mutex);
    const std::vector<Node*>& nodes = city._cnetwork._nodes;
    ASSERT_EQ(city._search_info.size(), nodes.size());
    std::size_t withTwoTies = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const SearchSnapshot::Entry* e = city._search_info.find(i, nodes[i]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->distance, nodes[i]->_distance);
        ASSERT_EQ(e->tieEnd - e->tieBegin, nodes[i]->_parents.size());
        auto tie = nodes[i]->_parents.begin();
        for (std::uint32_t k = e->tieBegin; k < e->tieEnd; ++k, ++tie) {
            EXPECT_EQ(city._search_info.ties()[k].id, (*tie)->_id);
            EXPECT_EQ(city._search_info.ties()[k].distance, (*tie)->_distance);
        }
        if (e->tieEnd - e->tieBegin == 2) ++withTwoTies;
    }
    EXPECT_GT(withTwoTies, nodes.size() / 4);
}

}  // namespace
