// Visiting orders and delivery trips on the San Francisco (and peninsula) model, against every order tried
// over the same leg costs (pruned depth first from 10 points on), and the heuristics against the greedy order
// and the list order above the exact range. Skipped without ../shared/data.
#include <gtest/gtest.h>

#include <QFile>
#include <QMutexLocker>
#include <algorithm>
#include <random>

#include "model_fixtures.h"
#include "network/order_reference.h"
#include "node.h"
#include "routing.h"
#include "search.h"
#include "settings_test_util.h"

namespace {

using NodeSet = std::set<Node*, NodeOrder>;
const QDateTime kEight(QDate(2026, 1, 5), QTime(8, 0));

class RoutingSf : public ::testing::Test {
protected:
    void SetUp() override {
        const QString sf = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
        if (!QFile::exists(sf)) GTEST_SKIP() << "no real models here";
        ASSERT_TRUE(fx.evaluate("finesegments = 0.01;"));
        ASSERT_TRUE(loadAndWait(city, sf));
        ASSERT_TRUE(city._isLoaded);
        for (Node* n : city._cnetwork._nodes)
            if (n->_active && n->degree() > 2) {
                start = n;
                break;
            }
        ASSERT_NE(start, nullptr);
        // Candidate points: nodes the start reaches and that reach the start back.
        NetworkTool::dijkstra(start, city._cnetwork);
        std::vector<Node*> reached;
        for (Node* n : city._cnetwork._nodes)
            if (n != start && n->_active && n->_distance < DBL_MAX) reached.push_back(n);
        std::mt19937 rng(2026);
        std::shuffle(reached.begin(), reached.end(), rng);
        for (Node* n : reached) {
            if (candidates.size() >= 200) break;
            std::vector<double> legs;
            NetworkTool::evaluateRoute(city._cnetwork, {n, start}, cache, false, &legs);
            if (legs[0] < 1e300) candidates.push_back(n);
        }
        ASSERT_GE(candidates.size(), 60u);
    }
    // `count` candidates picked by `seed`.
    std::vector<Node*> pick(int count, std::uint32_t seed) const {
        std::vector<Node*> out = candidates;
        std::mt19937 rng(seed);
        std::shuffle(out.begin(), out.end(), rng);
        out.resize(static_cast<std::size_t>(count));
        return out;
    }

    SettingsFixture fx;
    City city;
    Node* start = nullptr;
    std::vector<Node*> candidates;
    LegCache cache;
};

std::vector<Node*> sorted(const std::vector<Node*>& points) {
    const NodeSet set(points.begin(), points.end());
    return std::vector<Node*>(set.begin(), set.end());
}

TEST_F(RoutingSf, PermutationMethodMatchesTheReferenceFrom5To12Points) {
    cNetwork& net = city._cnetwork;
    for (int count = 5; count <= 12; ++count) {
        for (std::uint32_t seed : {1u, 2u}) {
            const bool roundTrip = (count + static_cast<int>(seed)) % 2 == 0;
            SCOPED_TRACE(testing::Message() << count << " points, seed " << seed << ", round " << roundTrip);
            const std::vector<Node*> points = pick(count, seed * 100 + static_cast<std::uint32_t>(count));
            std::vector<Route> routes, greedy;
            const auto result = NetworkTool::routeOrder(net, start, NodeSet(points.begin(), points.end()),
                                                        roundTrip, NetworkTool::routing_permutations, {},
                                                        routes, cache, nullptr, nullptr);
            ASSERT_EQ(routes.size(), 1u);
            EXPECT_TRUE(result.leftOut.empty());
            EXPECT_TRUE(result.provedBest);
            const ReferenceOrder best = cheapestOrderReference(
                referenceLegs(net, start, sorted(points), roundTrip, cache), count >= 10);
            EXPECT_NEAR(routes[0]._cost, best.cost, 1e-9 * best.cost);
            // Never worse than the greedy order ("by PRIM").
            NetworkTool::routeOrder(net, start, NodeSet(points.begin(), points.end()), roundTrip,
                                    NetworkTool::routing_greedy, {}, greedy, cache, nullptr, nullptr);
            ASSERT_EQ(greedy.size(), 1u);
            EXPECT_LE(routes[0]._cost, greedy[0]._cost * (1.0 + 1e-12));
        }
    }
}

TEST_F(RoutingSf, AboveTheExactRangeNeverWorseThanGreedyOrTheListOrder) {
    cNetwork& net = city._cnetwork;
    for (int count = 13; count <= 30; ++count) {
        const bool roundTrip = count % 2 == 1;
        SCOPED_TRACE(testing::Message() << count << " points, round " << roundTrip);
        const std::vector<Node*> points = pick(count, 300u + static_cast<std::uint32_t>(count));
        const NodeSet set(points.begin(), points.end());
        std::vector<Route> routes, greedy;
        const auto result =
            NetworkTool::routeOrder(net, start, set, roundTrip, NetworkTool::routing_permutations, {}, routes,
                                    cache, nullptr, nullptr);
        NetworkTool::routeOrder(net, start, set, roundTrip, NetworkTool::routing_greedy, {}, greedy, cache,
                                nullptr, nullptr);
        ASSERT_EQ(routes.size(), 1u);
        ASSERT_EQ(greedy.size(), 1u);
        EXPECT_EQ(result.provedBest, count <= NetworkTool::kMaxExactOrderPoints);
        EXPECT_LE(routes[0]._cost, greedy[0]._cost * (1.0 + 1e-12));

        // The same points as free delivery orders in that list order.
        std::vector<std::unique_ptr<Mission>> owned;
        std::vector<Mission*> list;
        for (Node* p : points) {
            owned.push_back(std::make_unique<Mission>());
            owned.back()->_node = p;
            owned.back()->_start_time = QDateTime(kEight.date(), QTime(3, 0));
            list.push_back(owned.back().get());
        }
        std::vector<Node*> stops{start};
        stops.insert(stops.end(), points.begin(), points.end());
        if (roundTrip) stops.push_back(start);
        const double listCost = NetworkTool::evaluateRoute(net, stops, cache, false, nullptr)._cost;
        std::vector<Route> trip;
        int served = 0;
        NetworkTool::routeMissions(net, start, list, roundTrip, trip, cache, nullptr, nullptr, &served, 250.0,
                                   kEight);
        EXPECT_EQ(served, count);
        ASSERT_EQ(trip.size(), 1u);
        EXPECT_LE(trip[0]._cost, listCost);
    }
}

TEST_F(RoutingSf, JobsSayWhichMethodRanAndMissionsComeWithinFivePerCentOfTheBestOrder) {
    // The routing job (mode 52) with 12 points, and the mission job (mode 53) with 9 to 12 freshly
    // clicked orders (no window): one group above the combination limit, searched exactly.
    const std::vector<Node*> points = pick(12, 77);
    city._root_node = start;
    city._network_destinations = NodeSet(points.begin(), points.end());
    ASSERT_TRUE(runJob(city, mode_routing));
    EXPECT_EQ(city._status_text.get(), "Routing for 12 + 1 node(s): Held-Karp, proved best");
    ASSERT_EQ(city._routes.size(), 1u);
    const double best =
        cheapestOrderReference(referenceLegs(city._cnetwork, start, sorted(points), false, city._leg_cache),
                               true)
            .cost;
    EXPECT_NEAR(city._routes[0]._cost, best, 1e-9 * best);

    city._mission_clock_start = kEight;
    for (int count = 9; count <= 12; ++count) {
        SCOPED_TRACE(testing::Message() << count << " orders");
        const std::vector<Node*> nodes = pick(count, 900u + static_cast<std::uint32_t>(count));
        {
            QMutexLocker lock(&city._mutex);
            city._routing_missions.clear();
            for (Mission* m : city._missions) delete m;
            city._missions.clear();
            for (Node* n : nodes) {
                auto* m = new Mission();
                m->_node = n;
                m->_start_time = QDateTime(kEight.date(), QTime(3, 0));
                city._missions.push_back(m);
            }
        }
        city._round_trip = count % 2 == 0;
        ASSERT_TRUE(runJob(city, mode_routing_missions));
        EXPECT_EQ(city._status_text.get(),
                  QString("Routing for %1 + 1 node(s): Held-Karp for a group of %1, proved best").arg(count));
        ASSERT_EQ(city._routes.size(), 1u);
        EXPECT_EQ(city._routing_missions.size(), nodes.size());
        const double optimum =
            cheapestOrderReference(
                referenceLegs(city._cnetwork, start, nodes, city._round_trip, city._leg_cache), true)
                .cost;
        EXPECT_LE(city._routes[0]._cost, optimum * 1.05);
        EXPECT_NEAR(city._routes[0]._cost, optimum, 1e-9 * optimum);
    }
    QMutexLocker lock(&city._mutex);
    city._routing_missions.clear();
    for (Mission* m : city._missions) delete m;
    city._missions.clear();
}

}  // namespace

namespace {

// The missions of a City, replaced under its lock.
void setMissions(City& city, const std::vector<Mission*>& missions) {
    QMutexLocker lock(&city._mutex);
    city._routing_missions.clear();
    for (Mission* m : city._missions) delete m;
    city._missions = missions;
}

Node* nodeWithId(City& city, int id) {
    for (Node* n : city._cnetwork._nodes)
        if (n->_id == id) return n;
    return nullptr;
}

Mission* freeOrder(Node* node) {
    auto* m = new Mission();
    m->_node = node;
    m->_start_time = QDateTime(kEight.date(), QTime(3, 0));
    return m;
}

TEST(RoutingPeninsula, TenPointsWithTwoOneWayDeadEndsServeNineAndNameTheOther) {
    // Base node 1325 and ten points; 2098 and 2746 are one-way dead ends: the base reaches them, no
    // other point can be reached from them. One trip serves nine points and ends at one dead end;
    // both the routing and the delivery orders name the other one with the reason.
    const QString peninsula = QStringLiteral(ORLAQUIN_DATA_DIR "/peninsula.3dm");
    if (!QFile::exists(peninsula)) GTEST_SKIP() << "no real models here";
    SettingsFixture fx;
    ASSERT_TRUE(fx.evaluate("finesegments = 0.01;"));
    City city;
    ASSERT_TRUE(loadAndWait(city, peninsula));
    city._root_node = nodeWithId(city, 1325);
    ASSERT_NE(city._root_node, nullptr);
    std::vector<Node*> points;
    for (int id : {1749, 778, 2098, 3000, 983, 2455, 942, 3135, 2746, 1360}) {
        points.push_back(nodeWithId(city, id));
        ASSERT_NE(points.back(), nullptr) << id;
    }
    Node* deadEnds[] = {nodeWithId(city, 2098), nodeWithId(city, 2746)};
    // Every order of all ten costs +infinity: neither dead end reaches anything.
    const ReferenceTable legs =
        referenceLegs(city._cnetwork, city._root_node, points, false, city._leg_cache);
    for (Node* d : deadEnds) {
        const std::size_t i =
            static_cast<std::size_t>(std::find(points.begin(), points.end(), d) - points.begin());
        for (std::size_t j = 0; j < points.size(); ++j) {
            if (j != i) {
                EXPECT_EQ(legs.between[i][j], std::numeric_limits<double>::infinity());
            }
        }
    }
    // The best trip of nine: every order of the eight others and one dead end at the end.
    double best = std::numeric_limits<double>::infinity();
    for (Node* d : deadEnds) {
        std::vector<Node*> nine;
        for (Node* p : points)
            if (p != deadEnds[0] && p != deadEnds[1]) nine.push_back(p);
        nine.push_back(d);
        ReferenceTable t = referenceLegs(city._cnetwork, city._root_node, nine, false, city._leg_cache);
        best = std::min(best, cheapestOrderReference(t, true).cost);
    }
    ASSERT_LT(best, 1e300);

    for (bool missions : {false, true}) {
        SCOPED_TRACE(missions ? "delivery orders" : "routing points");
        QString status;
        std::vector<Node*> served;
        if (missions) {
            std::vector<Mission*> orders;
            for (Node* p : points) orders.push_back(freeOrder(p));
            setMissions(city, orders);
            city._mission_clock_start = kEight;
            ASSERT_TRUE(runJob(city, mode_routing_missions));
            for (const Mission* m : city._routing_missions) served.push_back(m->_node);
            status = city._status_text.get();
        } else {
            city._network_destinations = NodeSet(points.begin(), points.end());
            ASSERT_TRUE(runJob(city, mode_routing));
            status = city._status_text.get();
        }
        ASSERT_EQ(city._routes.size(), 1u);
        const Route& route = city._routes[0];
        ASSERT_TRUE(NetworkTool::routeFeasible(route));
        EXPECT_NEAR(route._cost, best, 1e-9 * best);
        if (!missions) {
            for (Node* p : points)
                if (std::find(route._nodes.begin(), route._nodes.end(), p) != route._nodes.end())
                    served.push_back(p);
        }
        EXPECT_EQ(served.size(), 9u);
        // The trip ends at the dead end it serves; the other is named with its reason.
        const bool endsAtFirst = route._nodes.back() == deadEnds[0];
        EXPECT_TRUE(endsAtFirst || route._nodes.back() == deadEnds[1]);
        Node* other = endsAtFirst ? deadEnds[1] : deadEnds[0];
        EXPECT_EQ(std::find(served.begin(), served.end(), other), served.end());
        const QString named = QString("1 %1left out, nothing can be reached from them: node %2")
                                  .arg(missions ? "" : "point(s) ")
                                  .arg(other->_id);
        EXPECT_TRUE(status.endsWith(named)) << qPrintable(status);
        EXPECT_TRUE(status.contains("proved best")) << qPrintable(status);
        EXPECT_FALSE(status.contains("not proved")) << qPrintable(status);
        if (missions) {
            for (const Mission* m : city._missions) {
                if (m->_node == other) {
                    EXPECT_EQ(m->_schedule_status, "dead end");
                }
            }
        }
    }
    setMissions(city, {});
}

TEST_F(RoutingSf, AFreeOrderIsNotHeldBackBehindATimedOneAndTheStatusSaysWhatWasProved) {
    // Base 1242, a free order at node 1293 about 100 m away and an order at node 1 with a window
    // from 08:00 to 12:00. The window groups put the timed order first; visiting 1293 first serves
    // both in time and costs about half as much. Every order is searched and the trip is proved
    // best; without that search the status claims only the best order within the window groups.
    city._root_node = nodeWithId(city, 1242);
    Node* near = nodeWithId(city, 1293);
    Node* timedNode = nodeWithId(city, 1);
    ASSERT_TRUE(city._root_node && near && timedNode);
    auto* timed = new Mission();
    timed->_node = timedNode;
    timed->_start_time = QDateTime(kEight.date(), QTime(8, 0));
    timed->_end_time = QDateTime(kEight.date(), QTime(12, 0));
    Mission* free = freeOrder(near);
    setMissions(city, {free, timed});
    city._mission_clock_start = kEight;
    ASSERT_TRUE(runJob(city, mode_routing_missions));
    EXPECT_EQ(city._status_text.get(), "Routing for 2 + 1 node(s): every order tried, proved best");
    EXPECT_EQ(city._routing_missions, (std::vector<Mission*>{free, timed}));
    ASSERT_EQ(city._routes.size(), 1u);
    const double freeFirst = city._routes[0]._cost;
    const double timedFirst = NetworkTool::evaluateRoute(city._cnetwork, {city._root_node, timedNode, near},
                                                         city._leg_cache, false, nullptr)
                                  ._cost;
    EXPECT_NEAR(freeFirst, 2608.5, 0.5);
    EXPECT_NEAR(timedFirst, 5058.7, 0.5);
    EXPECT_EQ(timed->_schedule_status, "OK");
    EXPECT_TRUE(free->_arrival.isValid());

    // The grouped search alone: the timed order first, and only what that search proves is said.
    std::vector<Mission*> list{timed, free};
    std::vector<Route> routes;
    int served = 0;
    const auto grouped =
        NetworkTool::routeMissions(city._cnetwork, city._root_node, list, false, routes, city._leg_cache,
                                   nullptr, nullptr, &served, 250.0, kEight, false);
    EXPECT_EQ(served, 2);
    EXPECT_EQ(list, (std::vector<Mission*>{timed, free}));
    EXPECT_FALSE(grouped.provedBest);
    EXPECT_EQ(NetworkTool::describeMissionRouting(grouped), "best order within the window groups");
    setMissions(city, {});
}

}  // namespace
