// Visiting orders and delivery trips on the San Francisco model, against every order tried over the
// same leg costs (pruned depth first from 10 points on), and the heuristics against the greedy order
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
        NetworkTool::dijkstraSimple(start, city._cnetwork, false, false, false);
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
            EXPECT_TRUE(result.unreachable.empty());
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
