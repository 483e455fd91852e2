#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

#include "beep.h"
#include "common/prompt_stop.h"
#include "edge.h"
#include "model_fixtures.h"
#include "node.h"
#include "settings_test_util.h"
#include "spatial_tool_base.h"

namespace {

struct DispatchCase {
    int mode;
    bool available;   // its functions are part of the program
    int flag;         // the evaluated flag it sets, -1 for none
    bool needsInput;  // without root, target, picked nodes or layers it ends with a status text
};

const DispatchCase kCases[] = {
    {mode_none, true, -1, false},
    {mode_betweenness, true, evaluated_betweenness, false},
    {mode_betweenness_single_path, true, -1, false},
    {mode_degree, true, evaluated_degree, false},
    {mode_pagerank, true, evaluated_pagerank, false},
    {mode_minisum_to_come, true, evaluated_minisum_to_come, false},
    {mode_minisum_to_go, true, evaluated_minisum_to_go, false},
    {mode_minimax_to_come, true, evaluated_minimax_to_come, false},
    {mode_minimax_to_go, true, evaluated_minimax_to_go, false},
    {mode_sphere_to_come, true, -1, false},
    {mode_sphere_to_go, true, -1, false},
    {mode_spheres_layer_to_come, true, -1, false},
    {mode_spheres_layer_to_go, true, -1, false},
    {mode_cost_alt, true, -1, false},
    {mode_cost, true, -1, true},
    {mode_shortestpath_complex, true, -1, true},
    {mode_shortestpath_complex_add, true, -1, true},
    {mode_unsolved_nodes, true, -1, false},
    {mode_parking_capacity, true, -1, false},
    {mode_kriging_contour, true, evaluated_kriging_contour, false},
    {mode_contour, true, evaluated_contour, false},
    {mode_betweenness_to_destination, true, -1, true},
    {mode_betweenness_to_destination_single, true, -1, true},
    {mode_betweenness_to_destinations, true, -1, true},
    {mode_shortestpath_furthest, true, -1, true},
    {mode_minisum_from_o, true, -1, true},
    {mode_minisum_to_d, true, -1, true},
    {mode_minimax_to_come_origins, true, -1, true},
    {mode_minimax_to_go_destinations, true, -1, true},
    {mode_gravity, true, -1, false},
    {mode_kmeans_network, true, -1, false},
    {mode_kmeans_euclid, true, -1, false},
    {mode_kmeanspp_network, true, -1, false},
    {mode_ward_network, true, -1, false},
    {mode_ward_euclid, true, -1, false},
    {mode_ward_kmeans, true, -1, false},
    {mode_return_path, true, -1, true},
    {mode_agents, true, -1, false},
    {mode_spatialcheck, true, -1, false},
    {mode_local_check, true, -1, true},
    {mode_MST, true, -1, false},
    {mode_branched_MST, true, -1, false},
    {mode_fullgraph, true, -1, false},
    {mode_shortestpath_layer_o_d, true, -1, true},
    {mode_shortestpath_layer_o, true, -1, true},
    {mode_shortestpath_layer_d, true, -1, true},
    {mode_shortestpath_simple, true, -1, true},
    {mode_betweeness_layer_o_d, true, -1, true},
    {mode_minisum_layer_o_d, true, -1, false},
    {mode_minisum_layer_o, true, -1, true},
    {mode_minisum_layer_d, true, -1, true},
    {mode_routing, true, -1, false},
    {mode_routing_missions, true, -1, true},
    {mode_simulation, true, -1, false},
    {mode_shortestpath_all, true, -1, true},
    {mode_all_evaluations, true, -1, false},
};

const Element* elementNamed(const ElementLayer& layer, const QString& name) {
    for (const Element& e : layer.elements)
        if (e._name == name) return &e;
    return nullptr;
}

Node* nodeAt(const cNetwork& net, double x, double y) {
    for (Node* n : net._nodes)
        if (distance3d(n->_pos, {x, 0.0, -y}) < 1e-6) return n;
    return nullptr;
}

class Dispatch : public ::testing::TestWithParam<std::tuple<DispatchCase, bool>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        ASSERT_TRUE(fx.evaluate("finesegments = 0.01; max_pagerank_steps = 20;"));
        city.reload(LoadingFixtures::get().path("conventions.3dm"));
        ASSERT_EQ(city._cnetwork._nodes.size(), 10u);
        ASSERT_EQ(city._generatrixpoints.size(), 3);  // parking, cluster, shops
    }
    SettingsFixture fx;
    City city;
};

// Every mode runs once on the conventions model, without and with a root, a target, picked nodes
// and element layers: no crash, the right final mode, the right flags, a status text for what is
// missing, and no mode that says it is not available.
TEST_P(Dispatch, RunsOnceWithAndWithoutInputs) {
    const DispatchCase c = std::get<0>(GetParam());
    const bool inputs = std::get<1>(GetParam());
    Node* a = nodeAt(city._cnetwork, 0, 0);
    Node* b = nodeAt(city._cnetwork, 100, 0);
    Node* cc = nodeAt(city._cnetwork, 100, 100);
    Node* e = nodeAt(city._cnetwork, 200, 0);
    ASSERT_TRUE(a && b && cc && e);
    if (inputs) {
        city._root_node = a;
        ASSERT_TRUE(runJob(city, mode_cost));  // a search from the root for the path displays
        city._root_node = a;
        city._target_node = e;
        city._network_pickups = {b};
        city._network_destinations = {b, cc};
        city._trace_destinations = {e};
        city._origin_layer_id = 2;       // shops
        city._destination_layer_id = 0;  // parking
    }
    city._status_text = "before";
    ASSERT_TRUE(runJob(city, c.mode));
    EXPECT_FALSE(city.isRunning());
    EXPECT_TRUE(city._mutex.tryLock());
    city._mutex.unlock();

    const QString status = city._status_text.get();
    // The spatial check ends in no mode, the agents show their pass counts as betweenness.
    const int finalMode =
        c.mode == mode_spatialcheck ? mode_none : c.mode == mode_agents ? int(mode_betweenness) : c.mode;
    EXPECT_EQ(city._eval_mode, finalMode);
    for (int f = 0; f < kEvaluatedFlagCount; ++f)
        EXPECT_EQ(city._isEvaluated[f], f == c.flag && c.available) << "flag " << f;
    // The route buffer is shown only while a betweenness job runs.
    EXPECT_TRUE(city._betweenness_routes.empty());
    if (c.mode == mode_betweenness_single_path || c.mode == mode_betweenness ||
        (inputs &&
         (c.mode == mode_betweenness_to_destination || c.mode == mode_betweenness_to_destination_single))) {
        EXPECT_TRUE(status.startsWith("Betweenness Centrality ")) << qPrintable(status);
    }
    if (!c.available) {
        EXPECT_TRUE(status.contains("not available yet")) << qPrintable(status);
    } else {
        EXPECT_FALSE(status.contains("not available yet")) << qPrintable(status);
    }
    if (c.available && c.needsInput && !inputs) {
        EXPECT_NE(status, "before");
        EXPECT_TRUE(city._routes.empty());
    }
    if (inputs && c.available) {
        switch (c.mode) {
            case mode_shortestpath_all:
                EXPECT_EQ(city._routes.size(), 9u);
                break;
            case mode_unsolved_nodes:
                EXPECT_EQ(status, "found unsolved nodes");
                break;
            case mode_parking_capacity:
                EXPECT_TRUE(status.contains(" ~ ")) << qPrintable(status);
                break;
            case mode_gravity:
                EXPECT_TRUE(status.startsWith("index_0: ")) << qPrintable(status);
                break;
            case mode_MST:
                // One picked node: nothing to connect, and the status says so.
                EXPECT_EQ(status,
                          "MST: 1 node(s) to connect, at least 2 are needed (pick them with \"set nodes\")");
                EXPECT_TRUE(city._routes.empty());  // one terminal
                break;
            case mode_branched_MST:
                EXPECT_EQ(status,
                          "branched MST: 1 node(s) to connect, at least 2 are needed (pick them with \"set "
                          "nodes\")");
                break;
            case mode_fullgraph:
                EXPECT_EQ(status,
                          "complete graph: 1 node(s) to connect, at least 2 are needed (pick them with \"set "
                          "nodes\")");
                break;
            case mode_sphere_to_go:
                // One seed: every node it reaches belongs to it (0), the others have no value.
                for (const Node* n : city._cnetwork._nodes) EXPECT_TRUE(n->_value == 0.0 || n->_value == -1.0);
                EXPECT_EQ(b->_value, 0.0);
                break;
            case mode_routing:
                // The status also says how the order was found.
                EXPECT_EQ(status, "Routing for 2 + 1 node(s): every order tried, proved best");
                ASSERT_EQ(city._routes.size(), 1u);
                EXPECT_EQ(city._routes[0]._nodes.front(), a);
                EXPECT_LT(city._routes[0]._cost, 1e300);
                break;
            case mode_routing_missions:
                EXPECT_TRUE(city._routes.empty());  // no orders
                EXPECT_TRUE(city._routing_missions.empty());
                break;
            case mode_shortestpath_furthest:
                EXPECT_TRUE(status.startsWith("node:")) << qPrintable(status);
                EXPECT_EQ(city._routes.size(), 1u);
                EXPECT_NE(city._target_node, nullptr);
                break;
            case mode_shortestpath_complex:
                EXPECT_EQ(status, QString("%1 shortest path(s) from node %2 to node %3")
                                      .arg(city._routes.size())
                                      .arg(a->_id)
                                      .arg(e->_id));
                EXPECT_FALSE(city._routes.empty());
                for (const Route& r : city._routes) {
                    EXPECT_EQ(r._first, a);
                    EXPECT_EQ(r._last, e);
                }
                break;
            case mode_shortestpath_simple:
                EXPECT_FALSE(city._routes.empty());
                for (const Route& r : city._routes) EXPECT_FALSE(r.empty());
                break;
            case mode_shortestpath_layer_d:
            case mode_shortestpath_layer_o:
            case mode_shortestpath_layer_o_d: {
                // Each route runs from its origin (the root, or an origin element's node) to its
                // destination (a destination element's node, or the traced target) and is named after
                // the elements at its ends.
                const bool fromOrigins = c.mode != mode_shortestpath_layer_d;
                const bool toDestinations = c.mode != mode_shortestpath_layer_o;
                EXPECT_FALSE(city._routes.empty());
                for (const Route& r : city._routes) {
                    ASSERT_FALSE(r.empty());
                    const Element* o =
                        fromOrigins ? elementNamed(city._generatrixpoints[2], r._from) : nullptr;
                    const Element* d =
                        toDestinations ? elementNamed(city._generatrixpoints[0], r._to) : nullptr;
                    EXPECT_EQ(r._from.isEmpty(), !fromOrigins) << qPrintable(r._from);
                    EXPECT_EQ(r._to.isEmpty(), !toDestinations) << qPrintable(r._to);
                    EXPECT_EQ(r._first, o ? o->_nearest : a);
                    EXPECT_EQ(r._last, d ? d->_nearest : e);
                    EXPECT_TRUE(o || !fromOrigins) << qPrintable(r._from);
                    EXPECT_TRUE(d || !toDestinations) << qPrintable(r._to);
                }
                if (c.mode == mode_shortestpath_layer_o) {
                    // One path from every origin element not at the target.
                    std::size_t origins = 0;
                    for (const Element& o : city._generatrixpoints[2].elements)
                        if (o._nearest && o._nearest != e) ++origins;
                    EXPECT_EQ(city._routes.size(), origins);
                }
                break;
            }
            case mode_minisum_from_o:
                EXPECT_TRUE(status.startsWith("Closeness Centrality(to come from 2 node(s) )"))
                    << qPrintable(status);
                break;
            case mode_minisum_layer_o:
                EXPECT_EQ(status, "estimate minisum from 2 element(s)");
                break;
            case mode_betweenness_to_destination:
            case mode_betweenness_to_destination_single:
            case mode_betweenness_to_destinations:
                EXPECT_EQ(city._root_node, nullptr);
                EXPECT_TRUE(city._routes.empty());
                break;
            case mode_betweeness_layer_o_d:
                EXPECT_TRUE(status.startsWith("pass counts from ")) << qPrintable(status);
                EXPECT_TRUE(status.endsWith(" element(s)")) << qPrintable(status);
                break;
            case mode_cost:
                EXPECT_TRUE(status.startsWith("0 ~ ")) << qPrintable(status);
                break;
            default:
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Dispatch, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             return "mode" + std::to_string(std::get<0>(info.param).mode) +
                                    (std::get<1>(info.param) ? "_inputs" : "_bare");
                         });

// A hand-made network in a City:
//
//   a ---- b          c ---- d      two groups; a search from a reaches only b
//
void twoGroups(City& city, Node*& a, Node*& b, Node*& c, Node*& d) {
    cNetwork& net = city._cnetwork;
    a = new Node(0, {0, 0, 0}, 0);
    b = new Node(1, {10, 0, 0}, 0);
    c = new Node(2, {1000, 0, 0}, 0);
    d = new Node(3, {1030, 0, 0}, 0);
    net._nodes = {a, b, c, d};
    net.addEdge(a, b, false, 0, 0, 0);
    net.addEdge(c, d, false, 0, 0, 0);
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
}

// The furthest node is the furthest reached one; unreached nodes make no route.
TEST(DispatchFaults, FurthestAndAllPathsSkipUnreachedNodes) {
    SettingsFixture fx;
    City city;
    Node *a, *b, *c, *d;
    twoGroups(city, a, b, c, d);
    city._root_node = a;
    ASSERT_TRUE(runJob(city, mode_shortestpath_furthest));
    EXPECT_EQ(city._target_node, b);
    EXPECT_EQ(city._status_text.get(), "node:1 10.00 m");
    ASSERT_EQ(city._routes.size(), 1u);

    city._root_node = a;
    ASSERT_TRUE(runJob(city, mode_shortestpath_all));
    ASSERT_EQ(city._routes.size(), 1u);
    EXPECT_EQ(city._routes[0]._last, b);

    // A target in the other group: no path, no empty route.
    city._root_node = a;
    city._target_node = d;
    ASSERT_TRUE(runJob(city, mode_shortestpath_simple));
    EXPECT_TRUE(city._routes.empty() || !city._routes.back().empty());
    for (const Route& r : city._routes) EXPECT_FALSE(r.empty());
}

// Equal openness everywhere: every end value 0, not 0/0.
TEST(DispatchFaults, EqualOpennessGivesZeroEndValues) {
    SettingsFixture fx;
    City city;
    Node *a, *b, *c, *d;
    twoGroups(city, a, b, c, d);
    // One triangle far below the ground: no ray reaches it, every node is fully open.
    city._spatial_tool->initPhysics({Triangle({0, -1000, 0}, {10, -1000, 0}, {0, -1000, 10})});
    ASSERT_TRUE(city._spatial_tool->hasWorld());
    ASSERT_TRUE(runJob(city, mode_spatialcheck));
    EXPECT_EQ(city._eval_mode, mode_none);
    for (auto& entry : city._cnetwork._edges) {
        ASSERT_EQ(entry.second->_end_values.size(), 2u);
        for (double v : entry.second->_end_values) EXPECT_EQ(v, 0.0);
    }
    EXPECT_EQ(city._status_text.get(), "openness ratio: 1~1\n");
}

// A model without meshes has no openness: the job says so and ends with mode 0 as every finished
// openness check does.
TEST(DispatchFaults, OpennessWithoutMeshesEndsWithModeNone) {
    SettingsFixture fx;
    City city;
    Node *a, *b, *c, *d;
    twoGroups(city, a, b, c, d);
    ASSERT_FALSE(city._spatial_tool && city._spatial_tool->hasWorld());
    ASSERT_TRUE(runJob(city, mode_spatialcheck));
    EXPECT_EQ(city._eval_mode, mode_none);
    EXPECT_EQ(city._status_text.get(), "openness check: the model has no meshes to check against");
}

// The timed frame reads "beep" from the settings and asks the GUI thread; a stopped job does not.
TEST(DispatchFaults, BeepIsAskedOfTheGuiThreadOnlyAfterAFinishedJob) {
    SettingsFixture fx;
    ASSERT_TRUE(fx.evaluate("beep = true; auto_save = true;"));
    int beeps = 0;
    setBeepHandler([&]() { ++beeps; });
    City city;
    Node *a, *b, *c, *d;
    twoGroups(city, a, b, c, d);
    const int before = beepRequestCount();
    ASSERT_TRUE(runJob(city, mode_minisum_to_come));
    EXPECT_TRUE(city._isEvaluated[evaluated_minisum_to_come]);
    EXPECT_EQ(beepRequestCount(), before + 1);
    EXPECT_EQ(beeps, 0) << "not on the worker";
    QCoreApplication::processEvents();
    EXPECT_EQ(beeps, 1);
    // Degree is not timed: no beep.
    ASSERT_TRUE(runJob(city, mode_degree));
    EXPECT_EQ(beepRequestCount(), before + 1);
    setBeepHandler(nullptr);
}

TEST(DispatchFaults, ExportOfAModeWithoutATableIsRefused) {
    SettingsFixture fx;
    City city;
    Node *a, *b, *c, *d;
    twoGroups(city, a, b, c, d);
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    city._eval_mode = mode_sphere_to_come;
    clearRecordedMessages();
    EXPECT_FALSE(city.exportNodeValues(path));
    EXPECT_EQ(recordedMessages().size(), 1);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
}

// The export asks for its file only when it is not refused: a mode without a table never asks; an
// empty name (the dialog cancelled) writes nothing and says nothing; a file that cannot be written
// is reported.
TEST(DispatchFaults, ExportAsksForTheFileOnlyWhenNotRefused) {
    SettingsFixture fx;
    City city;
    Node *a, *b, *c, *d;
    twoGroups(city, a, b, c, d);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int mode;
        QString file;  // what the asker answers
        bool asked;
        bool written;
        int messages;
    };
    const Case cases[] = {
        {"no table", mode_sphere_to_come, dir.filePath("refused.csv"), false, false, 1},
        {"degree", mode_degree, dir.filePath("degree.csv"), true, true, 0},
        {"cancelled", mode_degree, QString(), true, false, 0},
        {"unwritable", mode_degree, dir.filePath("missing/degree.csv"), true, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        city._eval_mode = k.mode;
        clearRecordedMessages();
        int asked = 0;
        EXPECT_EQ(city.exportNodeValues([&] {
            ++asked;
            return k.file;
        }),
                  k.written);
        EXPECT_EQ(asked, k.asked ? 1 : 0);
        EXPECT_EQ(recordedMessages().size(), k.messages);
        if (!k.file.isEmpty()) {
            EXPECT_EQ(QFile::exists(k.file), k.written);
        }
        if (k.messages == 1 && k.asked) {
            EXPECT_TRUE(recordedMessages().front().text.startsWith("nothing was written to " + k.file));
        }
    }
}

// clearRoutes empties the routes (the betweenness routes only when asked) under _mutex, and the
// view compiles its picture again.
TEST(DispatchFaults, ClearRoutesWaitsForTheMutexAndBumpsTheDrawing) {
    SettingsFixture fx;
    City city;
    Node *a, *b, *c, *d;
    twoGroups(city, a, b, c, d);
    for (const bool betweenness : {false, true}) {
        SCOPED_TRACE(betweenness);
        city._routes.assign(2, Route());
        city._betweenness_routes.assign(3, {});
        const std::uint64_t drawn = city.drawVersion();
        std::atomic<bool> cleared{false};
        std::thread other;
        {
            QMutexLocker lock(&city._mutex);
            other = std::thread([&] {
                city.clearRoutes(betweenness);
                cleared = true;
            });
            // While the lock is held here, nothing is emptied.
            QThread::msleep(50);
            EXPECT_FALSE(cleared.load());
            EXPECT_EQ(city._routes.size(), 2u);
        }
        other.join();
        EXPECT_TRUE(city._routes.empty());
        EXPECT_EQ(city._betweenness_routes.size(), betweenness ? 0u : 3u);
        EXPECT_GT(city.drawVersion(), drawn);
    }
}

// What the view reads (root, target, the stored range, the loaded state) changes only under _mutex:
// while the GUI thread holds it, a job that would change it cannot get on. The window is bounded;
// an unguarded write shows up in it at once.
struct PublishCase {
    const char* name;
    int mode;
    std::function<void(City&, Node* a)> prepare;
    std::function<bool(const City&, Node* a)> changed;
};

const PublishCase kPublishCases[] = {
    {"RootClearedByDegree", mode_degree, [](City& c, Node* a) { c._root_node = a; },
     [](const City& c, Node* a) { return c._root_node != a; }},
    {"SearchRootClearedByDegree", mode_degree, [](City&, Node* a) { a->_search_root = a; },
     [](const City&, Node* a) { return a->_search_root != a; }},
    {"TargetFoundByFurthest", mode_shortestpath_furthest, [](City& c, Node* a) { c._root_node = a; },
     [](const City& c, Node*) { return c._target_node != nullptr; }},
    {"RangeStoredByTheFinalSteps", mode_degree,
     [](City& c, Node*) {
         c._isEvaluated[evaluated_degree] = true;
         c._peak = 5.0;
     },
     [](const City& c, Node*) { return c._peak != 5.0; }},
};

void PrintTo(const PublishCase& c, std::ostream* os) {
    *os << c.name;
}

class PublishUnderMutex : public ::testing::TestWithParam<PublishCase> {};

TEST_P(PublishUnderMutex, WorkerWaitsWhileTheViewHoldsTheMutex) {
    const PublishCase& pc = GetParam();
    SettingsFixture fx;
    City city;
    Node *a, *b, *c, *d;
    twoGroups(city, a, b, c, d);
    pc.prepare(city, a);
    city._eval_mode = pc.mode;
    {
        QMutexLocker lock(&city._mutex);
        city.start();
        QElapsedTimer t;
        t.start();
        bool changed = false;
        while (!changed && t.elapsed() < 300) {
            changed = pc.changed(city, a);
            QThread::msleep(1);
        }
        EXPECT_FALSE(changed) << "written while the view held the mutex";
    }
    ASSERT_TRUE(city.wait(120000));
    EXPECT_TRUE(pc.changed(city, a));
}

INSTANTIATE_TEST_SUITE_P(Jobs, PublishUnderMutex, ::testing::ValuesIn(kPublishCases),
                         [](const ::testing::TestParamInfo<PublishCase>& info) { return info.param.name; });

// The paths to every node of a large grid: a stop ends the loop and publishes no route.
//
//   r - o - o - ... - o      side x side nodes, 10 m apart; r is the root
//   |   |   |         |
//   o - o - o - ... - o
//   ...
TEST(DispatchFaults, StoppedAllPathsPublishesNothing) {
    SettingsFixture fx;
    City city;
    cNetwork& net = city._cnetwork;
    const int side = 150;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            net._nodes.push_back(new Node(y * side + x, {10.0 * x, 0, -10.0 * y}, 0));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side)
                net.addEdge(net._nodes[y * side + x], net._nodes[y * side + x + 1], false, 0, 0, 0);
            if (y + 1 < side)
                net.addEdge(net._nodes[y * side + x], net._nodes[(y + 1) * side + x], false, 0, 0, 0);
        }
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
    city._root_node = net._nodes.front();
    ASSERT_TRUE(runJob(city, mode_cost));

    city._routes.clear();
    const std::uint64_t generation = city.jobGeneration();
    city._eval_mode = mode_shortestpath_all;
    city.start();
    while (city.jobGeneration() == generation) QThread::usleep(100);
    QThread::msleep(20);  // well into the loop over the nodes
    city.stopJob();
    EXPECT_TRUE(city._routes.empty()) << city._routes.size() << " route(s) published by a stopped job";

    // Not stopped, it makes a path to every other node.
    ASSERT_TRUE(runJob(city, mode_shortestpath_all));
    EXPECT_EQ(city._routes.size(), net._nodes.size() - 1);
}

// A grid of side x side nodes, 10 m apart, with many equal-cost paths between far nodes.
//
//   o - o - o - ... - o
//   |   |   |         |
//   o - o - o - ... - o
//   ...
void squareGrid(City& city, int side) {
    cNetwork& net = city._cnetwork;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            net._nodes.push_back(new Node(y * side + x, {10.0 * x, 0, -10.0 * y}, 0));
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

// The paths to (46) or from (45) an element layer, stopped while they are traced: every node keeps
// the display value it had, no route is published, and the stop is served at once (little work after
// the request, however busy the machine), also while the paths to one destination run up to the cap
// of equal-cost paths.
struct StoppedPathsCase {
    const char* name;
    int mode;
    int side;          // of the grid
    int elementCount;  // in the layer
    bool nearCorner;   // elements at the far corner (many equal-cost paths) or spread out
    // The most routes the tracing makes after the request: it looks at the request once per 256
    // routes of one destination, and before each origin.
    int routesAfterTheRequest;
};

class StoppedLayerPaths : public ::testing::TestWithParam<StoppedPathsCase> {};

TEST_P(StoppedLayerPaths, PutTheDisplayValuesBackAndPublishNothing) {
    const StoppedPathsCase& pc = GetParam();
    SettingsFixture fx;
    City city;
    squareGrid(city, pc.side);
    const std::vector<Node*>& nodes = city._cnetwork._nodes;
    ElementLayer layer{"layer", {}};
    for (int i = 0; i < pc.elementCount; ++i) {
        Element el({0, 0, 0}, QString("e%1").arg(i));
        el._nearest = pc.nearCorner ? nodes[nodes.size() - 1 - i % pc.side]
                                    : nodes[(static_cast<std::size_t>(i) * 7919 + 1) % nodes.size()];
        layer.elements.push_back(el);
    }
    city._generatrixpoints = {layer};
    city._origin_layer_id = city._destination_layer_id = 0;
    city._root_node = nodes.front();
    city._trace_destinations = {nodes.front()};
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->_value = 0.5 + 0.001 * i;

    StopWatch watch(city, &city._progress);
    const std::uint64_t generation = city.jobGeneration();
    city._eval_mode = pc.mode;
    city.start();
    while (city.jobGeneration() == generation) QThread::usleep(100);
    // Well into the tracing: the first route is made, or the paths to the first destination are
    // being enumerated.
    QElapsedTimer running;
    running.start();
    while (city._progress.value() == 0.0 && running.elapsed() < 60) QThread::usleep(200);
    ASSERT_TRUE(city.isRunning()) << "the job ended before it could be stopped";
    double atRequest = 0.0;  // the progress once the stop is requested
    const StopRecord stop = watch.stop([&] {
        city._progress.requestStop();
        atRequest = city._progress.value();
        city.stopJob();
    });
    ASSERT_TRUE(stop.runningAtRequest) << "the job ended before it could be stopped";
    // The whole job takes many seconds.
    EXPECT_TRUE(servedPromptly(stop)) << "the stop waited for the tracing";
    // The progress counts the routes made, per element of the layer.
    EXPECT_LE(stop.progressAtEnd - atRequest, 100.0 * pc.routesAfterTheRequest / pc.elementCount + 1e-9)
        << "routes made after the request";
    EXPECT_TRUE(city._routes.empty()) << city._routes.size() << " route(s) published by a stopped job";
    for (std::size_t i = 0; i < nodes.size(); ++i)
        ASSERT_EQ(nodes[i]->_value, 0.5 + 0.001 * i) << "node " << i;
}

const StoppedPathsCase kStoppedPathsCases[] = {
    {"ToDestinationsAtTheCap", mode_shortestpath_layer_d, 160, 8, true, 256},
    {"FromManyOrigins", mode_shortestpath_layer_o, 150, 20000, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Jobs, StoppedLayerPaths, ::testing::ValuesIn(kStoppedPathsCases),
                         [](const ::testing::TestParamInfo<StoppedPathsCase>& info) {
                             return info.param.name;
                         });

}  // namespace
