// A new job clears the routes and the openness rays that the job before it left on screen, except the
// jobs that build on the routes on purpose.
#include <gtest/gtest.h>

#include <QMutexLocker>
#include <algorithm>

#include "job_results.h"
#include "model_fixtures.h"
#include "node.h"
#include "search.h"
#include "settings_test_util.h"
#include "spatial_tool_base.h"

namespace {

Node* nodeAt(const cNetwork& net, double x, double y) {
    for (Node* n : net._nodes)
        if (distance3d(n->_pos, {x, 0.0, -y}) < 1e-6) return n;
    return nullptr;
}

// Every job mode, with what it does with the routes of the job before it.
struct ModeCase {
    int mode;
    bool keepsRoutes;
};

const ModeCase kModes[] = {
    {mode_none, false},
    {mode_betweenness, false},
    {mode_betweenness_single_path, false},
    {mode_degree, false},
    {mode_pagerank, false},
    {mode_minisum_to_come, false},
    {mode_minimax_to_go, false},
    {mode_sphere_to_come, false},
    {mode_spheres_layer_to_go, false},
    {mode_cost, false},
    {mode_shortestpath_complex, false},
    {mode_shortestpath_complex_add, true},  // adds the routes to a further target
    {mode_unsolved_nodes, false},
    {mode_parking_capacity, false},
    {mode_kriging_contour, false},
    {mode_betweenness_to_destination, false},
    {mode_shortestpath_furthest, false},
    {mode_minisum_from_o, false},
    {mode_gravity, false},
    {mode_kmeans_network, false},
    {mode_ward_network, false},
    {mode_return_path, true},  // adds the return path of a further origin
    {mode_agents, true},       // the agents follow the routes and give them back
    {mode_spatialcheck, false},
    {mode_local_check, false},
    {mode_MST, false},
    {mode_branched_MST, false},
    {mode_fullgraph, false},
    {mode_shortestpath_layer_o_d, false},
    {mode_shortestpath_layer_o, false},
    {mode_shortestpath_layer_d, false},
    {mode_shortestpath_simple, true},  // adds the paths to a further destination
    {mode_betweeness_layer_o_d, false},
    {mode_minisum_layer_o, false},
    {mode_routing, false},
    {mode_routing_missions, false},
    {mode_simulation, false},
    {mode_shortestpath_all, false},
    {mode_all_evaluations, false},
};

// Where the earlier job's ray hit: far from the model.
const Point3d kMark(-12345.0, 0.0, 0.0);

class JobResults : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        ASSERT_TRUE(fx.evaluate("finesegments = 0.01; max_pagerank_steps = 20;"));
        city.reload(LoadingFixtures::get().path("conventions.3dm"));
        ASSERT_EQ(city._cnetwork._nodes.size(), 10u);
        city._agent_count = 2;
        city._agent_interval_ms = 0;
    }
    SettingsFixture fx;
    City city;
};

// The routes and rays of an earlier job are on screen when the job starts: the job keeps the routes
// only when it builds on them, and never keeps the rays.
TEST_P(JobResults, EarlierRoutesAndRaysAreClearedUnlessTheJobBuildsOnThem) {
    const ModeCase c = GetParam();
    Node* a = nodeAt(city._cnetwork, 0, 0);
    Node* b = nodeAt(city._cnetwork, 100, 0);
    Node* cc = nodeAt(city._cnetwork, 100, 100);
    Node* e = nodeAt(city._cnetwork, 200, 0);
    ASSERT_TRUE(a && b && cc && e);
    city._root_node = a;
    ASSERT_TRUE(runJob(city, mode_cost));  // a search from the root for the path displays
    {
        QMutexLocker lock(&city._mutex);
        // To another node than the target: the jobs that add routes replace only those to their own.
        Route earlier(NetworkTool::tracePath(cc, city._cnetwork));
        ASSERT_FALSE(earlier.empty());
        earlier._from = "earlier";
        city._routes = {earlier};
        ASSERT_NE(city._spatial_tool, nullptr);
        city._spatial_tool->_rayLines = {{kMark, b->_pos}};
        city._spatial_tool->_hitPoints = {kMark};
    }
    city._root_node = a;
    city._target_node = e;
    city._network_pickups = {b};
    city._network_destinations = {b, cc};
    city._trace_destinations = {e};
    city._origin_layer_id = 2;       // shops
    city._destination_layer_id = 0;  // parking
    const std::uint64_t before = city.drawVersion();

    ASSERT_TRUE(runJob(city, c.mode));
    const bool kept = std::any_of(city._routes.begin(), city._routes.end(),
                                  [](const Route& r) { return r._from == "earlier"; });
    EXPECT_EQ(kept, c.keepsRoutes);
    EXPECT_EQ(jobKeepsRoutes(c.mode), c.keepsRoutes);
    if (c.keepsRoutes) { EXPECT_EQ(city._routes.front()._from, "earlier"); }  // the new ones follow it
    // Only the local check may cast rays of its own, never the earlier ones.
    const SpatialToolBase& tool = *city._spatial_tool;
    for (const std::vector<Point3d>& line : tool._rayLines) EXPECT_NE(line.front().x, kMark.x);
    for (const Point3d& p : tool._hitPoints) EXPECT_NE(p.x, kMark.x);
    if (c.mode != mode_local_check) {
        EXPECT_TRUE(tool._rayLines.empty());
        EXPECT_TRUE(tool._hitPoints.empty());
    }
    EXPECT_GT(city.drawVersion(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, JobResults, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return "mode" + std::to_string(info.param.mode);
                         });

// A job that adds routes, started again without a new click (as a change of costs restarts it), or a
// second click on the same target: the routes between its two ends are replaced, never drawn twice; the
// routes to other ends stay.
struct AddingJob {
    int mode;
    bool returnPath;  // the routes leave the root and come back to it
};

class JobRestart : public ::testing::TestWithParam<AddingJob> {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        ASSERT_TRUE(fx.evaluate("finesegments = 0.01; max_pagerank_steps = 20;"));
        city.reload(LoadingFixtures::get().path("conventions.3dm"));
        ASSERT_EQ(city._cnetwork._nodes.size(), 10u);
    }
    SettingsFixture fx;
    City city;
};

TEST_P(JobRestart, ARestartReplacesItsOwnRoutesAndKeepsTheOthers) {
    const AddingJob job = GetParam();
    Node* a = nodeAt(city._cnetwork, 0, 0);
    Node* cc = nodeAt(city._cnetwork, 100, 100);
    Node* e = nodeAt(city._cnetwork, 200, 0);
    ASSERT_TRUE(a && cc && e);
    city._root_node = a;
    ASSERT_TRUE(runJob(city, mode_cost));  // the search from the root that the simple paths follow
    {
        QMutexLocker lock(&city._mutex);
        Route other(NetworkTool::tracePath(cc, city._cnetwork));
        ASSERT_FALSE(other.empty());
        other._from = "other";
        city._routes = {other};
    }
    city._root_node = a;
    city._target_node = e;
    city._trace_destinations = {e};
    city._k_paths = 2;
    city._hamilton_buffer = 7;  // the cycles through a few of the ten nodes close
    ASSERT_TRUE(runJob(city, job.mode));
    const std::vector<Route> first = city._routes;
    ASSERT_GT(first.size(), 1u) << "the job found no route";
    for (size_t i = 1; i < first.size(); ++i) {
        EXPECT_EQ(first[i]._first, a);
        EXPECT_EQ(first[i]._last, job.returnPath ? a : e);
    }

    // Started again through the one path that restarts a job after a change of its inputs, and once
    // more directly.
    city.changePathInputs(nullptr);
    ASSERT_TRUE(city.wait(120000));
    if (job.mode == mode_shortestpath_simple) {
        // A change of costs redraws the simple paths from the new search: the others are dropped.
        ASSERT_GE(city._routes.size(), first.size() - 1);
    }
    ASSERT_TRUE(runJob(city, job.mode));
    const bool otherKept = job.mode != mode_shortestpath_simple;
    ASSERT_EQ(city._routes.size(), first.size() - (otherKept ? 0 : 1));
    for (size_t i = 0; i < city._routes.size(); ++i) {
        const Route& now = city._routes[i];
        const Route& was = first[i + (otherKept ? 0 : 1)];
        EXPECT_EQ(now._from, was._from) << i;
        EXPECT_EQ(now._nodes, was._nodes) << i;
        EXPECT_DOUBLE_EQ(now._cost, was._cost) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AddingJobs, JobRestart,
                         ::testing::Values(AddingJob{mode_shortestpath_complex_add, false},
                                           AddingJob{mode_shortestpath_simple, false},
                                           AddingJob{mode_return_path, true}),
                         [](const ::testing::TestParamInfo<AddingJob>& info) {
                             return "mode" + std::to_string(info.param.mode);
                         });

// The clearing itself: one section under the mutex, routes kept for the jobs that add to them.
TEST(JobResultsTest, ClearsOnlyWhatTheJobDoesNotKeep) {
    City city;
    Route r;
    r._from = "earlier";
    for (int mode : {int(mode_degree), int(mode_shortestpath_simple)}) {
        city._routes = {r};
        city._spatial_tool->_rayLines = {{Point3d(0, 0, 0), Point3d(1, 0, 0)}};
        city._spatial_tool->_hitPoints = {Point3d(1, 0, 0)};
        const std::uint64_t before = city.drawVersion();
        clearEarlierJobResults(city, mode);
        EXPECT_EQ(city._routes.size(), mode == mode_degree ? 0u : 1u) << mode;
        EXPECT_TRUE(city._spatial_tool->_rayLines.empty());
        EXPECT_TRUE(city._spatial_tool->_hitPoints.empty());
        EXPECT_GT(city.drawVersion(), before);
        EXPECT_TRUE(city._mutex.tryLock());
        city._mutex.unlock();
    }
}

}  // namespace
