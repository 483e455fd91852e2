// Whether the network has edits that are not saved: every kind of edit counts, evaluations and picks
// do not; a load and every save (by hand or automatic) mark the state as saved. The status note
// naming the saved or loaded file holds only while the network is as it was then.
#include <gtest/gtest.h>

#include <QDir>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <functional>

#include "city.h"
#include "edge.h"
#include "mission.h"
#include "model_fixtures.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

struct EditCase {
    const char* name;
    bool edits;  // the change is an edit a user would lose
    std::function<void(City&)> change;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

Edge* firstEdge(City& city) {
    return city._cnetwork._edges.begin()->second;
}

class UnsavedEditsTest : public ::testing::TestWithParam<EditCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        ASSERT_TRUE(fx.evaluate("finesegments = 0.01; max_pagerank_steps = 30;"));
        _old = QDir::currentPath();
        QDir::setCurrent(_dir.path());
    }
    void TearDown() override { QDir::setCurrent(_old); }
    SettingsFixture fx;
    QTemporaryDir _dir;
    QString _old;
};

TEST_P(UnsavedEditsTest, CountsEditsUntilTheyAreSaved) {
    City city;
    EXPECT_FALSE(city.hasUnsavedEdits()) << "an empty City has nothing to lose";
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    ASSERT_GE(city._cnetwork._edges.size(), 2u);
    EXPECT_FALSE(city.hasUnsavedEdits()) << "a fresh load";
    ASSERT_TRUE(runJob(city, mode_degree));
    EXPECT_FALSE(city.hasUnsavedEdits()) << "the first evaluation";

    GetParam().change(city);
    EXPECT_EQ(city.hasUnsavedEdits(), GetParam().edits);
    if (!GetParam().edits) return;

    // A save that fails keeps the edits unsaved; one that works saves them.
    city.saveNetwork(_dir.filePath("missing/folder/x.ntwk2"));
    EXPECT_TRUE(city.hasUnsavedEdits());
    const QString saved = _dir.filePath("saved.ntwk2");
    city.saveNetwork(saved);
    EXPECT_FALSE(city.hasUnsavedEdits());

    // Edited again, then an automatic save.
    firstEdge(city)->_active = !firstEdge(city)->_active;
    EXPECT_TRUE(city.hasUnsavedEdits());
    city.autoSave(QStringLiteral("note"));
    EXPECT_FALSE(city.hasUnsavedEdits());

    // Edited again, then the saved file loaded: what was loaded is what the file holds.
    firstEdge(city)->_active = !firstEdge(city)->_active;
    EXPECT_TRUE(city.hasUnsavedEdits());
    ASSERT_TRUE(loadAndWait(city, saved));
    EXPECT_FALSE(city.hasUnsavedEdits());
}

// The status text as the view shows it.
QString shownStatus(City& city) {
    QMutexLocker lock(&city._mutex);
    return city.shownStatusTextLocked();
}

// The note naming the saved file is shown while the network is as saved: an edit takes it away, a
// change that is no edit (an evaluation writes its own status, a pick) leaves it.
TEST_P(UnsavedEditsTest, TheSavedFilesNameIsShownOnlyWhileTheNetworkIsAsSaved) {
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    ASSERT_TRUE(runJob(city, mode_degree));
    city.saveNetwork(_dir.filePath("saved1.ntwk2"));
    ASSERT_EQ(city._status_text.get(), "saved saved1.ntwk2");
    EXPECT_EQ(shownStatus(city), "saved saved1.ntwk2");
    GetParam().change(city);
    if (GetParam().edits) {
        EXPECT_EQ(city._status_text.get(), "saved saved1.ntwk2");
        EXPECT_EQ(shownStatus(city), QString()) << "the name of a file that no longer holds the network";
    } else {
        EXPECT_EQ(shownStatus(city), city._status_text.get());
        EXPECT_FALSE(shownStatus(city).isEmpty());
    }
}

// Undoing the edit brings the note back; an automatic save does not make the note of an earlier save
// true; a loaded network file is named while the network is as loaded.
TEST_F(UnsavedEditsTest, TheSavedFilesNameComesBackOnlyWithTheNetworkAsSaved) {
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    const QString saved = _dir.filePath("saved1.ntwk2");
    city.saveNetwork(saved);
    ASSERT_EQ(shownStatus(city), "saved saved1.ntwk2");
    firstEdge(city)->_active = false;
    EXPECT_EQ(shownStatus(city), QString());
    firstEdge(city)->_active = true;
    EXPECT_EQ(shownStatus(city), "saved saved1.ntwk2") << "the edit undone: the network is as saved again";

    firstEdge(city)->_active = false;
    city.autoSave(QStringLiteral("note"));
    EXPECT_FALSE(city.hasUnsavedEdits());
    EXPECT_EQ(shownStatus(city), QString()) << "saved1.ntwk2 does not hold the network the automatic save holds";

    city.reload(saved);  // the load alone, without the evaluation that follows it in a job
    EXPECT_EQ(shownStatus(city), "loaded saved1.ntwk2");
    city._cnetwork.addEdge(city._cnetwork._nodes.front(), city._cnetwork._nodes.back(), true, 0, 0.0, 1.0);
    EXPECT_EQ(shownStatus(city), QString());

    // A failed save says so, whatever the network.
    city.saveNetwork(_dir.filePath("missing/folder/x.ntwk2"));
    EXPECT_TRUE(shownStatus(city).startsWith("x.ntwk2 was not saved")) << shownStatus(city).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsavedEditsTest,
    ::testing::Values(
        EditCase{"DisconnectedStreet", true, [](City& c) { firstEdge(c)->setOff(true); }},
        EditCase{"ConnectedStreet", true,
                 [](City& c) {
                     c._cnetwork.addEdge(c._cnetwork._nodes.front(), c._cnetwork._nodes.back(), true, 0, 0.0,
                                         1.0);
                 }},
        EditCase{"NodeSwitchedOff", true, [](City& c) { c._cnetwork._nodes.front()->setOff(); }},
        EditCase{"EdgeWeight", true,
                 [](City& c) {
                     const int type = c._cnetwork._edge_types.begin()->first;
                     c.setEdgeTypeWeight(type, 0.0, 0.0, 0.5);
                 }},
        EditCase{"LoadFactor", true, [](City& c) { c._cnetwork._up_load += 1.0; }},
        EditCase{"DeliveryOrder", true,
                 [](City& c) {
                     auto* order = new Mission();
                     order->_node = c._cnetwork._nodes.front();
                     c._missions.push_back(order);
                 }},
        EditCase{"AnEvaluation", false, [](City& c) { ASSERT_TRUE(runJob(c, mode_minisum_to_come)); }},
        EditCase{"PickedNodes", false,
                 [](City& c) {
                     c._network_pickups.insert(c._cnetwork._nodes.front());
                     c._root_node = c._cnetwork._nodes.back();
                 }},
        EditCase{"AnEdgeSwitchedOffAndOnAgain", false,
                 [](City& c) {
                     firstEdge(c)->_active = false;
                     firstEdge(c)->_active = true;
                 }}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

}  // namespace
