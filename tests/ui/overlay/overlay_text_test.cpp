// The overlay's texts: progress line, data text, edge-type rows, scale bar, timetable, node labels.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cfloat>
#include <cmath>
#include <limits>

#include "eval_mode.h"
#include "network/graph_fixture.h"
#include "overlay_text.h"

namespace {

TEST(OverlayStatusTest, RewritesByStage) {
    EXPECT_EQ(rewriteStatus("anything", false, 12.345, 0, false, 1.0), "file loading. 12.35%");
    EXPECT_EQ(rewriteStatus("generating network...", true, 50, 0, false, 1.0), "generating network.. 50.00%");
    // The rewritten text keeps its key word, so the next frame matches again.
    EXPECT_EQ(rewriteStatus("generating network.. 50.00%", true, 51, 0, false, 1.0),
              "generating network.. 51.00%");
    EXPECT_EQ(rewriteStatus("evaluating network...", true, 7.5, mode_degree, true, 0.25),
              "evaluating.. 7.50%");
    EXPECT_EQ(rewriteStatus("evaluating network...", true, 7.5, mode_kriging_contour, true, 0.25),
              "evaluating.. 25.000%");
    EXPECT_EQ(rewriteStatus("evaluating network...", true, 7.5, mode_contour, true, 1.0),
              "evaluating.. 7.50%");
    EXPECT_EQ(rewriteStatus("evaluating network...", true, 7.5, mode_contour, false, 0.5),
              "evaluating.. 7.50%");
    EXPECT_EQ(rewriteStatus("Generating", true, 7.5, 0, false, 1.0), "Generating");  // case-sensitive
}

TEST(OverlayStatusTest, ProgressAlphaFallsOver1500ms) {
    EXPECT_EQ(progressAlpha(0, 0), 200);
    EXPECT_EQ(progressAlpha(1, 499), 51);
    EXPECT_EQ(progressAlpha(1, 500), 200);
}

DataTextInput baseData() {
    DataTextInput in;
    in.nodeCount = 12;
    in.edgeCount = 15;
    in.edgeLengthAverage = 33.5;
    in.statusText = "status\n";
    in.pathMapCount = 3;
    return in;
}

TEST(OverlayDataTextTest, NoRoutesNoPathLines) {
    const QString s = dataText(baseData());
    EXPECT_EQ(s, "12 node(s) \n15 edge(s) \nedge length average = 33.5\nstatus\npath map: 3\n");
}

// The measure's status text ends without a line break: it still gets its own line.
TEST(OverlayDataTextTest, EachPieceOnItsOwnLine) {
    DataTextInput in = baseData();
    in.statusText = "Degree Centrality 0 ~ 1 (1 ~ 5)";
    EXPECT_EQ(dataText(in), "12 node(s) \n15 edge(s) \nedge length average = 33.5\n"
                            "Degree Centrality 0 ~ 1 (1 ~ 5)\npath map: 3\n");
    in.statusText.clear();  // no status: no empty line
    EXPECT_EQ(dataText(in), "12 node(s) \n15 edge(s) \nedge length average = 33.5\npath map: 3\n");
}

TEST(OverlayDataTextTest, RoutesWithMarkAndMinutes) {
    DataTextInput in = baseData();
    in.routes = {{5, 81.0, 90.25}, {3, 80.0, 80.0}};
    in.currentPath = 0;  // counts back from the newest: route 2 is marked
    const QString s = dataText(in);
    EXPECT_TRUE(s.contains("2 path(s)\n"));
    EXPECT_TRUE(s.contains(" route 1: 5 nodes 81.0(90.2) m 2min\n") ||
                s.contains(" route 1: 5 nodes 81.0(90.3) m 2min\n"));
    EXPECT_TRUE(s.contains("*route 2: 3 nodes 80.0(80.0) m 1min\n"));
    in.currentPath = -1;
    EXPECT_FALSE(dataText(in).contains("*"));
}

// A long route list: the data text keeps a few lines and says how many more the data board lists.
TEST(OverlayDataTextTest, LongRouteListIsCutToAFewLines) {
    struct Case {
        int routes;
        int lines;         // route lines shown
        const char* more;  // the closing line, or nullptr
    };
    const Case cases[] = {{kDataTextRouteLines, kDataTextRouteLines, nullptr},
                          {kDataTextRouteLines + 1, kDataTextRouteLines, "\u2026 and 1 more\n"},
                          {400, kDataTextRouteLines, "\u2026 and 395 more\n"}};
    for (const Case& c : cases) {
        DataTextInput in = baseData();
        for (int i = 0; i < c.routes; ++i) in.routes.push_back({3, 100.0 + i, 100.0 + i});
        const QString s = dataText(in);
        EXPECT_TRUE(s.contains(QString("%1 path(s)\n").arg(c.routes))) << c.routes;
        EXPECT_EQ(s.count(QRegularExpression("route \\d+: ")), c.lines) << c.routes;
        EXPECT_TRUE(s.contains(QString(" route %1: ").arg(c.lines))) << c.routes;
        EXPECT_FALSE(s.contains(QString(" route %1: ").arg(c.lines + 1))) << c.routes;
        if (c.more)
            EXPECT_TRUE(s.contains(QString::fromUtf8(c.more))) << c.routes;
        else
            EXPECT_FALSE(s.contains("more")) << c.routes;
        EXPECT_TRUE(s.endsWith("path map: 3\n")) << c.routes;  // the pieces after the list follow
    }
}

struct PeakCase {
    int mode;
    const char* piece;
};

void PrintTo(const PeakCase& c, std::ostream* os) {
    *os << "mode" << c.mode;
}

class OverlayPeakTest : public ::testing::TestWithParam<PeakCase> {};

TEST_P(OverlayPeakTest, UnitsAndDivisors) {
    DataTextInput in = baseData();
    in.holdPeakBottom = true;
    in.evalMode = GetParam().mode;
    in.bottom = 0.25;
    in.peak = 0.75;
    in.rawBottom = 1500;
    in.rawPeak = 3000;
    EXPECT_TRUE(dataText(in).endsWith(GetParam().piece)) << qPrintable(dataText(in));
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayPeakTest,
                         ::testing::Values(PeakCase{5, "\npeak hold  0.25 ~ 0.75 (1.5 ~ 3 km)"},
                                           PeakCase{6, "\npeak hold  0.25 ~ 0.75 (1500 ~ 3000)"},
                                           PeakCase{7, "\npeak hold  0.25 ~ 0.75 (1500 ~ 3000 m)"},
                                           PeakCase{8, "\npeak hold  0.25 ~ 0.75 (1500 ~ 3000)"},
                                           PeakCase{1, "\npeak hold  0.25 ~ 0.75 (1500 ~ 3000 count(s))"},
                                           PeakCase{14, "\npeak hold  1500 ~ 3000 m"}));

TEST(OverlayDataTextTest, WardClustersAndEditPanelLine) {
    DataTextInput in = baseData();
    in.evalMode = mode_ward_network;
    in.wardClusterCount = 4;
    in.hasEditPanel = true;
    in.upLoadLabel = "up: 1";
    in.downLoadLabel = "down: 2";
    const QString s = dataText(in);
    EXPECT_TRUE(s.contains("up: 1 / down: 2\nstatus\npath map: 3\n 4\n"));
}

TEST(OverlayEdgeTypeTest, RowsLookUpWithoutInserting) {
    const std::map<int, double> types{{0, 0.5}, {1, 0.0}, {3, 1.0}};
    EXPECT_EQ(edgeTypeRow("road:off", 0, types), "\nroad:off");
    EXPECT_EQ(edgeTypeRow("road:0.5", 0, types), "\nroad:2");
    EXPECT_EQ(edgeTypeRow("rail:0", 1, types), "\nrail:inf");  // weight 0, no division
    EXPECT_EQ(edgeTypeRow("", 2, types), "");                  // id without a row or weight
    EXPECT_EQ(edgeTypeRow("path:2", 7, types), "\npath:2");    // no weight: shown as it is

    DataTextInput in = baseData();
    in.edgeTypes = types;
    in.edgeTypeLabels = QStringList{"road:0.5", "rail:0", "", "foot:1"};
    const QString s = dataText(in);
    EXPECT_TRUE(s.endsWith("path map: 3\n\nroad:2\nrail:inf\nfoot:1"));
    EXPECT_EQ(in.edgeTypes.size(), 3u);
}

struct BarCase {
    double p;
    const char* label;
    double length;
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << "p" << c.p;
}

class ScaleBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(ScaleBarTest, FirstStepShorterThanAFifth) {
    const ScaleBar bar = scaleBar(GetParam().p, 1000.0);
    EXPECT_EQ(bar.label, GetParam().label);
    EXPECT_DOUBLE_EQ(bar.length, GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleBarTest,
                         ::testing::Values(BarCase{30, "100 m", 30}, BarCase{5, "1 Km", 50},
                                           BarCase{1.5, "10 Km", 150}, BarCase{200, "10 m", 20},
                                           BarCase{2000, "1 m", 20}, BarCase{2, "1 Km", 20}));

TEST(OverlayTimetableTest, RowsByKind) {
    const QDate day(2024, 5, 1);
    TimetableEntry order;
    order.kind = 1;
    order.name = "A";
    order.start = QDateTime(day, QTime(3, 0));
    order.end = QDateTime(day, QTime(18, 0));
    order.arrival = QDateTime(day, QTime(10, 5));
    order.status = "ok";
    EXPECT_EQ(timetableText(order), "A time free 10:05 ok");
    order.start = QDateTime(day, QTime(9, 30));
    order.items = QStringList{"milk", "bread"};
    EXPECT_EQ(timetableText(order), "A 09:30 - 18:00 10:05 ok (milkbread)");
    TimetableEntry supplier = order;
    supplier.kind = 0;
    supplier.items.clear();
    supplier.start = QDateTime(day, QTime(3, 0));
    EXPECT_EQ(timetableText(supplier), "A 03:00 - 18:00 10:05 ok");
    TimetableEntry origin;
    origin.kind = 2;
    EXPECT_EQ(timetableText(origin), "origin");
    origin.kind = 3;
    EXPECT_EQ(timetableText(origin), "");
    EXPECT_EQ(missionMapLabel(3, "x"), "HUB");
    EXPECT_EQ(missionMapLabel(2, "x"), "origin");
    EXPECT_EQ(missionMapLabel(0, "x"), "x");
    EXPECT_EQ(missionMapLabel(4, "x"), "");
}

// Dead ends:
//
//   0 ===> 1 ---- 2      0-1 one-way 0 -> 1; node 0 has one active edge blocked one way
//                 |
//   4 (alone)     3      node 4 has no edge; 3 has one two-way edge
//
//   5 <=== 6 ===> 7      6 can only be left: nothing enters it
TEST(OverlayLabelTest, DeadEndAndGroupPredicates) {
    TestGraph g;
    g.nodes(8);
    g.edge(0, 1, 10.0, DBL_MAX);
    g.edge(1, 2, 10.0);
    g.edge(2, 3, 10.0);
    g.edge(6, 5, 10.0, DBL_MAX);
    g.edge(6, 7, 10.0, DBL_MAX);
    EXPECT_TRUE(isDeadEnd(g.n[0]));
    EXPECT_EQ(deadEndText(g.n[0]), "unreachable node: 0(1)");
    EXPECT_FALSE(isDeadEnd(g.n[1]));
    EXPECT_FALSE(isDeadEnd(g.n[3]));
    EXPECT_TRUE(isDeadEnd(g.n[4]));
    EXPECT_EQ(deadEndText(g.n[4]), "unreachable node: 4(0)");
    EXPECT_TRUE(isDeadEnd(g.n[6]));
    EXPECT_TRUE(isDeadEnd(g.n[5]));  // one active edge blocked one way

    g.n[2]->_group = 3;
    EXPECT_TRUE(showsGroupError(g.n[2], 0, false, false));
    EXPECT_FALSE(showsGroupError(g.n[2], 3, false, false));  // its group is the main one
    EXPECT_FALSE(showsGroupError(g.n[2], 0, true, false));
    EXPECT_FALSE(showsGroupError(g.n[2], 0, false, true));
    EXPECT_EQ(groupErrorText(g.n[2]), "error: 2(3)");
    EXPECT_FALSE(showsNodeInfo(g.n[2], false));  // two active edges
    EXPECT_TRUE(showsNodeInfo(g.n[2], true));
}

// The overlay skips building the text of a label it cannot place only in the modes where every node
// has one: in every other mode a node without a search root and predecessor has none.
TEST(OverlayLabelTest, NodeInfoAlwaysHasTextAgreesWithTheTexts) {
    TestGraph g;
    g.nodes(1);
    SearchSnapshot search;
    search.take(g.n);
    int lines = 0;
    for (int mode = -1; mode <= 60; ++mode) {
        for (bool edgeLabels : {false, true}) {
            const bool empty = nodeInfoText(g.n[0], search, 0, mode, edgeLabels, lines).isEmpty();
            EXPECT_EQ(nodeInfoAlwaysHasText(mode, edgeLabels), !empty) << mode << " " << edgeLabels;
        }
    }
}

TEST(OverlayLabelTest, NodeInfoTexts) {
    TestGraph g;
    g.nodes(3);
    Node* n = g.n[1];
    n->_pass_count = 3.456;
    n->_sum_distance = 12345.9;
    n->_max_distance = 999.9;
    n->_distance = 2000;
    n->_weight = 7.9;
    n->_pr = 0.125;
    SearchSnapshot search;
    search.take(g.n);
    int lines = -1;
    EXPECT_EQ(nodeInfoText(n, search, 1, 1, false, lines), "3.46");
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(nodeInfoText(n, search, 1, 5, false, lines), "12.35 km");
    EXPECT_EQ(nodeInfoText(n, search, 1, 7, false, lines), "1.00 km");
    EXPECT_EQ(nodeInfoText(n, search, 1, 14, false, lines), "2000 (30.0min)");
    EXPECT_EQ(nodeInfoText(n, search, 1, 19, false, lines), "7");
    EXPECT_EQ(nodeInfoText(n, search, 1, 23, false, lines), "3");
    EXPECT_EQ(nodeInfoText(n, search, 1, 4, false, lines), "0.125");
    EXPECT_EQ(nodeInfoText(n, search, 1, 0, false, lines), "");
    n->_search_root = g.n[0];
    n->_parent = g.n[2];
    search.take(g.n);
    EXPECT_EQ(nodeInfoText(n, search, 1, 0, false, lines), "1 (0)[2]");
    n->_latitude = 35.123456;
    n->_longitude = 139.5;
    EXPECT_EQ(nodeInfoText(n, search, 1, 0, true, lines), "1\n35.12346,139.50000\n");
    EXPECT_EQ(lines, 2);
    n->_parents.insert(g.n[0]);
    g.n[0]->_distance = 5;
    search.take(g.n);
    EXPECT_EQ(nodeInfoText(n, search, 1, 47, true, lines), "1[0]:2000\n:0 (5)\n");
    EXPECT_EQ(lines, 2);
}

// The distance labels of the search modes: a node the search did not reach (its distance is the
// search's infinity) says so instead of printing DBL_MAX as metres.
TEST(OverlayLabelTest, UnreachedNodesReadUnreachedInTheDistanceLabels) {
    TestGraph g;
    g.nodes(2);
    Node* n = g.n[1];
    struct Case {
        double distance;
        const char* label;
    };
    const Case cases[] = {{0.0, "0 (0.0min)"},
                          {4000.0, "4000 (60.0min)"},
                          {1e12, "1e+12 (15000000000.0min)"},
                          {DBL_MAX, "unreached"},
                          {std::numeric_limits<double>::infinity(), "unreached"},
                          {std::nan(""), "unreached"}};
    for (const Case& c : cases) {
        n->_distance = c.distance;
        SearchSnapshot search;
        search.take(g.n);
        for (int mode : {13, 14, 16, 17}) {
            int lines = -1;
            EXPECT_EQ(nodeInfoText(n, search, 1, mode, false, lines), QString(c.label))
                << "mode " << mode << ", distance " << c.distance;
        }
    }
    // A node the copy has no entry for was not reached by the copied search either.
    int lines = -1;
    EXPECT_EQ(nodeInfoText(n, SearchSnapshot(), 1, 14, false, lines), "unreached");
}

// The search part of the node info is the published copy: what a later search writes into the nodes
// shows only once it is published, and a node the copy has no entry for shows no search.
TEST(OverlayLabelTest, NodeInfoShowsThePublishedSearchOnly) {
    TestGraph g;
    g.nodes(3);
    Node* n = g.n[1];
    n->_distance = 10;
    n->_search_root = g.n[0];
    n->_parent = g.n[0];
    n->_parents.insert(g.n[0]);
    g.n[0]->_distance = 0;
    SearchSnapshot search;
    search.take(g.n);
    // A search rewrites the node after the copy was taken.
    n->_distance = 30;
    n->_parents.clear();
    n->_parents.insert(g.n[2]);
    n->_parent = g.n[2];
    int lines = -1;
    EXPECT_EQ(nodeInfoText(n, search, 1, 14, true, lines), "1[0]:10\n:0 (0)\n");
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(nodeInfoText(n, search, 1, 0, false, lines), "1 (0)[0]");
    search.clearRoots();
    EXPECT_EQ(nodeInfoText(n, search, 1, 0, false, lines), "");
    // Another index (the node list changed): no entry, no search.
    EXPECT_EQ(nodeInfoText(n, search, 2, 14, true, lines), "1[0]:1.79769e+308\n");
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(nodeInfoText(n, SearchSnapshot(), 1, 0, false, lines), "");
}

TEST(OverlayLabelTest, ElementLabelValueOnlyWhenPresent) {
    EXPECT_EQ(elementLabel("shop", {1.5, 2.0}, 1), "shop(2)");
    EXPECT_EQ(elementLabel("shop", {1.5}, 1), "shop");
    EXPECT_EQ(elementLabel("shop", {1.5}, -1), "shop");
}

}  // namespace

// A route that cannot be travelled (a return path may take a one-way street against its direction)
// has no cost or time to show: "inf(7049.8) m infmin" would read as found. Its line says why.
TEST(OverlayDataTextTest, ARouteThatCannotBeTravelledSaysWhy) {
    DataTextInput in = baseData();
    const QString why = "the street from node 40 to node 41 is one-way the other way";
    const RouteSummary blocked{82, HUGE_VAL, 7049.8, why, 1, 1};
    in.routes = {blocked, {5, 81.0, 90.0}};
    const QString s = dataText(in);
    EXPECT_TRUE(
        s.contains(" route 1: 82 nodes (7049.8 m) cannot be travelled: the street from node 40 to node "
                   "41 is one-way the other way\n"))
        << qPrintable(s);
    EXPECT_TRUE(s.contains(" route 2: 5 nodes 81.0(90.0) m 2min\n")) << qPrintable(s);
    EXPECT_FALSE(s.contains("inf")) << qPrintable(s);
}

// Equally cheap routes (the same two ends, one cost) are listed in one line per group, with their
// numbers and count; a route alone keeps its own line, and a route that cannot be travelled stands
// alone and says why.
namespace {

struct GroupCase {
    const char* name;
    std::vector<RouteSummary> routes;
    const char* lines;  // what follows "N path(s)\n" up to the status
};

void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.name;
}

RouteSummary tied(int to, double cost, int nodes = 13, double length = -1.0) {
    return {nodes, cost, length < 0.0 ? cost : length, QString(), 1, to};
}

std::vector<RouteSummary> repeated(int count, const RouteSummary& r) {
    return std::vector<RouteSummary>(std::size_t(count), r);
}

std::vector<RouteSummary> joined(std::initializer_list<std::vector<RouteSummary>> parts) {
    std::vector<RouteSummary> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const RouteSummary kBlocked{13, HUGE_VAL, 960.0, "the street from node 4 to node 5 is switched off", 1, 9};

class OverlayRouteGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(OverlayRouteGroupTest, TiedRoutesShareALine) {
    const GroupCase& c = GetParam();
    DataTextInput in = baseData();
    in.routes = c.routes;
    const QString s = dataText(in);
    const QString expected =
        QString("%1 path(s)\n").arg(c.routes.size()) + QString::fromUtf8(c.lines) + "status\npath map: 3\n";
    EXPECT_TRUE(s.endsWith(expected)) << qPrintable(s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayRouteGroupTest,
    ::testing::Values(
        GroupCase{"allTied", repeated(946, tied(9, 960.0)),
                  " routes 1\u2013946 (946 of one cost): 13 nodes 960.0(960.0) m 12min\n"},
        // Costs within 0.01 of the group's first are one cost; node counts and lengths may differ.
        GroupCase{"twoCosts",
                  joined({repeated(3, tied(9, 960.0)),
                          {tied(9, 1040.0, 14, 1040.0), tied(9, 1040.004, 15, 1052.5)}}),
                  " routes 1\u20133 (3 of one cost): 13 nodes 960.0(960.0) m 12min\n"
                  " routes 4\u20135 (2 of one cost): 14\u201315 nodes 1040.0(1040.0\u20131052.5) m 13min\n"},
        GroupCase{"noneTied",
                  {tied(9, 81.0, 5, 90.0), tied(9, 80.0, 3), tied(9, 80.02, 3)},
                  " route 1: 5 nodes 81.0(90.0) m 2min\n"
                  " route 2: 3 nodes 80.0(80.0) m 1min\n"
                  " route 3: 3 nodes 80.0(80.0) m 2min\n"},
        // Routes of one cost to other destinations are other groups.
        GroupCase{"twoDestinations", joined({repeated(2, tied(9, 960.0)), repeated(3, tied(7, 960.0))}),
                  " routes 1\u20132 (2 of one cost): 13 nodes 960.0(960.0) m 12min\n"
                  " routes 3\u20135 (3 of one cost): 13 nodes 960.0(960.0) m 12min\n"},
        // A route that cannot be travelled stands alone between tied ones and splits their group.
        GroupCase{"untravelledBetween",
                  joined({repeated(2, tied(9, 960.0)), {kBlocked}, repeated(2, tied(9, 960.0))}),
                  " routes 1\u20132 (2 of one cost): 13 nodes 960.0(960.0) m 12min\n"
                  " route 3: 13 nodes (960.0 m) cannot be travelled: the street from node 4 to node 5 is "
                  "switched off\n"
                  " routes 4\u20135 (2 of one cost): 13 nodes 960.0(960.0) m 12min\n"},
        // Two routes that cannot be travelled are never one group, even of the same ends and cost.
        GroupCase{"untravelledOnly", repeated(2, kBlocked),
                  " route 1: 13 nodes (960.0 m) cannot be travelled: the street from node 4 to node 5 is "
                  "switched off\n"
                  " route 2: 13 nodes (960.0 m) cannot be travelled: the street from node 4 to node 5 is "
                  "switched off\n"},
        // At most kDataTextRouteLines lines (groups); the rest of the routes are counted.
        GroupCase{"manyGroups",
                  joined({repeated(10, tied(1, 100.0)),
                          repeated(10, tied(2, 100.0)),
                          repeated(10, tied(3, 100.0)),
                          {tied(4, 100.0)},
                          repeated(10, tied(5, 100.0)),
                          repeated(7, tied(6, 100.0)),
                          repeated(3, tied(7, 100.0))}),
                  " routes 1\u201310 (10 of one cost): 13 nodes 100.0(100.0) m 2min\n"
                  " routes 11\u201320 (10 of one cost): 13 nodes 100.0(100.0) m 2min\n"
                  " routes 21\u201330 (10 of one cost): 13 nodes 100.0(100.0) m 2min\n"
                  " route 31: 13 nodes 100.0(100.0) m 2min\n"
                  " routes 32\u201341 (10 of one cost): 13 nodes 100.0(100.0) m 2min\n"
                  "\u2026 and 10 more\n"}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// The mark of the current route goes on the line of its group.
TEST(OverlayDataTextTest, TheCurrentRouteMarksItsGroup) {
    DataTextInput in = baseData();
    in.routes = joined({repeated(3, tied(9, 960.0)), {tied(9, 1000.0)}});
    in.currentPath = 2;  // counts back from the newest: route 2
    const QString s = dataText(in);
    EXPECT_TRUE(s.contains(QString::fromUtf8("*routes 1\u20133 (3 of one cost)"))) << qPrintable(s);
    EXPECT_TRUE(s.contains(" route 4: ")) << qPrintable(s);
    EXPECT_EQ(s.count('*'), 1);
}

// The groups as the data board and the overlay form them.
TEST(OverlayRouteGroups, RunsOfOneCostBetweenTheSameEnds) {
    const std::vector<RouteSummary> routes = joined(
        {repeated(2, tied(9, 960.0)), {tied(9, 960.01)}, {tied(9, 960.02)}, {kBlocked}, {tied(7, 960.0)}});
    const std::vector<RouteGroup> groups = routeGroups(routes);
    // 960.02 is more than 0.01 above the group's first, though within 0.01 of the route before it.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].first, 0);
    EXPECT_EQ(groups[0].count, 3);
    EXPECT_EQ(groups[1].first, 3);
    EXPECT_EQ(groups[1].count, 1);
    EXPECT_EQ(groups[2].count, 1);  // cannot be travelled
    EXPECT_EQ(groups[3].first, 5);
    EXPECT_EQ(routeGroups(routes, 2).size(), 2u);
    EXPECT_TRUE(routeGroups({}).empty());
}

}  // namespace
