// The overlay painter on an image: what is drawn where, and the node-label flags kept between frames.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

}  // namespace
