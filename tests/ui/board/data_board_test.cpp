// The data board's table per evaluation mode.
#include <gtest/gtest.h>

#include <QMutex>
#include <cfloat>
#include <memory>

#include "data_board.h"
#include "edge.h"
#include "network.h"

namespace {

// a–b–c (ids 0, 1, 2) and a node d (id 3) that is switched off.
struct Line {
    cNetwork net;
    QVector<ElementLayer> layers;
    std::vector<Route> routes;
    std::vector<Cluster> clusters;
    QMutex mutex;
    Line() {
        for (int i = 0; i < 4; ++i) net._nodes.push_back(new Node(i, Point3d(i, 0, 0), 0));
        net.addEdge(net._nodes[0], net._nodes[1], false, 0, 0.0, 0.0);
        net.addEdge(net._nodes[1], net._nodes[2], false, 0, 0.0, 0.0);
        net._nodes[3]->_active = false;
        for (int i = 0; i < 4; ++i) {
            net._nodes[i]->_pass_count = i * 1.5;
            net._nodes[i]->_sum_distance = 1000000.0 + i;
            net._nodes[i]->_max_distance = i / 3.0;
        }
        layers.resize(2);
        layers[0].name = "shops";
        layers[0].elements << Element(Point3d(), "s1") << Element(Point3d(), "lost") << Element(Point3d(), "s2");
        layers[0].elements[0]._nearest = net._nodes[2];
        layers[0].elements[2]._nearest = net._nodes[1];
        layers[1].name = "homes";
        layers[1].elements << Element(Point3d(), "h1");
        layers[1].elements[0]._nearest = net._nodes[0];
    }
    DataBoardSource source(int mode) {
        DataBoardSource s;
        s.mode = mode;
        s.nodes = &net._nodes;
        s.layers = &layers;
        s.routes = &routes;
        s.clusters = &clusters;
        s.mutex = &mutex;
        return s;
    }
    void addRoute(const char* from, const char* to, std::vector<int> ids, double cost, double length) {
        Route r;
        r._from = from;
        r._to = to;
        for (int id : ids) r._nodes.push_back(net._nodes[id]);
        r._first = r._nodes.front();
        r._last = r._nodes.back();
        r._cost = cost;
        r._length = length;
        routes.push_back(r);
    }
};

TEST(DataBoard, DegreeModeListsEveryNodeWithItsActiveEdges) {
    Line line;
    EXPECT_EQ(dataBoardText(line.source(3)), QStringLiteral("node id,degree,\n0,1\n1,2\n2,1\n3,0\n"));
}

TEST(DataBoard, NodeTablesPerMode) {
    Line line;
    const struct {
        int mode;
        QString header;
        QString node1;
        double value1;
    } cases[] = {
        {1, "node id,pass count,\n", "1,1.5\n", 1.5},
        {24, "node id,pass count,\n", "1,1.5\n", 1.5},
        {5, "node id,sum distance(assuming distance),\n", "1,1e+06\n", 1000001.0},
        {27, "node id,sum distance(assuming distance),\n", "1,1e+06\n", 1000001.0},
        {7, "node id,distance(assuming distance),\n", "1,0.333333\n", 1 / 3.0},
        {29, "node id,distance(assuming distance),\n", "1,0.333333\n", 1 / 3.0},
    };
    for (const auto& c : cases) {
        const QString text = dataBoardText(line.source(c.mode));
        EXPECT_TRUE(text.startsWith(c.header)) << c.mode;
        EXPECT_TRUE(text.contains("\n" + c.node1)) << c.mode;
        EXPECT_EQ(text.count('\n'), 5) << c.mode;
        // Written as QString::arg writes a double.
        EXPECT_EQ(QStringLiteral("1,%1\n").arg(c.value1), c.node1);
    }
}

TEST(DataBoard, ModesWithoutATableAreEmpty) {
    Line line;
    for (int mode : {0, 4, 9, 14, 20, 38, 52, 56}) EXPECT_TRUE(dataBoardText(line.source(mode)).isEmpty()) << mode;
    EXPECT_TRUE(dataBoardText(DataBoardSource{}).isEmpty());
}

TEST(DataBoard, ShortestPathModesListTheRoutesAndThenTheirSummaries) {
    Line line;
    const QString header = QStringLiteral(
        "Element name(from),Element name(to),node id(from),node id(to),assuming distance,actual "
        "distance,route,"
        "differs from route,after node,through nodes,\n");
    EXPECT_EQ(dataBoardText(line.source(47)), header);
    line.addRoute("s1", "h1", {2, 1, 0}, 12.5, 10.0);
    line.addRoute("", "", {0, 1}, 1.0 / 3.0, 2.0);
    EXPECT_EQ(dataBoardText(line.source(47)), header +
                                                  "s1,h1,2,0,12.5,10,1,,,,\n"
                                                  ",,0,1,0.333333,2,2,,,,\n"
                                                  "\n"
                                                  " %path 1: 3 nodes 12.5(10) m\n"
                                                  " %path 2: 2 nodes 0.333333(2) m\n");
    EXPECT_TRUE(dataBoardText(line.source(16)).startsWith(header + "s1,h1,2,0,"));
}

TEST(DataBoard, LayerBetweennessAddsTheElementBlocksAndSkipsElementsWithoutANode) {
    Line line;
    DataBoardSource s = line.source(48);
    const QString nodes = QStringLiteral("node id,pass count,\n0,0\n1,1.5\n2,3\n3,4.5\n");
    EXPECT_EQ(dataBoardText(s), nodes);  // no layers chosen
    s.originLayer = 0;
    s.destinationLayer = 1;
    EXPECT_EQ(dataBoardText(s), nodes +
                                    "\nElement name(from),node id,pass count,\n"
                                    "s1,2,3\n"
                                    "s2,1,1.5\n"
                                    "\nElement name(to),node id,pass count,\n"
                                    "h1,0,0\n");
    s.originLayer = 2;  // no such layer
    EXPECT_EQ(dataBoardText(s), nodes + "\nElement name(to),node id,pass count,\nh1,0,0\n");

    s.mode = 50;
    s.originLayer = 1;
    s.destinationLayer = -1;
    EXPECT_TRUE(dataBoardText(s).endsWith("\nElement name(from),node id,pass count,\nh1,0,1e+06\n"));
}

TEST(DataBoard, ClusterAndTreeTables) {
    Line line;
    Cluster a;
    a._center = line.net._nodes[2];
    a._cost = 16.0;
    Cluster none;
    Cluster b;
    b._center = line.net._nodes[0];
    line.clusters = {a, none, b};
    // A cluster without a centre is left out; the others keep their index.
    EXPECT_EQ(dataBoardText(line.source(34)),
              QStringLiteral("cluster id,cluster center node id, sum distance(assuming distance),\n0,2,4\n2,0,0\n"));
    line.addRoute("", "", {0, 1, 2}, 3.0, 7.25);
    line.routes[0]._edges.resize(2);
    EXPECT_EQ(dataBoardText(line.source(41)), QStringLiteral("edges,nodes,len,\n2,3,7.25,\n"));
}

// Below the cluster table, what was clustered, as the status named it.
TEST(DataBoard, TheClusterTableNamesWhatWasClustered) {
    Line line;
    Cluster a;
    a._center = line.net._nodes[2];
    line.clusters = {a};
    const QString table =
        QStringLiteral("cluster id,cluster center node id, sum distance(assuming distance),\n0,2,0\n");
    const struct {
        const char* of;
        const char* below;  // what follows the table
    } cases[] = {
        {"k-means (network) of 6 picked node(s)", "\nk-means (network) of 6 picked node(s)\n"},
        {"ward method (euclid) of 55 element(s) of layer parking",
         "\nward method (euclid) of 55 element(s) of layer parking\n"},
        // A layer name with a comma keeps the line one field.
        {"k-means (euclid) of 2 element(s) of layer shops, north",
         "\n\"k-means (euclid) of 2 element(s) of layer shops, north\"\n"},
        {"", ""},  // no clustering yet
    };
    for (const auto& c : cases) {
        const QString of = QString::fromLatin1(c.of);
        for (int mode : {31, 32, 33, 34, 35, 36}) {
            DataBoardSource s = line.source(mode);
            s.clustersOf = &of;
            EXPECT_EQ(dataBoardText(s), table + QString::fromLatin1(c.below)) << c.of << " " << mode;
        }
        // Other modes have no cluster table and say nothing of clusters.
        DataBoardSource s = line.source(41);
        s.clustersOf = &of;
        EXPECT_FALSE(dataBoardText(s).contains(QStringLiteral("of "))) << c.of;
    }
}

// The overlay lists only the first few routes; the data board lists every route of the modes whose
// table does not (routing, return paths, trees, added k shortest routes, every path from the root),
// after the mode's own table.
TEST(DataBoard, EveryRouteIsListedWhereTheModesTableDoesNotListThem) {
    Line line;
    for (int i = 0; i < 300; ++i) line.addRoute("", "", {0, 1, 2}, 10.0 + i, 9.0 + i);
    const QString header = QStringLiteral(
        "Element name(from),Element name(to),node id(from),node id(to),assuming distance,actual "
        "distance,route,"
        "differs from route,after node,through nodes,\n");
    for (int mode : {0, 17, 37, 42, 52, 53, 55, 3}) {
        const QString text = dataBoardText(line.source(mode));
        EXPECT_EQ(text.count(",,0,2,"), 300) << mode;
        EXPECT_TRUE(text.contains(" %path 300: 3 nodes 309(308) m\n")) << mode;
        EXPECT_EQ(text.count(header), 1) << mode;
        if (mode == 3)  // after the node table, apart from it
            EXPECT_TRUE(text.startsWith("node id,degree,\n0,1\n1,2\n2,1\n3,0\n\n" + header)) << mode;
        else
            EXPECT_TRUE(text.startsWith(header)) << mode;
    }
    // A table that lists the routes already gets no second list.
    for (int mode : {47, 41}) {
        const QString text = dataBoardText(line.source(mode));
        EXPECT_EQ(text.count(header), mode == 47 ? 1 : 0) << mode;
        EXPECT_EQ(text.count(" %path "), mode == 47 ? 300 : 0) << mode;
    }
}

// The copy of what a table lists makes the same text after the network has changed and been freed,
// as the data board makes it on another thread while the next job runs.
TEST(DataBoard, ACopyMakesTheSameTableOnceTheNetworkChangedOrIsGone) {
    const int modes[] = {3, 1, 48, 50, 7, 47, 16, 34, 41, 37, 0};
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        auto line = std::make_unique<Line>();
        for (int i = 0; i < 3; ++i) line->addRoute("s1", "h,1", {0, 1, 2}, 4.0, 3.5);
        line->addRoute("s2", "h1", {0, 3, 2}, 4.0, 3.5);
        Cluster a;
        a._center = line->net._nodes[2];
        a._cost = 9.0;
        line->clusters = {Cluster(), a};
        const QString of = QStringLiteral("k-means (network) of 2 picked node(s)");
        DataBoardSource s = line->source(mode);
        s.originLayer = 0;
        s.destinationLayer = 1;
        s.clustersOf = &of;
        const QString text = dataBoardText(s);
        ASSERT_FALSE(text.isEmpty());
        const DataBoardSnapshot copy = dataBoardSnapshot(s);
        EXPECT_EQ(dataBoardText(copy), text);
        for (Node* n : line->net._nodes) n->_id += 100, n->_pass_count = -1.0, n->_sum_distance = -1.0;
        line->net._nodes[1]->_max_distance = 77.0;
        line->routes[1]._from = "changed";
        line->routes.pop_back();
        line->clusters.clear();
        line->layers[0].elements.clear();
        EXPECT_EQ(dataBoardText(copy), text);
        line.reset();
        EXPECT_EQ(dataBoardText(copy), text);
    }
}

}  // namespace

// The route list of a mode whose table does not list routes (return paths): a route that cannot be
// travelled, here one that takes the one-way street 1 -> 2 the other way, shows no cost of 309
// digits but says why.
TEST(DataBoard, ARouteThatCannotBeTravelledSaysWhy) {
    Line line;
    Edge* oneWay = nullptr;
    for (auto& entry : line.net._edges) {
        Edge* e = entry.second;
        if ((e->_node_a == line.net._nodes[1] && e->_node_b == line.net._nodes[2]) ||
            (e->_node_b == line.net._nodes[1] && e->_node_a == line.net._nodes[2]))
            oneWay = e;
    }
    ASSERT_NE(oneWay, nullptr);
    (oneWay->_node_a == line.net._nodes[2] ? oneWay->_cost_ab : oneWay->_cost_ba) = DBL_MAX;  // only 1 -> 2
    line.routes.emplace_back(std::vector<Node*>{line.net._nodes[2], line.net._nodes[1], line.net._nodes[0]},
                             line.net._edges);
    const QString text = dataBoardText(line.source(37));
    EXPECT_TRUE(text.contains(",2,0,inf,2,1,,,,\n")) << qPrintable(text);
    EXPECT_TRUE(
        text.contains(" %path 1: 3 nodes inf(2) m, cannot be travelled: the street from node 2 to node 1 is "
                      "one-way the other way\n"))
        << qPrintable(text);
}

// Equally cheap routes between the same two nodes: every row says which route it is (its number) and
// where it leaves the route listed before it in its group (after which node, through which nodes until
// it is back on that route). A group's first route, a route of another cost or other ends, and a route
// that cannot be travelled are compared with none.
TEST(DataBoard, TiedRoutesAreNumberedAndSayWhatSetsThemApart) {
    cNetwork net;
    for (int i = 0; i < 13; ++i) net._nodes.push_back(new Node(i, Point3d(i, 0, 0), 0));
    Edge* off = net.addEdge(net._nodes[0], net._nodes[1], false, 0, 0.0, 0.0);
    off->_active = false;
    std::vector<Route> routes;
    auto add = [&](std::vector<int> ids, double cost) {
        Route r;
        for (int id : ids) r._nodes.push_back(net._nodes[id]);
        r._first = r._nodes.front();
        r._last = r._nodes.back();
        r._cost = cost;
        r._length = cost;
        routes.push_back(r);
    };
    add({0, 1, 2, 3, 9}, 8.0);
    add({0, 1, 4, 3, 9}, 8.0);                 // leaves after 1 through 4, back at 3
    add({0, 5, 6, 7, 8, 10, 11, 12, 9}, 8.0);  // a long way of its own: the first five nodes
    add({0, 3, 9}, 8.0);
    add({0, 9}, 8.0);      // straight to a later node of the route before
    add({0, 3, 9}, 9.0);   // another cost
    add({0, 2, 10}, 8.0);  // another destination
    add({0, 1, 10}, 8.0);
    add({0, 1, 10}, 8.0);
    routes.back()._edges = {off};  // cannot be travelled: stands alone
    add({0, 3, 10}, 8.0);          // after it, a group of its own
    QMutex mutex;
    DataBoardSource s;
    s.routes = &routes;
    s.mutex = &mutex;
    const QString header = QStringLiteral(
        "Element name(from),Element name(to),node id(from),node id(to),assuming distance,actual "
        "distance,route,"
        "differs from route,after node,through nodes,\n");
    const QString rows = header + QString::fromUtf8(
                                      ",,0,9,8,8,1,,,,\n"
                                      ",,0,9,8,8,2,1,1,4,\n"
                                      ",,0,9,8,8,3,2,0,5 6 7 8 10 \u2026,\n"
                                      ",,0,9,8,8,4,3,0,3,\n"
                                      ",,0,9,8,8,5,4,0,9,\n"
                                      ",,0,9,9,9,6,,,,\n"
                                      ",,0,10,8,8,7,,,,\n"
                                      ",,0,10,8,8,8,7,0,1,\n"
                                      ",,0,10,8,8,9,,,,\n"
                                      ",,0,10,8,8,10,,,,\n"
                                      "\n");
    const QString lines = QString::fromUtf8(
        " %path 1: 5 nodes 8(8) m\n"
        " %path 2: 5 nodes 8(8) m, differs from route 1 after node 1 through 4\n"
        " %path 3: 9 nodes 8(8) m, differs from route 2 after node 0 through 5 6 7 8 10 \u2026\n"
        " %path 4: 3 nodes 8(8) m, differs from route 3 after node 0 through 3\n"
        " %path 5: 2 nodes 8(8) m, differs from route 4 after node 0 through 9\n"
        " %path 6: 3 nodes 9(9) m\n"
        " %path 7: 3 nodes 8(8) m\n"
        " %path 8: 3 nodes 8(8) m, differs from route 7 after node 0 through 1\n"
        " %path 9: 3 nodes 8(8) m, cannot be travelled: the street from node 0 to node 1 is switched off\n"
        " %path 10: 3 nodes 8(8) m\n");
    // The modes whose table lists the routes, and one whose routes follow its own table.
    for (int mode : {47, 16, 17}) {
        s.mode = mode;
        EXPECT_EQ(dataBoardText(s), rows + lines) << mode;
    }
}
