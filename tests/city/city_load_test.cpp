/*
 * Drives City::reload and City::reloadAndEvaluate over fixture models and checks what each load
 * leaves behind: the network built from the layer and curve conventions, text dots turned into
 * node labels and element layers, the picture frame, texture and openness world, and the status
 * text and recorded messages. Small helpers turn model points into scene points and look nodes and
 * edges up by position, so table rows can name endpoints instead of indices. Failed, refused or
 * stopped loads must keep the earlier network, element layers and spatial tool, down to the same
 * first Node pointer. The ModelConventions functions are also tested on their own, without a City.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <cfloat>
#include <random>

#include "common/non_regular_files.h"
#include "common/prompt_stop.h"
#include "edge.h"
#include "message_sink.h"
#include "model_conventions.h"
#include "model_fixtures.h"
#include "network_builder.h"
#include "node.h"
#include "settings_test_util.h"
#include "spatial_tool_base.h"

namespace {

// Settings shared by every CityLoad test: one area_analyze layer, "area_x", which becomes the
// first element layer, and a pagerank step cap that the first test reads back as
// _max_pagerank_steps 50. Tests that need one more setting append it to this string, so the other
// settings stay the same.
const char* kSettings = "finesegments = 0.01; area_analyze = [\"area_x\"]; max_pagerank_steps = 50;";

// Scene point of a model point (x, y) at height 0.
Point3d at(double x, double y) {
    // Model y becomes negative scene z: at(100, 0) is (100, 0, 0), at(0, 100) is (0, 0, -100) and
    // at(0, -50) is (0, 0, 50).
    return {x, 0.0, -y};
}

// Linear search that returns the first node within 1e-6 of p in 3-D, or nullptr, so a test can
// also assert that a point has no node, as for a hidden curve or an unsplit rail.
Node* nodeAt(const cNetwork& net, const Point3d& p) {
    for (Node* n : net._nodes)
        if (distance3d(n->_pos, p) < 1e-6) return n;
    return nullptr;
}

// Gives nullptr when either endpoint has no node, so the "disabled" check needs no separate node
// lookup; otherwise findEdge decides.
Edge* edgeBetween(const cNetwork& net, const Point3d& a, const Point3d& b) {
    Node* na = nodeAt(net, a);
    Node* nb = nodeAt(net, b);
    return na && nb ? net.findEdge(na, nb) : nullptr;
}

// Element layer names in the City's order; tests compare the whole list, which checks both order
// and count.
QStringList layerNames(const City& city) {
    QStringList names;
    for (const ElementLayer& l : city._generatrixpoints) names << l.name;
    return names;
}

// A fatal failure in SetUp keeps the test body from running, so no test reads a City without the
// fixtures and the settings script.
class CityLoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        ASSERT_TRUE(fx.evaluate(kSettings));
    }
    // Kept as a member so that a test's own fx.evaluate call replaces the settings for the rest of
    // that test.
    SettingsFixture fx;
};

// The layer and curve conventions on the model drawn in generate_models.js (conventionsModel).
TEST_F(CityLoad, LayersAndCurveKindsBecomeTheDrawnNetwork) {
    City city;
    // Each spy must count exactly one emission for the one reload.
    QSignalSpy loaded(&city, &City::signal_fileLoaded);
    QSignalSpy generated(&city, &City::singal_network_generated);
    city.reload(LoadingFixtures::get().path("conventions.3dm"));

    const cNetwork& net = city._cnetwork;
    EXPECT_EQ(net._nodes.size(), 10u);
    EXPECT_EQ(net._edges.size(), 11u);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(generated.count(), 1);
    EXPECT_TRUE(city._isLoaded);
    // Loading sets the mode to mode_degree but runs no job, so every evaluated flag is still
    // false.
    EXPECT_EQ(city._eval_mode, mode_degree);
    EXPECT_TRUE(city._directedgraph);
    EXPECT_TRUE(city._network_valid);
    EXPECT_EQ(city._sorted_nodes.size(), 10u);
    EXPECT_EQ(city._max_pagerank_steps, 50);
    for (bool f : city._isEvaluated) EXPECT_FALSE(f);
    // Each edge type found in the model maps to 1.0; types 0, 1, 2 and 7 come from the street,
    // rail, edge_2 and myedge_7 rows below.
    EXPECT_EQ(net._edge_types, (std::map<int, double>{{0, 1.0}, {1, 1.0}, {2, 1.0}, {7, 1.0}}));

    // One row per drawn curve: its endpoints in model coordinates, the expected type, whether a to
    // b is blocked, and the number of interior points kept in _points.
    struct Expected {
        const char* name;
        Point3d a, b;
        int type;
        bool oneWayBlockedFromA;  // travelling a -> b is blocked
        size_t interior;
    };
    // Example: the three-point polyline keeps its middle point, so 1 interior point; the smooth
    // NURBS becomes one straight segment with none.
    const Expected table[] = {
        {"street line", at(0, 0), at(100, 0), 0, false, 0},
        {"street polyline of three points", at(100, 0), at(100, 100), 0, false, 1},
        {"smooth NURBS: one straight segment", at(100, 100), at(0, 100), 0, false, 0},
        {"oneway, drawn D -> A", at(0, 0), at(0, 100), 0, true, 0},
        {"rail", at(100, 0), at(200, 0), 1, false, 0},
        {"edge_2", at(200, 0), at(200, 100), 2, false, 0},
        {"myedge_7", at(200, 100), at(100, 100), 7, false, 0},
        {"edge (no second field)", at(200, 0), at(300, 0), 0, false, 0},
        {"edge_x (no integer)", at(300, 0), at(300, 100), 0, false, 0},
        {"poly curve of a line and an arc", at(300, 0), at(400, 0), 0, false, 1},
        {"curve on pictureframe", at(0, -50), at(0, 0), 0, false, 0},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        Edge* edge = edgeBetween(net, e.a, e.b);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->_type, e.type);
        Node* from = nodeAt(net, e.a);
        // A blocked direction costs DBL_MAX; the reverse direction of every row must stay finite,
        // so a one-way edge is blocked one way only.
        EXPECT_EQ(edge->cost(from) == DBL_MAX, e.oneWayBlockedFromA);
        EXPECT_LT(edge->cost(edge->other(from)), DBL_MAX);
        EXPECT_EQ(edge->_points.size(), e.interior);
    }
    // Disabled, hidden and hidden-layer curves give neither an edge nor a node.
    EXPECT_EQ(edgeBetween(net, at(300, 100), at(200, 100)), nullptr) << "disabled";
    EXPECT_EQ(nodeAt(net, at(-100, 0)), nullptr) << "hidden curve";
    EXPECT_EQ(nodeAt(net, at(-100, 100)), nullptr) << "curve on a hidden layer";
}

TEST_F(CityLoad, TextDotsLabelNodesAndFillElementLayers) {
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    const cNetwork& net = city._cnetwork;
    ASSERT_EQ(net._nodes.size(), 10u);

    // stations: "Central" at height 0 labels A (flat distance); "Low" at -1 labels nothing; "High" at
    // 0.005 labels C (3-D distance 0.005). cross_name: an empty first entry, then the name.
    EXPECT_EQ(nodeAt(net, at(0, 0))->_texts, (std::vector<QString>{"Central"}));
    EXPECT_TRUE(nodeAt(net, at(100, 0))->_texts.empty());
    EXPECT_EQ(nodeAt(net, at(100, 100))->_texts, (std::vector<QString>{"High"}));
    EXPECT_EQ(nodeAt(net, at(200, 0))->_texts, (std::vector<QString>{"", "Main x Oak"}));

    // Area points first, then parking, cluster, and the "element_" groups (two layer spellings, one
    // group; the hidden dot left out).
    ASSERT_EQ(layerNames(city), (QStringList{"area_x", "parking", "cluster", "shops"}));
    // This layer comes from the area_analyze setting; its first element has no name and is
    // attached to the node at the origin, keeping its source position.
    const ElementLayer& area = city._generatrixpoints[0];
    ASSERT_EQ(area.elements.size(), 2);
    EXPECT_TRUE(area.elements[0]._name.isEmpty());
    EXPECT_EQ(area.elements[0]._nearest, nodeAt(net, at(0, 0)));
    EXPECT_EQ(area.elements[0]._source_pos, at(0, 0));

    // Each parking dot gets its own nearest node: P1 at (100, 0) with 40 percent, P2 at (200, 0)
    // with 0.
    const ElementLayer& parking = city._generatrixpoints[1];
    ASSERT_EQ(parking.elements.size(), 2);
    EXPECT_EQ(parking.elements[0]._name, "P1");
    EXPECT_EQ(parking.elements[0]._percentage, 40.0);
    EXPECT_EQ(parking.elements[1]._name, "P2");
    EXPECT_EQ(parking.elements[1]._percentage, 0.0);
    EXPECT_EQ(parking.elements[0]._nearest, nodeAt(net, at(100, 0)));
    EXPECT_EQ(parking.elements[1]._nearest, nodeAt(net, at(200, 0)));

    const ElementLayer& cluster = city._generatrixpoints[2];
    ASSERT_EQ(cluster.elements.size(), 1);
    EXPECT_EQ(cluster.elements[0]._name, "c1");
    EXPECT_EQ(cluster.elements[0]._percentage, 5.0);
    EXPECT_EQ(cluster.elements[0]._pos.y, 0.0) << "height of the nearest node";
    EXPECT_EQ(cluster.elements[0]._nearest, nodeAt(net, at(0, 100)));

    // The name "shop 1,3" keeps its comma, and the group joins the two "element_" layer spellings.
    const ElementLayer& shops = city._generatrixpoints[3];
    ASSERT_EQ(shops.elements.size(), 2);
    EXPECT_EQ(shops.elements[0]._name, "shop 1,3");
    EXPECT_EQ(shops.elements[1]._name, "shop 2");
    EXPECT_NE(shops.elements[0]._nearest, nullptr);

    // Every layer value reads 0, and none is stored: memory does not grow as nodes x layers.
    for (Node* n : net._nodes) {
        // Four layer indices, one per element layer; a capacity of 0 shows that no per-node
        // storage was reserved.
        for (std::size_t layer = 0; layer < 4; ++layer) EXPECT_EQ(n->layerValue(layer), 0.0);
        EXPECT_EQ(n->_layer_values.capacity(), 0u);
    }
}

TEST_F(CityLoad, PictureFrameOpennessWorldAndTexture) {
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    EXPECT_FALSE(city._picture_frame.isEmpty());
    // The frame spans x from -10 to 410, so it is 420 wide, and z from -110 to 60.
    EXPECT_EQ(city._picture_frame.getMin(), Point3d(-10, -1, -110));
    EXPECT_EQ(city._picture_frame.getMax(), Point3d(410, 0, 60));
    // The texture's file name found in the model's folder, though the model names another folder.
    EXPECT_EQ(city._picture_texture, QFileInfo(LoadingFixtures::get().path("ground.png")).absoluteFilePath());
    // (200, 0, -25) is the midpoint, in x and z, of the nodes from at(0, -50) to at(400, 100).
    EXPECT_EQ(city._network_center, Point3d(200, 0, -25));
    ASSERT_NE(city._spatial_tool, nullptr);
    EXPECT_TRUE(city._spatial_tool->hasWorld());
    // The world of this model has 12 faces; the stop test below compares with this count to show
    // that the old world was kept.
    EXPECT_EQ(city._spatial_tool->_faces.size(), 12u);
    EXPECT_FALSE(city._spatial_tool->_evpoints.empty()) << "the check area";
}

// The check area's points are drawn once, by the openness tool, which reports their number.
TEST_F(CityLoad, CheckAreaPointsAreReported) {
    City city;
    testing::internal::CaptureStdout();
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    // Flushed first, so that buffered C output reaches the capture before it is read.
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(city._spatial_tool, nullptr);
    const std::string expected = "gen points " + std::to_string(city._spatial_tool->_evpoints.size()) + "\n";
    EXPECT_FALSE(city._spatial_tool->_evpoints.empty());
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    // find equal to rfind means the line appears at most once; together with the check above,
    // exactly once.
    EXPECT_EQ(out.find("gen points"), out.rfind("gen points")) << "drawn once";
}

// With "split_segment" 50 every type-0 curve is cut into pieces; rail and edge_2 stay whole.
TEST_F(CityLoad, SplitSegmentCutsOnlyTypeZero) {
    // Adds split_segment 50 to the same settings: the 100-long street from (0, 0) gets a node at
    // (50, 0), but the 100-long rail keeps no node at (150, 0).
    ASSERT_TRUE(fx.evaluate(QString(kSettings) + "split_segment = 50;"));
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    const cNetwork& net = city._cnetwork;
    EXPECT_NE(nodeAt(net, at(50, 0)), nullptr) << "street cut";
    EXPECT_NE(nodeAt(net, at(250, 0)), nullptr) << "edge (type 0) cut";
    EXPECT_EQ(nodeAt(net, at(150, 0)), nullptr) << "rail whole";
    EXPECT_EQ(nodeAt(net, at(200, 50)), nullptr) << "edge_2 whole";
    // The rail still joins its endpoints with one edge.
    EXPECT_NE(edgeBetween(net, at(100, 0), at(200, 0)), nullptr);
}

// A piece length that would cut the streets into more pieces than the model may have is refused
// with one message; the network is built unsplit.
TEST_F(CityLoad, SplitSegmentBeyondTheBoundIsRefused) {
    // Refused: the network is built as without the setting, 10 nodes and 11 edges, and only one
    // message has the title split_segment.
    ASSERT_TRUE(fx.evaluate(QString(kSettings) + "split_segment = 0.001;"));
    clearRecordedMessages();
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    EXPECT_TRUE(city._isLoaded);
    EXPECT_EQ(city._cnetwork._nodes.size(), 10u);
    EXPECT_EQ(city._cnetwork._edges.size(), 11u);
    int count = 0;
    for (const Message& m : recordedMessages()) count += m.title == "split_segment";
    EXPECT_EQ(count, 1);

    // Within the bound (some 27,000 pieces) the streets are split.
    ASSERT_TRUE(fx.evaluate(QString(kSettings) + "split_segment = 0.05;"));
    clearRecordedMessages();
    city._isLoaded = false;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    // Split, yet never beyond kSplitPiecesAlwaysAllowed, and with no split_segment message at all.
    EXPECT_GT(city._cnetwork._nodes.size(), 20000u);
    EXPECT_LE(city._cnetwork._nodes.size(), NetworkTool::kSplitPiecesAlwaysAllowed);
    for (const Message& m : recordedMessages()) EXPECT_NE(m.title, "split_segment");
}

// A model without a network but with every kind of dot that looks for a node.
TEST_F(CityLoad, DotsWithoutANetworkDoNotCrash) {
    // A model with no enabled network still counts as loaded and emits both signals once; each dot
    // keeps the height it was read with, because no node exists to lend it one.
    City city;
    QSignalSpy loaded(&city, &City::signal_fileLoaded);
    QSignalSpy generated(&city, &City::singal_network_generated);
    city.reload(LoadingFixtures::get().path("disabled_only.3dm"));
    EXPECT_TRUE(city._cnetwork._nodes.empty());
    EXPECT_TRUE(city._isLoaded);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(generated.count(), 1);
    ASSERT_EQ(layerNames(city), (QStringList{"parking", "cluster", "shops"}));
    const double heights[] = {3, 4, 5};
    for (int i = 0; i < 3; ++i) {
        const Element& e = city._generatrixpoints[i].elements[0];
        EXPECT_EQ(e._nearest, nullptr);
        EXPECT_EQ(e._pos.y, heights[i]) << "height as read";
    }
    // An empty network is not valid, though the load succeeded.
    EXPECT_FALSE(city._network_valid);
}

// File-name rules look at the name alone; a name that is no model changes nothing at all.
struct NameCase {
    const char* name;
    bool loads;
    bool directed;
};

class CityLoadNames : public CityLoad, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CityLoadNames, FileNameDecides) {
    const NameCase& c = GetParam();
    City city;
    // The earlier load gives element layers and a spatial tool that a refused name must leave
    // untouched.
    city.reload(LoadingFixtures::get().path("disabled_only.3dm"));  // an earlier load: layers, no network
    ASSERT_TRUE(city._isLoaded);
    // Cleared so that a true _isLoaded afterwards can only come from this reload; a refused name
    // leaves the flag as it was, as NameThatIsNoModelKeepsTheLastLoadUsable shows.
    city._isLoaded = false;
    const QVector<ElementLayer> layers = city._generatrixpoints;
    SpatialToolBase* tool = city._spatial_tool;
    QSignalSpy generated(&city, &City::singal_network_generated);

    city.reload(LoadingFixtures::get().copy("conventions.3dm", c.name));
    // The signal is emitted once whether or not the name is refused.
    EXPECT_EQ(generated.count(), 1);
    if (c.loads) {
        EXPECT_TRUE(city._isLoaded);
        EXPECT_EQ(city._cnetwork._nodes.size(), 10u);
        EXPECT_EQ(city._directedgraph, c.directed);
    } else {
        EXPECT_FALSE(city._isLoaded);
        EXPECT_TRUE(city._cnetwork._nodes.empty());
        EXPECT_EQ(layerNames(city), (QStringList{"parking", "cluster", "shops"}));
        EXPECT_EQ(city._generatrixpoints.size(), layers.size());
        EXPECT_EQ(city._spatial_tool, tool);
        EXPECT_TRUE(city._status_text.get().contains("was not loaded"))
            << qPrintable(city._status_text.get());
    }
}

// Extensions match in any case; "plan.dwg.3dm" is refused like "plan.dwg"; folders named
// nondirected or EPSG4326 change nothing, and only "town_nondirected.3dm" gives an undirected
// graph.
INSTANTIATE_TEST_SUITE_P(
    Names, CityLoadNames,
    ::testing::Values(NameCase{"town.3dm", true, true}, NameCase{"town.3DM", true, true},
                      NameCase{"TOWN.3Dm", true, true}, NameCase{"plan.DWG.3dm", false, true},
                      NameCase{"plan.dwg", false, true}, NameCase{"plan.dwg.3dm", false, true},
                      NameCase{"net.ntwk2", false, true}, NameCase{"folder.3dm/notes.txt", false, true},
                      NameCase{"nondirected/town.3dm", true, true}, NameCase{"EPSG4326/town.3dm", true, true},
                      NameCase{"town_nondirected.3dm", true, false}),
    [](const auto& info) {
        // gtest test names may hold only letters, digits and underscores: "folder.3dm/notes.txt"
        // becomes "folder_3dm_notes_txt", and "town.3dm" and "town.3DM" stay distinct.
        QString n = info.param.name;
        n.replace(QRegExp("[^A-Za-z0-9]"), "_");
        return n.toStdString();
    });

TEST_F(CityLoad, UnreadableModelChangesNothing) {
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    Node* first = city._cnetwork._nodes.front();
    city._isLoaded = false;
    // Written into the fixture folder, next to the models, with text that no reader takes for a
    // model.
    const QString broken = LoadingFixtures::get().dir() + "/broken.3dm";
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no model");
    f.close();
    clearRecordedMessages();
    city.reload(broken);
    EXPECT_FALSE(city._isLoaded);
    // The failed read keeps the same 10 nodes, the same first Node pointer and all 4 element
    // layers.
    EXPECT_EQ(city._cnetwork._nodes.size(), 10u);
    EXPECT_EQ(city._cnetwork._nodes.front(), first);
    EXPECT_EQ(city._generatrixpoints.size(), 4);
    EXPECT_TRUE(city._status_text.get().contains("could not be read"));
    // The window shows why, naming the file and the reader's cause.
    const QList<Message> messages = recordedMessages();
    // Exactly one warning, whose text is the status reason followed by the reader's cause.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].level, MessageLevel::Warning);
    EXPECT_EQ(
        messages[0].text,
        "broken.3dm was not loaded: the model could not be read (openNURBS could not read the file as a .3dm "
        "model)");
}

// A model or network file that is a FIFO, a link to /dev/zero, a folder or a link to /dev/null is
// refused at once, saying what it is, and the loaded network stays.
TEST_F(CityLoad, WhatIsNoRegularFileIsRefusedAndChangesNothing) {
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    Node* first = city._cnetwork._nodes.front();
    const std::size_t nodes = city._cnetwork._nodes.size();
    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* says;  // what the message says before the reason
    } files[] = {{"town.3dm", "town.3dm was not loaded: the model could not be read (%1)"},
                 {"x.ntwk2", "x.ntwk2 was not loaded: %1"},
                 {"auto.ntwk", "auto.ntwk was not loaded: %1"}};
    for (const auto& file : files) {
        // Each name is made into several kinds of non-regular file, each carrying a description
        // and the reason the message must give.
        for (const NonRegularFile& f : makeNonRegularFiles(dir, QString::fromLatin1(file.name))) {
            FifoUnblocker unblock(f.path);
            // Cleared before every attempt, so that the false check below reflects this reload
            // only.
            city._isLoaded = false;
            clearRecordedMessages();
            city.reload(f.path);
            // The message below calls a true released() the reader having waited on the FIFO.
            EXPECT_FALSE(unblock.released())
                << file.name << ", " << f.what << ": the reader waited on the FIFO";
            EXPECT_FALSE(city._isLoaded);
            EXPECT_EQ(city._cnetwork._nodes.size(), nodes);
            EXPECT_EQ(city._cnetwork._nodes.front(), first);
            const QList<Message> messages = recordedMessages();
            ASSERT_EQ(messages.size(), 1) << file.name << ", " << f.what;
            // The %1 of each row is filled with the expected reason.
            EXPECT_EQ(messages[0].text, QString::fromLatin1(file.says).arg(f.why));
        }
    }
}

// The settings are read once per load: a malformed "area_analyze" gives one message, not one per
// point object.
TEST_F(CityLoad, MalformedAreaAnalyzeGivesOneMessage) {
    // A number where a list of names is expected: the network still loads, and only one message
    // names area_analyze.
    ASSERT_TRUE(fx.evaluate("finesegments = 0.01; area_analyze = 5;"));
    clearRecordedMessages();
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    EXPECT_EQ(city._cnetwork._nodes.size(), 10u);
    int count = 0;
    for (const Message& m : recordedMessages()) count += m.text.contains("area_analyze");
    EXPECT_EQ(count, 1);
    // No area layer is made, so the first layer is parking.
    EXPECT_EQ(layerNames(city), (QStringList{"parking", "cluster", "shops"}));
}

// Longitude/latitude models: streets, dots and the frame projected alike; no openness world.
TEST_F(CityLoad, GeographicModelIsProjectedWithoutOpenness) {
    City city;
    city.reload(LoadingFixtures::get().path("Town_EPSG4326.3dm"));
    ASSERT_TRUE(city._isLoaded);
    ASSERT_EQ(city._cnetwork._nodes.size(), 3u);
    EXPECT_TRUE(city._geographic);
    // About 90 m from the first to the second node along a parallel.
    const double d = distance2d(city._cnetwork._nodes[0]->_pos, city._cnetwork._nodes[1]->_pos);
    // A point whose coordinates are degrees, projected to metres: about 90 m between the first two
    // nodes.
    EXPECT_NEAR(d, 90.0, 5.0);
    EXPECT_FALSE(city._spatial_tool->hasWorld());
    EXPECT_TRUE(city._picture_frame.isEmpty()) << "the network's box instead";
    ASSERT_EQ(layerNames(city), (QStringList{"shops"}));
    const Element& shop = city._generatrixpoints[0].elements[0];
    ASSERT_NE(shop._nearest, nullptr);
    EXPECT_LT(distance2d(shop._pos, shop._nearest->_pos), 5.0) << "the dot projected like the streets";

    // The openness check runs as a job; on a geographic model it reports that in the status and
    // resets the mode to mode_none.
    city._eval_mode = mode_spatialcheck;
    city.start();
    ASSERT_TRUE(city.wait(60000));
    EXPECT_TRUE(city._status_text.get().contains("geographic"));
    EXPECT_EQ(city._eval_mode, mode_none);  // ended, as every openness check ends
}

// A geographic street with a point that does not transform is left out and the status says so; a
// model none of whose streets transform is a failed load that keeps the network loaded before.
TEST_F(CityLoad, GeographicPointThatDoesNotTransform) {
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    ASSERT_EQ(city._cnetwork._nodes.size(), 10u);
    Node* first = city._cnetwork._nodes.front();
    city._isLoaded = false;

    QSignalSpy generated(&city, &City::singal_network_generated);
    // No street of this model transforms: the load fails, the signal still fires once, and the
    // earlier network, first node and 4 layers stay.
    city.reload(LoadingFixtures::get().path("Nowhere_EPSG4326.3dm"));
    EXPECT_EQ(generated.count(), 1);
    EXPECT_FALSE(city._isLoaded);
    // False because the kept conventions network is not geographic.
    EXPECT_FALSE(city._geographic);
    EXPECT_EQ(city._cnetwork._nodes.size(), 10u);
    EXPECT_EQ(city._cnetwork._nodes.front(), first);
    EXPECT_EQ(city._generatrixpoints.size(), 4);
    EXPECT_TRUE(city._status_text.get().contains("was not loaded"));
    EXPECT_TRUE(city._status_text.get().contains("does not transform")) << qPrintable(city._status_text.get());

    // One street fails and is left out; the other two form 3 nodes and 2 edges, and the load
    // counts as done.
    city.reload(LoadingFixtures::get().path("Partly_EPSG4326.3dm"));
    EXPECT_TRUE(city._isLoaded);
    EXPECT_TRUE(city._geographic);
    EXPECT_EQ(city._cnetwork._nodes.size(), 3u);
    EXPECT_EQ(city._cnetwork._edges.size(), 2u);
    EXPECT_TRUE(city._status_text.get().contains("1 street(s) left out")) << qPrintable(city._status_text.get());
}

// Layer names match exactly and by case: the second "a" joins the first layer as its element "3",
// while "A" opens a third layer.
TEST_F(CityLoad, AddAreaElementFindsTheLayerByExactName) {
    City city;
    city.addAreaElement("a", Element({1, 0, 0}, "1"));
    city.addAreaElement("b", Element({2, 0, 0}, "2"));
    city.addAreaElement("a", Element({3, 0, 0}, "3"));
    city.addAreaElement("A", Element({4, 0, 0}, "4"));
    ASSERT_EQ(layerNames(city), (QStringList{"a", "b", "A"}));
    EXPECT_EQ(city._generatrixpoints[0].elements.size(), 2);
    EXPECT_EQ(city._generatrixpoints[0].elements[1]._name, "3");
}

TEST(GroundPicture, ModelFolderFirstRegularFilesOnly) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("elsewhere");
    QDir(dir.path()).mkpath("model");
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath("elsewhere/g.png")));
    const QString model = dir.filePath("model/town.3dm");
    QString message;
    using namespace ModelConventions;
    // With no picture of that name in the model's folder, the path as given is used while the file
    // exists there.
    EXPECT_EQ(groundPictureFile(model, dir.filePath("elsewhere/g.png"), &message),
              dir.filePath("elsewhere/g.png"));
    ASSERT_TRUE(img.save(dir.filePath("model/g.png")));
    // Once the model's folder has the same name, that file wins over the path written in the
    // model.
    EXPECT_EQ(groundPictureFile(model, dir.filePath("elsewhere/g.png"), &message),
              dir.filePath("model/g.png"));
    // A path written on Windows: the name after the last backslash is looked for in the model's folder.
    EXPECT_EQ(groundPictureFile(model, "C:\\Users\\me\\maps\\g.png", &message), dir.filePath("model/g.png"));
    // A folder of that name is no picture.
    QDir(dir.path()).mkpath("model/d.png");
    // The name names a folder there and the given path does not exist, so nothing is found and the
    // message says so.
    EXPECT_TRUE(groundPictureFile(model, "/nowhere/d.png", &message).isEmpty());
    EXPECT_TRUE(message.contains("could not find"));
    EXPECT_TRUE(groundPictureFile(model, "", &message).isEmpty());
}

TEST(GroundPicture, OversizedPictureIsRefusedBeforeDecoding) {
    QTemporaryDir dir;
    using namespace ModelConventions;
    // One pixel wider than kMaxPictureSide, stored as a one-bit picture so the file stays small.
    QImage wide(kMaxPictureSide + 1, 1, QImage::Format_Mono);
    wide.fill(0);
    ASSERT_TRUE(wide.save(dir.filePath("wide.png")));
    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(small.save(dir.filePath("small.png")));
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no picture");
    junk.close();

    QImage image;
    QString message;
    // Refused from its size alone, leaving the image null; groundPictureSizeOk gives the same
    // verdict without reading the pixels.
    EXPECT_FALSE(readGroundPicture(dir.filePath("wide.png"), image, &message));
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(message.contains("too large"));
    EXPECT_FALSE(groundPictureSizeOk(dir.filePath("wide.png"), &message));
    // A file that does not decode fails as well, while the small picture reads back at 3 x 2.
    EXPECT_FALSE(readGroundPicture(dir.filePath("junk.png"), image, &message));
    EXPECT_TRUE(readGroundPicture(dir.filePath("small.png"), image, &message));
    EXPECT_EQ(image.size(), QSize(3, 2));
}

TEST(ModelConventionsTable, EdgeTypesAndGroups) {
    using namespace ModelConventions;
    struct {
        const char* layer;
        int type;
    } types[] = {{"street", 0},   {"rail", 1},   {"rails", 0},           {"edge", 0},     {"edge_3", 3},
                 {"myedge_7", 7}, {"edge_x", 0}, {"edge_-3", -3},        {"edge_2_x", 2}, {"edge_", 0},
                 {"oneway", 0},   {"Edge_4", 0}, {"edge_99999999999", 0}};
    // Only a lower-case "edge_" prefix with an integer that fits gives a type: "edge_2_x" gives 2
    // and "edge_-3" gives -3, but "Edge_4", "rails", "edge_x" and the overlong number give 0.
    for (const auto& t : types) EXPECT_EQ(edgeType(t.layer), t.type) << t.layer;
    // "element_" is removed in any case and from any place, and the rest is lower-cased:
    // "my_element_a_element_b" becomes "my_a_b"; "elements" has no such part and gives an empty
    // group.
    EXPECT_EQ(elementGroup("element_Shops"), "shops");
    EXPECT_EQ(elementGroup("ELEMENT_shops"), "shops");
    EXPECT_EQ(elementGroup("my_element_a_element_b"), "my_a_b");
    EXPECT_EQ(elementGroup("ELEMENT_element_shops"), "shops");
    EXPECT_EQ(elementGroup("elements"), "");
    EXPECT_EQ(dotFields("a,,b"), (QStringList{"a", "", "b"}));
    // Only the file name counts, not the folder: "a.ntwk2.3dm" is a network file.
    EXPECT_EQ(fileKind("/x.3dm/a.ntwk2.3dm"), FileKind::NetworkFile);
    // Extensions in any letter case.
    const struct {
        const char* path;
        FileKind kind;
    } kinds[] = {{"/a/TOWN.3DM", FileKind::Model},          {"/a/town.3Dm", FileKind::Model},
                 {"/a/saved.NTWK2", FileKind::NetworkFile}, {"/a/saved.Ntwk2", FileKind::NetworkFile},
                 {"/a/auto.NTWK", FileKind::NetworkFile},   {"/a/PLAN.DWG", FileKind::Ignored},
                 {"/a/table.CSV", FileKind::Unknown}};
    for (const auto& k : kinds) EXPECT_EQ(fileKind(k.path), k.kind) << k.path;
    // A folder named like a model does not make its files models.
    EXPECT_EQ(fileKind("/models.3dm/readme"), FileKind::Unknown);
    // The epsg4326 mark counts in any case in the file name, but not in a folder name.
    EXPECT_TRUE(isGeographic("/a/town_epsg4326.3dm"));
    EXPECT_FALSE(isGeographic("/EPSG4326/town.3dm"));
    EXPECT_FALSE(isNondirected("/nondirected/town.3dm"));
}

// A stop at a random moment of a load: the City keeps the old network or has the whole new one.
TEST_F(CityLoad, StopDuringALoadLeavesTheOldNetworkOrTheWholeNewOne) {
    City city;
    city.reload(LoadingFixtures::get().path("disabled_only.3dm"));
    // A fixed seed, so each run stops at the same sequence of delays, from 0 to 400 ms.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> delay(0, 400);
    int stoppedBefore = 0, completed = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        city._eval_mode = mode_degree;
        // The load and the degree job start on the worker thread; the stop can come at any point
        // of either.
        city.reloadAndEvaluate(LoadingFixtures::get().path("conventions.3dm"));
        QThread::msleep(delay(rng));
        city.stopJob();
        ASSERT_FALSE(city.isRunning());
        // A completed load is whole: 10 nodes, 4 layers and 10 sorted nodes together.
        if (city._isLoaded) {
            ++completed;
            EXPECT_EQ(city._cnetwork._nodes.size(), 10u);
            EXPECT_EQ(city._generatrixpoints.size(), 4);
            EXPECT_EQ(city._sorted_nodes.size(), 10u);
        } else {
            ++stoppedBefore;
            // The load before: the empty network of disabled_only.3dm or a complete earlier one.
            const size_t n = city._cnetwork._nodes.size();
            EXPECT_TRUE(n == 0 || n == 10) << n;
            EXPECT_EQ(city._generatrixpoints.size(), n == 0 ? 3 : 4);
            // A degree flag may stand only next to a network of 10 nodes, never next to the empty
            // one.
            EXPECT_FALSE(city._isEvaluated[evaluated_degree] && n == 0);
        }
        // Whatever the moment of the stop, the worker never leaves _mutex held.
        EXPECT_TRUE(city._mutex.tryLock());
        city._mutex.unlock();
    }
    // Printed only to show how the stops fell; nothing is asserted on these counts.
    std::printf("stopped %d, completed %d\n", stoppedBefore, completed);
}

}  // namespace

namespace {

// The model is read, snapped and built, and the openness world made, while the view holds _mutex:
// only the final swap waits for it.
TEST_F(CityLoad, LoadReadsAndBuildsWithoutTheMutex) {
    City city;
    // The test thread takes _mutex as the view would, so the worker can only reach steps that do
    // not need it.
    city._mutex.lock();
    city.reloadAndEvaluate(LoadingFixtures::get().path("conventions.3dm"));
    QElapsedTimer t;
    t.start();
    // The load must get as far as the openness set-up while the mutex is held, with nothing
    // swapped in yet.
    while (!city._status_text.get().startsWith("preparing the openness check") && t.elapsed() < 60000)
        QThread::msleep(1);
    EXPECT_TRUE(city._status_text.get().startsWith("preparing the openness check"))
        << qPrintable(city._status_text.get());
    EXPECT_FALSE(city._isLoaded);
    EXPECT_TRUE(city._cnetwork._nodes.empty());
    // Released here, the final swap can take place and the load finishes.
    city._mutex.unlock();
    ASSERT_TRUE(city.wait(60000));
    EXPECT_TRUE(city._isLoaded);
    EXPECT_EQ(city._cnetwork._nodes.size(), 10u);
}

// A stop during the openness set-up of a model of many triangles ends the load there, at once: the
// network and the openness world loaded before stay.
TEST_F(CityLoad, StopDuringTheOpennessSetUpKeepsTheOldNetwork) {
    QTemporaryDir dir;
    const QString meshModel = dir.filePath("terrain.3dm");
    QProcess p;
    // Builds a mesh model of 600000 in a temporary folder; the test fails if the script does not
    // exit with 0 within 120 s.
    p.start(QStandardPaths::findExecutable("node"),
            {QStringLiteral(ORLAQUIN_FIXTURES_DIR "/generate_models.js"), "mesh", "600000", meshModel});
    ASSERT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0) << p.readAllStandardError().constData();

    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    Node* first = city._cnetwork._nodes.front();
    SpatialToolBase* tool = city._spatial_tool;
    // Attached before the new load, so that the stop below is judged by the worker's work after
    // the request.
    StopWatch watch(city, &city._progress);
    city.reloadAndEvaluate(meshModel);
    QElapsedTimer t;
    t.start();
    // The wait also ends if the job ends early, so that a load that never reaches the set-up does
    // not spin for 60 s.
    while (!city._status_text.get().startsWith("preparing the openness check") && city.isRunning() &&
           t.elapsed() < 60000)
        QThread::msleep(1);
    ASSERT_TRUE(city._status_text.get().startsWith("preparing the openness check"))
        << qPrintable(city._status_text.get());
    EXPECT_TRUE(servedPromptly(watch.stop([&] { city.stopJob(); })));
    EXPECT_FALSE(city.isRunning());
    EXPECT_FALSE(city._isLoaded);
    // The load ends as stopped, keeping the old network, the old spatial tool and its 12 faces.
    EXPECT_TRUE(city._status_text.get().contains("was stopped")) << qPrintable(city._status_text.get());
    EXPECT_EQ(city._cnetwork._nodes.size(), 10u);
    EXPECT_EQ(city._cnetwork._nodes.front(), first);
    EXPECT_EQ(city._spatial_tool, tool);
    EXPECT_TRUE(city._spatial_tool->hasWorld());
    EXPECT_EQ(city._spatial_tool->_faces.size(), 12u);
}

// A name that is no model, dropped after a completed load, leaves that load in place and usable.
TEST_F(CityLoad, NameThatIsNoModelKeepsTheLastLoadUsable) {
    City city;
    const QString model = LoadingFixtures::get().path("conventions.3dm");
    ASSERT_TRUE(loadAndWait(city, model));
    Node* first = city._cnetwork._nodes.front();
    // plan.dwg is refused by its name after a completed load; the status says so, but _isLoaded,
    // _filename, the first node and the degree flag remain.
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("plan.dwg")));
    EXPECT_TRUE(city._status_text.get().contains("was not loaded"));
    EXPECT_TRUE(city._isLoaded);
    EXPECT_EQ(city._filename, model);
    EXPECT_EQ(city._cnetwork._nodes.front(), first);
    EXPECT_TRUE(city._isEvaluated[evaluated_degree]);
    // A further job runs on the kept network and sets its own flag, keeping the same nodes.
    ASSERT_TRUE(runJob(city, mode_minisum_to_come));
    EXPECT_TRUE(city._isEvaluated[evaluated_minisum_to_come]);
    EXPECT_EQ(city._cnetwork._nodes.front(), first);
}

}  // namespace
