// The overlay painter on an image: what is drawn where, and the node-label flags kept between frames.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <limits>
#include <vector>

#include "groups.h"
#include "network/graph_fixture.h"
#include "node_label_flags.h"
#include "overlay_painter.h"

namespace {

// Pixels in the rectangle that are clearly red (the warning labels).
int redPixels(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++n;
        }
    return n;
}

// Pixels darker than the white background.
QRect inkExtent(const QImage& image, const QRect& r) {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

OverlayInput baseInput(int w, int h) {
    OverlayInput in;
    in.w = w;
    in.h = h;
    in.rect = QRectF(0, 0, w, h);
    in.dataFont = QFont("Helvetica", 11);
    in.labelFont = QFont("Helvetica", 8);
    in.messageFont = QFont("Helvetica", 20);
    in.now = QTime(12, 0);
    return in;
}

OverlayOutput paint(QImage& image, const OverlayInput& in) {
    image.fill(Qt::white);
    QPainter p(&image);
    return paintOverlay(p, in);
}

TEST(OverlayPainterTest, ToastIsCentredAcrossTheWindowUnderTheProgressRowAndFades) {
    for (int w : {600, 1400}) {
        QImage image(w, 400, QImage::Format_ARGB32);
        OverlayInput in = baseInput(w, 400);
        in.workerRunning = true;  // no drop hint; the progress line is drawn only with the data text
        in.toast = "load model";
        in.toastAlpha = 255;
        const OverlayOutput out = paint(image, in);
        EXPECT_DOUBLE_EQ(out.toastAlpha, 245.0);
        const QRect ink = inkExtent(image, QRect(0, 0, w, 300));
        ASSERT_FALSE(ink.isNull()) << w;
        EXPECT_NEAR(ink.center().x(), w / 2.0, 6.0) << w;
        EXPECT_NEAR(ink.center().y(), 255, 12.0);  // the row (0, h / 2 + 40, w, 30)
    }
}

// While a load starts, the progress line and the toast ("load " and the path) are both on screen:
// they are drawn on rows apart, so both can be read.
TEST(OverlayPainterTest, ToastAndProgressLineAreDrawnApart) {
    for (const QSize size : {QSize(640, 480), QSize(1280, 800), QSize(2560, 1440)}) {
        QImage image(size, QImage::Format_ARGB32);
        OverlayInput in = baseInput(size.width(), size.height());
        in.workerRunning = true;
        in.showDataText = true;
        in.isLoaded = false;
        in.progress = 42.0;
        in.now = QTime(12, 0, 0, 0);  // the progress line at its darkest
        const QRect window(0, 0, size.width(), size.height());
        const QRect middle(0, size.height() / 2 - 100, size.width(), 200);
        paint(image, in);
        const QRect progress = inkExtent(image, middle);
        in.showDataText = false;  // the toast alone (the progress line is drawn with the data text)
        in.toast = "load /home/user/models/a_long_folder_name/sf.3dm";
        in.toastAlpha = 255;
        paint(image, in);
        const QRect toast = inkExtent(image, middle);
        ASSERT_FALSE(progress.isNull());
        ASSERT_FALSE(toast.isNull());
        EXPECT_GT(toast.top(), progress.bottom() + 4) << size.width();
        EXPECT_TRUE(window.contains(toast)) << size.width();
    }
}

TEST(OverlayPainterTest, EmptyIdleViewShowsTheDropHint) {
    QImage image(600, 400, QImage::Format_ARGB32);
    OverlayInput in = baseInput(600, 400);
    std::vector<Node*> none;
    in.nodes = &none;
    paint(image, in);
    const QRect ink = inkExtent(image, QRect(0, 0, 600, 400));
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.center().x(), 300, 6.0);
    EXPECT_NEAR(ink.center().y(), 200, 8.0);
}

TEST(OverlayPainterTest, ProgressRewritesTheStatusEvenWithoutDataText) {
    QImage image(600, 400, QImage::Format_ARGB32);
    OverlayInput in = baseInput(600, 400);
    in.workerRunning = true;
    in.status = "generating network...";
    in.progress = 40;
    in.showDataText = false;
    EXPECT_EQ(paint(image, in).status, "generating network.. 40.00%");
}

// Two nodes without edges (so both are dead ends); the exposed rectangle covers only the left half.
TEST(OverlayPainterTest, NodeLabelsOnlyInsideTheExposedRectangle) {
    TestGraph g;
    g.nodes(2);
    g.n[0]->_screen_pos = {{50, 100, 0}};
    g.n[1]->_screen_pos = {{350, 100, 0}};
    NodeLabelFlags flags;
    flags.update(g.net._nodes, NodeLabelFlags::Key{});
    QImage image(600, 400, QImage::Format_ARGB32);
    OverlayInput in = baseInput(600, 400);
    in.rect = QRectF(0, 0, 300, 400);
    in.nodes = &g.net._nodes;
    in.flags = &flags;
    paint(image, in);
    EXPECT_GT(redPixels(image, QRect(50, 85, 200, 20)), 10);
    EXPECT_EQ(redPixels(image, QRect(350, 85, 240, 20)), 0);
    // Labels switched to another mode: no node label at all.
    in.labelMode = 1;
    paint(image, in);
    EXPECT_EQ(redPixels(image, QRect(50, 85, 200, 20)), 0);
}

TEST(NodeLabelFlagsTest, ComputedOnlyWhenTheNetworkMayHaveChanged) {
    //  0 ---- 1      2 (alone)
    TestGraph g;
    g.nodes(3);
    g.edge(0, 1, 5.0);
    NodeLabelFlags flags;
    NodeLabelFlags::Key key;
    key.firstNode = g.n[0];
    key.nodeCount = 3;
    key.edgeCount = 1;
    EXPECT_TRUE(flags.update(g.net._nodes, key));
    EXPECT_FALSE(flags.update(g.net._nodes, key));
    EXPECT_EQ(flags.computeCount(), 1u);
    ASSERT_EQ(flags.redIndices().size(), 1u);  // only the lone node is a dead end
    EXPECT_EQ(flags.redIndices()[0], 2u);

    g.n[1]->_group = 1;
    key.drawVersion = 1;  // the City announced a change
    EXPECT_TRUE(flags.update(g.net._nodes, key));
    EXPECT_TRUE(flags.flags(1) & NodeLabelFlags::GroupFlagged);
    key.workerRunning = true;  // a job starts
    EXPECT_TRUE(flags.update(g.net._nodes, key));
    EXPECT_FALSE(flags.update(g.net._nodes, key));
    key.drawVersion = 2;  // the worker published a change
    EXPECT_TRUE(flags.update(g.net._nodes, key));
    key.workerRunning = false;  // and ended
    EXPECT_TRUE(flags.update(g.net._nodes, key));
    EXPECT_FALSE(flags.update(g.net._nodes, key));
}

// Groups of different sizes; the main group is not the first node's:
//
//   0 - 1                 group 0 (2 nodes)
//   2 - 3 - 4 ==> 5       group 1 (4 nodes, the main group); 4 -> 5 one-way, so 5 is a dead end
//   6 - 7 - 8             group 2 (3 nodes)
//   9                     group 3 (alone: a dead end)
TEST(NodeLabelFlagsTest, MainGroupFaultCountsAndTheOrderOfPreference) {
    TestGraph g;
    g.nodes(10);
    g.edge(0, 1, 5.0);
    g.edge(2, 3, 5.0);
    g.edge(3, 4, 5.0);
    g.edge(4, 5, 5.0, DBL_MAX);
    g.edge(6, 7, 5.0);
    g.edge(7, 8, 5.0);
    NetworkTool::labelGroups(g.net);
    ASSERT_EQ(g.n[2]->_group, 1);
    NodeLabelFlags flags;
    flags.update(g.net._nodes, NodeLabelFlags::Key{});
    EXPECT_EQ(flags.mainGroup(), 1);
    EXPECT_EQ(flags.outsideNodeCount(), 6);
    EXPECT_EQ(flags.outsideGroupCount(), 3);
    EXPECT_EQ(flags.deadEndCount(), 2);
    // Larger groups first, then node order.
    EXPECT_EQ(flags.order(), (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8, 0, 1, 9}));
    EXPECT_EQ(flags.redIndices(), (std::vector<std::uint32_t>{5, 6, 7, 8, 0, 1, 9}));
    EXPECT_FALSE(flags.flags(2) & NodeLabelFlags::GroupFlagged);
    EXPECT_TRUE(flags.flags(0) & NodeLabelFlags::GroupFlagged);

    // A node switched off counts in no group and comes last.
    g.n[7]->setOff();
    NetworkTool::labelGroups(g.net);
    NodeLabelFlags::Key key;
    key.drawVersion = 1;
    flags.update(g.net._nodes, key);
    EXPECT_EQ(flags.mainGroup(), 1);
    EXPECT_EQ(flags.outsideNodeCount(), 5);  // 0, 1, 6, 8 and 9
    EXPECT_EQ(flags.outsideGroupCount(), 4);
    EXPECT_EQ(flags.order().back(), 7u);
    EXPECT_FALSE(flags.flags(7) & NodeLabelFlags::GroupFlagged);
}

// `count` nodes without edges (each a dead end in a group of its own) anchored by `at`.
struct Lone {
    TestGraph g;
    NodeLabelFlags flags;
    Lone(int count, const std::function<QPointF(int)>& at) {
        g.nodes(count);
        NetworkTool::labelGroups(g.net);
        for (int i = 0; i < count; ++i) g.n[i]->_screen_pos = {{at(i).x(), at(i).y(), 0}};
        flags.update(g.net._nodes, NodeLabelFlags::Key{});
    }
};

void expectApart(const std::vector<QRect>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " " << j;
}

// Twenty fault labels piled in one corner, as a real model shows them at the fitted view: they are
// drawn apart, the rest are counted, and the same nodes spread wider show more of them.
TEST(OverlayPainterTest, FaultLabelsNeverPileUpAndTheHiddenOnesAreCounted) {
    QImage image(1200, 800, QImage::Format_ARGB32);
    int previous = 0;
    for (double spread : {1.0, 4.0, 16.0, 40.0}) {
        Lone lone(20, [&](int i) { return QPointF(60 + 6 * spread * (i % 5), 120 + 2 * spread * (i / 5)); });
        OverlayInput in = baseInput(1200, 800);
        in.nodes = &lone.g.net._nodes;
        in.flags = &lone.flags;
        in.networkValid = false;
        const OverlayOutput out = paint(image, in);
        expectApart(out.labelBoxes);
        const int drawn = int(out.labelBoxes.size());
        EXPECT_EQ(drawn + out.labelsHidden, 20) << spread;
        EXPECT_GE(drawn, previous) << spread;
        previous = drawn;
        EXPECT_EQ(out.faultCounts, faultCountsText(19, 19, 20, out.labelsHidden));
        if (spread == 1.0) EXPECT_EQ(drawn, 1);
    }
    EXPECT_EQ(previous, 20);
    EXPECT_EQ(faultCountsText(19, 19, 20, 7),
              "19 node(s) outside the main group in 19 group(s), 20 dead end(s) labelled, "
              "7 label(s) hidden for lack of room");
}

// A node with both red labels gets them one under the other, in one box.
TEST(OverlayPainterTest, GroupErrorAndDeadEndOfOneNodeStandOneUnderTheOther) {
    Lone lone(2, [](int i) { return QPointF(200 + 300 * i, 200); });
    QImage image(600, 400, QImage::Format_ARGB32);
    OverlayInput in = baseInput(600, 400);
    in.nodes = &lone.g.net._nodes;
    in.flags = &lone.flags;
    const OverlayOutput out = paint(image, in);
    ASSERT_EQ(out.labelBoxes.size(), 2u);
    const QFontMetrics fm(in.labelFont);
    EXPECT_GE(out.labelBoxes[0].height(), fm.height());  // node 0: the main group's dead end only
    EXPECT_LT(out.labelBoxes[0].height(), 2 * fm.height());
    EXPECT_GE(out.labelBoxes[1].height(), 2 * fm.height());  // node 1: "error" and "unreachable node"
    EXPECT_GT(redPixels(image, QRect(500, 200, 100, fm.height())), 10);  // the second line
}

// The node-label switch turns off every node label, the red ones and the node info, and their counts.
TEST(OverlayPainterTest, TheNodeLabelSwitchTurnsOffEveryNodeLabelAndTheCounts) {
    Lone lone(12, [](int i) { return QPointF(100 + 40 * i, 100 + 30 * i); });
    QImage image(800, 600, QImage::Format_ARGB32);
    OverlayInput in = baseInput(800, 600);
    in.nodes = &lone.g.net._nodes;
    in.flags = &lone.flags;
    in.networkValid = false;
    in.showNodeInfo = true;
    in.data.evalMode = 3;  // degree: every node has an info label
    OverlayOutput out = paint(image, in);
    EXPECT_EQ(out.labelBoxes.size() + std::size_t(out.labelsHidden), 24u);  // 12 red, 12 info
    EXPECT_FALSE(out.faultCounts.isEmpty());
    EXPECT_GT(redPixels(image, QRect(0, 0, 800, 450)), 100);
    in.labelMode = 1;
    out = paint(image, in);
    EXPECT_TRUE(out.labelBoxes.empty());
    EXPECT_EQ(out.labelsHidden, 0);
    EXPECT_TRUE(out.faultCounts.isEmpty());
    EXPECT_EQ(redPixels(image, QRect(0, 0, 800, 450)), 0);
}

// Labels of every kind anchored at the edges and corners of the window: each is drawn whole inside the
// window (moved in from the edge it would reach over) or left out and counted; nothing is drawn beyond
// the window. The window is painted into a larger image, offset, so that anything cut at its edge would
// show outside it.
TEST(OverlayPainterTest, LabelsAtTheWindowsEdgesAreDrawnWholeInsideItOrCountedAsHidden) {
    const int w = 600, h = 400;
    const QPointF anchors[] = {{599, 5},   {599, 200}, {599, 399}, {0, 399},  {2, 2},
                               {300, 0},   {300, 399}, {0, 200},   {590, 120}};
    const int nodeCount = int(std::size(anchors));
    Lone lone(nodeCount, [&](int i) { return anchors[i]; });
    for (Node* n : lone.g.net._nodes) n->_id = 3990 + n->_id;  // "error: 3999(…)" and its like
    QVector<ElementLayer> layers(1);
    const QPointF elementAt[] = {{595, 60}, {450, 399}, {0, 60}, {200, 0}};
    for (const QPointF& at : elementAt) {
        Element e(Point3d(), QStringLiteral("station Mission Street and 24th Street, west entrance"));
        e._screen_pos = {{at.x(), at.y(), 0}};
        layers[0].elements.push_back(e);
    }
    OverlayInput in = baseInput(w, h);
    in.nodes = &lone.g.net._nodes;
    in.flags = &lone.flags;
    in.showNodeInfo = true;
    in.data.evalMode = 3;  // degree: every node has an info label too
    in.layers = &layers;
    in.originLayer = 0;
    in.showRoutingElements = true;
    TimetableEntry supplier;
    supplier.kind = 0;
    supplier.name = QStringLiteral("supplier at the far end of the street");
    in.missionLabels = {{supplier, QPointF(599, 300)}, {supplier, QPointF(150, 399)}};
    const int offered = 2 * nodeCount + int(std::size(elementAt)) + int(in.missionLabels.size());

    for (bool black : {false, true}) {
        SCOPED_TRACE(black ? "black background" : "white background");
        in.blackBackground = black;
        const QColor background = black ? Qt::black : Qt::white;
        QImage image(w + 200, h + 200, QImage::Format_ARGB32);
        image.fill(background);
        QPainter p(&image);
        p.translate(100, 100);
        const OverlayOutput out = paintOverlay(p, in);
        p.end();

        EXPECT_EQ(int(out.labelBoxes.size()) + out.labelsHidden, offered);
        EXPECT_GE(out.labelBoxes.size(), 8u);
        expectApart(out.labelBoxes);
        for (const QRect& box : out.labelBoxes) EXPECT_TRUE(QRect(0, 0, w, h).contains(box)) << box.x() << "," << box.y();
        const QRect window(100, 100, w, h);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!window.contains(x, y) && image.pixelColor(x, y) != background) ++outside;
        EXPECT_EQ(outside, 0) << "drawn beyond the window's edge";
        // The group error at the right edge is drawn whole, ending at the edge.
        const QFontMetrics fm(in.labelFont);
        const int right = 100 + w - 1;
        EXPECT_GT(redPixels(image, QRect(right - 40, 100 + 120 - fm.ascent(), 40, 2 * fm.height())), 5);
        EXPECT_GT(redPixels(image, QRect(right - 140, 100 + 120 - fm.ascent(), 40, 2 * fm.height())), 5);
    }
}

// Labels keep off the fixed texts (the data text) and stand on a background that hides the map.
TEST(OverlayPainterTest, LabelsKeepOffTheDataTextAndStandOnABackground) {
    Lone lone(2, [](int i) { return QPointF(i == 0 ? 40 : 400, i == 0 ? 30 : 300); });
    QImage image(800, 600, QImage::Format_ARGB32);
    image.fill(QColor(40, 40, 40));  // a dark map
    OverlayInput in = baseInput(800, 600);
    in.nodes = &lone.g.net._nodes;
    in.flags = &lone.flags;
    in.showDataText = true;
    in.data.nodeCount = 2;
    QPainter p(&image);
    const OverlayOutput out = paintOverlay(p, in);
    p.end();
    ASSERT_EQ(out.labelBoxes.size(), 1u);  // node 0 lies under the data text
    EXPECT_EQ(out.labelsHidden, 1);
    const QRect box = out.labelBoxes[0];
    EXPECT_TRUE(box.contains(400, 300 - 2));
    // Inside the box only the background and the red text: nothing of the dark map shows through
    // enough to compete with the text.
    for (int y = box.top() + 1; y < box.bottom(); ++y)
        for (int x = box.left() + 1; x < box.right(); ++x)
            EXPECT_GT(qRed(image.pixel(x, y)), 130) << x << "," << y;
    // The data text's own background.
    EXPECT_GT(qGray(image.pixel(12, 12)), 130);
}

}  // namespace

namespace {

// What an extreme camera (an eye at 1e308) leaves for the overlay: node and mission positions far
// away, at infinity or not a number, a rubber band to such a node and a scale of no number. Nothing is
// anchored there, every placed box lies in the window, the band is drawn towards the far node inside
// the window only, and the scale bar shows only for a scale it can draw.
TEST(OverlayPainterTest, PositionsFarAwayOrNotFiniteNeverBecomePixelPositions) {
    const double far = 1e308, inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<QPointF> positions = {{far, far}, {-far, 100}, {inf, 100}, {100, -inf}, {nan, 100},
                                            {100, nan}, {nan, nan},  {3e9, 200}, {200, -3e9}, {-inf, inf}};
    const int n = int(positions.size());
    Lone lone(n, [&](int i) { return positions[i]; });
    OverlayInput in = baseInput(800, 600);
    in.nodes = &lone.g.net._nodes;
    in.flags = &lone.flags;
    in.showNodeInfo = true;
    in.data.evalMode = 3;  // degree: every node has an info label
    in.showRoutingElements = true;
    for (const QPointF& at : positions) {
        TimetableEntry order;
        order.kind = 0;
        order.name = "order";
        in.missionLabels.emplace_back(order, at);
    }
    in.connectActive = true;
    in.cursor = QPointF(400, 300);
    const QRect window(0, 0, 800, 600);
    QImage image(800, 600, QImage::Format_ARGB32);
    for (const double scale : {nan, inf, far, 1e6, 30.0}) {
        SCOPED_TRACE(scale);
        in.pixelsPer100 = scale;
        in.connectTo = QPointF(far, 300);
        const OverlayOutput out = paint(image, in);
        EXPECT_TRUE(out.labelBoxes.empty()) << out.labelBoxes.front().x();
        EXPECT_EQ(out.labelsHidden, 0);
        // The band runs from the cursor to the window's right edge.
        EXPECT_GT(redPixels(image, QRect(420, 295, 370, 10)), 100);
        EXPECT_EQ(redPixels(image, QRect(0, 295, 380, 10)), 0);
        // The scale bar (bottom left, row h - 10) only for the finite scale whose bar fits.
        const QRect ink = inkExtent(image, QRect(0, 580, 300, 20));
        if (scale == 30.0) {
            ASSERT_FALSE(ink.isNull());
            EXPECT_TRUE(window.contains(ink));
        } else {
            EXPECT_TRUE(ink.isNull()) << ink.x() << " " << ink.width();
        }
        // A band to a node of no position is not drawn at all.
        in.connectTo = QPointF(nan, 300);
        paint(image, in);
        EXPECT_EQ(redPixels(image, QRect(0, 295, 800, 10)), 0);
    }
    // The same nodes inside the window are labelled: the labels were left out for their positions.
    Lone near(n, [](int i) { return QPointF(40 + 70 * i, 100 + 40 * i); });
    in.nodes = &near.g.net._nodes;
    in.flags = &near.flags;
    in.connectActive = false;
    const OverlayOutput out = paint(image, in);
    EXPECT_GE(out.labelBoxes.size() + std::size_t(out.labelsHidden), std::size_t(n));
    for (const QRect& box : out.labelBoxes) EXPECT_TRUE(window.intersects(box));
}

}  // namespace
