#include <gtest/gtest.h>

#include <QMutexLocker>
#include <algorithm>

#include "model_fixtures.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

class CityRouting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        city.reload(LoadingFixtures::get().path("conventions.3dm"));
        ASSERT_GE(city._cnetwork._nodes.size(), 7u);
        city._root_node = city._cnetwork._nodes[0];
    }
    Mission* addMission(int kind, Node* node, QTime start) {
        auto* m = new Mission();
        m->_kind = kind;
        m->_node = node;
        m->_start_time = QDateTime(QDate(2026, 1, 5), start);
        if (start != QTime(3, 0)) m->_end_time = m->_start_time.addSecs(30 * 60);
        city._missions.push_back(m);
        return m;
    }
    SettingsFixture fx;
    City city;
};

TEST_F(CityRouting, MissionRoutingServesTheOrdersAndWritesTheSchedule) {
    city._mission_clock_start = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    Mission* later = addMission(Mission::order, city._cnetwork._nodes[3], QTime(9, 0));
    Mission* free = addMission(Mission::order, city._cnetwork._nodes[5], QTime(3, 0));
    Mission* sooner = addMission(Mission::order, city._cnetwork._nodes[4], QTime(8, 0));
    ASSERT_TRUE(runJob(city, mode_routing_missions));
    EXPECT_EQ(city._routing_missions, (std::vector<Mission*>{sooner, later, free}));
    ASSERT_EQ(city._routes.size(), 1u);
    EXPECT_EQ(city._routes[0]._nodes.front(), city._root_node);
    EXPECT_EQ(sooner->_schedule_status, "OK");
    EXPECT_TRUE(later->_schedule_status.startsWith("OK(")) << qPrintable(later->_schedule_status);
    EXPECT_TRUE(free->_arrival.isValid());
}

TEST_F(CityRouting, AnOrderThatCannotBeReachedIsLeftOutNamedAndTheRestDrawn) {
    city._mission_clock_start = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    Node* off = city._cnetwork._nodes[6];
    off->setOff();
    Mission* a = addMission(Mission::order, city._cnetwork._nodes[3], QTime(3, 0));
    Mission* lost = addMission(Mission::order, off, QTime(3, 0));
    Mission* b = addMission(Mission::order, city._cnetwork._nodes[5], QTime(3, 0));
    ASSERT_TRUE(runJob(city, mode_routing_missions));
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
        QString("Routing for 3 + 1 node(s): every order tried, proved best; 1 left out, cannot be reached: "
                "node %1")
            .arg(off->_id));
}

TEST_F(CityRouting, SupplierRoundsClaimProvedBestOnlyWhenEveryRoundIsAndNameEveryOrderLeftOut) {
    // Ten free orders of supplier s1 and one of s2 (suppliers open all day), and one more order of s1
    // that cannot be reached. The list becomes s1 o1 | o2 … o10 s2 | o11: the middle group of ten is
    // searched exactly between fixed neighbours. The next round moves s2 before o10, and its searched
    // group (o2 … o9 s2) is followed by o10 o11 in either order, so that round proves nothing: neither
    // does the job. The order left out in the first round is named at the end.
    city._mission_clock_start = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    Node* off = city._cnetwork._nodes[6];
    off->setOff();
    Mission* s1 = addMission(Mission::supplier, city._cnetwork._nodes[1], QTime(3, 0));
    Mission* s2 = addMission(Mission::supplier, city._cnetwork._nodes[2], QTime(3, 0));
    s1->_start_time = s2->_start_time = QDateTime();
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
    EXPECT_EQ(city._routing_missions.size(), 13u);
    EXPECT_EQ(lost->_schedule_status, "unreachable");
    const QString status = city._status_text.get();
    EXPECT_TRUE(status.startsWith("Routing for 14 + 1 node(s): Held-Karp for a group of "))
        << qPrintable(status);
    EXPECT_TRUE(status.contains(", not proved best;")) << qPrintable(status);
    EXPECT_TRUE(status.endsWith(QString("; 1 left out, cannot be reached: node %1").arg(off->_id)))
        << qPrintable(status);
}

TEST_F(CityRouting, CompactOrdersKeepsSuppliersAndClearNetworkDropsAll) {
    Mission* a = addMission(Mission::supplier, city._cnetwork._nodes[1], QTime(3, 0));
    Mission* b = addMission(Mission::order, city._cnetwork._nodes[2], QTime(3, 0));
    Mission* c = addMission(Mission::supplier, city._cnetwork._nodes[3], QTime(3, 0));
    addMission(Mission::order, city._cnetwork._nodes[4], QTime(3, 0));
    b->_suppliers = {a, c};
    city._routing_missions = {a, b};
    city.compactOrders();
    EXPECT_EQ(city._missions, (std::vector<Mission*>{a, c}));
    EXPECT_EQ(city._routing_missions, std::vector<Mission*>{a});
    city.clearNetwork();
    EXPECT_TRUE(city._missions.empty());
    EXPECT_TRUE(city._routing_missions.empty());
}

TEST_F(CityRouting, CompactOrdersStopsARunningMissionRoutingFirst) {
    // The routing holds the order records in lists of its own while it runs.
    city._mission_clock_start = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    Mission* supplier = addMission(Mission::supplier, city._cnetwork._nodes[1], QTime(3, 0));
    for (int i = 0; i < 8; ++i)
        addMission(Mission::order, city._cnetwork._nodes[2 + i % 5], QTime(8 + i % 3, 0))->_suppliers = {supplier};
    city._eval_mode = mode_routing_missions;
    city.start();
    city.compactOrders();
    EXPECT_FALSE(city.isRunning());
    EXPECT_EQ(city._missions, std::vector<Mission*>{supplier});
    for (const Mission* m : city._routing_missions) EXPECT_EQ(m, supplier);
}

TEST_F(CityRouting, PathInputChangesEmptyTheLegCache) {
    city._network_destinations = {city._cnetwork._nodes[3], city._cnetwork._nodes[6]};
    ASSERT_TRUE(runJob(city, mode_routing));
    EXPECT_FALSE(city._leg_cache.empty());
    city.pathInputsChanged();
    EXPECT_TRUE(city._leg_cache.empty());
}

TEST_F(CityRouting, AnnealingScheduleKeepsTheOldValueWhenInvalid) {
    EXPECT_FALSE(city.setAnnealingSchedule(1000, 0.01, 1.0));
    EXPECT_FALSE(city.setAnnealingSchedule(1000, 0.0, 0.9));
    EXPECT_FALSE(city.setAnnealingSchedule(std::numeric_limits<double>::infinity(), 0.01, 0.9));
    EXPECT_EQ(city._sa_cooling_ratio, 0.99);
    EXPECT_EQ(city._sa_final_temperature, 0.01);
    EXPECT_TRUE(city.setAnnealingSchedule(500, 0.1, 0.9));
    EXPECT_EQ(city._sa_initial_temperature, 500);
}

}  // namespace
