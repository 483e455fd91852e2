// The placement of the overlay's labels as boxes, without any drawing: no two drawn boxes intersect,
// the earlier offered box wins, and spreading the same anchors wider leaves room for more labels.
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
        for (const QRect& area : {kWindow, QRect(0, 0, 300, 200)}) {
            const std::vector<QRect> boxes = randomLabels(2000, area, seed);
            LabelPlacement placement(area);
            std::vector<bool> drawn;
            for (const QRect& b : boxes) drawn.push_back(placement.place(b));
            std::vector<QRect> kept;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                if (drawn[i]) {
                    for (const QRect& k : kept) ASSERT_FALSE(k.intersects(boxes[i])) << seed << " " << i;
                    kept.push_back(boxes[i]);
                } else {
                    // Left out only for an overlap with a label drawn before it.
                    const bool met = std::any_of(kept.begin(), kept.end(),
                                                 [&](const QRect& k) { return k.intersects(boxes[i]); });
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
        {QRect(-500, 400, 80, 14), QRect(-500, 900, 80, 14), true},  // far out, apart
        {QRect(1590, 990, 80, 14), QRect(1600, 995, 80, 14), false},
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
// them are drawn, and every one once they are far enough apart.
TEST(LabelPlacementTest, MoreLabelsAreDrawnWhenTheSameAnchorsAreSpreadWider) {
    std::mt19937 rng(7);
    std::normal_distribution<double> offset(0.0, 12.0);
    std::vector<QPointF> anchors;
    for (int i = 0; i < 60; ++i) anchors.emplace_back(offset(rng), offset(rng));
    const QPointF centre = kWindow.center();
    int previous = 0;
    std::vector<int> counts;
    for (double zoom : {1.0, 2.0, 4.0, 8.0, 16.0, 64.0, 1000.0}) {  // 1000: far apart, most out of sight
        std::vector<QRect> boxes;
        for (const QPointF& a : anchors) {
            const QPointF p = centre + a * zoom;
            boxes.emplace_back(int(p.x()), int(p.y()) - 11, 110, 14);  // "unreachable node: 1234(1)"
        }
        const int drawn = drawnCount(placeLabels(boxes, kWindow));
        counts.push_back(drawn);
        EXPECT_GE(drawn, previous) << zoom;
        previous = drawn;
    }
    EXPECT_LT(counts.front(), 10);
    EXPECT_GT(counts[3], 2 * counts.front());
    EXPECT_EQ(counts.back(), int(anchors.size()));
}

}  // namespace
