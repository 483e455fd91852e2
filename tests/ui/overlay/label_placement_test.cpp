// The placement of the overlay's labels as boxes, without any drawing: no two drawn boxes intersect,
// every drawn box lies inside the view (moved in from an edge it reached over), the earlier offered box
// wins, and spreading the same anchors wider leaves room for more labels.
#include <gtest/gtest.h>

#include <random>

#include "label_placement.h"

namespace {

const QRect kWindow(0, 0, 1600, 1000);

// Labels of a typical size (a short text in the 8 point label font) at random anchors.
std::vector<QRect> randomLabels(int count, const QRect& area, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> x(area.left() - 60, area.right());
    std::uniform_int_distribution<int> y(area.top() - 10, area.bottom());
    std::uniform_int_distribution<int> width(30, 160);
    std::vector<QRect> boxes;
    for (int i = 0; i < count; ++i) boxes.emplace_back(x(rng), y(rng), width(rng), 14);
    return boxes;
}

int drawnCount(const std::vector<bool>& drawn) {
    return int(std::count(drawn.begin(), drawn.end(), true));
}

TEST(LabelPlacementTest, NoTwoDrawnBoxesIntersectAndEveryHiddenOneMetAnEarlierDrawnOne) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        for (const QRect& area : {kWindow, QRect(0, 0, 300, 200), QRect(40, 30, 300, 200)}) {
            const std::vector<QRect> boxes = randomLabels(2000, area, seed);
            LabelPlacement placement(area);
            std::vector<QRect> kept;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const QRect at = placement.inside(boxes[i]);
                if (placement.place(boxes[i])) {
                    const QRect drawn = placement.placed().back();
                    EXPECT_EQ(drawn, at) << seed << " " << i;
                    ASSERT_TRUE(area.contains(drawn)) << seed << " " << i;
                    EXPECT_EQ(drawn.size(), boxes[i].size());
                    for (const QRect& k : kept) ASSERT_FALSE(k.intersects(drawn)) << seed << " " << i;
                    kept.push_back(drawn);
                } else if (at.isEmpty()) {
                    EXPECT_FALSE(boxes[i].intersects(area)) << "only a box wholly outside cannot be moved in";
                } else {
                    // Left out only for an overlap, where it would stand, with a label drawn before it.
                    const bool met = std::any_of(kept.begin(), kept.end(),
                                                 [&](const QRect& k) { return k.intersects(at); });
                    EXPECT_TRUE(met) << seed << " " << i;
                }
            }
            EXPECT_EQ(placement.placedCount(), int(kept.size()));
            EXPECT_EQ(placement.hiddenCount(), int(boxes.size() - kept.size()));
            EXPECT_GT(placement.hiddenCount(), 0);  // crowded enough to test the rule
            EXPECT_EQ(placement.placed(), kept);
        }
    }
}

// The order of preference decides which of two overlapping labels is drawn.
TEST(LabelPlacementTest, TheEarlierOfferedLabelWins) {
    struct Case {
        QRect first, second;
        bool secondDrawn;
    };
    const Case cases[] = {
        {QRect(100, 100, 80, 14), QRect(150, 105, 80, 14), false},   // overlapping
        {QRect(150, 105, 80, 14), QRect(100, 100, 80, 14), false},   // the same pair offered the other way
        {QRect(100, 100, 80, 14), QRect(180, 100, 80, 14), true},    // side by side, touching
        {QRect(100, 100, 80, 14), QRect(100, 114, 80, 14), true},    // one under the other
        {QRect(100, 100, 80, 14), QRect(120, 104, 10, 4), false},    // inside
        {QRect(-50, -8, 80, 14), QRect(-20, -5, 80, 14), false},     // both reaching out of the window
        {QRect(-50, 400, 80, 14), QRect(-50, 900, 80, 14), true},    // both moved in, apart
        {QRect(1590, 980, 80, 14), QRect(1595, 985, 80, 14), false}, // both moved into one corner
        {QRect(1590, 950, 80, 14), QRect(1540, 980, 40, 14), true},  // moved in, beside the other
    };
    for (const Case& c : cases) {
        const std::vector<bool> drawn = placeLabels({c.first, c.second}, kWindow);
        EXPECT_TRUE(drawn[0]);
        EXPECT_EQ(drawn[1], c.secondDrawn) << c.first.x() << "," << c.first.y();
    }
    // A pile of labels at one anchor: only the first is drawn, whatever the pile's size.
    for (int size : {2, 20, 200}) {
        const std::vector<bool> drawn =
            placeLabels(std::vector<QRect>(size, QRect(900, 30, 120, 14)), kWindow);
        EXPECT_TRUE(drawn[0]);
        EXPECT_EQ(drawnCount(drawn), 1) << size;
    }
}

TEST(LabelPlacementTest, ReservedSpaceIsNeverCoveredAndEmptyLabelsAreNotCounted) {
    LabelPlacement placement(kWindow);
    placement.reserve(QRect(10, 10, 500, 200));  // the data text
    EXPECT_FALSE(placement.place(QRect(400, 150, 120, 14)));
    EXPECT_TRUE(placement.isCovered(20, 20));
    EXPECT_FALSE(placement.isCovered(600, 20));
    EXPECT_TRUE(placement.place(QRect(510, 150, 120, 14)));
    EXPECT_FALSE(placement.place(QRect()));
    EXPECT_EQ(placement.placedCount(), 1);
    EXPECT_EQ(placement.hiddenCount(), 1);
    placement.hide();
    EXPECT_EQ(placement.hiddenCount(), 2);
}

// The same labels with their anchors spread wider about the window's centre (zooming in): more of
// them are drawn, and nearly every one in sight once they are far apart. As in the overlay, only
// labels whose anchor is in sight are offered.
TEST(LabelPlacementTest, MoreLabelsAreDrawnWhenTheSameAnchorsAreSpreadWider) {
    std::mt19937 rng(7);
    std::normal_distribution<double> offset(0.0, 12.0);
    std::vector<QPointF> anchors;
    for (int i = 0; i < 60; ++i) anchors.emplace_back(offset(rng), offset(rng));
    const QPointF centre = kWindow.center();
    int previous = 0;
    std::vector<int> counts, inSight;
    for (double zoom : {1.0, 2.0, 4.0, 8.0, 16.0, 64.0}) {  // 64: far apart, many out of sight
        std::vector<QRect> boxes;
        for (const QPointF& a : anchors) {
            const QPointF p = centre + a * zoom;
            if (kWindow.contains(p.toPoint())) boxes.emplace_back(int(p.x()), int(p.y()) - 11, 110, 14);  // "unreachable node: 1234(1)"
        }
        const int drawn = drawnCount(placeLabels(boxes, kWindow));
        counts.push_back(drawn);
        inSight.push_back(int(boxes.size()));
        if (zoom <= 8.0) {
            ASSERT_EQ(inSight.back(), int(anchors.size())) << zoom;
            EXPECT_GE(drawn, previous) << zoom;
        }
        previous = drawn;
    }
    EXPECT_LT(counts.front(), 10);
    EXPECT_GT(counts[3], 2 * counts.front());
    EXPECT_GT(inSight.back(), 5);
    EXPECT_LT(inSight.back(), int(anchors.size()));
    EXPECT_GE(counts.back(), inSight.back() * 9 / 10);  // far apart: nearly all in sight are drawn
}

// A label at any edge or corner of the view, short or long: drawn inside the view, moved in by the
// least shift (its size kept), or left out and counted when it cannot fit.
TEST(LabelPlacementTest, ALabelReachingOverAnEdgeIsMovedInsideOrLeftOutAndCounted) {
    const QRect view(0, 0, 800, 600);
    struct Case {
        const char* where;
        QRect box;
        QRect placed;  // empty: left out
    };
    const Case cases[] = {
        {"inside", QRect(100, 100, 120, 14), QRect(100, 100, 120, 14)},
        {"touching the right edge", QRect(680, 100, 120, 14), QRect(680, 100, 120, 14)},
        {"right edge", QRect(760, 100, 120, 14), QRect(680, 100, 120, 14)},
        {"left edge", QRect(-30, 100, 120, 14), QRect(0, 100, 120, 14)},
        {"top edge", QRect(300, -9, 120, 14), QRect(300, 0, 120, 14)},
        {"bottom edge", QRect(300, 595, 120, 14), QRect(300, 586, 120, 14)},
        {"top-left corner", QRect(-5, -5, 120, 14), QRect(0, 0, 120, 14)},
        {"top-right corner", QRect(799, -12, 120, 14), QRect(680, 0, 120, 14)},
        {"bottom-left corner", QRect(-119, 599, 120, 14), QRect(0, 586, 120, 14)},
        {"bottom-right corner", QRect(799, 599, 120, 14), QRect(680, 586, 120, 14)},
        {"long text at the right edge", QRect(700, 300, 790, 14), QRect(10, 300, 790, 14)},
        {"as wide as the view", QRect(5, 300, 800, 14), QRect(0, 300, 800, 14)},
        {"wider than the view", QRect(0, 300, 801, 14), QRect()},
        {"taller than the view", QRect(10, -20, 100, 640), QRect()},
        {"wholly outside", QRect(-200, 100, 120, 14), QRect()},
        {"wholly below", QRect(300, 600, 120, 14), QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        LabelPlacement placement(view);
        EXPECT_EQ(placement.place(c.box), !c.placed.isEmpty());
        if (c.placed.isEmpty()) {
            EXPECT_EQ(placement.placedCount(), 0);
            EXPECT_EQ(placement.hiddenCount(), 1);
        } else {
            ASSERT_EQ(placement.placedCount(), 1);
            EXPECT_EQ(placement.placed().back(), c.placed);
            EXPECT_TRUE(view.contains(placement.placed().back()));
            EXPECT_EQ(placement.hiddenCount(), 0);
        }
    }
    // Moved in from the edge onto a label already there: left out and counted.
    LabelPlacement placement(view);
    ASSERT_TRUE(placement.place(QRect(680, 100, 120, 14)));
    EXPECT_FALSE(placement.place(QRect(790, 105, 120, 14)));
    EXPECT_EQ(placement.hiddenCount(), 1);
    // Beside the reserved data text, a label moved in from the left edge would cover it.
    placement.reserve(QRect(0, 200, 100, 50));
    EXPECT_FALSE(placement.place(QRect(-60, 220, 80, 14)));
    EXPECT_EQ(placement.hiddenCount(), 2);
}

}  // namespace
