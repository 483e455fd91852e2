// Trips with points at one-way dead ends: the largest set of points one trip can serve, its cheapest
// order, and the points left out with the reason, against every subset and every order tried.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>

#include "graph_fixture.h"
#include "mission.h"
#include "node.h"
#include "progress.h"
#include "routing.h"
#include "visiting_order.h"

namespace {

using NodeSet = std::set<Node*, NodeOrder>;
using Why = std::vector<NetworkTool::LeftOutReason>;
constexpr double kInf = std::numeric_limits<double>::infinity();
const QDate kDay(2026, 1, 5);
const QDateTime kEight(kDay, QTime(8, 0));

//            6 (one way into the base: the base cannot reach it)
//            |
//            v
//   1 --2--  0 --1-- 2 --1-- 3
//            |       |
//            3       5         one way down: 4 and 7 are dead ends
//            v       v
//            4       7
struct DeadEndTown : TestGraph {
    DeadEndTown() {
        nodes(8);
        edge(0, 1, 2.0);
        edge(0, 2, 1.0);
        edge(2, 3, 1.0);
        edge(0, 4, 3.0, DBL_MAX);
        edge(2, 7, 5.0, DBL_MAX);
        edge(6, 0, 1.0, DBL_MAX);
        // node 5 has no street at all
    }
};

struct TripCase {
    const char* name;
    std::vector<int> points;
    bool roundTrip;
    double cost;               // of the best trip
    std::vector<int> leftOut;  // in point order
    Why why;
    int last;  // the trip's last point (−1: any)
};

const std::vector<TripCase>& tripCases() {
    static const std::vector<TripCase> cases = {
        {"open trip ends at the dead end", {1, 3, 4}, false, 11.0, {}, {}, 4},
        {"round trip leaves out what cannot return",
         {1, 3, 4},
         true,
         8.0,
         {4},
         {NetworkTool::left_no_return},
         1},
        {"a point the base cannot reach", {1, 6}, false, 2.0, {6}, {NetworkTool::left_unreached}, 1},
        {"no street at all", {3, 5}, false, 2.0, {5}, {NetworkTool::left_unreached}, 3},
        // 1 3 4 costs 11, 1 3 7 costs 12: the trip ends at 4 and names 7.
        {"two dead ends", {1, 3, 4, 7}, false, 11.0, {7}, {NetworkTool::left_dead_end}, 4},
        {"two dead ends, round trip",
         {1, 3, 4, 7},
         true,
         8.0,
         {4, 7},
         {NetworkTool::left_no_return, NetworkTool::left_no_return},
         -1},
        {"only dead ends", {4, 7}, false, 3.0, {7}, {NetworkTool::left_dead_end}, 4},
        {"everything at once",
         {1, 3, 4, 5, 6, 7},
         false,
         11.0,
         {5, 6, 7},
         {NetworkTool::left_unreached, NetworkTool::left_unreached, NetworkTool::left_dead_end},
         4},
    };
    return cases;
}

std::vector<Node*> nodesOf(TestGraph& g, const std::vector<int>& ids) {
    std::vector<Node*> out;
    for (int i : ids) out.push_back(g.n[static_cast<std::size_t>(i)]);
    return out;
}

TEST(OneWayTrips, EveryMethodServesTheLargestSetAndNamesTheRestWithTheReason) {
    for (const TripCase& c : tripCases()) {
        for (int method : {int(NetworkTool::routing_permutations), int(NetworkTool::routing_annealing),
                           int(NetworkTool::routing_greedy)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", method " << method);
            DeadEndTown g;
            const std::vector<Node*> points = nodesOf(g, c.points);
            std::vector<Route> routes;
            LegCache cache;
            const auto result =
                NetworkTool::routeOrder(g.net, g.n[0], NodeSet(points.begin(), points.end()), c.roundTrip,
                                        method, {100.0, 1.0, 0.9}, routes, cache, nullptr, nullptr, 7u);
            EXPECT_EQ(result.leftOut, nodesOf(g, c.leftOut));
            EXPECT_EQ(result.leftOutWhy, c.why);
            ASSERT_EQ(routes.size(), 1u);
            ASSERT_TRUE(NetworkTool::routeFeasible(routes[0]));
            const std::vector<Node*>& trip = routes[0]._nodes;
            ASSERT_FALSE(trip.empty());
            EXPECT_EQ(trip.front(), g.n[0]);
            if (c.roundTrip) {
                EXPECT_EQ(trip.back(), g.n[0]);
            }
            if (c.last >= 0) {
                EXPECT_EQ(trip.back(), c.roundTrip ? g.n[0] : g.n[c.last]);
            }
            for (Node* p : points) {
                const bool served = std::find(trip.begin(), trip.end(), p) != trip.end();
                const bool named =
                    std::find(result.leftOut.begin(), result.leftOut.end(), p) != result.leftOut.end();
                EXPECT_NE(served, named) << "node " << p->_id;
            }
            // Small enough for every heuristic to find the best trip too.
            EXPECT_DOUBLE_EQ(routes[0]._cost, c.cost);
            if (method == NetworkTool::routing_permutations) {
                EXPECT_TRUE(result.provedBest);
            }
        }
    }
}

TEST(OneWayTrips, StatusNamesTheDeadEndLeftOut) {
    DeadEndTown g;
    std::vector<Route> routes;
    LegCache cache;
    const auto result =
        NetworkTool::routeOrder(g.net, g.n[0], NodeSet{g.n[1], g.n[3], g.n[4], g.n[6], g.n[7]}, false,
                                NetworkTool::routing_permutations, {}, routes, cache, nullptr, nullptr);
    EXPECT_EQ(NetworkTool::describeRouting(result),
              "every order tried, proved best; 1 point(s) left out, cannot be reached from the base: node 6; "
              "1 point(s) left out, nothing can be reached from them: node 7");
}

// Every subset of the points and every order of it, over all-pairs costs: the most points a trip
// can visit with every leg travelled (and back to the start for a round trip), then the least cost.
struct BestTrip {
    int count = 0;
    double cost = 0.0;
};

BestTrip bruteForceTrip(const std::vector<std::vector<double>>& d, int start, const std::vector<int>& points,
                        bool roundTrip) {
    BestTrip best;
    const int n = static_cast<int>(points.size());
    std::vector<char> used(static_cast<std::size_t>(n), 0);
    std::function<void(int, int, double)> extend = [&](int at, int count, double sum) {
        const double back = roundTrip ? d[at][start] : 0.0;
        if (back < DBL_MAX) {
            const double total = sum + back;
            if (count > best.count || (count == best.count && total < best.cost)) best = {count, total};
        }
        for (int k = 0; k < n; ++k) {
            const int p = points[static_cast<std::size_t>(k)];
            if (used[k] || d[at][p] == DBL_MAX) continue;
            used[k] = 1;
            extend(p, count + 1, sum + d[at][p]);
            used[k] = 0;
        }
    };
    extend(start, 0, 0.0);
    return best;
}

// The most points one trip can visit, by a longest-path count over the points ordered by how many
// points reach them (reaching is transitive, so a trip's points come in that order).
int longestTripCount(const std::vector<std::vector<double>>& d, int start, const std::vector<int>& points,
                     bool roundTrip) {
    std::vector<int> usable;
    for (int p : points)
        if (d[start][p] < DBL_MAX && (!roundTrip || d[p][start] < DBL_MAX)) usable.push_back(p);
    const std::vector<int> all = usable;
    auto reachedBy = [&](int p) {
        int k = 0;
        for (int q : all) k += d[q][p] < DBL_MAX ? 1 : 0;
        return k;
    };
    std::stable_sort(usable.begin(), usable.end(), [&](int a, int b) { return reachedBy(a) < reachedBy(b); });
    std::vector<int> most(usable.size(), 1);
    int top = 0;
    for (std::size_t j = 0; j < usable.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i)
            if (d[usable[i]][usable[j]] < DBL_MAX) most[j] = std::max(most[j], most[i] + 1);
        top = std::max(top, most[j]);
    }
    return top;
}

// Random streets with many one-way ones: few points reach every other.
struct OneWayCity : TestGraph {
    std::vector<int> points;
    OneWayCity(std::uint32_t seed, int count, int nodeCount = 40) {
        std::mt19937 rng(seed);
        nodes(nodeCount);
        auto cost = [&] { return std::uniform_real_distribution<double>(0.5, 10.0)(rng); };
        auto link = [&](int a, int b) {
            if (a == b || net.findEdge(n[a], n[b])) return;
            const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
            const double c = cost();
            if (kind < 4) {
                edge(a, b, c, DBL_MAX, c);  // one way a -> b
            } else if (kind < 5) {
                edge(a, b, DBL_MAX, c, c);  // one way b -> a
            } else {
                edge(a, b, c);
            }
        };
        for (int i = 1; i < nodeCount; ++i) link(std::uniform_int_distribution<int>(0, i - 1)(rng), i);
        for (int k = 0; k < nodeCount / 3; ++k)
            link(std::uniform_int_distribution<int>(0, nodeCount - 1)(rng),
                 std::uniform_int_distribution<int>(0, nodeCount - 1)(rng));
        std::vector<int> all;
        for (int i = 1; i < nodeCount; ++i) all.push_back(i);
        std::shuffle(all.begin(), all.end(), rng);
        points.assign(all.begin(), all.begin() + count);
    }
};

TEST(OneWayTrips, PermutationMethodMatchesEverySubsetAndOrderOnRandomOneWayStreets) {
    int partial = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        for (bool roundTrip : {false, true}) {
            const int count = 4 + static_cast<int>(seed % 5);  // 4 … 8: every order tried
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << ", " << count << " points, round " << roundTrip);
            OneWayCity g(seed, count);
            const auto d = floydWarshall(g);
            const BestTrip best = bruteForceTrip(d, 0, g.points, roundTrip);
            ASSERT_EQ(longestTripCount(d, 0, g.points, roundTrip), best.count);
            const std::vector<Node*> points = nodesOf(g, g.points);
            std::vector<Route> routes;
            LegCache cache;
            const auto result = NetworkTool::routeOrder(g.net, g.n[0], NodeSet(points.begin(), points.end()),
                                                        roundTrip, NetworkTool::routing_permutations, {},
                                                        routes, cache, nullptr, nullptr);
            EXPECT_TRUE(result.provedBest);
            EXPECT_EQ(static_cast<int>(points.size() - result.leftOut.size()), best.count);
            ASSERT_EQ(routes.size(), 1u);
            ASSERT_TRUE(NetworkTool::routeFeasible(routes[0]));
            if (best.count > 0) {
                EXPECT_NEAR(routes[0]._cost, best.cost, 1e-9 * (1.0 + best.cost));
            }
            if (best.count < count) ++partial;
            // The same legs through Held–Karp over every subset.
            OrderProblem problem(count);
            for (int i = 0; i < count; ++i) {
                const int p = g.points[static_cast<std::size_t>(i)];
                problem.fromStart[i] = d[0][p] < DBL_MAX ? d[0][p] : kInf;
                problem.toEnd[i] = roundTrip ? (d[p][0] < DBL_MAX ? d[p][0] : kInf) : 0.0;
                for (int j = 0; j < count; ++j) {
                    const int q = g.points[static_cast<std::size_t>(j)];
                    problem.leg(i, j) = d[p][q] < DBL_MAX ? d[p][q] : kInf;
                }
            }
            const OrderSearch exact = NetworkTool::exactTrip(problem, nullptr);
            EXPECT_TRUE(exact.proved);
            EXPECT_EQ(static_cast<int>(exact.order.size()), best.count);
            if (best.count > 0) {
                EXPECT_NEAR(exact.cost, best.cost, 1e-9 * (1.0 + best.cost));
            }
        }
    }
    EXPECT_GT(partial, 20);  // most of the cases leave points out
}

TEST(OneWayTrips, AboveTheExactRangeTheCountIsTheLargestAndNeverDearerThanGreedy) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        for (bool roundTrip : {false, true}) {
            const int count = 19 + static_cast<int>(seed % 6);
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << ", " << count << " points, round " << roundTrip);
            OneWayCity g(100 + seed, count, 60);
            const auto d = floydWarshall(g);
            const std::vector<Node*> points = nodesOf(g, g.points);
            const NodeSet set(points.begin(), points.end());
            std::vector<Route> routes, greedy;
            LegCache cache;
            const auto result =
                NetworkTool::routeOrder(g.net, g.n[0], set, roundTrip, NetworkTool::routing_permutations, {},
                                        routes, cache, nullptr, nullptr);
            const auto byGreedy =
                NetworkTool::routeOrder(g.net, g.n[0], set, roundTrip, NetworkTool::routing_greedy, {},
                                        greedy, cache, nullptr, nullptr);
            const int most = longestTripCount(d, 0, g.points, roundTrip);
            EXPECT_EQ(static_cast<int>(points.size() - result.leftOut.size()), most);
            EXPECT_EQ(static_cast<int>(points.size() - byGreedy.leftOut.size()), most);
            ASSERT_EQ(routes.size(), 1u);
            ASSERT_EQ(greedy.size(), 1u);
            EXPECT_TRUE(NetworkTool::routeFeasible(routes[0]));
            EXPECT_LE(routes[0]._cost, greedy[0]._cost * (1.0 + 1e-12));
        }
    }
}

TEST(OneWayTrips, ExactTripNeverComparesInfiniteCosts) {
    // Three points, every leg between them impossible: every order of all three costs +infinity. The
    // best trip visits the point cheapest to reach, whatever the order of the points.
    for (const std::vector<double>& fromStart :
         {std::vector<double>{5, 2, 9}, std::vector<double>{2, 9, 5}, std::vector<double>{9, 5, 2}}) {
        OrderProblem problem(3);
        problem.fromStart = fromStart;
        const OrderSearch found = NetworkTool::exactTrip(problem, nullptr);
        ASSERT_EQ(found.order.size(), 1u);
        EXPECT_EQ(fromStart[static_cast<std::size_t>(found.order[0])], 2.0);
        EXPECT_EQ(found.cost, 2.0);
        EXPECT_TRUE(found.proved);
    }
}

TEST(OneWayTrips, SearchesAskedToStopPublishNothing) {
    DeadEndTown g;
    OrderProblem problem(3);
    problem.fromStart = {5, 2, 9};
    Progress progress;
    progress.requestStop();
    EXPECT_TRUE(NetworkTool::exactTrip(problem, &progress).stopped);
    std::vector<std::unique_ptr<Mission>> owned;
    std::vector<Mission*> list;
    for (int p : {1, 3, 4, 7}) {
        owned.push_back(std::make_unique<Mission>());
        owned.back()->_node = g.n[static_cast<std::size_t>(p)];
        owned.back()->_start_time = QDateTime(kDay, QTime(3, 0));
        list.push_back(owned.back().get());
    }
    std::vector<Route> routes{Route()};
    LegCache cache;
    int served = -1;
    const auto result = NetworkTool::routeMissions(g.net, g.n[0], list, false, routes, cache, &progress,
                                                   nullptr, &served, 1.0, kEight);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(served, 0);
    EXPECT_TRUE(routes.empty());
}

TEST(OneWayTrips, GroupsAndTheSetsOneTripCanServe) {
    //  start -> a <-> b -> c       a and b reach each other; c and d are dead ends off b
    //                   \-> d
    //  e: the start cannot reach it
    OrderProblem p(5);  // a b c d e
    p.fromStart = {1, 2, 3, 3, kInf};
    auto set = [&](int i, int j, double c) { p.leg(i, j) = c; };
    set(0, 1, 1);
    set(1, 0, 1);
    set(0, 2, 2);
    set(1, 2, 1);
    set(0, 3, 2);
    set(1, 3, 1);
    const TripGroups groups = NetworkTool::tripGroups(p);
    EXPECT_EQ(groups.count, 3);
    EXPECT_EQ(groups.group[0], groups.group[1]);
    EXPECT_EQ(groups.group[4], -1);
    EXPECT_LT(groups.group[0], groups.group[2]);
    EXPECT_TRUE(groups.isSink(groups.group[2]));
    EXPECT_FALSE(groups.isSink(groups.group[0]));
    const TripSets largest = NetworkTool::maximalTrips(groups, {}, true, 16);
    ASSERT_EQ(largest.sets.size(), 2u);
    EXPECT_EQ(largest.sets[0].points, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(largest.sets[1].points, (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(largest.complete);
    // Weighed so that d counts for more: its set comes first; with a limit of one the list says so.
    const TripSets weighed = NetworkTool::maximalTrips(groups, {1, 1, 1, 5, 1}, false, 1);
    ASSERT_EQ(weighed.sets.size(), 1u);
    EXPECT_EQ(weighed.sets[0].points, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(weighed.sets[0].weight, 7);
    EXPECT_FALSE(weighed.complete);
    // The order of a set: c after both a and b.
    const OrderProblem chain = NetworkTool::chainProblem(p, groups, largest.sets[0].points);
    EXPECT_TRUE(NetworkTool::orderAllowed(chain, {1, 0, 2}));
    EXPECT_FALSE(NetworkTool::orderAllowed(chain, {0, 2, 1}));
}

}  // namespace

namespace {

struct Missions {
    std::vector<std::unique_ptr<Mission>> owned;
    Mission* order(Node* node, QTime start = QTime(3, 0), QTime end = QTime()) {
        owned.push_back(std::make_unique<Mission>());
        Mission* m = owned.back().get();
        m->_kind = Mission::order;
        m->_node = node;
        m->_start_time = QDateTime(kDay, start);
        if (end.isValid()) m->_end_time = QDateTime(kDay, end);
        return m;
    }
    Mission* supplier(Node* node) {
        owned.push_back(std::make_unique<Mission>());
        Mission* m = owned.back().get();
        m->_kind = Mission::supplier;
        m->_node = node;
        return m;
    }
};

TEST(OneWayMissions, OrdersAtDeadEndsAreServedAsFarAsOneTripCanAndTheRestNamed) {
    // The trip cases above as free delivery orders: the same trips, the same missions left out with
    // the same reasons.
    for (const TripCase& c : tripCases()) {
        SCOPED_TRACE(c.name);
        DeadEndTown g;
        Missions ms;
        std::vector<Mission*> list;
        for (int p : c.points) list.push_back(ms.order(g.n[static_cast<std::size_t>(p)]));
        const std::vector<Mission*> given = list;
        std::vector<Route> routes;
        LegCache cache;
        int served = 0;
        const auto result = NetworkTool::routeMissions(g.net, g.n[0], list, c.roundTrip, routes, cache,
                                                       nullptr, nullptr, &served, 1.0, kEight);
        EXPECT_EQ(served, static_cast<int>(c.points.size() - c.leftOut.size()));
        EXPECT_EQ(list.size(), static_cast<std::size_t>(served));
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_DOUBLE_EQ(routes[0]._cost, c.cost);
        EXPECT_TRUE(result.provedBest);
        std::vector<Node*> named;
        for (const Mission* m : result.leftOut) named.push_back(m->_node);
        std::vector<Node*> expected = nodesOf(g, c.leftOut);
        std::sort(named.begin(), named.end(), NodeOrder());
        EXPECT_EQ(named, expected);
        for (std::size_t i = 0; i < result.leftOut.size(); ++i)
            EXPECT_EQ(result.leftOut[i]->_schedule_status, NetworkTool::leftOutStatus(result.leftOutWhy[i]));
        Why why = result.leftOutWhy;
        Why expectedWhy = c.why;
        std::sort(why.begin(), why.end());
        std::sort(expectedWhy.begin(), expectedWhy.end());
        EXPECT_EQ(why, expectedWhy);
    }
}

// Every order of every subset of the missions (suppliers before their orders) that travels every leg,
// driven through the schedule. The candidates are the sets no further mission can join (the routing
// keeps every mission it can); of their orders, the one serving most orders, then the cheapest.
struct BestMissionTrip {
    int served = -1;
    double cost = kInf;
};

BestMissionTrip bruteForceMissions(cNetwork& net, Node* start, const std::vector<Mission*>& missions,
                                   bool roundTrip, LegCache& cache, double speed) {
    const int n = static_cast<int>(missions.size());
    auto leg = [&](Node* a, Node* b) {
        std::vector<double> legs;
        NetworkTool::evaluateRoute(net, {a, b}, cache, false, &legs);
        return legs[0];
    };
    std::vector<Mission*> order;
    std::vector<char> used(static_cast<std::size_t>(n), 0);
    std::map<unsigned, std::vector<std::vector<Mission*>>> trips;  // by the set of missions
    std::function<void(Node*, unsigned)> extend = [&](Node* at, unsigned mask) {
        if (!roundTrip || leg(at, start) < kInf) trips[mask].push_back(order);
        for (int k = 0; k < n; ++k) {
            Mission* m = missions[static_cast<std::size_t>(k)];
            if (used[k] || !(leg(at, m->_node) < kInf)) continue;
            bool ready = true;
            for (Mission* s : m->_suppliers) {
                const bool listed = std::find(missions.begin(), missions.end(), s) != missions.end();
                ready = ready && (!listed || std::find(order.begin(), order.end(), s) != order.end());
            }
            if (!ready) continue;
            used[k] = 1;
            order.push_back(m);
            extend(m->_node, mask | (1u << k));
            order.pop_back();
            used[k] = 0;
        }
    };
    extend(start, 0);
    BestMissionTrip best;
    for (const auto& [mask, orders] : trips) {
        bool maximal = true;
        for (const auto& other : trips)
            if (other.first != mask && (other.first & mask) == mask) maximal = false;
        if (!maximal) continue;
        for (const auto& trip : orders) {
            std::vector<Node*> stops{start};
            for (Mission* m : trip) stops.push_back(m->_node);
            if (roundTrip) stops.push_back(start);
            std::vector<double> legs;
            const Route r = NetworkTool::evaluateRoute(net, stops, cache, false, &legs);
            const int s = NetworkTool::simulateSchedule(trip, legs, speed, kEight).served;
            if (s > best.served || (s == best.served && r._cost < best.cost - 1e-9 * (1.0 + r._cost)))
                best = {s, r._cost};
        }
    }
    return best;
}

TEST(OneWayMissions, RouteMissionsMatchesEveryOrderOfEverySetOnRandomOneWayStreets) {
    // Free and timed orders (windows from 08:00 to 09:30, some only 10 minutes long), now and then a
    // supplier, on streets with many one-way parts: the trip serves the most orders one trip can,
    // then costs the least, and says it is proved best.
    int timed = 0;
    int partial = 0;
    int noSupplier = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const bool roundTrip = seed % 3 == 0;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << roundTrip);
        const int count = 3 + static_cast<int>(seed % 4);  // 3 … 6 missions
        OneWayCity g(500 + seed, count, 30);
        std::mt19937 rng(seed);
        Missions ms;
        std::vector<Mission*> list;
        Mission* supplier = nullptr;
        for (int i = 0; i < count; ++i) {
            Node* node = g.n[static_cast<std::size_t>(g.points[static_cast<std::size_t>(i)])];
            if (i == 0 && seed % 4 == 1) {
                supplier = ms.supplier(node);
                list.push_back(supplier);
                continue;
            }
            const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
            Mission* m = nullptr;
            if (kind == 0) {
                m = ms.order(node);
            } else {
                const QTime start(8, std::uniform_int_distribution<int>(0, 5)(rng) * 10);
                m = ms.order(node, start, start.addSecs(kind == 1 ? 600 : 3600));
                ++timed;
            }
            if (supplier && i % 2 == 1) m->_suppliers = {supplier};
            list.push_back(m);
        }
        LegCache cache;
        const double speed = 2.0;  // cost units per minute: legs of a few minutes
        const BestMissionTrip best = bruteForceMissions(g.net, g.n[0], list, roundTrip, cache, speed);
        std::vector<Route> routes;
        int served = 0;
        const auto result = NetworkTool::routeMissions(g.net, g.n[0], list, roundTrip, routes, cache, nullptr,
                                                       nullptr, &served, speed, kEight);
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_TRUE(NetworkTool::routeFeasible(routes[0]));
        if (best.served < 0) continue;  // no mission can be reached at all
        if (list.size() + result.leftOut.size() < static_cast<std::size_t>(count))
            ADD_FAILURE() << "missions lost";
        if (!result.leftOut.empty()) ++partial;
        // Every order on the trip comes after the suppliers it needs; one whose supplier cannot come
        // before it is left out too, and says so.
        for (std::size_t i = 0; i < list.size(); ++i)
            for (Mission* s : list[i]->_suppliers)
                EXPECT_NE(std::find(list.begin(), list.begin() + static_cast<long>(i), s),
                          list.begin() + static_cast<long>(i));
        for (std::size_t i = 0; i < result.leftOut.size(); ++i)
            if (result.leftOutWhy[i] == NetworkTool::left_no_supplier) ++noSupplier;
        EXPECT_EQ(served, best.served);
        EXPECT_TRUE(result.provedBest);
        if (served == best.served) {
            EXPECT_NEAR(routes[0]._cost, best.cost, 1e-9 * (1.0 + best.cost));
        }
    }
    EXPECT_GT(timed, 60);
    EXPECT_GT(partial, 10);
    EXPECT_GT(noSupplier, 0);
}

}  // namespace
