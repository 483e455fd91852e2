// The "Routing" tab and the "Reciever Setting" window through their real widgets, on a scene whose
// City only records the jobs it is asked for: the method boxes, the schedule fields, the routing
// modes, the generated random orders, and the delivery time and items of the current order.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <set>
#include <utility>
#include <optional>
#include <vector>

#include "app/app_test_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "eval_mode.h"
#include "message_sink.h"
#include "mission.h"
#include "node.h"
#include "opengl_draw.h"
#include "panel_layout.h"
#include "routing_panel.h"
#include "routing_setting_panel.h"
#include "scene.h"
#include "selection_mode.h"

namespace {

// A City whose job records the mode it ran; while `block` is set a job runs until it is stopped.
class RoutingRecordingCity : public City {
public:
    // The job is asked to stop here, while the object is still a RoutingRecordingCity, so a job
    // that is still waiting inside runJob is told to end before _record_lock and _modes are
    // destroyed.
    ~RoutingRecordingCity() override { stopJob(); }

    // While true, runJob keeps waiting until a stop is requested. Tests use this to hold a job in
    // the running state on purpose.
    std::atomic<bool> block{false};
    // Set by runJob as soon as it starts. startBlockingJob clears it and then polls it to learn
    // that the worker has really begun.
    std::atomic<bool> started{false};

    // Returns a copy taken under the lock, because the job thread appends to _modes while the test
    // thread reads it.
    std::vector<int> modes() {
        QMutexLocker lock(&_record_lock);
        return _modes;
    }

protected:
    // Takes a snapshot of the mode, signals that it has started, and waits while blocked. It then
    // records the mode, so a blocking job that is stopped adds one entry too. Tests therefore
    // compare counts before and after, not absolute sizes.
    void runJob() override {
        // _eval_mode is read before the wait, so the recorded mode is the one the job was started
        // with, even if the panel changes it during the wait.
        const int mode = _eval_mode;
        started = true;
        while (block && !_progress.stopRequested()) QThread::msleep(1);
        // Guards _modes against a concurrent modes() call from the test thread.
        QMutexLocker lock(&_record_lock);
        _modes.push_back(mode);
    }

private:
    QMutex _record_lock;
    std::vector<int> _modes;
};

using RoutingScene = WindowsOnOwnCity<RoutingRecordingCity>;

// The function-local static builds one scene on first use, and every test in the file shares it.
// This is why SetUp and TearDown put back every piece of state they touch.
RoutingScene& routingScene() {
    static RoutingScene s = RoutingScene::make();
    return s;
}

class RoutingPanelTest : public ::testing::Test {
public:
    // Starts every test from the same point: no blocking job, no click mode, no current order and
    // empty item lists in the order window.
    void SetUp() override {
        RoutingScene& s = routingScene();
        // Held for the length of one test and released in TearDown.
        _in_place.emplace(s.city);
        city = s.city;
        windows = s.windows;
        scene = s.scene;
        panel = windows->_controlpanel->_routingpanel;
        editor = windows->_routingsettingpanel;
        // block is cleared before stopJob, so a job left waiting from earlier can leave its loop.
        city->block = false;
        city->stopJob();
        scene->_sel_mode = sel_mode_none;
        editor->_current_order = nullptr;
        // Without this, items registered by an earlier test would still be listed in the item
        // boxes.
        editor->clearItems();
    }
    // The job is stopped before anything is deleted. Pending events are then handled, and only
    // after that are the missions and nodes the job and panels referred to freed.
    void TearDown() override {
        city->block = false;
        city->stopJob();
        QCoreApplication::processEvents();
        // The fixture owns the missions it and the panels created, so it deletes them here. The
        // vectors are cleared afterwards so no dangling pointer stays in them.
        for (Mission* m : city->_missions) delete m;
        city->_missions.clear();
        city->_routing_missions.clear();
        city->_routes.clear();
        editor->_current_order = nullptr;
        // Deletes every node, so the next test starts with an empty network.
        setNodes(0);
        _in_place.reset();
    }

    // Replaces the network with count new nodes placed along x. For example, setNodes(3) gives ids
    // 0, 1 and 2 at x = 0, 1 and 2. Pointers to the old nodes become invalid.
    void setNodes(int count) {
        for (Node* n : city->_cnetwork._nodes) delete n;
        city->_cnetwork._nodes.clear();
        for (int i = 0; i < count; ++i) city->_cnetwork._nodes.push_back(new Node(i, Point3d(i, 0, 0), 0));
    }

    // The supplier sits on the first node, or on none when the network is empty. Each of its items
    // is registered with the order window, which lists them in the item boxes.
    Mission* addSupplier(std::set<QString> items) {
        auto* s = new Mission();
        s->_kind = Mission::supplier;
        s->_node = city->_cnetwork._nodes.empty() ? nullptr : city->_cnetwork._nodes[0];
        s->_items = std::move(items);
        city->_missions.push_back(s);
        for (const QString& item : s->_items) editor->addItem(item, s);
        return s;
    }

    // 03:00 today is the time the "free" choice writes (see the delivery time test), so a new
    // order counts as free.
    Mission* addOrder() {
        auto* o = new Mission();
        o->_kind = Mission::order;
        o->_start_time = QDateTime(QDate::currentDate(), QTime(3, 0));
        city->_missions.push_back(o);
        return o;
    }

    // Starts a job that waits until it is stopped. It polls for up to 10 s until runJob has begun,
    // so isRunning is checked on a job that really runs. The ASSERT only returns from this helper.
    void startBlockingJob(int mode) {
        city->block = true;
        city->started = false;
        city->requestJob(mode);
        QElapsedTimer t;
        t.start();
        while (!city->started && t.elapsed() < 10000) QThread::msleep(1);
        ASSERT_TRUE(city->isRunning());
    }

    // A press followed by a release at the button's centre.
    static void press(QPushButton* button) {
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }

    // Clears the field and then types key by key. Each keystroke is an edit of its own, so
    // intermediate texts are seen as well: typing "0.95" passes through "0", "0." and "0.9".
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    RoutingRecordingCity* city = nullptr;
    AppWindows* windows = nullptr;
    Scene* scene = nullptr;
    RoutingPanel* panel = nullptr;
    RoutingSettingPanel* editor = nullptr;

private:
    // Kept optional so that it can be built in SetUp and released in TearDown on every test.
    std::optional<CityInPlace> _in_place;
};

// Checks each widget's grid row, column and column span and its initial text, then the labels and
// the time list of the order window.
TEST_F(RoutingPanelTest, TheTabAndTheOrderWindowShowTheirWidgetsInTheirRows) {
    EXPECT_EQ(routingScene().connectFailures, 0);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Routing"));
    auto* layout = qobject_cast<QGridLayout*>(panel->layout());
    ASSERT_NE(layout, nullptr);
    // Each entry is a widget, its expected text, its row and its column span. Every widget is
    // expected in column 1.
    const struct {
        QWidget* widget;
        const char* text;
        int row;
        int span;
    } rows[] = {
        {panel->_button_0, "set routing base node", 0, 2}, {panel->_button_1, "add routing node", 1, 2},
        {panel->_button_2, "remove routing node", 2, 2},   {panel->_button_3, "routing", 3, 2},
        {panel->_check_01, "round trip", 4, 2},            {panel->_check_02, "by SA", 5, 2},
        {panel->_lineedit_0, "1000", 7, 1},                {panel->_lineedit_1, "0.01", 9, 1},
        {panel->_lineedit_2, "0.99", 11, 1},               {panel->_check_03, "by PRIM", 12, 2},
        {panel->_button_4, "add delivery order", 13, 2},   {panel->_check_04, "show routing elements", 14, 2},
        {panel->_button_5, "order", 15, 2},                {panel->_button_6, "re-order", 16, 2},
        {panel->_button_7, "random order", 17, 2},         {panel->_button_8, "simulation start", 18, 2},
        {panel->_button_9, "add supplier", 19, 2},
    };
    for (const auto& r : rows) {
        int row, column, rowSpan, columnSpan;
        layout->getItemPosition(layout->indexOf(r.widget), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, r.row) << r.text;
        EXPECT_EQ(column, 1) << r.text;
        EXPECT_EQ(columnSpan, r.span) << r.text;
        QString text;
        // Buttons and check boxes give their label and line edits give their content. Any other
        // widget leaves the text empty.
        if (auto* b = qobject_cast<QAbstractButton*>(r.widget)) text = b->text();
        if (auto* e = qobject_cast<QLineEdit*>(r.widget)) text = e->text();
        EXPECT_EQ(text, QString::fromLatin1(r.text));
    }
    QStringList labels;
    for (QLabel* l : panel->findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("SA initial temperature"));
    EXPECT_TRUE(labels.contains("SA final temperature"));
    EXPECT_TRUE(labels.contains("SA cooling ratio"));
    // No label may still carry a placeholder text.
    for (const QString& l : labels) EXPECT_FALSE(l.contains("not available yet")) << "the tab is complete";

    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Reciever Setting"));
    EXPECT_FALSE(editor->isVisible());
    // "free" followed by every half hour from 10:30 to 18:30, which is 16 steps and so 17 times.
    // With "free" that makes 18 entries.
    ASSERT_EQ(editor->_cbbox_0->count(), 18);
    EXPECT_EQ(editor->_cbbox_0->itemText(0), QStringLiteral("free"));
    EXPECT_EQ(editor->_cbbox_0->itemText(1), QStringLiteral("10:30"));
    EXPECT_EQ(editor->_cbbox_0->itemText(17), QStringLiteral("18:30"));
}

// Traced through the boxes: PRIM alone sets method 2. Clicking SA checks it, unchecks PRIM and
// sets 1. Unchecking SA leaves neither, which is 0.
TEST_F(RoutingPanelTest, ByAnnealingAndByPrimExcludeEachOther) {
    panel->_check_03->click();
    EXPECT_EQ(city->_routing_method, 2);
    panel->_check_02->click();
    EXPECT_TRUE(panel->_check_02->isChecked());
    EXPECT_FALSE(panel->_check_03->isChecked());
    EXPECT_EQ(city->_routing_method, 1);
    panel->_check_02->click();
    EXPECT_EQ(city->_routing_method, 0);
}

TEST_F(RoutingPanelTest, RoutingRunsTheMissionModeWhileRoutingElementsAreShown) {
    // A base, a routing node and a delivery order: each mode has what it routes (without them the
    // buttons say why and start nothing, see the empty actions).
    setNodes(3);
    // Gives both modes something to route: a base node, one routing destination and one delivery
    // order.
    city->_root_node = city->_cnetwork._nodes[0];
    city->_network_destinations.insert(city->_cnetwork._nodes[1]);
    auto* order = new Mission();
    order->_node = city->_cnetwork._nodes[2];
    order->_kind = Mission::order;
    city->_missions.push_back(order);
    // The box is clicked only when its state differs from the one wanted, so each pass tests a
    // known state. Unchecked runs mode_routing and checked runs mode_routing_missions.
    for (const bool shown : {false, true}) {
        if (panel->_check_04->isChecked() != shown) panel->_check_04->click();
        EXPECT_EQ(scene->_opengldraw->_show_routing_elements, shown);
        const size_t before = city->modes().size();
        press(panel->_button_3);
        // A mode is recorded only when runJob ends, so the job is awaited before the list is read.
        ASSERT_TRUE(city->wait(10000));
        const std::vector<int> modes = city->modes();
        ASSERT_EQ(modes.size(), before + 1);
        EXPECT_EQ(modes.back(), shown ? mode_routing_missions : mode_routing);
    }
    // The loop ends with the box checked. This click unchecks it again for the tests that follow
    // on the shared scene.
    panel->_check_04->click();

    const size_t before = city->modes().size();
    // "simulation start" runs mode_simulation whatever the routing box shows.
    press(panel->_button_8);
    ASSERT_TRUE(city->wait(10000));
    ASSERT_EQ(city->modes().size(), before + 1);
    EXPECT_EQ(city->modes().back(), mode_simulation);
    // TearDown does not reset these fields, and its setNodes(0) deletes the nodes they point to.
    city->_root_node = nullptr;
    city->_network_destinations.clear();
}

// Each pass starts a blocking job and clicks the box once. The click is expected to stop the job,
// and the flag follows the box: on first, then off.
TEST_F(RoutingPanelTest, RoundTripFollowsItsBoxAndStopsTheRunningJob) {
    for (const bool checked : {true, false}) {
        startBlockingJob(mode_routing);
        panel->_check_01->click();
        EXPECT_FALSE(city->isRunning());
        EXPECT_EQ(city->_round_trip, checked);
    }
}

// The cooling ratio must lie strictly between 0 and 1. The final temperature must be positive and
// below the initial one. A text that breaks these rules is ignored, and the last valid value
// stays.
TEST_F(RoutingPanelTest, TheScheduleFieldsKeepTheOldValueForTextsThatAreNoValidSchedule) {
    EXPECT_DOUBLE_EQ(city->_sa_initial_temperature, 1000.0);
    EXPECT_DOUBLE_EQ(city->_sa_final_temperature, 0.01);
    typeInto(panel->_lineedit_2, "0.95");
    EXPECT_DOUBLE_EQ(city->_sa_cooling_ratio, 0.95);
    // Whole texts put in at once (a paste): key by key, "0.9x" passes through "0.9".
    for (const char* bad : {"0.9x", "1", "1.5", "0", "-0.5", ""}) {
        // setText hands over the whole text at once, so no valid prefix such as "0.9" is ever
        // stored.
        panel->_lineedit_2->setText(bad);
        EXPECT_DOUBLE_EQ(city->_sa_cooling_ratio, 0.95) << bad;
    }
    // 2000 is not below the initial 1000, so the final temperature stays 0.01.
    panel->_lineedit_1->setText("2000");  // not below the initial temperature
    EXPECT_DOUBLE_EQ(city->_sa_final_temperature, 0.01);
    panel->_lineedit_1->setText("-1");
    EXPECT_DOUBLE_EQ(city->_sa_final_temperature, 0.01);
    // 0.001 is not above the final 0.01, so the initial temperature stays 1000.
    panel->_lineedit_0->setText("0.001");  // not above the final temperature
    EXPECT_DOUBLE_EQ(city->_sa_initial_temperature, 1000.0);
    // 0.5 lies between 0 and 1000, so it is taken.
    typeInto(panel->_lineedit_1, "0.5");
    EXPECT_DOUBLE_EQ(city->_sa_final_temperature, 0.5);
    // The defaults are typed back, because the scene and its City outlive this test.
    typeInto(panel->_lineedit_0, "1000");
    typeInto(panel->_lineedit_1, "0.01");
    typeInto(panel->_lineedit_2, "0.99");
    EXPECT_DOUBLE_EQ(city->_sa_final_temperature, 0.01);
    EXPECT_DOUBLE_EQ(city->_sa_cooling_ratio, 0.99);
}

// Each press of "random order" replaces every order with 16 new ones and keeps the suppliers in
// front. With 2 suppliers that makes 18 missions every round.
TEST_F(RoutingPanelTest, RandomOrderDrawsSixteenOrdersOnDistinctNodesFromTheSuppliersItems) {
    setNodes(200);
    Mission* a = addSupplier({"A"});
    Mission* bc = addSupplier({"B", "C"});
    Mission* old = addOrder();
    // A routing list and a current order are set up in advance, to check that the press empties
    // the list and clears the order.
    city->_routing_missions = {a, old};
    editor->_current_order = old;
    // The draws are random, so five rounds widen the coverage of the checks below.
    for (int round = 0; round < 5; ++round) {
        press(panel->_button_7);
        ASSERT_EQ(city->_missions.size(), 18u);
        EXPECT_EQ(city->_missions[0], a);
        EXPECT_EQ(city->_missions[1], bc);
        EXPECT_TRUE(city->_routing_missions.empty());
        EXPECT_EQ(editor->_current_order, nullptr);
        std::set<Node*> nodes;
        const QDate today = QDate::currentDate();
        for (size_t i = 2; i < city->_missions.size(); ++i) {
            const Mission* o = city->_missions[i];
            EXPECT_EQ(o->_kind, int(Mission::order));
            EXPECT_FALSE(o->_fixed);
            nodes.insert(o->_node);
            ASSERT_GE(o->_items.size(), 1u);
            EXPECT_LE(o->_items.size(), 3u);
            std::set<Mission*> expected;
            for (const QString& item : o->_items) {
                ASSERT_TRUE(item == "A" || item == "B" || item == "C") << item.toStdString();
                // The expected suppliers follow from the items: "A" belongs to a, and "B" or "C"
                // to bc. For example, items {A, C} expect {a, bc}.
                expected.insert(item == "A" ? a : bc);
            }
            EXPECT_EQ(std::set<Mission*>(o->_suppliers.begin(), o->_suppliers.end()), expected);
            EXPECT_EQ(o->_start_time.date(), today);
            const QTime t = o->_start_time.time();
            // 03:00 marks a free order, which has no end time. Any other start is a half-hour slot
            // from 10:30 to 18:30, ending exactly 1,800,000 ms, or 30 minutes, later.
            if (t == QTime(3, 0)) {
                EXPECT_FALSE(o->_end_time.isValid());
            } else {
                EXPECT_EQ(t.second(), 0);
                EXPECT_TRUE(t.minute() == 0 || t.minute() == 30);
                EXPECT_GE(t, QTime(10, 30));
                EXPECT_LE(t, QTime(18, 30));
                EXPECT_EQ(o->_start_time.msecsTo(o->_end_time), 1800000);
            }
        }
        // All 16 orders lie on different nodes among the 200.
        EXPECT_EQ(nodes.size(), 16u);
    }
}

TEST_F(RoutingPanelTest, RandomOrderCopesWithFewNodesNoNodesAndNoUsableSupplier) {
    // With only 5 nodes and orders on distinct nodes, just 5 orders are drawn instead of 16: 2
    // suppliers plus 5 orders makes 7 missions.
    setNodes(5);
    // A supplier with no items can serve no order, so every order draws its item from the other
    // supplier.
    addSupplier({});  // offers nothing: never drawn
    Mission* s = addSupplier({"A"});
    press(panel->_button_7);
    ASSERT_EQ(city->_missions.size(), 7u);
    std::set<Node*> nodes;
    for (size_t i = 2; i < 7; ++i) {
        nodes.insert(city->_missions[i]->_node);
        EXPECT_EQ(city->_missions[i]->_items, std::set<QString>{"A"});
        EXPECT_EQ(city->_missions[i]->_suppliers.count(s), 1u);
    }
    EXPECT_EQ(nodes.size(), 5u);

    // With no network the missions stay as they were, and the reason appears once in the status
    // and once as a message.
    setNodes(0);
    const std::vector<Mission*> before = city->_missions;
    clearRecordedMessages();
    press(panel->_button_7);
    EXPECT_EQ(city->_missions, before);
    EXPECT_EQ(city->_status_text.get(), "random order: no network is loaded");
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages().front().text, "random order: no network is loaded");

    setNodes(20);
    // Only the supplier without items is kept, so there is a network but no item to draw.
    for (size_t i = 1; i < city->_missions.size(); ++i) delete city->_missions[i];
    city->_missions.resize(1);  // only the supplier without items
    clearRecordedMessages();
    press(panel->_button_7);
    EXPECT_EQ(city->_missions.size(), 1u);
    const QString why = "random order: no supplier offers items, so no delivery order can be drawn";
    EXPECT_EQ(city->_status_text.get(), why);
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages().front().text, why);
}

// A new routing set-up: the orders and the suppliers go, from the lists, the order window and its
// item choices.
TEST_F(RoutingPanelTest, SetRoutingBaseNodeDropsTheOrdersAndSuppliersEverywhereAndEntersItsMode) {
    // Checks that setting the base drops every mission from the City, from the order window and
    // from the item lists. It then checks which click mode each routing button selects.
    setNodes(3);
    Mission* s = addSupplier({"A"});
    Mission* o = addOrder();
    city->_routing_missions = {s, o};
    editor->_current_order = o;
    // The empty item followed by "A".
    ASSERT_EQ(editor->_item_combos[0]->count(), 2);
    press(panel->_button_0);
    EXPECT_EQ(scene->_sel_mode, sel_mode_routing_base);
    EXPECT_TRUE(city->_missions.empty());
    EXPECT_TRUE(city->_routing_missions.empty());
    EXPECT_EQ(editor->_current_order, nullptr);
    EXPECT_TRUE(editor->_item_suppliers.empty());
    EXPECT_EQ(editor->_item_combos[0]->count(), 1) << "only the empty item";
    press(panel->_button_4);
    EXPECT_EQ(scene->_sel_mode, sel_mode_delivery_order);
    press(panel->_button_1);
    EXPECT_EQ(scene->_sel_mode, sel_mode_routing_add);
    press(panel->_button_2);
    EXPECT_EQ(scene->_sel_mode, sel_mode_routing_remove);
}

// Each of "order", "re-order" and "random order" must end a running job before it changes the
// mission list.
TEST_F(RoutingPanelTest, TheMissionListButtonsStopTheRunningJobFirst) {
    setNodes(3);
    addSupplier({"A"});
    addOrder();
    for (QPushButton* button : {panel->_button_5, panel->_button_6, panel->_button_7}) {
        startBlockingJob(mode_routing_missions);
        press(button);
        EXPECT_FALSE(city->isRunning()) << button->text().toStdString();
    }
    // "order" puts every mission into the routing list, so the two sizes match.
    startBlockingJob(mode_routing_missions);
    press(panel->_button_5);
    EXPECT_EQ(city->_routing_missions.size(), city->_missions.size());
}

TEST_F(RoutingPanelTest, TheDeliveryTimeSetsAHalfHourWindowOrFree) {
    Mission* o = addOrder();
    // There is no current order yet, so this choice writes nothing.
    editor->_cbbox_0->setCurrentText("12:30");  // without an order nothing happens
    // A combo box signals only when its index changes. Going back to "free" makes the same choice
    // below count as a change.
    editor->_cbbox_0->setCurrentIndex(0);
    editor->_current_order = o;
    editor->_cbbox_0->setCurrentText("12:30");
    const QDate today = QDate::currentDate();
    // The choice "12:30" becomes a window from 12:30 to 13:00 today.
    EXPECT_EQ(o->_start_time, QDateTime(today, QTime(12, 30)));
    EXPECT_EQ(o->_end_time, QDateTime(today, QTime(13, 0)));
    editor->_cbbox_0->setCurrentText("free");
    // "free" writes the 03:00 start that marks a free order.
    EXPECT_EQ(o->_start_time, QDateTime(today, QTime(3, 0)));
}

TEST_F(RoutingPanelTest, AnItemOfTwoSuppliersBringsBothIntoTheOrder) {
    setNodes(2);
    // "milk" is offered by both suppliers, so choosing it should bring in both.
    Mission* s1 = addSupplier({"A", "milk"});
    Mission* s2 = addSupplier({"milk"});
    Mission* o = addOrder();
    QComboBox* third = editor->_item_combos[2];
    // With no current order the choice writes nothing.
    third->setCurrentText("A");  // no current order: nothing
    EXPECT_TRUE(o->_items.empty());
    editor->_current_order = o;
    third->setCurrentText("milk");
    EXPECT_EQ(o->_items, std::set<QString>{"milk"});
    EXPECT_EQ(std::set<Mission*>(o->_suppliers.begin(), o->_suppliers.end()), (std::set<Mission*>{s1, s2}));
    // The empty entry removes nothing from the order.
    third->setCurrentIndex(0);  // the empty item changes nothing
    // Changing the box to another item adds that item and keeps the one chosen before, giving {A,
    // milk}.
    third->setCurrentText("A");
    EXPECT_EQ(o->_items, (std::set<QString>{"A", "milk"}));
}

TEST_F(RoutingPanelTest, AddSupplierEntersItsClickModeAndTheOrderWindowNamesTheItems) {
    setNodes(3);
    // "add supplier" only selects the click mode. The supplier below is built by hand.
    press(panel->_button_9);
    EXPECT_EQ(scene->_sel_mode, sel_mode_add_supplier);

    // The window of a supplier: its items field instead of the order's time and items.
    auto* bakery = new Mission();
    bakery->_kind = Mission::supplier;
    bakery->_node = city->_cnetwork._nodes[0];
    city->_missions.push_back(bakery);
    // For a supplier the window shows only its items field, which starts empty.
    editor->setCurrent(bakery);
    EXPECT_TRUE(editor->_lineedit_0->isVisibleTo(editor));
    EXPECT_TRUE(editor->_label_lineedit_0->isVisibleTo(editor));
    EXPECT_FALSE(editor->_cbbox_0->isVisibleTo(editor));
    for (QComboBox* combo : editor->_item_combos) EXPECT_FALSE(combo->isVisibleTo(editor));
    EXPECT_EQ(editor->_lineedit_0->text(), QString());

    // Pieces are trimmed, empty pieces are skipped and repeats are kept once, leaving three items.
    typeInto(editor->_lineedit_0, " bread,  fish ,,milk, bread ");
    EXPECT_EQ(bakery->_items, (std::set<QString>{"bread", "fish", "milk"}));
    // The order's item choices list them (after the empty item), each with its supplier.
    QComboBox* first = editor->_item_combos[0];
    QStringList listed;
    for (int i = 0; i < first->count(); ++i) listed << first->itemText(i);
    EXPECT_EQ(listed, (QStringList{"", "bread", "fish", "milk"}));
    // _item_suppliers maps each item to the suppliers offering it, which an order's item choice
    // uses to pick its suppliers.
    EXPECT_EQ(editor->_item_suppliers["fish"], std::vector<Mission*>{bakery});
    // Choices made while a supplier is edited change nothing.
    first->setCurrentText("fish");
    // While a supplier is current, item and time choices are ignored.
    EXPECT_TRUE(bakery->_suppliers.empty());
    const QDateTime noWindow = bakery->_start_time;
    editor->_cbbox_0->setCurrentText("12:30");
    EXPECT_EQ(bakery->_start_time, noWindow);
    // Back to "free", so a later choice of "12:30" is a change again.
    editor->_cbbox_0->setCurrentIndex(0);

    // A second supplier offering milk too; removing fish from the first drops it from the lists.
    auto* farm = new Mission();
    farm->_kind = Mission::supplier;
    farm->_node = city->_cnetwork._nodes[1];
    city->_missions.push_back(farm);
    editor->setCurrent(farm);
    typeInto(editor->_lineedit_0, "milk");
    editor->setCurrent(bakery);
    // The field shows the items sorted and joined with ", ".
    EXPECT_EQ(editor->_lineedit_0->text(), QStringLiteral("bread, fish, milk"));
    typeInto(editor->_lineedit_0, "bread,milk");
    // No supplier offers "fish" any more, so it leaves the map.
    EXPECT_EQ(editor->_item_suppliers.count("fish"), 0u);
    // Both suppliers now offer milk, bakery first and then farm.
    EXPECT_EQ(editor->_item_suppliers["milk"], (std::vector<Mission*>{bakery, farm}));

    // An order: its own widgets again, and its items bring their suppliers.
    Mission* o = addOrder();
    // For an order the time and item boxes come back and the items field is hidden.
    editor->setCurrent(o);
    EXPECT_FALSE(editor->_lineedit_0->isVisibleTo(editor));
    EXPECT_TRUE(editor->_cbbox_0->isVisibleTo(editor));
    editor->_item_combos[1]->setCurrentText("milk");
    EXPECT_EQ(o->_items, std::set<QString>{"milk"});
    EXPECT_EQ(std::set<Mission*>(o->_suppliers.begin(), o->_suppliers.end()),
              (std::set<Mission*>{bakery, farm}));
}

// The window never writes a mission that is gone (a new network, "random order", a new set-up): it
// forgets it and shows no supplier's field.
TEST_F(RoutingPanelTest, TheOrderWindowForgetsAMissionThatWasDeleted) {
    setNodes(2);
    auto* s = new Mission();
    s->_kind = Mission::supplier;
    city->_missions.push_back(s);
    editor->setCurrent(s);
    // Deleted behind the window's back, as a new network deletes every mission.
    city->_missions.clear();
    delete s;
    // This edit must not write to the freed supplier. The window is expected to drop it, hide the
    // supplier field and have no items listed.
    typeInto(editor->_lineedit_0, "bread");
    EXPECT_EQ(editor->_current_order, nullptr);
    EXPECT_FALSE(editor->_lineedit_0->isVisibleTo(editor));
    EXPECT_TRUE(editor->_item_suppliers.empty());

    Mission* o = addOrder();
    editor->setCurrent(o);
    city->_missions.clear();
    delete o;
    // The same for an order: the time choice must not touch the freed order.
    editor->_cbbox_0->setCurrentText("12:30");
    EXPECT_EQ(editor->_current_order, nullptr);
    editor->_cbbox_0->setCurrentIndex(0);

    // The item lists of a new network forget the current mission when it is not among its missions.
    Mission* kept = addOrder();
    editor->setCurrent(kept);
    // The list passed in does not contain the current order, so the window is expected to drop it
    // even though the City still holds it.
    editor->listSupplierItems({});
    EXPECT_EQ(editor->_current_order, nullptr);
}

// The boxes show the current order: a new order starts on "free" and empty items, whatever the order
// before it chose; an order made current again shows its own choices; none of this writes an order.
TEST_F(RoutingPanelTest, TheOrderWindowShowsTheChoicesOfTheCurrentOrderOnly) {
    setNodes(3);
    addSupplier({"A", "B"});
    addSupplier({"milk"});
    // Shows the time box followed by the nine item boxes, joined with '|'.
    auto shown = [this] {
        QStringList texts{editor->_cbbox_0->currentText()};
        for (QComboBox* combo : editor->_item_combos) texts << combo->currentText();
        return texts.join('|').toStdString();  // the time box, then the nine item boxes
    };
    // "free" followed by nine empty item boxes, which gives nine separators.
    const std::string fresh = "free|||||||||";
    // The items show in name order, "A" and then "milk", although "milk" was chosen in the first
    // box and "A" in the fifth.
    const std::string firstChoices = "12:30|A|milk|||||||";

    Mission* first = addOrder();
    editor->setCurrent(first);
    EXPECT_EQ(shown(), fresh);
    editor->_cbbox_0->setCurrentText("12:30");
    editor->_item_combos[0]->setCurrentText("milk");
    editor->_item_combos[4]->setCurrentText("A");
    ASSERT_EQ(first->_items, (std::set<QString>{"A", "milk"}));
    ASSERT_EQ(first->_start_time.time(), QTime(12, 30));

    Mission* second = addOrder();
    editor->setCurrent(second);
    EXPECT_EQ(shown(), fresh) << "the first order's choices are not the second's";
    EXPECT_TRUE(second->_items.empty());
    EXPECT_TRUE(second->isFree());

    // Back to the first order: its time and its items, one per box in name order.
    editor->setCurrent(first);
    EXPECT_EQ(shown(), firstChoices);
    EXPECT_EQ(first->_items, (std::set<QString>{"A", "milk"}));
    EXPECT_EQ(first->_start_time.time(), QTime(12, 30));
    // The item lists built again (a supplier's items changed) keep showing them.
    editor->listSupplierItems(city->_missions);
    EXPECT_EQ(shown(), firstChoices);

    // A supplier, then no mission: the order boxes return to "free" and empty.
    editor->setCurrent(city->_missions[0]);
    // A supplier shows the order boxes at their starting state.
    EXPECT_EQ(shown(), fresh);
    editor->setCurrent(first);
    editor->setCurrent(nullptr);
    EXPECT_EQ(shown(), fresh);
    // Clearing the window changes only what it shows: the first order keeps its items.
    EXPECT_EQ(first->_items, (std::set<QString>{"A", "milk"}));
}

// Checks splitting and joining without any window: splitting trims, drops empty pieces and removes
// repeats, and joining sorts.
TEST(RoutingSettingPanelTest, ItemListsAreSplitAtCommasAndTrimmed) {
    const struct {
        const char* text;
        std::set<QString> items;
    } cases[] = {
        {"", {}},
        {" , ,", {}},
        {"bread", {"bread"}},
        {"bread, fish", {"bread", "fish"}},
        {" fresh milk ,fish,,fish", {"fish", "fresh milk"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RoutingSettingPanel::parseItemList(c.text), c.items) << c.text;
    // Output is in name order, whatever the order of the input.
    EXPECT_EQ(RoutingSettingPanel::itemListText({"milk", "bread"}), QStringLiteral("bread, milk"));
}

}  // namespace
