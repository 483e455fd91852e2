/*
 * Checks how City routes missions on the loaded conventions model. Orders and suppliers are added
 * as Mission records, and a routing job puts them into one trip from the root node. The tests then
 * read back the trip order, the drawn route, each mission's schedule status and the status text.
 * The fixture reloads the model before each test, and its helpers add missions or start a routing
 * that keeps running, so deleting or compacting missions must stop that job first. Further tests
 * cover the leg cache and the annealing schedule setter.
 */
#include <gtest/gtest.h>

#include <QMutexLocker>
#include <algorithm>

#include "model_fixtures.h"
#include "network/order_reference.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

// Every test gets a freshly reloaded City whose base, the root node, is node 0.
class CityRouting : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test touches a model
        // that failed to load.
        ASSERT_TRUE(LoadingFixtures::get().ok());
        city.reload(LoadingFixtures::get().path("conventions.3dm"));
        // The tests pick nodes 0 to 6 by index, so at least seven nodes are needed.
        ASSERT_GE(city._cnetwork._nodes.size(), 7u);
        city._root_node = city._cnetwork._nodes[0];
    }
    // A start of 03:00 marks a mission with no window: it gets a start time but no end time. Any
    // other start opens a 30-minute window, so 09:00 gives 09:00 to 09:30.
    Mission* addMission(int kind, Node* node, QTime start) {
        auto* m = new Mission();
        m->_kind = kind;
        m->_node = node;
        m->_start_time = QDateTime(QDate(2026, 1, 5), start);
        if (start != QTime(3, 0)) m->_end_time = m->_start_time.addSecs(30 * 60);
        city._missions.push_back(m);
        return m;
    }
    // Starts a mission routing of eight orders of one supplier, which holds the records in lists of
    // its own while it runs; returns the supplier.
    Mission* startMissionRouting() {
        // The mission clock starts at 08:00, so an order timed at 08:00 can be served at once.
        city._mission_clock_start = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
        // The supplier at node 1 has no window. Orders cycle over nodes 2 to 6 and starts 08:00,
        // 09:00 and 10:00, so order 4 sits at node 6 at 09:00.
        Mission* supplier = addMission(Mission::supplier, city._cnetwork._nodes[1], QTime(3, 0));
        for (int i = 0; i < 8; ++i)
            addMission(Mission::order, city._cnetwork._nodes[2 + i % 5], QTime(8 + i % 3, 0))->_suppliers = {
                supplier};
        city._eval_mode = mode_routing_missions;
        // start() is called without wait(), so the job may still be running when the caller goes
        // on.
        city.start();
        return supplier;
    }
    // Members are built in declaration order, so the settings fixture exists before City is
    // constructed.
    SettingsFixture fx;
    City city;
};

TEST_F(CityRouting, MissionRoutingServesTheOrdersAndWritesTheSchedule) {
    city._mission_clock_start = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    Mission* later = addMission(Mission::order, city._cnetwork._nodes[3], QTime(9, 0));
    Mission* free = addMission(Mission::order, city._cnetwork._nodes[5], QTime(3, 0));
    Mission* sooner = addMission(Mission::order, city._cnetwork._nodes[4], QTime(8, 0));
    // Expected trip below: sooner (08:00), then free (no window), then later (09:00).
    ASSERT_TRUE(runJob(city, mode_routing_missions));
    // The free order is not held back behind the timed ones: it is served while waiting for 09:00.
    EXPECT_EQ(city._routing_missions, (std::vector<Mission*>{sooner, free, later}));
    ASSERT_EQ(city._routes.size(), 1u);
    EXPECT_EQ(city._routes[0]._nodes.front(), city._root_node);
    EXPECT_EQ(sooner->_schedule_status, "OK");
    EXPECT_TRUE(later->_schedule_status.startsWith("OK(")) << qPrintable(later->_schedule_status);
    EXPECT_TRUE(free->_arrival.isValid());
    EXPECT_LT(free->_arrival, later->_arrival);
    // "3 + 1" counts the three orders plus the base.
    EXPECT_EQ(city._status_text.get(), "Routing for 3 + 1 node(s): every order tried, proved best");
    // The order of the window groups (timed first, the free one last) serves as many and costs more.
    std::vector<Node*> grouped{city._root_node, sooner->_node, later->_node, free->_node};
    // Visiting both timed stops before the free one gives a higher cost than the trip the job
    // chose.
    EXPECT_LT(city._routes[0]._cost,
              NetworkTool::evaluateRoute(city._cnetwork, grouped, city._leg_cache, false, nullptr)._cost);
}

TEST_F(CityRouting, AnOrderThatCannotBeReachedIsLeftOutNamedAndTheRestDrawn) {
    city._mission_clock_start = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    Node* off = city._cnetwork._nodes[6];
    // With node 6 switched off, the base has no path to the order placed there.
    off->setOff();
    Mission* a = addMission(Mission::order, city._cnetwork._nodes[3], QTime(3, 0));
    Mission* lost = addMission(Mission::order, off, QTime(3, 0));
    Mission* b = addMission(Mission::order, city._cnetwork._nodes[5], QTime(3, 0));
    ASSERT_TRUE(runJob(city, mode_routing_missions));
    // Only the two reachable orders make the trip; the third is marked "unreachable" and named in
    // the status.
    ASSERT_EQ(city._routing_missions.size(), 2u);
    EXPECT_NE(std::find(city._routing_missions.begin(), city._routing_missions.end(), a),
              city._routing_missions.end());
    EXPECT_NE(std::find(city._routing_missions.begin(), city._routing_missions.end(), b),
              city._routing_missions.end());
    ASSERT_EQ(city._routes.size(), 1u);
    EXPECT_FALSE(city._routes[0]._edges.empty());
    EXPECT_LT(city._routes[0]._cost, 1e300);
    EXPECT_EQ(lost->_schedule_status, "unreachable");
    EXPECT_EQ(
        city._status_text.get(),
        QString(
            "Routing for 3 + 1 node(s): every order tried, proved best; 1 left out, cannot be reached from "
            "the base: node %1")
            .arg(off->_id));
}

TEST_F(CityRouting, SupplierListsAreSearchedOverEveryOrderOnceAndNameEveryOrderLeftOut) {
    // Ten free orders of supplier s1 and one of s2 (suppliers open all day), and one more order of s1
    // that cannot be reached. The list becomes s1 o1 | o2 … o10 s2 | o11: the groups alone prove
    // nothing (the middle one is searched between fixed neighbours, o11 could come earlier). The first
    // round then searches every order of the thirteen missions, suppliers first, and the trip is the
    // best of all of them; no further round runs. The order left out is named at the end.
    city._mission_clock_start = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    Node* off = city._cnetwork._nodes[6];
    off->setOff();
    Mission* s1 = addMission(Mission::supplier, city._cnetwork._nodes[1], QTime(3, 0));
    Mission* s2 = addMission(Mission::supplier, city._cnetwork._nodes[2], QTime(3, 0));
    // An invalid start time gives the suppliers no window at all.
    s1->_start_time = s2->_start_time = QDateTime();
    // Node index of each of the eleven orders. Repeated indices put several orders on the same
    // stop, and index 0 is the base itself.
    const int nodes[] = {1, 4, 5, 0, 3, 2, 3, 5, 4, 5, 5};
    std::vector<Mission*> orders;
    for (int i = 0; i < 11; ++i) {
        Mission* o = addMission(Mission::order, city._cnetwork._nodes[nodes[i]], QTime(3, 0));
        o->_suppliers = {i < 10 ? s1 : s2};
        orders.push_back(o);
    }
    Mission* lost = addMission(Mission::order, off, QTime(3, 0));
    lost->_suppliers = {s1};
    ASSERT_TRUE(runJob(city, mode_routing_missions));
    // Eleven orders plus one more, plus two suppliers, make 14 missions. Leaving out the
    // unreachable order gives 13; the status counts 14 plus the base.
    ASSERT_EQ(city._routing_missions.size(), 13u);
    EXPECT_EQ(lost->_schedule_status, "unreachable");
    EXPECT_EQ(
        city._status_text.get(),
        QString("Routing for 14 + 1 node(s): every order tried, proved best; 1 left out, cannot be reached "
                "from the base: node %1")
            .arg(off->_id));
    // Suppliers before their orders, and no order of the thirteen is cheaper.
    const std::vector<Mission*>& trip = city._routing_missions;
    for (Mission* o : orders) {
        const auto at = std::find(trip.begin(), trip.end(), o);
        ASSERT_NE(at, trip.end());
        // The order's supplier must appear somewhere before the order in the trip.
        EXPECT_NE(std::find(trip.begin(), at, *o->_suppliers.begin()), at);
    }
    std::vector<Node*> stops;
    for (const Mission* m : trip) stops.push_back(m->_node);
    // Leg costs from the base over the trip's stops. before[j] lists the positions of trip[j]'s
    // suppliers, so the reference search looks only at orders that keep suppliers first.
    ReferenceTable table = referenceLegs(city._cnetwork, city._root_node, stops, false, city._leg_cache);
    table.before.resize(trip.size());
    for (std::size_t j = 0; j < trip.size(); ++j)
        for (std::size_t i = 0; i < trip.size(); ++i)
            if (trip[j]->_suppliers.count(trip[i])) table.before[j].push_back(static_cast<int>(i));
    ASSERT_EQ(city._routes.size(), 1u);
    const double best = cheapestOrderReference(table, true).cost;
    // The job's trip must match the reference best to a relative tolerance of 1e-9.
    EXPECT_NEAR(city._routes[0]._cost, best, 1e-9 * best);
}

TEST_F(CityRouting, CompactOrdersKeepsSuppliersAndClearNetworkDropsAll) {
    Mission* a = addMission(Mission::supplier, city._cnetwork._nodes[1], QTime(3, 0));
    Mission* b = addMission(Mission::order, city._cnetwork._nodes[2], QTime(3, 0));
    Mission* c = addMission(Mission::supplier, city._cnetwork._nodes[3], QTime(3, 0));
    addMission(Mission::order, city._cnetwork._nodes[4], QTime(3, 0));
    b->_suppliers = {a, c};
    city._routing_missions = {a, b};
    // compactOrders drops both orders, keeps suppliers a and c in their order, and removes b from
    // the routing order.
    city.compactOrders();
    EXPECT_EQ(city._missions, (std::vector<Mission*>{a, c}));
    EXPECT_EQ(city._routing_missions, std::vector<Mission*>{a});
    city.clearNetwork();
    EXPECT_TRUE(city._missions.empty());
    EXPECT_TRUE(city._routing_missions.empty());
}

TEST_F(CityRouting, CompactOrdersStopsARunningMissionRoutingFirst) {
    // The routing holds the order records in lists of its own while it runs.
    Mission* supplier = startMissionRouting();
    // The mission routing started above is still running here.
    city.compactOrders();
    EXPECT_FALSE(city.isRunning());
    EXPECT_EQ(city._missions, std::vector<Mission*>{supplier});
    // The routing order keeps only the supplier, or nothing if the job left it empty.
    for (const Mission* m : city._routing_missions) EXPECT_EQ(m, supplier);
}

TEST_F(CityRouting, AddedOrdersAreFreeAndSuppliersOfferNothingYet) {
    // Snapshot of the draw version, used to show that adding missions bumps it.
    const std::uint64_t drawn = city.drawVersion();
    Mission* order = city.addFreeOrder(city._cnetwork._nodes[2]);
    Mission* supplier = city.addSupplier(city._cnetwork._nodes[3]);
    EXPECT_EQ(city._missions, (std::vector<Mission*>{order, supplier}));
    EXPECT_GT(city.drawVersion(), drawn);
    EXPECT_EQ(order->_kind, Mission::order);
    EXPECT_TRUE(order->isFree());
    // A free order is dated today, not on the fixture's fixed date.
    EXPECT_EQ(order->_start_time.date(), QDate::currentDate());
    EXPECT_EQ(order->_node, city._cnetwork._nodes[2]);
    EXPECT_EQ(supplier->_kind, Mission::supplier);
    EXPECT_FALSE(supplier->_start_time.isValid());
    EXPECT_TRUE(supplier->_items.empty());
    // Missions added this way are not fixed.
    EXPECT_FALSE(order->_fixed || supplier->_fixed);
}

TEST_F(CityRouting, DeleteMissionsDropsOrdersSuppliersAndTheRoutingOrder) {
    Mission* a = addMission(Mission::supplier, city._cnetwork._nodes[1], QTime(3, 0));
    Mission* b = addMission(Mission::order, city._cnetwork._nodes[2], QTime(9, 0));
    b->_suppliers = {a};
    city._routing_missions = {a, b};
    // Snapshot of the draw version, used to show that deletion bumps it.
    const std::uint64_t drawn = city.drawVersion();
    city.deleteMissions();
    EXPECT_TRUE(city._missions.empty());
    EXPECT_TRUE(city._routing_missions.empty());
    EXPECT_GT(city.drawVersion(), drawn);
}

TEST_F(CityRouting, DeleteMissionsStopsARunningMissionRoutingFirst) {
    startMissionRouting();
    city.deleteMissions();
    EXPECT_FALSE(city.isRunning());
    EXPECT_TRUE(city._missions.empty());
    EXPECT_TRUE(city._routing_missions.empty());
}

TEST_F(CityRouting, PathInputChangesEmptyTheLegCache) {
    // Node 6 is switched on in this test, so both destinations can be reached and their legs get
    // cached.
    city._network_destinations = {city._cnetwork._nodes[3], city._cnetwork._nodes[6]};
    ASSERT_TRUE(runJob(city, mode_routing));
    EXPECT_FALSE(city._leg_cache.empty());
    // Any change to the path inputs must throw away the cached legs.
    city.pathInputsChanged();
    EXPECT_TRUE(city._leg_cache.empty());
}

TEST_F(CityRouting, AnnealingScheduleKeepsTheOldValueWhenInvalid) {
    // Each rejected call returns false and leaves the whole schedule unchanged: a ratio of 1.0, a
    // zero second value and an infinite first value are each refused.
    EXPECT_FALSE(city.setAnnealingSchedule(1000, 0.01, 1.0));
    EXPECT_FALSE(city.setAnnealingSchedule(1000, 0.0, 0.9));
    EXPECT_FALSE(city.setAnnealingSchedule(std::numeric_limits<double>::infinity(), 0.01, 0.9));
    EXPECT_EQ(city._sa_cooling_ratio, 0.99);
    EXPECT_EQ(city._sa_final_temperature, 0.01);
    // A valid call stores its first argument as the initial temperature.
    EXPECT_TRUE(city.setAnnealingSchedule(500, 0.1, 0.9));
    EXPECT_EQ(city._sa_initial_temperature, 500);
}

}  // namespace
