#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "graph_fixture.h"
#include "mission.h"
#include "node.h"
#include "order_reference.h"
#include "progress.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const QDate kDay(2026, 1, 5);
const QDateTime kEight(kDay, QTime(8, 0));

struct Missions {
    std::vector<std::unique_ptr<Mission>> owned;
    // hh:mm window start (end 30 minutes later), "free" for none, "open" for a start without an end.
    Mission* make(int kind, const QString& window, Node* node = nullptr) {
        owned.push_back(std::make_unique<Mission>());
        Mission* m = owned.back().get();
        m->_kind = kind;
        m->_node = node;
        if (window == "free") {
            m->_start_time = QDateTime(kDay, QTime(3, 0));
        } else {
            const QTime t = QTime::fromString(window.left(5), "hh:mm");
            m->_start_time = QDateTime(kDay, t);
            if (!window.endsWith("open")) m->_end_time = m->_start_time.addSecs(30 * 60);
        }
        return m;
    }
};

TEST(MissionSchedule, Table) {
    struct Case {
        const char* name;
        int kind;
        const char* window;
        double leg;  // minutes at speed 1
        const char* status;
        int served;
        bool stopped;
        QTime arrival;
    };
    const std::vector<Case> cases = {
        {"early order", Mission::order, "09:00", 10, "OK(50m wait)", 1, false, QTime(8, 10)},
        {"order on time", Mission::order, "08:00", 10, "OK", 1, false, QTime(8, 10)},
        {"late order", Mission::order, "08:00", 45, "NG 15min behind", 0, true, QTime(8, 45)},
        {"free order", Mission::order, "free", 10, "", 1, false, QTime(8, 10)},
        {"early supplier", Mission::supplier, "08:30", 10.9, "OK(19m wait)", 0, false, QTime(8, 10, 54)},
        {"late supplier", Mission::supplier, "07:00", 45, "NG", 0, true, QTime(8, 45)},
        {"unreachable order", Mission::order, "08:00", kInf, "NG", 0, true, QTime()},
        {"window without an end", Mission::order, "08:00 open", 25, "OK", 1, false, QTime(8, 25)},
        {"window without an end, late", Mission::order, "08:00 open", 31, "NG 1min behind", 0, true, QTime(8, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Missions ms;
        Mission* m = ms.make(c.kind, c.window);
        Mission* after = ms.make(Mission::order, "free");
        after->_schedule_status = "old";
        const auto r = NetworkTool::simulateSchedule({m, after}, {c.leg, 0.0}, 1.0, kEight);
        EXPECT_EQ(m->_schedule_status, c.status);
        EXPECT_EQ(r.served, c.served + (c.stopped ? 0 : 1));
        EXPECT_EQ(r.stopped, c.stopped);
        EXPECT_EQ(m->_arrival.isValid(), c.arrival.isValid());
        if (c.arrival.isValid()) EXPECT_EQ(m->_arrival, QDateTime(kDay, c.arrival));
        // Missions after a stop keep an empty status and no arrival.
        EXPECT_EQ(after->_arrival.isValid(), !c.stopped);
        EXPECT_TRUE(after->_schedule_status.isEmpty());
    }
}

TEST(MissionSchedule, WaitingMovesTheClockToTheWindowAndLongLegsDoNotWrap) {
    Missions ms;
    Mission* a = ms.make(Mission::order, "09:00");
    Mission* b = ms.make(Mission::order, "09:00");
    auto r = NetworkTool::simulateSchedule({a, b}, {10, 10}, 1.0, kEight);
    EXPECT_EQ(b->_arrival, QDateTime(kDay, QTime(9, 15)));  // 9:00 + 5 at a, + 10 on the way
    EXPECT_EQ(r.waitingMs, 50 * 60000);
    // 40 days of driving: far too late, never read as served.
    r = NetworkTool::simulateSchedule({a}, {40.0 * 24 * 60}, 1.0, kEight);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(a->_schedule_status.startsWith("NG"));
    EXPECT_EQ(a->_arrival, kEight.addDays(40));
}

TEST(Missions, OrderRoutingPointsAndSwap) {
    Missions ms;
    Mission* s1 = ms.make(Mission::supplier, "free");
    Mission* s2 = ms.make(Mission::supplier, "free");
    Mission* late = ms.make(Mission::order, "10:00");
    Mission* early = ms.make(Mission::order, "09:00");
    Mission* free = ms.make(Mission::order, "free");
    late->_suppliers = {s1, s2};
    early->_suppliers = {s2};
    std::vector<Mission*> list{s1, s2, late, free, early};
    EXPECT_EQ(NetworkTool::orderRoutingPoints(list), 2u);
    EXPECT_EQ(list, (std::vector<Mission*>{s2, early, s1, late, free}));
    EXPECT_TRUE(NetworkTool::swapNextMission(list));
    EXPECT_EQ(list, (std::vector<Mission*>{s2, s1, early, late, free}));
    EXPECT_FALSE(NetworkTool::swapNextMission(list));
    std::vector<Mission*> fixed{s1, early, s2};
    early->_fixed = true;
    EXPECT_FALSE(NetworkTool::swapNextMission(fixed));
    std::vector<Mission*> onlySuppliers{s2, s1};
    EXPECT_EQ(NetworkTool::orderRoutingPoints(onlySuppliers), 2u);
    EXPECT_EQ(onlySuppliers, (std::vector<Mission*>{s2, s1}));
}

TEST(Missions, JointSplitting) {
    Missions ms;
    Mission* s = ms.make(Mission::supplier, "free");
    Mission* a = ms.make(Mission::order, "09:00");
    Mission* b = ms.make(Mission::order, "09:00");
    Mission* c = ms.make(Mission::order, "10:00");
    Mission* d = ms.make(Mission::order, "10:00");
    Mission* f1 = ms.make(Mission::order, "free");
    Mission* f2 = ms.make(Mission::order, "free");
    using Joints = std::vector<std::vector<Mission*>>;
    EXPECT_EQ(NetworkTool::splitJoints({f1, f2, a}), (Joints{{f1, f2}, {a}}));
    EXPECT_EQ(NetworkTool::splitJoints({a, b}), (Joints{{a, b}}));
    EXPECT_EQ(NetworkTool::splitJoints({a}), (Joints{{a}}));
    // An order after a supplier or after another window is a joint of its own; the missions after it
    // gather until the next such order, and a last group of the same window joins the joint before it.
    EXPECT_EQ(NetworkTool::splitJoints({s, a, b, c, d}), (Joints{{s}, {a}, {b}, {c, d}}));
    EXPECT_EQ(NetworkTool::splitJoints({a, b, c, f1, f2}), (Joints{{a, b}, {c}, {f1, f2}}));
    EXPECT_TRUE(NetworkTool::splitJoints({}).empty());
}

TEST(Missions, CombinationIndexAndPermutations) {
    // Joints with 2, 1 and 6 permutations: the first varies slowest.
    const std::vector<long long> counts{2, 1, 6};
    std::vector<std::vector<long long>> seen;
    for (long long l = 0; l < 12; ++l) seen.push_back(NetworkTool::combinationIndex(l, counts));
    EXPECT_EQ(seen[0], (std::vector<long long>{0, 0, 0}));
    EXPECT_EQ(seen[5], (std::vector<long long>{0, 0, 5}));
    EXPECT_EQ(seen[6], (std::vector<long long>{1, 0, 0}));
    EXPECT_EQ(seen[11], (std::vector<long long>{1, 0, 5}));
    Missions ms;
    Mission* a = ms.make(Mission::order, "free");
    Mission* b = ms.make(Mission::order, "free");
    Mission* c = ms.make(Mission::order, "free");
    std::vector<Mission*> expected{a, b, c};
    for (long long k = 0; k < 6; ++k) {
        EXPECT_EQ(NetworkTool::nthPermutation({c, a, b}, k), expected);
        std::next_permutation(expected.begin(), expected.end(), MissionOrder());
    }
}

// 0 -10- 1 -10- 2 -10- 3, node 4 alone.
struct Street : TestGraph {
    Street() {
        nodes(5);
        edge(0, 1, 10.0);
        edge(1, 2, 10.0);
        edge(2, 3, 10.0);
    }
};

TEST(Missions, RouteMissionsServesMostOrdersThenTheCheapest) {
    Street g;
    Missions ms;
    // Three free orders: every order is served, the cheapest visits them outward.
    Mission* far = ms.make(Mission::order, "free", g.n[3]);
    Mission* near = ms.make(Mission::order, "free", g.n[1]);
    Mission* mid = ms.make(Mission::order, "free", g.n[2]);
    std::vector<Mission*> list{far, near, mid};
    std::vector<Route> routes;
    LegCache cache;
    int served = -1;
    Progress progress;
    NetworkTool::routeMissions(g.net, g.n[0], list, false, routes, cache, &progress, nullptr, &served, 1.0, kEight);
    EXPECT_EQ(served, 3);
    EXPECT_EQ(list, (std::vector<Mission*>{near, mid, far}));
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_DOUBLE_EQ(routes[0]._cost, 30.0);

    // An unreachable order is never read as served.
    Mission* lost = ms.make(Mission::order, "08:00", g.n[4]);
    std::vector<Mission*> withLost{lost};
    NetworkTool::routeMissions(g.net, g.n[0], withLost, false, routes, cache, nullptr, nullptr, &served, 1.0, kEight);
    EXPECT_EQ(served, 0);
    EXPECT_TRUE(withLost.empty());
}

TEST(Missions, ManyFreeOrdersAreBounded) {
    Street g;
    Missions ms;
    std::vector<Mission*> list;
    for (int i = 0; i < 16; ++i) list.push_back(ms.make(Mission::order, "free", g.n[1 + i % 3]));
    std::vector<Route> routes;
    LegCache cache;
    int served = 0;
    NetworkTool::routeMissions(g.net, g.n[0], list, true, routes, cache, nullptr, nullptr, &served, 250.0, kEight);
    EXPECT_EQ(served, 16);
    EXPECT_EQ(list.size(), 16u);
}

}  // namespace

namespace {

// Cost of the trip start → the missions' nodes in list order (→ start).
double tripCost(cNetwork& net, Node* start, const std::vector<Mission*>& list, bool roundTrip,
                LegCache& cache) {
    std::vector<Node*> stops{start};
    for (Mission* m : list) stops.push_back(m->_node);
    if (roundTrip) stops.push_back(start);
    return NetworkTool::evaluateRoute(net, stops, cache, false, nullptr)._cost;
}

TEST(Missions, OneGroupOfFreeOrdersMatchesTheBestVisitingOrderFrom5To12) {
    // Freshly clicked orders have no window and form one group. Up to 8 orders every order is tried;
    // from 9 on the group is searched exactly. Either way the trip costs what the best visiting
    // order of the orders' nodes costs (every order summed over the same legs).
    for (int count = 5; count <= 12; ++count) {
        for (bool roundTrip : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << " orders, round " << roundTrip);
            PointCity g(500u + static_cast<std::uint32_t>(count), count);
            ASSERT_EQ(static_cast<int>(g.points.size()), count);
            Missions ms;
            std::vector<Mission*> list;
            for (Node* p : g.points) list.push_back(ms.make(Mission::order, "free", p));
            const std::vector<Mission*> given = list;
            std::vector<Route> routes;
            LegCache cache;
            int served = 0;
            const auto result = NetworkTool::routeMissions(g.net, g.n[0], list, roundTrip, routes, cache,
                                                           nullptr, nullptr, &served, 250.0, kEight);
            EXPECT_EQ(served, count);
            ASSERT_EQ(routes.size(), 1u);
            EXPECT_EQ(list.size(), given.size());
            EXPECT_EQ(result.searchedGroups, count > 8 ? 1 : 0);
            EXPECT_TRUE(result.exactGroups);
            EXPECT_TRUE(result.provedBest);
            EXPECT_TRUE(result.leftOut.empty());
            const ReferenceOrder best =
                cheapestOrderReference(referenceLegs(g.net, g.n[0], g.points, roundTrip, cache), count >= 10);
            EXPECT_NEAR(routes[0]._cost, best.cost, 1e-9 * best.cost);
            EXPECT_LE(routes[0]._cost, tripCost(g.net, g.n[0], given, roundTrip, cache) * (1.0 + 1e-12));
            EXPECT_TRUE(NetworkTool::describeMissionRouting(result).endsWith("proved best"));
        }
    }
}

TEST(Missions, LargeGroupsAreNeverWorseThanTheListOrder) {
    // 13 to 30 free orders: exact while the table fits, then local search; never dearer than the
    // orders in list order.
    for (int count = 13; count <= 30; ++count) {
        SCOPED_TRACE(testing::Message() << count << " orders");
        PointCity g(600u + static_cast<std::uint32_t>(count), count);
        ASSERT_EQ(static_cast<int>(g.points.size()), count);
        Missions ms;
        std::vector<Mission*> list;
        for (Node* p : g.points) list.push_back(ms.make(Mission::order, "free", p));
        const std::vector<Mission*> given = list;
        std::vector<Route> routes;
        LegCache cache;
        int served = 0;
        const bool roundTrip = count % 2 == 0;
        const auto result = NetworkTool::routeMissions(g.net, g.n[0], list, roundTrip, routes, cache, nullptr,
                                                       nullptr, &served, 250.0, kEight);
        EXPECT_EQ(served, count);
        ASSERT_EQ(routes.size(), 1u);
        const bool exact = count <= NetworkTool::kMaxExactOrderPoints;
        EXPECT_EQ(result.exactGroups, exact);
        EXPECT_EQ(result.provedBest, exact);
        EXPECT_LT(routes[0]._cost, tripCost(g.net, g.n[0], given, roundTrip, cache));
    }
}

TEST(Missions, SuppliersStayBeforeTheirOrdersWhenAGroupIsSearched) {
    // Twelve free orders, the first six supplied by s1, the others by s2: the list becomes
    // s1 o1 | o2 … o6 s2 | o7 … o12, too many combinations to try; the middle joint is searched.
    PointCity g(41, 14);
    ASSERT_EQ(g.points.size(), 14u);
    Missions ms;
    Mission* s1 = ms.make(Mission::supplier, "free", g.points[0]);
    Mission* s2 = ms.make(Mission::supplier, "free", g.points[1]);
    s1->_start_time = s2->_start_time = QDateTime();  // suppliers open all day
    std::vector<Mission*> orders;
    for (int i = 0; i < 12; ++i) {
        Mission* o = ms.make(Mission::order, "free", g.points[2 + i]);
        o->_suppliers = {i < 6 ? s1 : s2};
        orders.push_back(o);
    }
    std::vector<Mission*> list{s1, s2};
    list.insert(list.end(), orders.begin(), orders.end());
    NetworkTool::orderRoutingPoints(list);
    const std::vector<Mission*> given = list;
    std::vector<Route> routes;
    LegCache cache;
    int served = 0;
    const auto result = NetworkTool::routeMissions(g.net, g.n[0], list, false, routes, cache, nullptr,
                                                   nullptr, &served, 250.0, kEight);
    EXPECT_EQ(served, 12);
    ASSERT_EQ(list.size(), 14u);
    EXPECT_EQ(result.searchedGroups, 1);
    EXPECT_FALSE(result.bestInGroups);  // the joint after it still varies
    auto at = [&](const Mission* m) { return std::find(list.begin(), list.end(), m) - list.begin(); };
    for (int i = 0; i < 12; ++i) EXPECT_LT(at(i < 6 ? s1 : s2), at(orders[i])) << i;
    EXPECT_LE(routes[0]._cost, tripCost(g.net, g.n[0], given, false, cache) * (1.0 + 1e-12));
    // Every order of the fourteen, suppliers first, is searched after the groups: the trip is the
    // cheapest of them all.
    EXPECT_TRUE(result.provedBest);
    EXPECT_TRUE(result.everyOrder);
    std::vector<Node*> nodes;
    for (const Mission* m : given) nodes.push_back(m->_node);
    ReferenceTable table = referenceLegs(g.net, g.n[0], nodes, false, cache);
    table.before.resize(given.size());
    for (std::size_t j = 0; j < given.size(); ++j)
        for (std::size_t i = 0; i < given.size(); ++i)
            if (given[j]->_suppliers.count(given[i])) table.before[j].push_back(static_cast<int>(i));
    const ReferenceOrder best = cheapestOrderReference(table, true);
    EXPECT_NEAR(routes[0]._cost, best.cost, 1e-9 * best.cost);
    EXPECT_EQ(NetworkTool::describeMissionRouting(result), "every order tried, proved best");
}

TEST(Missions, AnOrderThatCannotBeReachedIsLeftOutAndTheRestPlanned) {
    Street g;  // 0 - 1 - 2 - 3, node 4 alone
    Missions ms;
    Mission* far = ms.make(Mission::order, "free", g.n[3]);
    Mission* lost = ms.make(Mission::order, "free", g.n[4]);
    Mission* near = ms.make(Mission::order, "free", g.n[1]);
    lost->_schedule_status = "OK";
    for (bool roundTrip : {false, true}) {
        SCOPED_TRACE(roundTrip);
        std::vector<Mission*> list{far, lost, near};
        std::vector<Route> routes;
        LegCache cache;
        int served = 0;
        const auto result = NetworkTool::routeMissions(g.net, g.n[0], list, roundTrip, routes, cache, nullptr,
                                                       nullptr, &served, 1.0, kEight);
        EXPECT_EQ(served, 2);
        // Out and back costs the same either way round; one way the near order comes first.
        if (roundTrip) {
            EXPECT_EQ(list.size(), 2u);
        } else {
            EXPECT_EQ(list, (std::vector<Mission*>{near, far}));
        }
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_DOUBLE_EQ(routes[0]._cost, roundTrip ? 60.0 : 30.0);
        EXPECT_EQ(result.leftOut, std::vector<Mission*>{lost});
        EXPECT_EQ(lost->_schedule_status, "unreachable");
        EXPECT_FALSE(lost->_arrival.isValid());
        EXPECT_EQ(NetworkTool::describeMissionRouting(result),
                  "every order tried, proved best; 1 left out, cannot be reached from the base: node 4");
    }
}

}  // namespace

namespace {

// The start 0 and one-way streets 0 -> 1, 0 -> 2, … 0 -> count: every order is reached from the start,
// but none from another.
struct DeadEnds : TestGraph {
    explicit DeadEnds(int count) {
        nodes(count + 1);
        for (int i = 1; i <= count; ++i) edge(0, i, 10.0 * i, DBL_MAX);
    }
};

TEST(Missions, OfOrdersAtDeadEndsTheTripServesTheCheapestAndNamesTheOthers) {
    // Three orders and nine: no two of them can be served on one trip, so the trip goes to the
    // cheapest one, which is the best trip, and names the others as dead ends.
    for (int count : {3, 9}) {
        SCOPED_TRACE(count);
        DeadEnds g(count);
        Missions ms;
        std::vector<Mission*> list;
        for (int i = 1; i <= count; ++i) list.push_back(ms.make(Mission::order, "free", g.n[i]));
        std::vector<Route> routes;
        LegCache cache;
        int served = 0;
        const auto result = NetworkTool::routeMissions(g.net, g.n[0], list, false, routes, cache, nullptr,
                                                       nullptr, &served, 1.0, kEight);
        EXPECT_EQ(served, 1);
        ASSERT_EQ(list.size(), 1u);
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_TRUE(NetworkTool::routeFeasible(routes[0]));
        EXPECT_EQ(routes[0]._nodes, (std::vector<Node*>{g.n[0], g.n[1]}));
        EXPECT_EQ(result.leftOut.size(), static_cast<std::size_t>(count - 1));
        for (std::size_t i = 0; i < result.leftOut.size(); ++i) {
            const Mission* m = result.leftOut[i];
            EXPECT_NE(m, list[0]);
            EXPECT_EQ(result.leftOutWhy[i], NetworkTool::left_dead_end);
            EXPECT_EQ(m->_schedule_status, "dead end");
            EXPECT_FALSE(m->_arrival.isValid());
        }
        EXPECT_TRUE(result.provedBest);
        const QString status = NetworkTool::describeMissionRouting(result);
        EXPECT_TRUE(status.startsWith(QString("every order tried, proved best; %1 left out, nothing can be "
                                              "reached from them: node 2, node 3")
                                          .arg(count - 1)))
            << qPrintable(status);
    }
}

}  // namespace

namespace {

TEST(Missions, OddMissionListsEndCleanly) {
    // No mission, one, only missions without a way to them or without a node, two orders on one
    // node, and an order at the start: the search ends, serves what it can reach and leaves out the
    // rest.
    Street g;  // 0 - 1 - 2 - 3, node 4 alone
    struct Case {
        const char* name;
        std::vector<int> nodes;  // -1: no node
        int served;
        std::size_t leftOut;
    };
    const std::vector<Case> cases = {
        {"none", {}, 0, 0},
        {"one", {2}, 1, 0},
        {"lost", {4}, 0, 1},
        {"no node", {-1, 3}, 1, 1},
        {"same node", {2, 2, 1}, 3, 0},
        {"at the start", {0, 3}, 2, 0},
    };
    for (const Case& c : cases) {
        for (bool roundTrip : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << roundTrip);
            Missions ms;
            std::vector<Mission*> list;
            for (int n : c.nodes) list.push_back(ms.make(Mission::order, "free", n < 0 ? nullptr : g.n[n]));
            std::vector<Route> routes;
            LegCache cache;
            int served = -1;
            const auto result = NetworkTool::routeMissions(g.net, g.n[0], list, roundTrip, routes, cache,
                                                           nullptr, nullptr, &served, 1.0, kEight);
            EXPECT_EQ(served, c.served);
            EXPECT_EQ(result.leftOut.size(), c.leftOut);
            EXPECT_EQ(list.size(), c.served > 0 ? c.nodes.size() - c.leftOut : 0u);
            ASSERT_LE(routes.size(), 1u);
            if (!routes.empty() && !routes[0]._nodes.empty()) {
                EXPECT_TRUE(NetworkTool::routeFeasible(routes[0]));
                EXPECT_EQ(routes[0]._nodes.front(), g.n[0]);
            }
        }
    }
}

}  // namespace
