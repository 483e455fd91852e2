// The colour legend without a window: which measure it names with which range, when it follows the
// node values and when it drops them, where it sits and what it paints, and that it hides with the
// overlay's data text.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cfloat>

#include "color_legend.h"
#include "eval_mode.h"
#include "network/graph_fixture.h"
#include "overlay_painter.h"

namespace {

ColorLegend legendOf(const char* title, const char* low, const char* high) {
    ColorLegend l;
    l.title = title;
    l.low = low;
    l.high = high;
    return l;
}

NodeLegendInput ranged(int mode, double bottom, double peak, double rawPeak) {
    NodeLegendInput in;
    in.mode = mode;
    in.bottom = bottom;
    in.peak = peak;
    in.rawPeak = rawPeak;
    return in;
}

TEST(ColorLegendTest, NamesTheMeasureOfTheJobWithTheRangeOfItsColours) {
    NodeLegendInput held = ranged(mode_betweenness, 0.2, 0.6, 900);
    held.hold = true;
    NodeLegendInput picked = ranged(mode_minimax_to_go_destinations, 0.1, 0.9, 2400);
    picked.destinationCount = 3;
    NodeLegendInput heldDistance = ranged(mode_cost_alt, 0.2, 0.6, 800);
    heldDistance.hold = true;
    NodeLegendInput parking;
    parking.mode = mode_parking_capacity;
    parking.statusText = "0.00125 ~ 0.0031";
    const struct {
        NodeLegendInput in;
        const char* title;
        const char* low;
        const char* high;
        bool held;
    } cases[] = {
        {ranged(mode_degree, 0, 1, 5), "Degree Centrality", "0", "1", false},
        {ranged(mode_minisum_to_come, 0.25, 0.75, 40000), "Closeness Centrality(to come)", "0.25", "0.75",
         false},
        {ranged(mode_pagerank, 0, 1, 3.5), "Page Rank", "0", "1", false},
        {picked, "Mini Max(to go to 3 node(s))", "0.1", "0.9", false},
        // A held range: its own ends, marked.
        {held, "Betweenness Centrality", "0.2", "0.6", true},
        {ranged(mode_cost, 0, 0, 800), "distance", "0 m", "800 m", false},
        {heldDistance, "distance", "0 m", "0.4 m", true},
        {parking, "parking capacity", "0.00125", "0.0031", false},
    };
    for (const auto& c : cases) {
        const std::optional<ColorLegend> l = nodeLegend(c.in);
        ASSERT_TRUE(l.has_value()) << c.title;
        EXPECT_EQ(l->title, QString(c.title));
        EXPECT_EQ(l->low, QString(c.low)) << c.title;
        EXPECT_EQ(l->high, QString(c.high)) << c.title;
        EXPECT_EQ(l->held, c.held) << c.title;
        EXPECT_EQ(legendTitle(*l), c.held ? QString(c.title) + " (peak hold)" : QString(c.title));
    }
}

TEST(ColorLegendTest, NoLegendWhereTheColoursShowNoMeasureWithARange) {
    NodeLegendInput stopped;
    stopped.mode = mode_parking_capacity;
    stopped.statusText = "find parking capacity";
    NodeLegendInput noLayer = stopped;
    noLayer.statusText = "no parking layer";
    NodeLegendInput flat = stopped;
    flat.statusText = "0.5 ~ 0.5";
    const NodeLegendInput cases[] = {
        ranged(mode_degree, 3, 3, 3),               // every value the same: no value was written
        ranged(mode_degree, DBL_MAX, -DBL_MAX, 0),  // no counted node
        ranged(mode_sphere_to_come, 0, 1, 1),       // catchment areas
        ranged(mode_unsolved_nodes, 0, 1, 1),       // marked nodes
        ranged(mode_kmeans_network, 0, 1, 1),
        ranged(mode_routing, 0, 1, 1),
        ranged(mode_none, 0, 1, 1),
        ranged(mode_cost, 0, 0, 0),  // nothing reached beyond the root
        stopped,
        noLayer,
        flat,
    };
    for (const NodeLegendInput& in : cases)
        EXPECT_FALSE(nodeLegend(in).has_value()) << in.mode << " " << in.statusText.toStdString();
}

TEST(ColorLegendTest, LayerPassCountsSpanTheSmallestAndLargestCount) {
    TestGraph g;
    g.nodes(3);
    NodeLegendInput in;
    in.mode = mode_betweeness_layer_o_d;
    in.nodes = &g.net._nodes;
    for (Node* n : g.n) n->_pass_count = 2;
    EXPECT_FALSE(nodeLegend(in).has_value());
    g.n[1]->_pass_count = 12.5;
    const std::optional<ColorLegend> l = nodeLegend(in);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->title, QStringLiteral("pass count layer origin(s) to layer destination(s)"));
    EXPECT_EQ(l->low, QStringLiteral("2"));
    EXPECT_EQ(l->high, QStringLiteral("12.5"));
}

TEST(ColorLegendTest, TheEdgeColoursAddTheirOwnLegend) {
    const ColorLegend node = legendOf("Degree Centrality", "0", "1");
    const ColorLegend slope = *edgeLegend(2);
    const ColorLegend openness = *edgeLegend(3);
    EXPECT_EQ(slope.low, QStringLiteral("1"));
    EXPECT_EQ(slope.high, QStringLiteral("1.3"));
    EXPECT_EQ(openness.title, QStringLiteral("openness"));
    EXPECT_FALSE(edgeLegend(0).has_value());
    EXPECT_FALSE(edgeLegend(1).has_value());
    const struct {
        bool hasNode, heatColors, showEdges;
        int edgeMode;
        bool hasOpenness;
        std::vector<ColorLegend> shown;
    } cases[] = {
        {true, true, true, 0, false, {node}},
        {true, false, true, 0, false, {}},      // grey nodes, plain edges
        {true, false, true, 1, false, {node}},  // the edges show the node values
        {true, false, false, 1, false, {}},     // ... but are hidden
        {true, true, true, 2, false, {node, slope}},
        {false, true, true, 2, false, {slope}},
        {true, true, false, 2, false, {node}},
        {true, true, true, 3, false, {node}},  // no openness computed: the edges keep their colour
        {true, true, true, 3, true, {node, openness}},
        {false, true, true, 0, false, {}},
    };
    for (const auto& c : cases) {
        LegendDrawing d;
        d.heatColors = c.heatColors;
        d.showEdges = c.showEdges;
        d.edgeColorMode = c.edgeMode;
        d.hasOpenness = c.hasOpenness;
        const std::optional<ColorLegend> n = c.hasNode ? std::optional<ColorLegend>(node) : std::nullopt;
        EXPECT_EQ(shownLegends(n, d), c.shown) << c.hasNode << c.heatColors << c.showEdges << c.edgeMode;
    }
}

TEST(ColorLegendTest, OpennessValuesAreFoundOnAnyEdge) {
    TestGraph g;
    g.nodes(3);
    g.edge(0, 1, 1.0);
    Edge* e = g.edge(1, 2, 1.0);
    EXPECT_FALSE(anyOpennessValues(g.net._edges));
    e->_end_values = {0.3, 0.4};
    EXPECT_TRUE(anyOpennessValues(g.net._edges));
}

TEST(ColorLegendTest, TheFingerprintFollowsEveryDisplayValueAndTheNodeList) {
    TestGraph g;
    g.nodes(4);
    const std::uint64_t a = displayValuesFingerprint(g.net._nodes);
    EXPECT_EQ(displayValuesFingerprint(g.net._nodes), a);
    g.n[2]->_value = 1e-12;
    const std::uint64_t b = displayValuesFingerprint(g.net._nodes);
    EXPECT_NE(b, a);
    g.n[2]->_value = 0.0;
    EXPECT_EQ(displayValuesFingerprint(g.net._nodes), a);
    std::vector<Node*> fewer(g.net._nodes.begin(), g.net._nodes.end() - 1);
    EXPECT_NE(displayValuesFingerprint(fewer), a);
}

// The legend belongs to the values a measure left: a later job that shows no measure keeps it while
// the values stay, anything that changes them drops it.
TEST(ColorLegendTest, TheTrackerKeepsTheLegendWithTheValuesItDescribes) {
    NodeLegendTracker t;
    NodeLegendInput degree = ranged(mode_degree, 0, 1, 5);
    degree.statusText = "Degree Centrality 0 ~ 1 (1 ~ 5)";
    NodeLegendInput closeness = ranged(mode_minisum_to_come, 0, 1, 900);
    closeness.statusText = "Closeness Centrality(to come) 0 ~ 1 (0.5 ~ 0.9 km)";
    const NodeLegendInput routing = ranged(mode_routing, 0, 1, 900);
    const std::uint64_t A = 11, B = 12, C = 13, D = 14;

    EXPECT_FALSE(t.update(false, 0, degree, A)) << "no job has ended";
    EXPECT_FALSE(t.update(true, 1, degree, A)) << "the first job still runs";
    ASSERT_TRUE(t.update(false, 1, degree, A));
    EXPECT_EQ(t.update(false, 1, degree, A)->title, QStringLiteral("Degree Centrality"));

    // The next job runs: the colours still show degree until it changes the values.
    EXPECT_EQ(t.update(true, 2, closeness, A)->title, QStringLiteral("Degree Centrality"));
    EXPECT_FALSE(t.update(true, 2, closeness, B));
    EXPECT_EQ(t.update(false, 2, closeness, C)->title, QStringLiteral("Closeness Centrality(to come)"));

    // A routing job leaves the values: the legend stays.
    EXPECT_EQ(t.update(false, 3, routing, C)->title, QStringLiteral("Closeness Centrality(to come)"));
    // A panel resets the values: the legend goes, and stays away.
    EXPECT_FALSE(t.update(false, 3, routing, D));
    EXPECT_FALSE(t.update(false, 3, closeness, C)) << "no new job: the stored values are not taken again";
    EXPECT_FALSE(t.update(false, 4, routing, D));
    // A job whose measure has an empty range writes no values: no legend either.
    EXPECT_FALSE(t.update(false, 5, ranged(mode_degree, 2, 2, 2), D));
    EXPECT_TRUE(t.update(false, 6, degree, A));
}

// A job that stopped, or lacked its input (no picked nodes, no root, no layers), leaves the values and
// the stored range of the measure before it: its legend stays, and the stale range is never shown
// under the new measure's name. A job that left its measure does get its legend, also when its values
// equal the ones before (closeness to come and to go of a network without one-way streets).
TEST(ColorLegendTest, OnlyAJobThatLeftItsMeasureGivesTheLegendOfItsMode) {
    TestGraph g;
    g.nodes(3);
    auto job = [](int mode, const char* status) {
        NodeLegendInput in = ranged(mode, 0, 1, 5);  // the range the degree job stored
        in.statusText = status;
        return in;
    };
    NodeLegendInput layerPasses =
        job(mode_betweeness_layer_o_d, "pass counts from 3 element(s) to 2 element(s)");
    layerPasses.nodes = &g.net._nodes;
    g.n[0]->_pass_count = 2;
    g.n[1]->_pass_count = 12;  // left by an earlier layer job
    NodeLegendInput pickedNone = job(mode_minisum_from_o, "no picked nodes: set the nodes first");
    pickedNone.destinationCount = 0;
    const std::uint64_t A = 21, B = 22;
    const struct {
        NodeLegendInput in;
        std::uint64_t fingerprint;
        const char* title;  // the legend after the job
    } jobs[] = {
        {job(mode_degree, "Degree Centrality 0 ~ 1 (1 ~ 5)"), A, "Degree Centrality"},
        {pickedNone, A, "Degree Centrality"},
        {job(mode_minisum_to_come, "evaluating closeness centrality...."), A,
         "Degree Centrality"},  // stopped
        {job(mode_betweenness_to_destination, "no target node: pick a target first"), A, "Degree Centrality"},
        {job(mode_cost, "no root node: pick a root first"), A, "Degree Centrality"},
        {job(mode_parking_capacity, "no parking layer"), A, "Degree Centrality"},
        {layerPasses, A, "Degree Centrality"},  // stopped: nothing counted
        // The same values, but the status names the measure the job left.
        {job(mode_minisum_to_go, "Closeness Centrality(to go) 0 ~ 1 (3 ~ 9 km)"), A,
         "Closeness Centrality(to go)"},
        {layerPasses, B, "pass count layer origin(s) to layer destination(s)"},
        {job(mode_cost, "0 ~ 800 m"), A, "distance"},
    };
    NodeLegendTracker t;
    std::uint64_t generation = 0, before = 0;
    for (const auto& j : jobs) {
        t.update(true, ++generation, j.in, before);  // a pass while the job runs
        before = j.fingerprint;
        const std::optional<ColorLegend> l = t.update(false, generation, j.in, j.fingerprint);
        ASSERT_TRUE(l.has_value()) << generation;
        EXPECT_EQ(l->title.toStdString(), j.title)
            << "job " << generation << ": " << j.in.statusText.toStdString();
    }
}

// A job changes the values while it runs (it zeroes them first): the legend goes. Stopped, the job
// puts the values back, and with the measure's colours the legend comes back. A job that ends with
// other values (finished, or reset by a panel meanwhile) leaves none.
TEST(ColorLegendTest, AStoppedJobThatPutTheValuesBackBringsTheLegendBack) {
    NodeLegendInput degree = ranged(mode_degree, 0, 1, 5);
    degree.statusText = "Degree Centrality 0 ~ 1 (1 ~ 5)";
    NodeLegendInput stopped = ranged(mode_minisum_to_come, 0, 1, 5);
    stopped.statusText = "stopped: evaluating closeness centrality";
    NodeLegendInput agents = ranged(mode_agents, 0, 1, 5);
    agents.statusText = "stopped: agents processing";
    const std::uint64_t A = 31, zeroed = 32, other = 33;
    NodeLegendTracker t;
    ASSERT_TRUE(t.update(false, 1, degree, A));
    std::uint64_t generation = 1;
    for (const NodeLegendInput& job : {stopped, agents}) {
        ++generation;
        EXPECT_FALSE(t.update(true, generation, job, zeroed)) << "the values shown are not degree's";
        const std::optional<ColorLegend> back = t.update(false, generation, job, A);
        ASSERT_TRUE(back.has_value()) << qPrintable(job.statusText);
        EXPECT_EQ(back->title, QStringLiteral("Degree Centrality"));
        EXPECT_EQ(back->high, QStringLiteral("1"));
    }
    EXPECT_FALSE(t.update(true, 10, stopped, zeroed));
    EXPECT_FALSE(t.update(false, 10, stopped, other)) << "the job ended with values of no measure";
    EXPECT_FALSE(t.update(false, 10, stopped, A)) << "no job ended since";
}

TEST(ColorLegendTest, LegendsStackInTheTopRightCornerInsideTheWindow) {
    const QFont font("Helvetica", 11);
    const ColorLegend shortOne = legendOf("Degree Centrality", "0", "1");
    ColorLegend longOne =
        legendOf("Closeness Centrality(to come from 12 node(s) )", "1.23457e-05", "0.000345679");
    longOne.held = true;
    for (const int w : {1400, 800}) {
        const std::vector<LegendPlace> p = legendPlaces({shortOne, longOne}, w, font);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].box.right(), w - 11) << w;
        EXPECT_EQ(p[0].box.top(), 10);
        EXPECT_EQ(p[1].box.right(), w - 11);
        EXPECT_GT(p[1].box.top(), p[0].box.bottom()) << "one under the other";
        EXPECT_GE(p[0].bar.width(), 200);
        const QFontMetrics fm(font);
        EXPECT_GE(p[1].title.width(), fm.horizontalAdvance(legendTitle(longOne)));
        EXPECT_GT(p[1].box.width(), p[0].box.width());
        for (const LegendPlace& place : p) {
            for (const QRect& r : {place.title, place.bar, place.low, place.high})
                EXPECT_TRUE(place.box.contains(r)) << w;
            EXPECT_GT(place.bar.top(), place.title.bottom());
            EXPECT_GT(place.low.top(), place.bar.bottom());
            EXPECT_EQ(place.low.top(), place.high.top());
        }
    }
    // A window narrower than a legend: the box stays inside it.
    const std::vector<LegendPlace> narrow = legendPlaces({longOne}, 150, font);
    EXPECT_GE(narrow[0].box.left(), 0);
    EXPECT_LE(narrow[0].box.right(), 150);
}

QColor at(const QImage& image, QPoint p) {
    return image.pixelColor(p);
}

TEST(ColorLegendTest, TheBarRunsFromBlueThroughGreenToRedUnderItsTitle) {
    const QFont font("Helvetica", 11);
    const ColorLegend legend = legendOf("Degree Centrality", "0", "1");
    for (const bool black : {false, true}) {
        QImage image(900, 300, QImage::Format_ARGB32);
        image.fill(black ? Qt::black : Qt::white);
        {
            QPainter p(&image);
            paintLegends(p, {legend}, 900, font, black);
        }
        const LegendPlace place = legendPlaces({legend}, 900, font)[0];
        const int y = place.bar.center().y();
        EXPECT_EQ(at(image, {place.bar.left(), y}), QColor(0, 0, 255));
        EXPECT_EQ(at(image, {place.bar.right(), y}), QColor(255, 0, 0));
        const QColor mid = at(image, {place.bar.left() + place.bar.width() / 2, y});
        EXPECT_GT(mid.green(), 200);
        EXPECT_LT(mid.red(), 60);
        // The title is written in the ink of the background.
        int ink = 0;
        for (int yy = place.title.top(); yy <= place.title.bottom(); ++yy)
            for (int x = place.title.left(); x <= place.title.right(); ++x) {
                const int g = qGray(image.pixel(x, yy));
                if (black ? g > 160 : g < 100) ++ink;
            }
        EXPECT_GT(ink, 30) << black;
        // Nothing outside the box.
        EXPECT_EQ(at(image, {place.box.left() - 3, y}), black ? QColor(Qt::black) : QColor(Qt::white));
    }
}

TEST(ColorLegendTest, TheOverlayDrawsTheLegendsOnlyWithItsDataText) {
    const QFont font("Helvetica", 11);
    const ColorLegend legend = legendOf("Degree Centrality", "0", "1");
    const LegendPlace place = legendPlaces({legend}, 1000, font)[0];
    for (const bool shown : {true, false}) {
        QImage image(1000, 700, QImage::Format_ARGB32);
        image.fill(Qt::white);
        OverlayInput in;
        in.w = 1000;
        in.h = 700;
        in.rect = QRectF(0, 0, 1000, 700);
        in.dataFont = font;
        in.labelFont = QFont("Helvetica", 8);
        in.messageFont = QFont("Helvetica", 20);
        in.showDataText = shown;
        in.legends = {legend};
        {
            QPainter p(&image);
            paintOverlay(p, in);
        }
        const QColor right = at(image, {place.bar.right(), place.bar.center().y()});
        EXPECT_EQ(right == QColor(255, 0, 0), shown);
    }
}

}  // namespace
