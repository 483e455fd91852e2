#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "common/prompt_stop.h"
#include "edge.h"
#include "model_fixtures.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

const QString kSampleTown = QStringLiteral(ORLAQUIN_SOURCE_DIR "/examples/sample_town.3dm");

// The routes of a return-path job are cycles through the root over distinct nodes.
void expectCycles(const std::vector<Route>& routes, const Node* root, int nodes) {
    for (const Route& r : routes) {
        ASSERT_GE(r._nodes.size(), 3u);
        EXPECT_EQ(r._nodes.front(), root);
        EXPECT_EQ(r._nodes.back(), root);
        EXPECT_EQ(static_cast<int>(r._nodes.size()), nodes + 1);
        std::set<const Node*> inner(r._nodes.begin() + 1, r._nodes.end() - 1);
        EXPECT_EQ(inner.size(), r._nodes.size() - 2);
        EXPECT_EQ(r._edges.size() + 1, r._nodes.size());
    }
}

}  // namespace

// On the sample town the return paths from a junction are found and drawn, with a status that says
// how long they are and whether they are proved longest; where no cycle can close, the status says
// so.
TEST(CityReturnPaths, SampleTownFindsCyclesOrSaysWhyNot) {
    SettingsFixture fx;
    City city;
    ASSERT_TRUE(loadAndWait(city, kSampleTown));
    const std::vector<Node*>& nodes = city._cnetwork._nodes;
    ASSERT_GT(nodes.size(), 20u);
    Node* root = nullptr;
    for (Node* n : nodes)
        if (n->degree() >= 3) {
            root = n;
            break;
        }
    ASSERT_NE(root, nullptr);
    const int count = static_cast<int>(nodes.size());

    // Every cycle of three nodes or more closes: the longest ones are found.
    city._root_node = root;
    city._hamilton_buffer = count - 3;
    city._routes.clear();
    StopWatch watch(city);
    ASSERT_TRUE(runJob(city, mode_return_path));
    std::printf("return paths on the sample town: %s (%.0f ms of CPU time)\n",
                qPrintable(city._status_text.get()), watch.lastJobCpuMs());
    ASSERT_FALSE(city._routes.empty());
    const QString status = city._status_text.get();
    EXPECT_TRUE(status.startsWith("return path: ")) << qPrintable(status);
    const int length = static_cast<int>(city._routes.front()._nodes.size()) - 1;
    EXPECT_TRUE(status.contains(QString(" through %1 node(s), ").arg(length))) << qPrintable(status);
    expectCycles(city._routes, root, length);
    EXPECT_GE(length, 4);

    // From a dead end no cycle of three nodes or more can close, which the search knows at once.
    Node* deadEnd = nullptr;
    for (Node* n : nodes)
        if (n->_connections.size() == 1 && n->_connections.front()->other(n) != n) deadEnd = n;
    if (deadEnd) {
        city._root_node = deadEnd;
        city._routes.clear();
        ASSERT_TRUE(runJob(city, mode_return_path));
        EXPECT_TRUE(city._routes.empty());
        EXPECT_EQ(city._status_text.get(),
                  QString("return path: no cycle of 3 node(s) or more returns to the root"));
        EXPECT_LT(watch.lastJobCpuMs(), 5000.0);
        std::printf("from a dead end: %s\n", qPrintable(city._status_text.get()));
        city._root_node = root;
    }

    // A buffer not below the number of nodes lets no cycle close.
    city._hamilton_buffer = count;
    city._routes.clear();
    ASSERT_TRUE(runJob(city, mode_return_path));
    EXPECT_TRUE(city._routes.empty());
    EXPECT_TRUE(city._status_text.get().startsWith("return path: no cycle can close"))
        << qPrintable(city._status_text.get());
}

// From the junction at (240, -320) of the sample town with the buffer at 0 (as the panel starts), the
// search finds cycles through every node and proves them longest, well within its budget. (From the
// junction at the very middle it finds none within its budget, and says so.)
TEST(CityReturnPaths, SampleTownHamiltonCycleFromTheMiddle) {
    SettingsFixture fx;
    City city;
    ASSERT_TRUE(loadAndWait(city, kSampleTown));
    const std::vector<Node*>& nodes = city._cnetwork._nodes;
    Node* junction = nodes.size() > 33 ? nodes[33] : nullptr;
    ASSERT_NE(junction, nullptr);
    city._root_node = junction;
    city._hamilton_buffer = 0;
    ASSERT_TRUE(runJob(city, mode_return_path));
    std::printf("from node %d at (%g, %g): %s\n", junction->_id, junction->_pos.x, junction->_pos.z,
                qPrintable(city._status_text.get()));
    const int count = static_cast<int>(nodes.size());
    ASSERT_FALSE(city._routes.empty());
    expectCycles(city._routes, junction, count);
    EXPECT_TRUE(city._status_text.get().endsWith(QString(" through %1 node(s), proved longest").arg(count)))
        << qPrintable(city._status_text.get());
}

// A return-path job on a grid far too large to search through is stopped at once (within half a
// second of the worker's time) and publishes nothing.
TEST(CityReturnPaths, StopIsServedWithinHalfASecond) {
    SettingsFixture fx;
    City city;
    cNetwork& net = city._cnetwork;
    // Odd, with one diagonal: the search can neither prove a cycle longest nor run out of work early.
    const int side = 41;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            net._nodes.push_back(new Node(y * side + x, {10.0 * x, 0, -10.0 * y}, 0));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            Node* n = net._nodes[static_cast<std::size_t>(y * side + x)];
            if (x + 1 < side)
                net.addEdge(n, net._nodes[static_cast<std::size_t>(y * side + x + 1)], false, 0, 0, 0);
            if (y + 1 < side)
                net.addEdge(n, net._nodes[static_cast<std::size_t>((y + 1) * side + x)], false, 0, 0, 0);
        }
    net.addEdge(net._nodes[static_cast<std::size_t>(20 * side + 20)],
                net._nodes[static_cast<std::size_t>(21 * side + 21)], false, 0, 0, 0);
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
    city._root_node = net._nodes[static_cast<std::size_t>(side * side / 2)];
    city._hamilton_buffer = side * side / 2;
    StopWatch watch(city, &city._progress);
    const std::uint64_t generation = city.jobGeneration();
    city.requestJob(mode_return_path);
    // Wait (generously) until the search is under way.
    QElapsedTimer waited;
    waited.start();
    while ((city.jobGeneration() == generation || city._progress.value() <= 0.0) && waited.elapsed() < 30000)
        QThread::usleep(500);
    ASSERT_TRUE(city.isRunning()) << "the search ended before it could be stopped";
    QThread::msleep(50);
    const StopRecord stop = watch.stop([&] { city.stopJob(); });
    EXPECT_TRUE(stop.runningAtRequest);
    EXPECT_TRUE(servedPromptly(stop));
    QMutexLocker lock(&city._mutex);
    EXPECT_TRUE(city._routes.empty());
}

// The search takes every street both ways; a cycle is listed in the direction it can be travelled,
// with its real cost. A cycle that cannot be travelled either way is still listed, and both its route
// and the status say why.
//
//   c(0,10) -- b(10,10)        a -> b one-way; in the second case also c -> b one-way
//     |          ^
//   s(0,0) -- a(10,0)
TEST(CityReturnPaths, CyclesAreListedInATravellableDirectionOrSayWhyNot) {
    SettingsFixture fx;
    City city;
    cNetwork& net = city._cnetwork;
    Node* s = new Node(0, {0, 0, 0}, 0);
    Node* a = new Node(1, {10, 0, 0}, 0);
    Node* b = new Node(2, {10, 0, -10}, 0);
    Node* c = new Node(3, {0, 0, -10}, 0);
    net._nodes = {s, a, b, c};
    net.addEdge(s, a, false, 0, 0, 0);
    Edge* ab = net.addEdge(a, b, false, 0, 0, 0);
    Edge* bc = net.addEdge(b, c, false, 0, 0, 0);
    net.addEdge(c, s, false, 0, 0, 0);
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
    auto blockToward = [](Edge* e, Node* to) { (e->_node_b == to ? e->_cost_ab : e->_cost_ba) = DBL_MAX; };
    blockToward(ab, a);  // only a -> b
    city._root_node = s;
    ASSERT_TRUE(runJob(city, mode_return_path));
    ASSERT_EQ(city._routes.size(), 1u);
    const Route& one = city._routes.front();
    EXPECT_EQ(one._nodes, (std::vector<Node*>{s, a, b, c, s}));
    EXPECT_TRUE(one.whyNotTravelled().isEmpty()) << qPrintable(one.whyNotTravelled());
    EXPECT_NEAR(one._cost, 40.0, 1e-6);
    EXPECT_FALSE(city._status_text.get().contains("cannot be travelled"))
        << qPrintable(city._status_text.get());

    blockToward(bc, c);  // only c -> b: neither way round can be travelled now
    city._routes.clear();
    ASSERT_TRUE(runJob(city, mode_return_path));
    ASSERT_EQ(city._routes.size(), 1u);
    const Route& none = city._routes.front();
    EXPECT_FALSE(none._cost < DBL_MAX);
    const QString why = none.whyNotTravelled();
    EXPECT_TRUE(why == "the street from node 2 to node 3 is one-way the other way" ||
                why == "the street from node 2 to node 1 is one-way the other way")
        << qPrintable(why);
    EXPECT_EQ(
        city._status_text.get(),
        QString(
            "return path: 1 cycle(s) (1 cannot be travelled either way) through 4 node(s), proved longest"));

    // A switched-off street is named as such.
    bc->_cost_ab = bc->_cost_ba = 10.0;
    ab->_cost_ab = ab->_cost_ba = 10.0;
    bc->_active = false;
    city._routes.clear();
    ASSERT_TRUE(runJob(city, mode_return_path));
    ASSERT_EQ(city._routes.size(), 1u);
    const QString off = city._routes.front().whyNotTravelled();
    EXPECT_TRUE(off == "the street from node 2 to node 3 is switched off" ||
                off == "the street from node 3 to node 2 is switched off")
        << qPrintable(off);
}

// The return paths through every node of the sample town from its middle junction: each one can be
// travelled as listed (a finite cost), or says why not.
TEST(CityReturnPaths, SampleTownCyclesHaveARealCostOrAReason) {
    SettingsFixture fx;
    City city;
    ASSERT_TRUE(loadAndWait(city, kSampleTown));
    const std::vector<Node*>& nodes = city._cnetwork._nodes;
    ASSERT_GT(nodes.size(), 33u);
    city._root_node = nodes[33];
    city._hamilton_buffer = 0;
    ASSERT_TRUE(runJob(city, mode_return_path));
    ASSERT_FALSE(city._routes.empty());
    int untravelled = 0;
    for (const Route& r : city._routes) {
        const QString why = r.whyNotTravelled();
        if (why.isEmpty()) {
            EXPECT_LT(r._cost, DBL_MAX);
            EXPECT_GT(r._cost, 0.0);
        } else {
            ++untravelled;
        }
    }
    std::printf("%d of %zu return paths cannot be travelled: %s\n", untravelled, city._routes.size(),
                qPrintable(city._status_text.get()));
    EXPECT_EQ(
        city._status_text.get().contains(QString(" (%1 cannot be travelled either way) ").arg(untravelled)),
        untravelled > 0)
        << qPrintable(city._status_text.get());
}
