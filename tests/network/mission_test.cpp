/*
 * Tests the mission scheduling helpers on hand-built missions and a small street. simulateSchedule
 * walks a list along given leg durations from 8:00, setting each mission's arrival and status and
 * counting served orders until a late or unreachable one stops it. The ordering helpers place
 * orders after their suppliers, swap neighbours, split joints and index permutations, and
 * routeMissions chooses the visiting order on a graph.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "graph_fixture.h"
#include "mission.h"
#include "node.h"
#include "progress.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const QDate kDay(2026, 1, 5);
const QDateTime kEight(kDay, QTime(8, 0));

struct Missions {
    // Each mission sits behind its own unique_ptr, so growing the vector moves only pointers and
    // every Mission* handed out stays valid while the holder lives.
    std::vector<std::unique_ptr<Mission>> owned;
    // hh:mm window start (end 30 minutes later), "free" for none, "open" for a start without an end.
    Mission* make(int kind, const QString& window, Node* node = nullptr) {
        owned.push_back(std::make_unique<Mission>());
        Mission* m = owned.back().get();
        m->_kind = kind;
        m->_node = node;
        if (window == "free") {
            // A free mission starts at 03:00 with no end, long before the 8:00 departure of these
            // tests.
            m->_start_time = QDateTime(kDay, QTime(3, 0));
        } else {
            const QTime t = QTime::fromString(window.left(5), "hh:mm");
            m->_start_time = QDateTime(kDay, t);
            // An "open" window keeps its start but gets no end; the table still expects it one
            // minute late at 8:31, 31 minutes after its start.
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
        // The follower is reached, counted and given an arrival only when the mission under test
        // did not stop the run; its "old" status is cleared either way.
        Mission* after = ms.make(Mission::order, "free");
        after->_schedule_status = "old";
        // Legs are minutes at speed 1.0, from 8:00 to m and then 0 to the follower. For example,
        // the early supplier's leg of 10.9 minutes is 10 min 54 s, so it arrives at 8:10:54, and
        // the 19.1 minutes until 8:30 show as "19m wait".
        const auto r = NetworkTool::simulateSchedule({m, after}, {c.leg, 0.0}, 1.0, kEight);
        EXPECT_EQ(m->_schedule_status, c.status);
        // Suppliers never count as served, even when on time, so the total is the mission's own
        // count plus one for the follower when nothing stopped.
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
    // a is reached at 8:10 and waits 50 minutes for 9:00; that is all of waitingMs, because b
    // arrives at 9:15, after its own window start.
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
    // early (09:00) comes first with its supplier s2 before it, then late (10:00) with only s1,
    // since s2 is already placed, and the free order last.
    EXPECT_EQ(NetworkTool::orderRoutingPoints(list), 2u);
    EXPECT_EQ(list, (std::vector<Mission*>{s2, early, s1, late, free}));
    // One swap puts s1 before early; a second call finds none and returns false, and a fixed
    // mission blocks the swap below.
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
    // The index is read as mixed-radix digits over counts, last joint fastest: 11 = 1·6 + 0·6 + 5
    // gives {1, 0, 5}, and 6 is the first index whose first digit is 1.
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
        // From the unsorted {c, a, b}, index 0 already gives {a, b, c}, and each k matches the
        // k-th step of std::next_permutation under MissionOrder.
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
    // The orders at nodes 3, 1 and 2 are put in outward order 1, 2, 3: one route from node 0 whose
    // cost is the three 10-length edges.
    NetworkTool::routeMissions(g.net, g.n[0], list, false, routes, cache, &progress, nullptr, &served, 1.0, kEight);
    EXPECT_EQ(served, 3);
    EXPECT_EQ(list, (std::vector<Mission*>{near, mid, far}));
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_DOUBLE_EQ(routes[0]._cost, 30.0);

    // An unreachable order is never read as served.
    Mission* lost = ms.make(Mission::order, "08:00", g.n[4]);
    std::vector<Mission*> withLost{lost};
    // Node 4 has no edge, so its order is never reached: served is 0 and the list comes back
    // empty. The same cache is passed again.
    NetworkTool::routeMissions(g.net, g.n[0], withLost, false, routes, cache, nullptr, nullptr, &served, 1.0, kEight);
    EXPECT_EQ(served, 0);
    EXPECT_TRUE(withLost.empty());
}

TEST(Missions, ManyFreeOrdersAreBounded) {
    Street g;
    Missions ms;
    std::vector<Mission*> list;
    // Sixteen free orders over nodes 1 to 3; free orders gather in one joint, as splitJoints
    // shows, yet the call must still end with all sixteen served and kept.
    for (int i = 0; i < 16; ++i) list.push_back(ms.make(Mission::order, "free", g.n[1 + i % 3]));
    std::vector<Route> routes;
    LegCache cache;
    int served = 0;
    NetworkTool::routeMissions(g.net, g.n[0], list, true, routes, cache, nullptr, nullptr, &served, 250.0, kEight);
    EXPECT_EQ(served, 16);
    EXPECT_EQ(list.size(), 16u);
}

}  // namespace
