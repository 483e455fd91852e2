#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cfloat>
#include <cmath>
#include <map>

#include "city.h"
#include "edge.h"
#include "exonx_model.h"
#include "heat_color.h"
#include "network_export.h"
#include "node.h"
#include "progress.h"
#include "segment.h"
#include "settings_test_util.h"

namespace {

// The exported network (scene coordinates, y up):
//
//   a(0,0,0) ---- b(10,0,0) ---- c(20,0,0)      a-b with the interior points (3,0,1) and (6,0,-1)
//                  |                             b-c one way; b-d inactive, with one interior point
//                  d(10,2,10) ---- e(0,0,10)     c, a and e have one edge, b three, d two
//
struct ExportFixture {
    SettingsFixture settings;
    City city;
    Node *a, *b, *c, *d, *e;

    ExportFixture() {
        cNetwork& net = city._cnetwork;
        a = new Node(0, {0, 0, 0}, 0);
        b = new Node(1, {10, 0, 0}, 0);
        c = new Node(2, {20, 0, 0}, 0);
        d = new Node(3, {10, 2, 10}, 0);
        e = new Node(4, {0, 0, 10}, 0);
        net._nodes = {a, b, c, d, e};
        edge(a, b, {{3, 0, 1}, {6, 0, -1}});
        Edge* bc = edge(b, c, {});
        bc->_cost_ba = DBL_MAX;
        Edge* bd = edge(b, d, {{10, 1, 5}});
        bd->_active = false;
        edge(d, e, {});
        a->_value = 0.0;
        b->_value = 1.0;
        c->_value = 0.5;
        d->_value = 0.25;
        e->_value = -2.0;  // no disc can have this radius
        city._sorted_nodes = net._nodes;
        city._eval_mode = mode_degree;
    }
    Edge* edge(Node* x, Node* y, std::vector<Point3d> points) {
        Segment s;
        s._interior = std::move(points);
        Edge* ed = new Edge(x, y, false, 0, s, 0.0, 0.0);
        x->_connections.push_back(ed);
        y->_connections.push_back(ed);
        city._cnetwork._edges.emplace(edgeKey(x, y), ed);
        return ed;
    }
};

struct ReadBack {
    EXONX_Model model;
    std::map<QString, int> counts;  // objects per layer name

    explicit ReadBack(const QString& path) {
        model.read(path);
        for (const ModelObject& o : model._objects)
            if (const ModelLayer* l = model.layerFromIndex(o.layerIndex)) ++counts[l->name];
    }
    QStringList layerNames() const {
        QStringList names;
        for (const ModelLayer& l : model._layers) names << l.name;
        return names;
    }
    const ModelLayer& layer(const QString& name) const {
        for (const ModelLayer& l : model._layers)
            if (l.name == name) return l;
        static ModelLayer none;
        return none;
    }
    // The objects on the layer, in file order.
    std::vector<const ModelObject*> on(const QString& name) const {
        std::vector<const ModelObject*> out;
        for (const ModelObject& o : model._objects) {
            const ModelLayer* l = model.layerFromIndex(o.layerIndex);
            if (l && l->name == name) out.push_back(&o);
        }
        return out;
    }
    std::vector<Point3d> points(const ModelObject* o) const {
        const ModelCurve& c = model._curves[std::size_t(o->geometryIndex)];
        return c.isPolyline ? c.polylinePoints : std::vector<Point3d>{c.start, c.end};
    }
};

std::array<int, 3> heat(double x) {
    std::array<int, 3> c;
    heatColor(x, c[0], c[1], c[2]);
    return c;
}

TEST(NetworkExport, EdgeHalvesSplitNearHalfTheLength) {
    ExportFixture fx;
    struct Case {
        const char* what;
        std::vector<Point3d> points;
        double length;
        std::vector<Point3d> first, second;
    };
    const Point3d A{0, 0, 0}, B{10, 0, 0};
    const Case cases[] = {
        {"no interior point: the midpoint", {}, 10, {A, {5, 0, 0}}, {{5, 0, 0}, B}},
        {"one interior point: that point", {{2, 0, 0}}, 10, {A, {2, 0, 0}}, {{2, 0, 0}, B}},
        {"the half way lies between points", {{2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}}, 10,
         {A, {2, 0, 0}, {4, 0, 0}}, {{4, 0, 0}, {6, 0, 0}, {8, 0, 0}, B}},
        {"no point reaches half way", {{1, 0, 0}, {2, 0, 0}}, 10, {A, {1, 0, 0}, {2, 0, 0}}, {{2, 0, 0}, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Segment s;
        s._interior = c.points;
        Edge e(fx.a, fx.b, false, 0, s, 0, 0);
        e._length = c.length;
        const auto halves = edgeHalves(e);
        EXPECT_EQ(halves.first, c.first);
        EXPECT_EQ(halves.second, c.second);
    }
}

TEST(NetworkExport, LayerSuffixAndNodeTextFollowTheEvaluationMode) {
    ExportFixture fx;
    Node& n = *fx.b;
    n._pass_count = 12.345;
    n._pr = 0.1234567;
    n._sum_distance = 12345.9;
    n._max_distance = 999.99;
    n._distance = 2000;
    n._weight = 7.9;
    struct Case {
        int mode;
        const char* suffix;
        const char* text;
    };
    const Case cases[] = {
        {1, "_betweenness", "12.35"},        {23, "_betweenness", "12"},     {3, "_degree", "2"},
        {4, "_pagerank", "0.123457"},        {5, "_minisum", "12.35 km"},    {8, "_minimax", "1.00 km"},
        {14, "_cost", "2000 (30.0min)"},     {19, "_carparking_capacity", "7"}, {0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(evaluationLayerSuffix(c.mode), c.suffix);
        EXPECT_EQ(exportNodeText(n, c.mode), c.text);
    }
    n._search_root = fx.a;
    n._parent = fx.c;
    EXPECT_EQ(exportNodeText(n, 0), "1 (0)[2]");
}

TEST(NetworkExport, ModelReadsBackWithItsLayersObjectsAndCoordinates) {
    ExportFixture fx;
    Route r1(std::vector<Edge*>{fx.city._cnetwork.findEdge(fx.a, fx.b), fx.city._cnetwork.findEdge(fx.b, fx.c)});
    Route r2(std::vector<Edge*>{fx.city._cnetwork.findEdge(fx.d, fx.e)});
    fx.city._routes = {r1, r2};
    fx.city._eval_2edgenodes = true;  // b has two active edges
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8("straßen.3dm"));
    const double csize = 2.0;
    QString error;
    ASSERT_TRUE(exportNetwork3dm(path, &fx.city, csize, 0, &error)) << qPrintable(error);

    ReadBack back(path);
    ASSERT_EQ(back.model._log, "Successfully read\n");
    EXPECT_EQ(back.model._archive_version, 50);
    EXPECT_EQ(back.layerNames(), QStringList({"edge", "edge_off", "route_0", "route_1", "node", "node_off",
                                              "evaluation_degree"}));
    for (const char* name : {"edge", "edge_off", "node", "node_off", "evaluation_degree"})
        EXPECT_EQ(back.layer(name).color, (std::array<int, 3>{{0, 0, 0}})) << name;
    EXPECT_EQ(back.layer("route_0").color, (std::array<int, 3>{{255, 0, 0}}));
    EXPECT_EQ(back.layer("route_1").color, (std::array<int, 3>{{255, 0, 0}}));

    // Mode 0: one polyline per edge, routes one per edge, a disc and a text for every node, except
    // the disc of e, whose value gives a negative radius.
    EXPECT_EQ(back.counts["edge"], 3);
    EXPECT_EQ(back.counts["edge_off"], 1);
    EXPECT_EQ(back.counts["route_0"], 2);
    EXPECT_EQ(back.counts["route_1"], 1);
    EXPECT_EQ(back.counts["node"], 4);
    EXPECT_EQ(back.counts["node_off"], 0);
    EXPECT_EQ(back.counts["evaluation_degree"], 5);

    // The edge a-b through its interior points, mapped (x, y, z) -> (x, -z, y).
    const auto edges = back.on("edge");
    EXPECT_EQ(back.points(edges[0]),
              (std::vector<Point3d>{{0, 0, 0}, {3, -1, 0}, {6, 1, 0}, {10, 0, 0}}));
    for (const ModelObject* o : edges) EXPECT_EQ(o->colorSource, 0);
    EXPECT_EQ(back.points(back.on("edge_off")[0]), (std::vector<Point3d>{{10, 0, 0}, {10, -5, 1}, {10, -10, 2}}));

    // Discs: flat, centred on the node, radius (value + 0.3) x csize, coloured by the value.
    const auto discs = back.on("node");
    const Node* nodes[] = {fx.a, fx.b, fx.c, fx.d};
    ASSERT_EQ(discs.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(discs[i]->type, ModelObjectType::Brep);
        const ModelBrep& box = back.model._breps[std::size_t(discs[i]->geometryIndex)];
        const Point3d centre = exportPoint(nodes[i]->_draw_pos);
        const double radius = (nodes[i]->_value + 0.30000001192092896) * csize;
        EXPECT_NEAR(box.boxMax.x - box.boxMin.x, 2 * radius, 1e-9);
        EXPECT_NEAR(box.boxMax.y - box.boxMin.y, 2 * radius, 1e-9);
        EXPECT_NEAR(box.boxMin.z, centre.z, 1e-12);
        EXPECT_NEAR(box.boxMax.z, centre.z, 1e-12);
        EXPECT_NEAR((box.boxMin.x + box.boxMax.x) / 2, centre.x, 1e-9);
        EXPECT_NEAR((box.boxMin.y + box.boxMax.y) / 2, centre.y, 1e-9);
        EXPECT_EQ(discs[i]->colorSource, 1);
        EXPECT_EQ(discs[i]->color, heat(nodes[i]->_value));
    }

    // Texts: the node's number of active edges at its position.
    const auto texts = back.on("evaluation_degree");
    ASSERT_EQ(texts.size(), 5u);
    const char* degrees[] = {"1", "2", "1", "1", "1"};
    for (std::size_t i = 0; i < 5; ++i) {
        const ModelTextDot& dot = back.model._textDots[std::size_t(texts[i]->geometryIndex)];
        EXPECT_EQ(dot.text, degrees[i]);
        EXPECT_EQ(dot.point, exportPoint(fx.city._cnetwork._nodes[i]->_draw_pos));
    }
}

TEST(NetworkExport, HalvesAreColouredByTheEdgeColourMode) {
    ExportFixture fx;
    Edge* ab = fx.city._cnetwork.findEdge(fx.a, fx.b);
    ab->_end_values = {0.25, 0.75};
    fx.e->_value = 0.5;
    fx.city._eval_2edgenodes = true;
    QTemporaryDir dir;
    QString error;
    struct Case {
        int mode;
        std::array<int, 3> abFirst, abSecond, bcBoth;
    };
    const Case cases[] = {
        {1, heat(fx.a->_value), heat(fx.b->_value), heat(fx.b->_value)},
        // b-c is one way: its larger cost is DBL_MAX, the top of the ramp; a-b costs its length.
        {2, heat(0.0), heat(0.0), heat(1.0)},
        // b-c has no end values: black.
        {3, heat(0.25), heat(0.75), {{0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString path = dir.filePath(QString("mode%1.3dm").arg(c.mode));
        ASSERT_TRUE(exportNetwork3dm(path, &fx.city, 1.0, c.mode, &error)) << qPrintable(error);
        ReadBack back(path);
        const auto edges = back.on("edge");
        ASSERT_EQ(edges.size(), 6u);  // three active edges, two halves each
        EXPECT_EQ(back.counts["edge_off"], 2);
        for (const ModelObject* o : edges) EXPECT_EQ(o->colorSource, 1);
        EXPECT_EQ(edges[0]->color, c.abFirst);
        EXPECT_EQ(edges[1]->color, c.abSecond);
        if (c.mode != 1) {
            EXPECT_EQ(edges[3]->color, c.bcBoth);
        }
        EXPECT_EQ(edges[2]->color, c.mode == 1 ? heat(fx.b->_value) : c.bcBoth);
        // The halves of a-b meet at its second interior point, which lies past half its length.
        const auto first = back.points(edges[0]), second = back.points(edges[1]);
        EXPECT_EQ(first, (std::vector<Point3d>{{0, 0, 0}, {3, -1, 0}}));
        EXPECT_EQ(second, (std::vector<Point3d>{{3, -1, 0}, {6, 1, 0}, {10, 0, 0}}));
        // Every node has a disc, b's two active edges notwithstanding.
        EXPECT_EQ(back.counts["node"], 5);
    }
}

TEST(NetworkExport, NodesWithTwoActiveEdgesAreLeftOutUnlessAsked) {
    ExportFixture fx;
    // d gets a second active edge; e is switched off, with a value that gives it a disc.
    fx.city._cnetwork.findEdge(fx.b, fx.d)->_active = true;
    fx.e->_active = false;
    fx.e->_value = 0.5;
    QTemporaryDir dir;
    QString error;
    const QString path = dir.filePath("two.3dm");
    ASSERT_TRUE(exportNetwork3dm(path, &fx.city, 1.0, 0, &error)) << qPrintable(error);
    ReadBack back(path);
    EXPECT_EQ(back.counts["node"], 3);               // a, b, c; d has two edges
    EXPECT_EQ(back.counts["node_off"], 1);           // e
    EXPECT_EQ(back.counts["evaluation_degree"], 4);  // a, b, c, e
    EXPECT_EQ(back.counts.count("route_0"), 0u);     // no routes, no route layers
}

TEST(NetworkExport, AFailedWriteIsReportedAndLeavesTheTargetAlone) {
    ExportFixture fx;
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.3dm");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's file");
    f.close();
    QString error;
    {
        // The bridge cannot be found: nothing is written.
        qputenv("ORLAQUIN_MODEL3DM", dir.filePath("nowhere").toLocal8Bit());
        EXPECT_FALSE(exportNetwork3dm(path, &fx.city, 1.0, 0, &error));
        qunsetenv("ORLAQUIN_MODEL3DM");
        EXPECT_TRUE(error.contains("bridge")) << qPrintable(error);
    }
    EXPECT_FALSE(exportNetwork3dm(dir.filePath("no/such/folder.3dm"), &fx.city, 1.0, 0, &error));
    EXPECT_FALSE(QFile::exists(dir.filePath("no/such/folder.3dm")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the user's file"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.3dm"});

    // Through the City: the user is told.
    clearRecordedMessages();
    fx.city.exportNetwork(dir.filePath("no/such/folder.3dm"), 1.0, 0);
    fx.city.wait();
    ASSERT_FALSE(recordedMessages().isEmpty());
    EXPECT_EQ(recordedMessages().back().title, "Export Street");
    EXPECT_TRUE(fx.city._status_text.get().contains("was not exported")) << qPrintable(fx.city._status_text.get());
}

// A side x side street grid, 10 m blocks, every node shown with a value.
void buildGrid(City& city, int side) {
    cNetwork& net = city._cnetwork;
    for (int i = 0; i < side * side; ++i) {
        Node* n = new Node(i, {double(i % side) * 10.0, 0.0, double(i / side) * 10.0}, 0);
        n->_value = double(i % 7) / 7.0;
        net._nodes.push_back(n);
    }
    for (int i = 0; i < side * side; ++i) {
        for (int j : {i % side + 1 < side ? i + 1 : -1, i + side < side * side ? i + side : -1}) {
            if (j < 0) continue;
            Edge* e = new Edge(net._nodes[i], net._nodes[j], false, 0, Segment(), 0.0, 0.0);
            net._nodes[i]->_connections.push_back(e);
            net._nodes[j]->_connections.push_back(e);
            net._edges.emplace(edgeKey(net._nodes[i], net._nodes[j]), e);
        }
    }
    city._sorted_nodes = net._nodes;
    city._eval_mode = mode_degree;
    city._eval_2edgenodes = true;
}

// Describing the network moves the export's progress (up to 8 %); a stop asked for ends the
// description early, and the export then writes nothing.
TEST(NetworkExport, DescribingMovesTheProgressAndAStopThereWritesNothing) {
    SettingsFixture settings;
    City city;
    buildGrid(city, 60);  // 3,600 nodes and 7,080 edges: 14,280 items, a progress step every 4,096
    const std::size_t nodes = city._cnetwork._nodes.size(), edges = city._cnetwork._edges.size();
    Progress whole;
    const ModelWriteDescription all = networkExportModel(city, 1.0, 1, &whole);
    EXPECT_EQ(all.objects.size(), 2 * edges + 2 * nodes);
    EXPECT_GT(whole.value(), 4.0);
    EXPECT_LE(whole.value(), 8.0);

    Progress stopped;
    stopped.requestStop();
    const ModelWriteDescription part = networkExportModel(city, 1.0, 1, &stopped);
    EXPECT_LT(part.objects.size(), all.objects.size());
    EXPECT_GT(stopped.value(), 0.0);
    EXPECT_LT(stopped.value(), 8.0);

    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(exportNetwork3dm(dir.filePath("grid.3dm"), &city, 1.0, 1, &error, &stopped));
    EXPECT_EQ(error, "the export was stopped");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

// The export runs on the worker as the City's own work, with its progress and stop. Stopped while the
// bridge writes, it leaves no file (not even a temporary one) and the network as it was; the next
// export writes the whole model.
TEST(NetworkExport, TheCityExportsOnTheWorkerAndAStopLeavesNoFile) {
    SettingsFixture settings;
    City city;
    buildGrid(city, 120);
    QTemporaryDir dir;
    const QString path = dir.filePath("grid.3dm");
    std::vector<double> values;
    for (const Node* n : city._cnetwork._nodes) values.push_back(n->_value);
    const std::size_t edges = city._cnetwork._edges.size();
    const std::uint64_t jobs = city.jobGeneration();

    city.exportNetwork(path, 1.0, 1);
    ASSERT_TRUE(city.isRunning());
    EXPECT_TRUE(city.exporting());
    EXPECT_EQ(city._status_text.get(), "exporting grid.3dm");
    // The model is made (0..10 %) and handed to the bridge, which reports as it goes.
    QElapsedTimer waited;
    waited.start();
    while (city.isRunning() && city._progress.value() <= 10.5 && waited.elapsed() < 300000) QThread::msleep(2);
    ASSERT_TRUE(city.isRunning()) << "the export ended before it could be stopped";
    city.stopJob();
    EXPECT_FALSE(city.isRunning());
    EXPECT_FALSE(city.exporting());
    EXPECT_EQ(city._status_text.get(), "the export of grid.3dm was stopped");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    ASSERT_EQ(city._cnetwork._nodes.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(city._cnetwork._nodes[i]->_value, values[i]);
    EXPECT_EQ(city._cnetwork._edges.size(), edges);
    EXPECT_EQ(city.jobGeneration(), jobs);  // no job of _eval_mode ran

    city.exportNetwork(path, 1.0, 1);
    city.wait();
    EXPECT_EQ(city._status_text.get(), "exported grid.3dm");
    EXPECT_DOUBLE_EQ(city._progress.value(), 100.0);
    EXPECT_EQ(city.jobGeneration(), jobs);
    ReadBack back(path);
    ASSERT_EQ(back.model._log, "Successfully read\n");
    EXPECT_EQ(back.counts["edge"], int(2 * edges));
    EXPECT_EQ(back.counts["node"], int(values.size()));
    EXPECT_EQ(back.counts["evaluation_degree"], int(values.size()));
}

}  // namespace
