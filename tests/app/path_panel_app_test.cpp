// The edit, shortest-path and element-layer panels through their real widgets, on a scene whose City
// only records the jobs it is asked for and what each job saw when it ended: every change that
// alters found paths stops the running job before it writes anything, and starts one job again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <map>
#include <vector>

#include "app/app_test_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "edge.h"
#include "edit_panel.h"
#include "element_layer_panel.h"
#include "eval_mode.h"
#include "node.h"
#include "opengl_draw.h"
#include "panel_layout.h"
#include "scene.h"
#include "selection_mode.h"
#include "shortest_path_panel.h"
#include "visual_panel.h"

namespace {

// What a job saw when it ended.
struct JobRecord {
    // Each field is copied from the City only after the job's wait ends, so a job stopped by a
    // panel change shows whether that change was written before or after the stop was honoured.
    int mode = 0;
    int k = 0;
    double buffer = 0.0;
    // The whole map is copied so a test can compare it with a snapshot taken before the change
    // using map equality.
    std::map<int, double> edgeTypes;
    // Holds the `_active` of the last type-2 edge in the map's order; buildNetwork makes two such
    // edges, and the tests expect both to switch together.
    bool type2Active = false;
    int originLayer = 0;
    // Only the count is kept: the origin-layer test checks how many distinct nodes were taken, not
    // which ones.
    size_t pickups = 0;
};

// A City whose job records what it saw at its end. A job started while `block` is set runs until it
// is asked to stop (and takes the flag, so the job started after it does not block).
class RecordingCity : public City {
public:
    // Stops any running job in the destructor body, so the worker has finished before
    // `_record_lock` and `_jobs`, which the job writes into, are destroyed.
    ~RecordingCity() override { stopJob(); }

    // `block` is consumed by the next job that starts. `started` is set by every job, and
    // startBlockingJob clears it before asking for a job and then polls it.
    std::atomic<bool> block{false};
    std::atomic<bool> started{false};

    // Returns a copy taken under the lock, because the worker thread may append at the same
    // moment.
    std::vector<JobRecord> jobs() {
        QMutexLocker lock(&_record_lock);
        return _jobs;
    }

protected:
    void runJob() override {
        // The exchange lets only one job block. The job a panel starts after stopping the blocked
        // one runs straight through, so jobsOf's wait returns; a wait without stopRequested polled
        // every 1 ms would never end.
        const bool blocking = block.exchange(false);
        started = true;
        while (blocking && !_progress.stopRequested()) QThread::msleep(1);
        // The record is built after the wait, so it reflects the City at the moment the stop was
        // honoured and not when the job was requested.
        JobRecord r;
        r.mode = _eval_mode;
        r.k = _k_paths;
        r.buffer = _buffer_dijkstra;
        r.edgeTypes = _cnetwork._edge_types;
        for (const auto& entry : _cnetwork._edges)
            if (entry.second->_type == 2) r.type2Active = entry.second->_active;
        r.originLayer = _origin_layer_id;
        r.pickups = _network_pickups.size();
        // The lock is held only while appending; the fields above are read without it, in the way
        // the City's own job would read them.
        QMutexLocker lock(&_record_lock);
        _jobs.push_back(r);
    }

private:
    QMutex _record_lock;
    std::vector<JobRecord> _jobs;
};

using PathScene = WindowsOnOwnCity<RecordingCity>;

// One windows-and-City set serves every test in the suite; SetUp rebuilds its network, so tests
// share no model state beyond what they restore.
PathScene& pathScene() {
    static PathScene s = PathScene::make();
    return s;
}

// Answers the next file dialog: with a name, or cancelled when the name is empty.
void answerFileDialog(const QString& name, bool* answered) {
    // The timer polls from the event loop, so it can answer a file dialog opened modally inside
    // the `press` that follows. The tests read `answered` as soon as that press returns.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            // Skips top-level widgets that are not file dialogs and dialogs that are already
            // hidden, so a closing dialog is not answered twice.
            if (!dialog || !dialog->isVisible()) continue;
            if (name.isEmpty()) {
                dialog->reject();
            } else {
                // If the dialog has no child line edit with this object name yet, the poll leaves
                // it and tries again on the next 20 ms tick.
                auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                if (!edit) continue;
                edit->setText(name);
                // `accept` is invoked by name through the meta-object, so the dialog's own accept
                // handling runs on the typed name.
                QMetaObject::invokeMethod(dialog, "accept");
            }
            *answered = true;
            poll->stop();
            poll->deleteLater();
            return;
        }
    });
    poll->start();
}

class PathPanelTest : public ::testing::Test {
public:
    void SetUp() override {
        PathScene& s = pathScene();
        // Must run before the fields below are read; `_in_place` is reset only in TearDown, after
        // any job has been stopped.
        _in_place.emplace(s.city);
        city = s.city;
        windows = s.windows;
        scene = s.scene;
        edit = windows->_controlpanel->_editpanel;
        path = windows->_controlpanel->_shortestpathpanel;
        layers = windows->_controlpanel->_elementlayerpanel;
        visual = windows->_controlpanel->_visualpanel;
        // Clears a leftover block flag and stops any job from an earlier test before the network
        // is replaced under it.
        city->block = false;
        city->stopJob();
        buildNetwork();
    }
    void TearDown() override {
        city->block = false;
        city->stopJob();
        // Delivers queued signals from the stopped job while the City is still in place.
        QCoreApplication::processEvents();
        _in_place.reset();
    }

    // A path of five nodes climbing 1 m per 10 m, edges of types 0, 2, 3 and 2; the edit panel's
    // rows as a load builds them.
    void buildNetwork() {
        // The network is rebuilt from nothing in every test, so changes to weights, costs or
        // active flags do not carry over.
        city->clearNetwork();
        {
            // The signal blockers return the buffer slider to 0 and the k slider to 1 without
            // running the panel's slots, which would stop or start jobs; the City fields they
            // control are set directly below.
            const QSignalBlocker a(path->_slider_0), b(path->_slider_2);
            path->_slider_0->setValue(0);
            path->_slider_2->setValue(1);
        }
        city->_k_paths = 1;
        city->_buffer_dijkstra = city->_path_buffer = 0.0;
        city->_eval_mode = mode_none;
        cNetwork& net = city->_cnetwork;
        for (int i = 0; i < 5; ++i) net._nodes.push_back(new Node(i, Point3d(10.0 * i, 1.0 * i, 0), 0));
        const int types[] = {0, 2, 3, 2};
        // Edges join nodes 0–1, 1–2, 2–3 and 3–4 with types 0, 2, 3 and 2, so types 0 and 3 each
        // have exactly one edge of equal geometry.
        for (int i = 0; i < 4; ++i) net.addEdge(net._nodes[i], net._nodes[i + 1], false, types[i], 0, 0);
        net._edge_types = {{0, 1.0}, {2, 1.0}, {3, 1.0}};
        // Marks the network valid and loaded so the panel slots act; one test clears
        // `_network_valid` to show that the sliders then write only their labels.
        city->_network_valid = true;
        city->_isLoaded = true;
        city->_generatrixpoints.clear();
        // Rebuilds the layer combos and the edit panel's rows to match this network, as a load
        // would.
        layers->refresh();
        edit->clearEdgeTypeRows();
        edit->setLoadSliders(0, 0);
        for (const auto& t : net._edge_types) edit->addEdgeTypeRow(t.first, t.second);
        scene->_sel_mode = sel_mode_none;
    }

    // Starts a job that runs until it is stopped.
    void startBlockingJob(int mode) {
        // The flag is set before the request so the job about to start is the one that blocks. The
        // wait gives up after 10 s, and the assertion fails if no job is running by then.
        city->block = true;
        city->started = false;
        city->requestJob(mode);
        QElapsedTimer t;
        t.start();
        while (!city->started && t.elapsed() < 10000) QThread::msleep(1);
        ASSERT_TRUE(city->isRunning());
    }

    // Runs the action and waits for any job it started; returns the jobs that ended meanwhile.
    std::vector<JobRecord> jobsOf(const std::function<void()>& action) {
        // With 3 records before and 5 after, the last 2 are returned: the stopped blocking job and
        // the one the action started again.
        const size_t before = city->jobs().size();
        action();
        EXPECT_TRUE(city->wait(10000));
        // Lets queued label and panel updates from the ended jobs arrive before the caller checks
        // widget texts.
        QCoreApplication::processEvents();
        const std::vector<JobRecord> all = city->jobs();
        return std::vector<JobRecord>(all.begin() + before, all.end());
    }

    QSlider* typeSlider(int type) const {
        // `_edge_type_ids` and `_edge_type_sliders` are read as parallel vectors with the same
        // index; the result is null when no row exists for the type.
        for (size_t i = 0; i < edit->_edge_type_ids.size(); ++i)
            if (edit->_edge_type_ids[i] == type) return edit->_edge_type_sliders[i];
        return nullptr;
    }

    Edge* edgeOfType(int type) const {
        // Returns the first edge of the type in the map's order; this is unambiguous for types 0
        // and 3, which have one edge each.
        for (const auto& entry : city->_cnetwork._edges)
            if (entry.second->_type == type) return entry.second;
        return nullptr;
    }

    static void press(QPushButton* button) {
        // A press followed by a release on the button emits `clicked`, which runs the panel's
        // slot.
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }

    RecordingCity* city = nullptr;
    AppWindows* windows = nullptr;
    Scene* scene = nullptr;
    EditPanel* edit = nullptr;
    ShortesetPathPanel* path = nullptr;
    ElementLayerPanel* layers = nullptr;
    VisualPanel* visual = nullptr;

private:
    std::optional<CityInPlace> _in_place;
};

TEST_F(PathPanelTest, PanelsAreBuiltWithEveryConnectionAndTheirStartTexts) {
    PathScene& s = pathScene();
    EXPECT_EQ(s.connectFailures, 0);
    EXPECT_EQ(path->windowTitle(), QStringLiteral("shortest path"));
    EXPECT_EQ(path->_label_slider_0->text(), QStringLiteral("buffer: 0 m"));
    EXPECT_EQ(path->_label_slider_1->text(), QStringLiteral("buffer: 0 (0 for hamilton path)"));
    EXPECT_EQ(path->_label_slider_2->text(), QStringLiteral("k: 1 (1 for shortest)"));
    EXPECT_EQ(path->_slider_0->maximum(), 150);
    EXPECT_EQ(path->_slider_1->maximum(), 10);
    EXPECT_EQ(path->_slider_2->maximum(), 50);
    EXPECT_EQ(path->_button_6->text(), QStringLiteral("find shortest pathes between layer elements"));
    EXPECT_EQ(edit->_button_2->text(), QStringLiteral("Revert Street"));
    EXPECT_TRUE(edit->_button_3->isEnabled());
    EXPECT_EQ(edit->_label_slider_1->text(), QStringLiteral("down load: 0"));
    EXPECT_FALSE(edit->_label_slider_3->isVisibleTo(edit));
    EXPECT_EQ(layers->windowTitle(), QStringLiteral("element layer(s)"));
    // No tab of these three carries the note of controls still to come.
    for (QWidget* panel :
         {static_cast<QWidget*>(edit), static_cast<QWidget*>(path), static_cast<QWidget*>(layers)})
        for (const QLabel* label : panel->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains("not available yet")) << label->text().toStdString();
}

// Each move stops the running job before anything changes (the stopped job still saw the old
// weights), then one job starts again with the new ones.
TEST_F(PathPanelTest, EdgeTypeSlidersSetTheWeightAndLabelAfterStoppingTheJob) {
    // Read across the rows, the weight is 5 divided by the slider value and the label shows its
    // inverse: 50 gives 0.1 and "edge_3: 10", and 5 gives 1. Type 0 keeps weight 1 at 50, and
    // value 4 on type 2 gives 1.25 with its edges switched off.
    const struct {
        int type;
        int value;
        double weight;
        const char* label;
        bool active;
    } cases[] = {
        {2, 4, 1.25, "edge_2: off", false},
        {2, 5, 1.0, "edge_2: 1", true},
        {0, 50, 1.0, "edge_0: 1", true},
        {3, 50, 0.1, "edge_3: 10", true},
    };
    for (const auto& c : cases) {
        // The snapshot is taken before the blocking job starts, so the first record must equal it
        // if the panel stopped the job before writing.
        const std::map<int, double> before = city->_cnetwork._edge_types;
        const bool activeBefore = edgeOfType(2)->_active;
        startBlockingJob(mode_cost);
        const auto jobs = jobsOf([&] { typeSlider(c.type)->setValue(c.value); });
        // Two records are expected: the stopped job and exactly one restart.
        ASSERT_EQ(jobs.size(), 2u) << c.label;
        EXPECT_EQ(jobs[0].edgeTypes, before) << "the stopped job saw the old weights: " << c.label;
        EXPECT_EQ(jobs[0].type2Active, activeBefore);
        EXPECT_DOUBLE_EQ(jobs[1].edgeTypes.at(c.type), c.weight) << c.label;
        EXPECT_EQ(jobs[1].mode, mode_cost);
        EXPECT_DOUBLE_EQ(city->_cnetwork._edge_types.at(c.type), c.weight);
        EXPECT_EQ(edit->_edge_type_label_by_id.at(c.type)->text(), QString::fromLatin1(c.label));
        // `_edge_type_labels` is indexed by the type number itself, unlike the id-keyed map
        // checked above.
        EXPECT_EQ(edit->_edge_type_labels[c.type]->text(), QString::fromLatin1(c.label))
            << "the data text's list";
        if (c.type == 2) {
            for (const auto& entry : city->_cnetwork._edges)
                if (entry.second->_type == 2) { EXPECT_EQ(entry.second->_active, c.active) << c.label; }
        }
    }
    // Type 3 at weight 0.1: ten times cheaper than its length.
    Edge* e3 = edgeOfType(3);
    Edge* e0 = edgeOfType(0);
    // Both edges span the same 10 m run and 1 m rise, so at weights 0.1 and 1 their costs differ
    // tenfold. The tolerance is relative 1e-9 plus absolute 1e-9.
    EXPECT_NEAR(e3->_cost_ab * 10.0, e0->_cost_ab, 1e-9 * e0->_cost_ab + 1e-9);
}

TEST_F(PathPanelTest, UpLoadSliderRecostsEveryTypeAndRestartsTheJob) {
    const double flat = edgeOfType(0)->_cost_ab;
    startBlockingJob(mode_cost);
    // Slider value 35 reads "up load: 3.5", so the label shows the value divided by 10.
    const auto jobs = jobsOf([&] { edit->_slider_0->setValue(35); });
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(edit->_label_slider_0->text(), QStringLiteral("up load: 3.5"));
    // The same edge alone, costed with the up factor 3.5.
    cNetwork alone;
    Node* a = new Node(0, Point3d(0, 0, 0), 0);
    Node* b = new Node(1, Point3d(10, 1, 0), 0);
    alone._nodes = {a, b};
    Edge* e = alone.addEdge(a, b, false, 0, 0, 0);
    // Costs a lone edge of the same geometry with the factor 3.5, giving the expected value
    // without going through the panel.
    e->computeCosts(3.5, 0.0, 1.0, false);
    EXPECT_DOUBLE_EQ(edgeOfType(0)->_cost_ab, e->_cost_ab);
    EXPECT_NE(edgeOfType(0)->_cost_ab, flat);
    // Setting the slider back to 0 recosts again and returns the flat cost, so each move
    // recomputes costs rather than scaling them in steps.
    edit->_slider_0->setValue(0);
    EXPECT_DOUBLE_EQ(edgeOfType(0)->_cost_ab, flat);
}

TEST_F(PathPanelTest, LoadSlidersBeforeAValidNetworkOnlyWriteTheirLabels) {
    city->_network_valid = false;
    // With the network invalid, value -20 writes "down load: -2" and starts no job.
    const auto jobs = jobsOf([&] { edit->_slider_1->setValue(-20); });
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(edit->_label_slider_1->text(), QStringLiteral("down load: -2"));
    edit->setLoadSliders(0, 0);
}

TEST_F(PathPanelTest, RowsFromStoredWeightsHoldTheirSliderInRange) {
    // The weight 0.02 maps to slider value 250, which is held at the maximum of 100, while the
    // label still shows the inverse of the stored weight, 50.
    edit->addEdgeTypeRow(4, 0.02);
    EXPECT_EQ(typeSlider(4)->value(), 100) << "250 held at the maximum";
    EXPECT_EQ(edit->_edge_type_label_by_id.at(4)->text(), QStringLiteral("edge_4: 50"));
    // A weight of 0 or not a number (from a file) is refused: shown as weight 1, no overflow.
    edit->addEdgeTypeRow(5, 0.0);
    // A zero weight would divide by zero when mapped to a slider value; the row shows value 5,
    // which reads as weight 1.
    EXPECT_EQ(typeSlider(5)->value(), 5);
    EXPECT_EQ(edit->_edge_type_label_by_id.at(5)->text(), QStringLiteral("edge_5: 1"));
    edit->addEdgeTypeRow(6, std::nan(""));
    EXPECT_EQ(typeSlider(6)->value(), 5);
    // A type without a slot of its own: its slider changes nothing.
    edit->addEdgeTypeRow(70, 1.0);
    // Type 70 has a row but no entry in `_edge_types`, so moving its slider starts no job and adds
    // no weight.
    const auto jobs = jobsOf([&] { typeSlider(70)->setValue(50); });
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(city->_cnetwork._edge_types.count(70), 0u);
    EXPECT_EQ(edit->_edge_type_label_by_id.at(70)->text(), QStringLiteral("edge_70: 1"));
}

TEST_F(PathPanelTest, AWeightChangeInTheSimplePathModeRefreshesTheDistancesAndTracesAgain) {
    // Node values of -5 and a dummy route act as markers: after the weight change the route list
    // must be empty and the values recomputed from the root, with the root at 0.
    city->_root_node = city->_cnetwork._nodes[0];
    city->_eval_mode = mode_shortestpath_simple;
    city->_routes.push_back(Route());
    for (Node* n : city->_cnetwork._nodes) n->_value = -5.0;
    startBlockingJob(mode_shortestpath_simple);
    const auto jobs = jobsOf([&] { typeSlider(3)->setValue(10); });
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].mode, mode_shortestpath_simple);
    EXPECT_TRUE(city->_routes.empty());
    EXPECT_EQ(city->_cnetwork._nodes[0]->_value, 0.0);
    EXPECT_GT(city->_cnetwork._nodes[4]->_value, 0.0) << "values from the root's search";
    city->_root_node = nullptr;
}

TEST_F(PathPanelTest, RevertStreetShowsUpLoadThreeWithoutRecostingTheOldEdges) {
    // The file does not exist, but one job is still recorded for the load that Revert Street
    // requests.
    city->_filename = QStringLiteral("/nonexistent/model.3dm");
    const double cost = edgeOfType(0)->_cost_ab;
    const auto jobs = jobsOf([&] { press(edit->_button_2); });
    EXPECT_EQ(jobs.size(), 1u) << "the load";
    EXPECT_EQ(edit->_slider_0->value(), 30);
    EXPECT_EQ(edit->_label_slider_0->text(), QStringLiteral("up load: 3"));
    // The slider and label read up load 3, yet the existing edge keeps its old cost.
    EXPECT_DOUBLE_EQ(edgeOfType(0)->_cost_ab, cost);
    // Restores the loaded flag and the load sliders for the tests that follow.
    city->_isLoaded = true;
    edit->setLoadSliders(0, 0);
}

TEST_F(PathPanelTest, EditButtonsChooseTheirClickModeOnlyWhileIdleAndACancelledExportDoesNothing) {
    press(edit->_button_0);
    EXPECT_EQ(scene->_sel_mode, sel_mode_connect);
    press(edit->_button_1);
    EXPECT_EQ(scene->_sel_mode, sel_mode_disconnect);
    // While a job runs, the connect button leaves the selection mode unchanged.
    startBlockingJob(mode_cost);
    scene->_sel_mode = sel_mode_none;
    press(edit->_button_0);
    EXPECT_EQ(scene->_sel_mode, sel_mode_none) << "not while a job runs";
    city->stopJob();

    scene->_toast.clear();
    bool answered = false;
    answerFileDialog(QString(), &answered);
    press(edit->_button_3);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(scene->_toast.isEmpty()) << "a cancelled dialog shows no toast";
    QTemporaryDir dir;
    const QString name = dir.filePath("street.3dm");
    answered = false;
    answerFileDialog(name, &answered);
    press(edit->_button_3);
    EXPECT_TRUE(answered);
    EXPECT_EQ(scene->_toast, QStringLiteral("export street as ") + name);
    // The export runs on the worker; the panel's next action waits for its end.
    EXPECT_TRUE(waitFor([&] { return !city->isRunning(); }));
    EXPECT_TRUE(QFileInfo(name).size() > 0) << "the network written to the chosen file";

    // "Save Street" writes the network file to the chosen name; a cancelled dialog writes nothing.
    ASSERT_TRUE(edit->_button_4->isVisibleTo(edit));
    answered = false;
    answerFileDialog(QString(), &answered);
    press(edit->_button_4);
    EXPECT_TRUE(answered);
    const QString saved = dir.filePath("street.ntwk2");
    answered = false;
    answerFileDialog(saved, &answered);
    press(edit->_button_4);
    EXPECT_TRUE(answered);
    EXPECT_EQ(scene->_toast, QStringLiteral("save street as ") + saved);
    EXPECT_TRUE(QFileInfo(saved).size() > 0) << "the network file written to the chosen name";

    // Calls the slot directly because its label is hidden in this panel; value 2 reads "w.s.
    // level: 2 m".
    edit->slot_slider_3(2);
    EXPECT_EQ(edit->_label_slider_3->text(), QStringLiteral("w.s. level: 2 m"));
    for (Node* n : city->_cnetwork._nodes) n->setOn(true);
}

TEST_F(PathPanelTest, KAndBufferSlidersAreExclusiveAndStopTheJobFirst) {
    // k to 3 while the buffer is 0: k 3, the simple path mode becomes the k-path mode.
    city->_eval_mode = mode_shortestpath_simple;
    // Raising k with the buffer at 0 sets k to 3 and switches the simple mode to the k-path mode
    // in the restarted job.
    startBlockingJob(mode_shortestpath_simple);
    auto jobs = jobsOf([&] { path->_slider_2->setValue(3); });
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].k, 1) << "stopped before k changed";
    EXPECT_EQ(jobs[1].k, 3);
    EXPECT_EQ(jobs[1].mode, mode_shortestpath_complex);
    EXPECT_EQ(path->_label_slider_2->text(), QStringLiteral("k: 3 (1 for shortest)"));
    EXPECT_EQ(city->_buffer_dijkstra, 0.0);

    // The buffer to 40 while k is 3: both end at their start, with one job started.
    city->_eval_mode = mode_shortestpath_simple;
    startBlockingJob(mode_shortestpath_simple);
    // Moving the buffer while k is above 1 resets both to their start and moves both sliders back,
    // yet one job is still started again.
    jobs = jobsOf([&] { path->_slider_0->setValue(40); });
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].k, 3);
    EXPECT_EQ(city->_k_paths, 1);
    EXPECT_EQ(city->_buffer_dijkstra, 0.0);
    EXPECT_EQ(path->_slider_0->value(), 0);
    EXPECT_EQ(path->_slider_2->value(), 1);
    EXPECT_EQ(city->_eval_mode, mode_shortestpath_complex);
    // A second move of the buffer then sets it.
    jobs = jobsOf([&] { path->_slider_0->setValue(40); });
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_EQ(city->_buffer_dijkstra, 40.0);
    EXPECT_EQ(city->_path_buffer, 40.0);
    EXPECT_EQ(path->_label_slider_0->text(), QStringLiteral("buffer: 40 m"));

    // k to 3 while the buffer is 40: k ends at 1 and the buffer at 0; a second move sets k.
    jobsOf([&] { path->_slider_2->setValue(3); });
    EXPECT_EQ(city->_k_paths, 1);
    EXPECT_EQ(city->_buffer_dijkstra, 0.0);
    jobsOf([&] { path->_slider_2->setValue(3); });
    EXPECT_EQ(city->_k_paths, 3);
    EXPECT_TRUE(city->_map_path.empty());

    // The hamilton buffer slider stores its value as an integer and only updates its label in this
    // check.
    path->_slider_1->setValue(4);
    EXPECT_EQ(city->_hamilton_buffer, 4);
    EXPECT_EQ(path->_label_slider_1->text(), QStringLiteral("buffer: 4 (0 for hamilton path)"));
    path->_slider_1->setValue(0);
}

TEST_F(PathPanelTest, OriginAndDestinationButtonsChooseTheModeFromTheOtherLayer) {
    ElementLayer stations;
    stations.name = QStringLiteral("stations");
    city->_generatrixpoints = {stations};
    // Combo index 0 is the empty choice and index 1 is "stations", the City's layer 0.
    layers->setLayerNames({"stations"});

    const struct {
        bool destinationLayer;
        int mode;
    } origins[] = {{true, mode_shortestpath_layer_d}, {false, mode_cost}};
    for (const auto& c : origins) {
        layers->_cbbox_1->setCurrentIndex(c.destinationLayer ? 1 : 0);
        layers->_cbbox_0->setCurrentIndex(1);
        city->_root_node = city->_cnetwork._nodes[1];
        startBlockingJob(mode_betweenness);
        const auto jobs = jobsOf([&] { press(path->_button_0); });
        // Pressing origin stops the betweenness job without starting another, resets the origin
        // combo to index 0, sets `_origin_layer_id` to -1 and clears the root.
        ASSERT_EQ(jobs.size(), 1u) << "stopped, not started again";
        EXPECT_EQ(jobs[0].originLayer, 0) << "stopped before the origin layer was reset";
        EXPECT_EQ(city->_eval_mode, c.mode);
        EXPECT_EQ(scene->_sel_mode, sel_mode_root);
        EXPECT_EQ(layers->_cbbox_0->currentIndex(), 0);
        EXPECT_EQ(city->_origin_layer_id, -1);
        EXPECT_EQ(city->_root_node, nullptr);
    }
    layers->_cbbox_1->setCurrentIndex(0);

    const struct {
        bool originLayer;
        int mode;
        bool pickupsKept;
    } destinations[] = {{true, mode_shortestpath_layer_o, true}, {false, mode_shortestpath_simple, false}};
    for (const auto& c : destinations) {
        layers->_cbbox_0->setCurrentIndex(c.originLayer ? 1 : 0);
        city->_network_pickups.insert(city->_cnetwork._nodes[2]);
        press(path->_button_1);
        EXPECT_EQ(city->_eval_mode, c.mode);
        EXPECT_EQ(scene->_sel_mode, sel_mode_trace_route);
        EXPECT_EQ(!city->_network_pickups.empty(), c.pickupsKept);
    }
    layers->_cbbox_0->setCurrentIndex(0);
    city->_network_pickups.clear();

    press(path->_button_4);
    EXPECT_EQ(scene->_sel_mode, sel_mode_shortestpath_furthest);
    EXPECT_EQ(city->_eval_mode, mode_shortestpath_furthest);
    press(path->_button_5);
    EXPECT_EQ(scene->_sel_mode, sel_mode_isochrone_root);
    EXPECT_EQ(city->_eval_mode, mode_return_path);
    // Between layer elements: nothing without both layers.
    auto jobs = jobsOf([&] { press(path->_button_6); });
    EXPECT_TRUE(jobs.empty());
    scene->_sel_mode = sel_mode_none;
    city->_generatrixpoints.clear();
    layers->refresh();
}

TEST_F(PathPanelTest, AnOriginLayerTakesTheNodesOfItsElementsAndSaysHowMany) {
    ElementLayer stations;
    stations.name = QStringLiteral("stations");
    for (int i = 0; i < 12; ++i) {
        Element e(Point3d(i, 0, 0), QString::number(i));
        // Elements share nodes; one has none.
        e._nearest = i == 11 ? nullptr : city->_cnetwork._nodes[i % 3];
        stations.elements.push_back(e);
    }
    city->_generatrixpoints = {stations};
    layers->setLayerNames({"stations", "gone"});  // a name from an older load past the City's layers

    // Choosing the layer also switches two visual checkboxes on, one off, and sets the visual
    // slider to 10.
    layers->_cbbox_0->setCurrentIndex(1);
    EXPECT_EQ(city->_origin_layer_id, 0);
    EXPECT_EQ(city->_network_pickups.size(), 3u);
    EXPECT_EQ(city->_status_text.get(), QStringLiteral("stations spheres(12)"));
    EXPECT_TRUE(visual->_check_03->isChecked());
    EXPECT_TRUE(visual->_check_04->isChecked());
    EXPECT_FALSE(visual->_check_01->isChecked());
    EXPECT_EQ(visual->_slider_0->value(), 10);

    layers->_cbbox_1->setCurrentIndex(1);
    EXPECT_EQ(city->_destination_layer_id, 0);
    EXPECT_EQ(city->_network_destinations.size(), 3u);

    // Index 2, "gone", is past the City's single layer, so the origin becomes -1 and the pickups
    // are cleared.
    layers->_cbbox_0->setCurrentIndex(2);
    EXPECT_EQ(city->_origin_layer_id, -1) << "no such layer";
    EXPECT_TRUE(city->_network_pickups.empty());

    // Choosing the layer again and then the empty entry undoes the visual checkboxes, the status
    // text and the pickups.
    layers->_cbbox_0->setCurrentIndex(1);
    layers->_cbbox_0->setCurrentIndex(0);
    EXPECT_FALSE(visual->_check_03->isChecked());
    EXPECT_FALSE(visual->_check_04->isChecked());
    EXPECT_TRUE(city->_status_text.get().isEmpty());
    EXPECT_TRUE(city->_network_pickups.empty());

    // While a job runs the combos change nothing.
    startBlockingJob(mode_cost);
    // While a job runs the combo's index changes, but the City's origin and pickups stay as they
    // were.
    layers->_cbbox_0->setCurrentIndex(1);
    EXPECT_TRUE(city->_network_pickups.empty());
    EXPECT_EQ(city->_origin_layer_id, -1);
    city->stopJob();
    layers->_cbbox_2->setCurrentIndex(0);

    layers->_cbbox_1->setCurrentIndex(0);
    city->_generatrixpoints.clear();
    layers->refresh();
    // After the layers are cleared, the refresh leaves only the empty entry in the origin combo.
    EXPECT_EQ(layers->_cbbox_0->count(), 1);
}

}  // namespace
