// The "area" tab and the agent and openness tool panels through their real widgets, on a scene whose
// City only records the jobs it is asked for: what each button and field writes, which job it
// starts, and that a running job has ended before the lists it writes are cleared.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/app_test_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "area_panel.h"
#include "city.h"
#include "cluster_items.h"
#include "control_panel.h"
#include "element_layer_panel.h"
#include "eval_mode.h"
#include "mas_tool_panel.h"
#include "message_sink.h"
#include "node.h"
#include "opengl_draw.h"
#include "panel_layout.h"
#include "scene.h"
#include "selection_mode.h"
#include "spatial_tool_base.h"
#include "spatial_tool_panel.h"
#include "visual_panel.h"

namespace {

using Jobs = std::vector<std::pair<int, int>>;

// A City whose job records the mode it saw at its start and at its end. While `block` is set a job
// runs until it is asked to stop; a stopped job then publishes a route, a ward group and a ray, as
// a real job publishes its results when it ends.
class RecordingCity : public City {
public:
    // Ends any job still inside runJob before this object's record list and lock are destroyed,
    // since runJob writes both.
    ~RecordingCity() override { stopJob(); }

    // Read by runJob about once a millisecond; clearing it lets a waiting job leave the loop
    // without a stop request, so it publishes nothing.
    std::atomic<bool> block{false};
    // Set by runJob once it has read the mode at its start; startBlockingJob clears it and polls
    // it to know the job is inside the loop.
    std::atomic<bool> started{false};

    // Returns a copy taken under _record_lock, so the test thread can read while a job's thread
    // appends its pair.
    Jobs jobs() {
        QMutexLocker lock(&_record_lock);
        return _jobs;
    }

protected:
    // Records the pair (mode at start, mode at end); a pair whose two values differ would show
    // that _eval_mode was written while this job still ran.
    void runJob() override {
        // Read before `started` is set, so once startBlockingJob returns, the first value of the
        // pair is already fixed.
        const int atStart = _eval_mode;
        started = true;
        bool stopped = false;
        while (block && !(stopped = _progress.stopRequested())) QThread::msleep(1);
        // `stopped` is assigned only while `block` is true (short-circuit), so a job freed by
        // clearing `block` leaves with `stopped` false and appends nothing; only a stop request
        // makes it publish.
        if (stopped) {
            // One entry is appended to each list, so a list found empty afterwards shows that the
            // button cleared it after this job had ended, not before.
            QMutexLocker lock(&_mutex);
            _routes.emplace_back();
            _betweenness_routes.emplace_back();
            _ward_clusters.emplace_back();
            // `_spatial_tool` is given by the first lambda of areaScene; the null check keeps a
            // City without one from being dereferenced.
            if (_spatial_tool) _spatial_tool->_rayLines.push_back({Point3d(0, 0, 0), Point3d(1, 1, 1)});
        }
        // A lock of its own, separate from the City's `_mutex`, guards only the list of pairs.
        QMutexLocker lock(&_record_lock);
        _jobs.emplace_back(atStart, _eval_mode);
    }

private:
    QMutex _record_lock;
    Jobs _jobs;
};

// The windows with their recording City and the agent and openness panels, which the control panel
// does not place; both panel pointers are filled in by the second lambda of areaScene.
struct AreaScene {
    WindowsOnOwnCity<RecordingCity> own;
    MASToolPanel* agents = nullptr;
    SpatialToolPanel* openness = nullptr;
};

// Windows of their own and the two tool panels, built once on the recording City.
AreaScene& areaScene() {
    // A function-local static: built on the first call and shared by every test of the suite, so
    // SetUp has to put the City and widgets back to a known state each time.
    static AreaScene s = [] {
        AreaScene made;
        // The first lambda prepares the City; the second builds the two tool panels on the scene
        // once the windows exist, writing them into `made` through the captured reference.
        made.own = WindowsOnOwnCity<RecordingCity>::make(
            [](RecordingCity& city) { city._spatial_tool = new SpatialToolBase; },
            [&made](WindowsOnOwnCity<RecordingCity>& windows) {
                made.agents = new MASToolPanel(windows.scene);
                // The openness panel is also given the control panel, unlike the agent panel.
                made.openness = new SpatialToolPanel(windows.scene, windows.windows->_controlpanel);
            });
        return made;
    }();
    return s;
}

class AreaPanelTest : public ::testing::Test {
public:
    // The City, windows and panels outlive each test; everything a test may have changed is set
    // back here.
    void SetUp() override {
        AreaScene& s = areaScene();
        // Held for the whole test and reset in TearDown.
        _in_place.emplace(s.own.city);
        city = s.own.city;
        windows = s.own.windows;
        scene = s.own.scene;
        area = windows->_controlpanel->_areapanel;
        layers = windows->_controlpanel->_elementlayerpanel;
        visual = windows->_controlpanel->_visualpanel;
        agents = s.agents;
        openness = s.openness;
        // Clears `block` before stopJob so a job left waiting cannot block the next test.
        city->block = false;
        city->stopJob();
        // Added only once, since the City persists: six nodes at x = 0, 10, …, 50 with value 0.5;
        // pick(n) takes the first n of these.
        if (city->_cnetwork._nodes.empty()) {
            for (int i = 0; i < 6; ++i) {
                auto* n = new Node(i, Point3d(i * 10.0, 0, 0), 0);
                n->_value = 0.5;
                city->_cnetwork._nodes.push_back(n);
            }
        }
        // A clean start: no picks, no layer, count 5, the default items to cluster.
        layers->setLayerNames({});
        layers->_cbbox_0->setCurrentIndex(0);
        area->setLayerNames({}, cluster_items_default);
        city->_cluster_items = cluster_items_default;
        city->_generatrixpoints.clear();
        city->_network_pickups.clear();
        area->_edit_0->setText(QStringLiteral("5"));
        // Item 1 of the visual tab's combo; the sphere and openness tests check that their buttons
        // move it away from this.
        visual->_cbbox_0->setCurrentIndex(1);
        scene->_sel_mode = sel_mode_none;
    }
    // Stops any job, lets the events queued by its end run, then empties the lists a stopped
    // RecordingCity job appends to, so the next test does not see its entries.
    void TearDown() override {
        city->block = false;
        city->stopJob();
        QCoreApplication::processEvents();
        city->_routes.clear();
        city->_betweenness_routes.clear();
        city->_ward_clusters.clear();
        city->_spatial_tool->_rayLines.clear();
        city->_network_pickups.clear();
        _in_place.reset();
    }

    // Runs the action and waits for any job it started; returns the jobs that ended meanwhile.
    Jobs jobsOf(const std::function<void()>& action) {
        const size_t before = city->jobs().size();
        action();
        // Frees a job the action started while `block` was still set. For example, a clustering
        // button stops the waiting agents job, which records {agents, agents}, and starts its own,
        // which would wait; with `block` cleared that one ends unstopped, records {mode, mode} and
        // appends nothing.
        city->block = false;
        // Waits up to 10 s for the job to end and fails the test if it has not.
        EXPECT_TRUE(city->wait(10000));
        QCoreApplication::processEvents();
        const Jobs all = city->jobs();
        return Jobs(all.begin() + before, all.end());
    }

    // Starts a job that runs until it is stopped.
    void startBlockingJob(int mode) {
        city->block = true;
        // Reset so a `started` left true by an earlier job does not end the poll below early.
        city->started = false;
        city->requestJob(mode);
        QElapsedTimer t;
        t.start();
        while (!city->started && t.elapsed() < 10000) QThread::msleep(1);
        ASSERT_TRUE(city->isRunning());
    }

    // Inserting a node already picked leaves the pick set as it is, so pick(6) after pick(3)
    // yields six picks.
    void pick(int count) {
        for (int i = 0; i < count; ++i) city->_network_pickups.insert(city->_cnetwork._nodes[i]);
    }

    // A left press and release at the button's centre; the slots under test run on the press.
    static void press(QPushButton* button) {
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }

    RecordingCity* city = nullptr;
    AppWindows* windows = nullptr;
    Scene* scene = nullptr;
    AreaPanel* area = nullptr;
    ElementLayerPanel* layers = nullptr;
    VisualPanel* visual = nullptr;
    MASToolPanel* agents = nullptr;
    SpatialToolPanel* openness = nullptr;

private:
    std::optional<CityInPlace> _in_place;
};

// Each listed text is searched among the tab's direct children; a row of -1 means the widget
// exists but is neither in the grid nor shown.
TEST_F(AreaPanelTest, TheTabShowsItsWidgetsInTheirRowsAndKeepsTwoButtonsOut) {
    // Checks that no signal connection failed while the shared windows were being built.
    EXPECT_EQ(areaScene().own.connectFailures, 0);
    EXPECT_EQ(area->windowTitle(), QStringLiteral("area"));
    EXPECT_EQ(area->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(area->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    auto* layout = qobject_cast<QGridLayout*>(area->layout());
    ASSERT_NE(layout, nullptr);
    const struct {
        const char* text;
        int row;  // -1: not in the layout, not shown
    } rows[] = {
        {"set nodes", 0},
        {"sphere", 1},
        {"sphere(to go)", 2},
        {"sphere(to come)", 3},
        {"number of clusters", 4},
        {"k_means (Euclid)", 7},
        {"k_means (network)", 8},
        {"k_means++ (network)", 9},
        {"ward method (network)", 10},
        {"ward method (Euclid)", 11},
        {"custom method (k+w)", -1},
        {"network", 12},
        {"MST", 13},
        {"MST2", -1},
        {"complete graph", 14},
    };
    // Only buttons and labels give a text, so other widgets never match a row.
    auto textOf = [](QWidget* w) {
        if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        return QString();
    };
    for (const auto& r : rows) {
        QWidget* found = nullptr;
        // Every direct child is compared; when two share a text, the last one found is kept.
        for (QWidget* w : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (textOf(w) == QString::fromLatin1(r.text)) found = w;
        ASSERT_NE(found, nullptr) << r.text;
        const int index = layout->indexOf(found);
        // A widget is in the grid exactly when it is shown, and every one placed there sits in
        // column 1 spanning two columns.
        EXPECT_EQ(index >= 0, r.row >= 0) << r.text;
        EXPECT_EQ(found->isVisibleTo(area), r.row >= 0) << r.text;
        if (index < 0) continue;
        int row, column, rowSpan, columnSpan;
        layout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, r.row) << r.text;
        EXPECT_EQ(column, 1) << r.text;
        EXPECT_EQ(columnSpan, 2) << r.text;
    }
    int row, column, rowSpan, columnSpan;
    // The count field sits at row 5, between the "number of clusters" label at row 4 and the combo
    // at row 6.
    layout->getItemPosition(layout->indexOf(area->_edit_0), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 5);
    // What the buttons cluster is chosen right above them.
    layout->getItemPosition(layout->indexOf(area->_cbbox_0), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(columnSpan, 2);
    for (QLabel* l : area->findChildren<QLabel*>())
        EXPECT_FALSE(l->text().contains(QStringLiteral("not available yet"))) << "the tab is complete";
}

// Typing in the cluster field: a positive integer is the count; anything else, also 0, a negative
// number and an empty field, becomes "1".
TEST_F(AreaPanelTest, TheClusterFieldTakesAPositiveIntegerAndResetsAnythingElseToOne) {
    // This 5 comes from SetUp's setText, so a change made by code writes the count too, not only
    // typing.
    EXPECT_EQ(city->_cluster_count, 5);
    // Typed over the selected text key by key, or put in as a whole (a paste).
    const struct {
        const char* typed;
        bool keys;
        int count;
        const char* shown;
    } cases[] = {
        {"12", true, 12, "12"}, {"x", true, 1, "1"},   {"7", true, 7, "7"},    {"", false, 1, "1"},
        {"0", true, 1, "1"},    {"-3", false, 1, "1"}, {"3.5", false, 1, "1"}, {"40", true, 40, "40"},
    };
    // A case with keys types over the selected text; an empty case deletes the selection, which
    // leaves an empty field that is reset to "1".
    for (const auto& c : cases) {
        const Jobs jobs = jobsOf([&] {
            area->_edit_0->selectAll();
            if (c.keys)
                QTest::keyClicks(area->_edit_0, QString::fromLatin1(c.typed));
            else if (*c.typed)
                area->_edit_0->insert(QString::fromLatin1(c.typed));
            else
                area->_edit_0->del();
        });
        EXPECT_EQ(city->_cluster_count, c.count) << c.typed;
        EXPECT_EQ(area->_edit_0->text(), QString::fromLatin1(c.shown)) << c.typed;
        // Changing the count never starts a job.
        EXPECT_TRUE(jobs.empty());
    }
}

// Three picked nodes and a count of 5: the count drops to 3, the field shows "3", selection mode
// goes back to none, and the lists are cleared before the job starts.
TEST_F(AreaPanelTest, ClusteringWithFewerPickedNodesThanTheCountLowersTheCount) {
    pick(3);
    scene->_sel_mode = sel_mode_add_origin;
    city->_ward_clusters.resize(2);
    city->_routes.resize(1);
    const Jobs jobs = jobsOf([&] { press(area->_button_4); });
    // The job ran with `block` clear, so it appended nothing and the lists stay empty.
    EXPECT_EQ(jobs, Jobs({{mode_kmeans_network, mode_kmeans_network}}));
    EXPECT_EQ(city->_cluster_count, 3);
    EXPECT_EQ(area->_edit_0->text(), QStringLiteral("3"));
    EXPECT_EQ(city->_eval_mode, mode_kmeans_network);
    EXPECT_EQ(scene->_sel_mode, sel_mode_none);
    EXPECT_TRUE(city->_ward_clusters.empty());
    EXPECT_TRUE(city->_routes.empty());
    // More picked nodes than the count leave it as it is.
    pick(6);
    EXPECT_EQ(jobsOf([&] { press(area->_button_3); }), Jobs({{mode_kmeans_euclid, mode_kmeans_euclid}}));
    EXPECT_EQ(city->_cluster_count, 3);
}

// Item 1 of the element-layer combo is the first layer name, "shops"; item 0 means no origin
// layer.
TEST_F(AreaPanelTest, ClusteringWithAnOriginLayerKeepsTheCountAndStartsWhateverIsPicked) {
    city->_generatrixpoints = {ElementLayer{QStringLiteral("shops"), {}}};
    layers->setLayerNames({QStringLiteral("shops")});
    layers->_cbbox_0->setCurrentIndex(1);
    city->_network_pickups.clear();
    // With zero or three picks the job starts and the count stays 5, because with an origin layer
    // the picks do not cap the count.
    for (int picked : {0, 3}) {
        pick(picked);
        const Jobs jobs = jobsOf([&] { press(area->_button_4); });
        EXPECT_EQ(jobs, Jobs({{mode_kmeans_network, mode_kmeans_network}})) << picked;
        EXPECT_EQ(city->_cluster_count, 5);
        EXPECT_EQ(area->_edit_0->text(), QStringLiteral("5"));
    }
    city->_generatrixpoints.clear();
}

// Every clustering button stops the running job before it clears the results the job writes, and
// then starts its own mode; with nothing picked and no layer it starts nothing.
TEST_F(AreaPanelTest, EveryClusteringButtonStopsTheJobFirstAndStartsItsMode) {
    // Pointers to members, so one loop checks all six buttons against their texts and modes.
    const struct {
        QPushButton* AreaPanel::*button;
        const char* text;
        int mode;
    } cases[] = {
        {&AreaPanel::_button_3, "k_means (Euclid)", mode_kmeans_euclid},
        {&AreaPanel::_button_4, "k_means (network)", mode_kmeans_network},
        {&AreaPanel::_button_5, "k_means++ (network)", mode_kmeanspp_network},
        {&AreaPanel::_button_6, "ward method (network)", mode_ward_network},
        {&AreaPanel::_button_7, "ward method (Euclid)", mode_ward_euclid},
        {&AreaPanel::_button_8, "custom method (k+w)", mode_ward_kmeans},
    };
    for (const auto& c : cases) {
        QPushButton* button = area->*c.button;
        EXPECT_EQ(button->text(), QString::fromLatin1(c.text));
        // Six picks, more than the count of 5, so this half starts a job and leaves the count
        // alone.
        pick(6);
        startBlockingJob(mode_agents);
        // The hidden button cannot be clicked: its slot runs through its signal.
        Jobs jobs = jobsOf([&] { emit button->pressed(); });
        // The first pair is the stopped agents job with the same mode at both ends, so the button
        // wrote its mode only after that job had ended; the second is the button's own job.
        EXPECT_EQ(jobs, Jobs({{mode_agents, mode_agents}, {c.mode, c.mode}})) << c.text;
        EXPECT_TRUE(city->_ward_clusters.empty()) << c.text << ": cleared after the stopped job wrote";
        EXPECT_TRUE(city->_routes.empty()) << c.text;

        // Second half: no picks and no origin layer, so the button only stops the running job.
        city->_network_pickups.clear();
        startBlockingJob(mode_agents);
        // Cleared so exactly one message for this button can be counted.
        clearRecordedMessages();
        jobs = jobsOf([&] { emit button->pressed(); });
        EXPECT_EQ(jobs, Jobs({{mode_agents, mode_agents}})) << c.text << ": stopped, nothing started";
        // The button's mode is written even though no job starts.
        EXPECT_EQ(city->_eval_mode, c.mode);
        EXPECT_TRUE(city->_ward_clusters.empty()) << c.text;
        EXPECT_EQ(city->_cluster_count, 5);
        // Nothing to cluster: the status line and a message say why.
        const QString why =
            QString::fromLatin1(c.text) +
            ": no node is picked and no origin layer is chosen; pick nodes with \"set nodes\" or "
            "choose an origin layer in the \"element layer(s)\" tab";
        EXPECT_EQ(city->_status_text.get(), why);
        ASSERT_EQ(recordedMessages().size(), 1) << c.text;
        EXPECT_EQ(recordedMessages().front().text, why);
    }
}

// The cluster combo: the default, the picked nodes, then the layers of the model; choosing writes
// the City's choice and starts nothing.
TEST_F(AreaPanelTest, TheClusterComboListsTheModelsLayersAndWritesTheChoice) {
    // Two fixed items, then one item per layer, so layer i is item i + 2.
    area->setLayerNames({QStringLiteral("shops"), QStringLiteral("parking")}, cluster_items_default);
    QStringList items;
    for (int i = 0; i < area->_cbbox_0->count(); ++i) items << area->_cbbox_0->itemText(i);
    EXPECT_EQ(items, QStringList({"cluster: layer, else picked nodes", "cluster: picked nodes",
                                  "cluster: layer shops", "cluster: layer parking"}));
    EXPECT_EQ(area->_cbbox_0->currentIndex(), 0);
    const struct {
        int item;
        int choice;
    } cases[] = {{3, 1}, {1, cluster_items_picked_nodes}, {2, 0}, {0, cluster_items_default}};
    for (const auto& c : cases) {
        const Jobs jobs = jobsOf([&] { area->_cbbox_0->setCurrentIndex(c.item); });
        EXPECT_EQ(city->_cluster_items, c.choice) << c.item;
        EXPECT_TRUE(jobs.empty());
    }
    // The list of another load shows the City's choice: kept by a load that failed, the default
    // after one that replaced the network; a choice past the new layers shows the default.
    const struct {
        int choice;
        int shown;
    } lists[] = {{1, 3}, {cluster_items_picked_nodes, 1}, {cluster_items_default, 0}, {7, 0}};
    for (const auto& l : lists) {
        area->setLayerNames({QStringLiteral("shops"), QStringLiteral("parking")}, l.choice);
        EXPECT_EQ(area->_cbbox_0->count(), 4);
        EXPECT_EQ(area->_cbbox_0->currentIndex(), l.shown) << l.choice;
    }
    // With no layers only the two fixed items are left.
    area->setLayerNames({}, cluster_items_default);
    EXPECT_EQ(area->_cbbox_0->count(), 2);
}

// What a clustering button does with each choice: the picked nodes need a pick (and cap the count)
// even where an origin layer is chosen; a chosen layer needs elements, not picks.
TEST_F(AreaPanelTest, ClusteringStartsOnlyWhenTheChosenItemsAreThere) {
    // "shops" has two elements and "parking" none, which separates the layer case that starts from
    // the one that does not.
    ElementLayer shops{QStringLiteral("shops"), {Element({0, 0, 0}, "s1"), Element({10, 0, 0}, "s2")}};
    city->_generatrixpoints = {shops, ElementLayer{QStringLiteral("parking"), {}}};
    layers->setLayerNames({QStringLiteral("shops"), QStringLiteral("parking")});
    area->setLayerNames({QStringLiteral("shops"), QStringLiteral("parking")}, cluster_items_default);
    const struct {
        const char* name;
        int item;         // of the cluster combo
        int originLayer;  // item of the element-layer tab's origin combo
        int picks;
        bool starts;
        int count;        // the cluster count afterwards
        const char* why;  // the status and the message when nothing starts
    } cases[] = {
        {"picked nodes beside an origin layer", 1, 1, 3, true, 3, ""},
        {"picked nodes, none picked", 1, 1, 0, false, 5,
         "k_means (network): no node is picked; pick nodes with \"set nodes\" first"},
        {"layer shops, nothing picked", 2, 0, 0, true, 5, ""},
        {"layer shops, fewer picks than the count", 2, 0, 2, true, 5, ""},
        {"layer parking without elements", 3, 0, 4, false, 5,
         "k_means (network): the layer parking has no elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back to 5 in each case, because the first case lowers the count to 3.
        area->_edit_0->setText(QStringLiteral("5"));
        layers->_cbbox_0->setCurrentIndex(c.originLayer);
        city->_network_pickups.clear();
        pick(c.picks);
        area->_cbbox_0->setCurrentIndex(c.item);
        // One route is added each time so that clearing is checked even in the cases where no job
        // starts.
        city->_routes.resize(1);
        clearRecordedMessages();
        // For example, "layer shops, fewer picks than the count" has two picks and a count of 5
        // and still keeps 5, since the layer rather than the picks is clustered.
        const Jobs jobs = jobsOf([&] { press(area->_button_4); });
        EXPECT_EQ(jobs, c.starts ? Jobs({{mode_kmeans_network, mode_kmeans_network}}) : Jobs());
        EXPECT_EQ(city->_eval_mode, mode_kmeans_network);
        EXPECT_TRUE(city->_routes.empty());
        EXPECT_EQ(city->_cluster_count, c.count);
        EXPECT_EQ(area->_edit_0->text(), QString::number(c.count));
        if (c.starts) {
            EXPECT_TRUE(recordedMessages().isEmpty());
        } else {
            EXPECT_EQ(city->_status_text.get(), QString::fromLatin1(c.why));
            ASSERT_EQ(recordedMessages().size(), 1);
            EXPECT_EQ(recordedMessages().front().text, QString::fromLatin1(c.why));
        }
    }
    layers->setLayerNames({});
    layers->_cbbox_0->setCurrentIndex(0);
    city->_generatrixpoints.clear();
}

// Each sphere button writes its mode, clears the routes, ends the node selection and moves the
// visual combo to item 3 even when it starts nothing.
TEST_F(AreaPanelTest, SpheresWithoutAPickSetTheModeAndTheEdgeColourButStartNothing) {
    const struct {
        QPushButton* AreaPanel::*button;
        int mode;
    } cases[] = {{&AreaPanel::_button_1, mode_sphere_to_go}, {&AreaPanel::_button_2, mode_sphere_to_come}};
    for (const auto& c : cases) {
        // Set back each round, since the previous press moved it to item 3.
        visual->_cbbox_0->setCurrentIndex(1);
        city->_routes.resize(2);
        scene->_sel_mode = sel_mode_add_origin;
        clearRecordedMessages();
        Jobs jobs = jobsOf([&] { press(area->*c.button); });
        EXPECT_TRUE(jobs.empty());
        EXPECT_EQ(city->_eval_mode, c.mode);
        // The status line and a message say why nothing started.
        const QString why =
            (area->*c.button)->text() + ": no node is picked; pick nodes with \"set nodes\" first";
        EXPECT_EQ(city->_status_text.get(), why);
        ASSERT_EQ(recordedMessages().size(), 1);
        EXPECT_EQ(recordedMessages().front().text, why);
        EXPECT_TRUE(city->_routes.empty());
        EXPECT_EQ(scene->_sel_mode, sel_mode_none);
        EXPECT_EQ(visual->_cbbox_0->currentIndex(), 3);
        EXPECT_EQ(scene->_opengldraw->_edge_color_mode, 1) << "the evaluation colours";

        // With a picked node the job starts.
        pick(1);
        jobs = jobsOf([&] { press(area->*c.button); });
        EXPECT_EQ(jobs, Jobs({{c.mode, c.mode}}));
        city->_network_pickups.clear();
    }
    visual->_cbbox_0->setCurrentIndex(1);
}

// A waiting degree job is running while "set nodes" and the two sphere buttons are pressed.
TEST_F(AreaPanelTest, SpheresAndSetNodesDoNothingWhileAJobRuns) {
    pick(2);
    city->_routes.resize(1);
    startBlockingJob(mode_degree);
    for (QPushButton* button : {area->_button_0, area->_button_1, area->_button_2}) {
        press(button);
        EXPECT_TRUE(city->isRunning());
        EXPECT_EQ(city->_eval_mode, mode_degree) << button->text().toStdString();
        EXPECT_EQ(city->_network_pickups.size(), 2u);
        EXPECT_EQ(scene->_sel_mode, sel_mode_none);
    }
    // The empty action only frees the degree job; its single pair here shows it was still running
    // after the three presses, since a pair recorded by a press would fall before jobsOf's count.
    EXPECT_EQ(jobsOf([] {}), Jobs({{mode_degree, mode_degree}}));
}

// Every kind of state "set nodes" resets is set first: picks, destinations, root node, routes, the
// sphere flag, a node's selection and value, and a chosen origin layer.
TEST_F(AreaPanelTest, SetNodesEmptiesThePicksAndValuesAndWaitsForClicks) {
    Node* a = city->_cnetwork._nodes[0];
    city->_network_pickups = {a};
    city->_network_destinations = {a};
    city->_trace_destinations = {a};
    city->_root_node = a;
    city->_routes.resize(1);
    city->_spheres_evaluated = true;
    a->_selected = true;
    a->_value = 0.8;
    city->_generatrixpoints = {ElementLayer{QStringLiteral("shops"), {}}};
    layers->setLayerNames({QStringLiteral("shops")});
    layers->_cbbox_0->setCurrentIndex(1);
    const Jobs jobs = jobsOf([&] { press(area->_button_0); });
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(scene->_sel_mode, sel_mode_add_origin);
    EXPECT_TRUE(city->_network_pickups.empty());
    EXPECT_TRUE(city->_network_destinations.empty());
    EXPECT_TRUE(city->_trace_destinations.empty());
    EXPECT_TRUE(city->_routes.empty());
    EXPECT_EQ(city->_root_node, nullptr);
    EXPECT_FALSE(city->_spheres_evaluated);
    EXPECT_FALSE(a->_selected);
    // The origin layer is reset to item 0, "none".
    EXPECT_EQ(layers->_cbbox_0->currentIndex(), 0);
    // All node values go to 0.0, not back to the 0.5 given in SetUp.
    for (const Node* n : city->_cnetwork._nodes) EXPECT_EQ(n->_value, 0.0);
    city->_generatrixpoints.clear();
}

// The tree buttons stop a running job before they clear the routes it writes.
TEST_F(AreaPanelTest, TreeButtonsStopTheRunningJobBeforeClearingTheRoutes) {
    const struct {
        QPushButton* AreaPanel::*button;
        const char* text;
        int mode;
        bool needsPick;
    } cases[] = {
        {&AreaPanel::_button_9, "MST", mode_MST, false},
        {&AreaPanel::_button_10, "MST2", mode_branched_MST, true},
        {&AreaPanel::_button_11, "complete graph", mode_fullgraph, false},
    };
    for (const auto& c : cases) {
        QPushButton* button = area->*c.button;
        EXPECT_EQ(button->text(), QString::fromLatin1(c.text));
        pick(2);
        startBlockingJob(mode_degree);
        Jobs jobs = jobsOf([&] { emit button->pressed(); });
        EXPECT_EQ(jobs, Jobs({{mode_degree, mode_degree}, {c.mode, c.mode}})) << c.text;
        // The stopped degree job appended a route; this list is empty only if the button cleared
        // it after the stop.
        EXPECT_TRUE(city->_routes.empty()) << c.text << ": cleared after the stopped job wrote";
        EXPECT_TRUE(city->_betweenness_routes.empty()) << c.text;

        city->_network_pickups.clear();
        jobs = jobsOf([&] { emit button->pressed(); });
        EXPECT_EQ(jobs.size(), c.needsPick ? 0u : 1u) << c.text << " without a pick";
    }
}

// The label shows the range in metres as the slider value times ten, and 0 means no limit: value
// 25 gives 250.0 and "check range 250 m".
TEST_F(AreaPanelTest, CheckRangeSliderWritesTheRangeAndItsLabel) {
    QSlider* slider = panelWidget<QSlider>(openness, "_slider_0");
    EXPECT_EQ(openness->_label_slider_0->text(), QStringLiteral("check range = infinity"));
    const struct {
        int value;
        double range;
        const char* label;
    } cases[] = {
        {25, 250.0, "check range 250 m"},
        {0, 0.0, "check range = infinity"},
        {1, 10.0, "check range 10 m"},
        {100, 1000.0, "check range 1000 m"},
    };
    for (const auto& c : cases) {
        const Jobs jobs = jobsOf([&] { slider->setValue(c.value); });
        EXPECT_EQ(city->_check_range, c.range);
        EXPECT_EQ(openness->_label_slider_0->text(), QString::fromLatin1(c.label));
        EXPECT_TRUE(jobs.empty());
    }
    // Put back to 0, the "infinity" setting the next test expects.
    slider->setValue(0);
}

TEST_F(AreaPanelTest, OpennessButtonsStartTheCheckWhenIdleAndPrepareTheLocalCheck) {
    auto* all = panelWidget<QPushButton>(openness, "_button_0");
    auto* local = panelWidget<QPushButton>(openness, "_button_1");
    EXPECT_FALSE(openness->isVisible()) << "not shown by the control panel";

    // Idle: the button starts the openness job and moves the visual combo to item 4.
    Jobs jobs = jobsOf([&] { press(all); });
    EXPECT_EQ(jobs, Jobs({{mode_spatialcheck, mode_spatialcheck}}));
    EXPECT_EQ(visual->_cbbox_0->currentIndex(), 4) << "the openness colours";
    visual->_cbbox_0->setCurrentIndex(1);

    startBlockingJob(mode_degree);
    jobs = jobsOf([&] { press(all); });
    // While another job runs, the button neither stops it nor changes the combo.
    EXPECT_EQ(jobs, Jobs({{mode_degree, mode_degree}})) << "nothing while a job runs";
    EXPECT_EQ(visual->_cbbox_0->currentIndex(), 1);

    // The local check stops an openness job before it empties the rays the job writes, and waits
    // for the click on a node.
    startBlockingJob(mode_spatialcheck);
    jobs = jobsOf([&] { press(local); });
    // Only the stopped openness job is recorded: the local check starts no job, it only writes its
    // mode and a selection mode that waits for a node.
    EXPECT_EQ(jobs, Jobs({{mode_spatialcheck, mode_spatialcheck}}));
    // The stopped job had appended one ray, so an empty list shows the rays were cleared after the
    // stop.
    EXPECT_TRUE(city->_spatial_tool->_rayLines.empty());
    EXPECT_TRUE(city->_spatial_tool->_hitPoints.empty());
    EXPECT_EQ(city->_eval_mode, mode_local_check);
    EXPECT_EQ(scene->_sel_mode, sel_mode_spatial_check_origin);
    // Put back by hand, as no job or button here ends that selection mode.
    scene->_sel_mode = sel_mode_none;
}

// A field that is not a number keeps the last count ("abc" keeps 25); 0 and negatives become
// kMinAgents, and a number past the int range becomes kMaxAgents.
TEST_F(AreaPanelTest, AgentControlsClampTheCountAndStopTheJobBeforeStarting) {
    auto* count = panelWidget<QLineEdit>(agents, "_lineedit_0");
    auto* interval = panelWidget<QSlider>(agents, "_slider_0");
    auto* start = panelWidget<QPushButton>(agents, "_button_0");
    EXPECT_EQ(count->text(), QStringLiteral("10"));
    EXPECT_EQ(agents->_label_slider_0->text(), QStringLiteral("step interval 100 ms"));
    const struct {
        const char* typed;
        int count;
    } cases[] = {
        {"25", 25},
        {"abc", 25},
        {"-4", MASToolPanel::kMinAgents},
        {"0", MASToolPanel::kMinAgents},
        {"99999999999999", MASToolPanel::kMaxAgents},
        {"12", 12},
    };
    for (const auto& c : cases) {
        count->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(city->_agent_count, c.count) << c.typed;
    }
    // The interval slider writes its value in milliseconds to the City and to the label.
    interval->setValue(250);
    EXPECT_EQ(city->_agent_interval_ms, 250);
    EXPECT_EQ(agents->_label_slider_0->text(), QStringLiteral("step interval 250 ms"));
    interval->setValue(100);

    startBlockingJob(mode_degree);
    const Jobs jobs = jobsOf([&] { press(start); });
    // The start button stops the running degree job before it starts the agents job.
    EXPECT_EQ(jobs, Jobs({{mode_degree, mode_degree}, {mode_agents, mode_agents}}));
    // Set back to 10 in both the City and the field, since both persist into the next test.
    city->_agent_count = 10;
    count->setText(QStringLiteral("10"));
}

}  // namespace
