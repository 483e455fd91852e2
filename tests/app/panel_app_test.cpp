// The visual and evaluation panels through their real widgets, on a scene whose City only records the
// jobs it is asked for: every button, slider and box writes what it should and starts at most one job
// of the right mode, stopping a running job first.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QPlainTextEdit>
#include <QTimer>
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
#include "control_panel.h"
#include "element_layer_panel.h"
#include "eval_mode.h"
#include "evaluation_panel.h"
#include "evaluation_panel2.h"
#include "evaluation_slot.h"
#include "mas_tool_panel.h"
#include "opengl_draw.h"
#include "panel_layout.h"
#include "scene.h"
#include "selection_mode.h"
#include "spatial_tool_panel.h"
#include "visual_panel.h"

namespace {

// A City whose job records the mode it saw at its start and at its end. While `block` is set a job
// runs until it is asked to stop.
class RecordingCity : public City {
public:
    // Asks any running job to stop in the derived class's own destructor, so a job still looping
    // in runJob ends while _record_lock and _jobs exist.
    ~RecordingCity() override { stopJob(); }

    // Written by the test thread and read by runJob on the job's thread, hence atomic. While true,
    // each job waits until it is asked to stop.
    std::atomic<bool> block{false};
    // Set by runJob as its first recorded step. startBlockingJob clears it before a request and
    // polls it to know the job has begun.
    std::atomic<bool> started{false};

    // Returns a copy taken under the lock, so the test thread can read the record while a job
    // thread may be appending to it.
    std::vector<std::pair<int, int>> jobs() {
        QMutexLocker lock(&_record_lock);
        return _jobs;
    }

protected:
    // Records the pair (mode at start, mode at end) for each job. Equal halves show that nothing
    // changed _eval_mode under a running job. For example, a mode_agents job stopped by a button
    // records {mode_agents, mode_agents}, and the button's own job follows it as a second pair.
    void runJob() override {
        const int atStart = _eval_mode;
        started = true;
        while (block && !_progress.stopRequested()) QThread::msleep(1);
        // The lock guards only the append, not the waiting above, so jobs() never waits on a
        // blocked job.
        QMutexLocker lock(&_record_lock);
        _jobs.emplace_back(atStart, _eval_mode);
    }

private:
    // Guards _jobs between the job thread that appends and the test thread that copies.
    QMutex _record_lock;
    std::vector<std::pair<int, int>> _jobs;
};

// Windows of their own on a recording City.
using PanelScene = WindowsOnOwnCity<RecordingCity>;

PanelScene makePanelScene() {
    // Windows built on a new RecordingCity; the shared scene and every FreshPanelScene come from
    // here.
    return PanelScene::make();
}

// The scene the panel tests share, built once.
PanelScene& panelScene() {
    // Built on the first call and kept for the whole program, so state left by one test reaches
    // the next. This is why SetUp resets the job and the tests restore what they change.
    static PanelScene s = makePanelScene();
    return s;
}

// A scene built for one test and deleted at its end (with its drawing widget, which no view owns,
// and its City), for tests of the state that construction leaves.
struct FreshPanelScene {
    PanelScene s = makePanelScene();
    // Order matters: the job is stopped before anything is deleted, and the windows go before the
    // City they were built on.
    ~FreshPanelScene() {
        s.city->stopJob();
        delete s.windows;
        delete s.city;
    }
};

// Places the node on the x axis at its id and adds no edge, so the nodes made here are never
// connected to one another.
Node* addNode(City* city, int id) {
    auto* n = new Node(id, Point3d(id, 0, 0), 0);
    city->_cnetwork._nodes.push_back(n);
    return n;
}

class PanelTest : public ::testing::Test {
public:
    void SetUp() override {
        // Every PanelTest works on the one shared scene. Only the tests that build a
        // FreshPanelScene see state just as construction left it.
        PanelScene& s = panelScene();
        // Held for the whole test and reset in TearDown, after the job has been stopped.
        _in_place.emplace(s.city);
        city = s.city;
        windows = s.windows;
        scene = s.scene;
        visual = windows->_controlpanel->_visualpanel;
        eval = windows->_controlpanel->_evaluationpanel;
        eval2 = windows->_controlpanel->_evaluationpanel2;
        // Clears block first, so a job held by an earlier test can end, then stops it. Each test
        // starts with no job running.
        city->block = false;
        city->stopJob();
        // Nodes are added only once, so the shared network keeps the same three nodes. Tests reach
        // them as _nodes[0] and _nodes[1].
        if (city->_cnetwork._nodes.empty()) {
            for (int i = 0; i < 3; ++i) addNode(city, i);
        }
    }
    void TearDown() override {
        // Clears block before the stop, so the job's wait loop ends by either condition.
        city->block = false;
        city->stopJob();
        // Delivers any queued events from the ended job before the next test starts.
        QCoreApplication::processEvents();
        _in_place.reset();
    }

    // Runs the action and waits for any job it started; returns the jobs it started.
    std::vector<std::pair<int, int>> jobsOf(const std::function<void()>& action) {
        // Slices the record by its length before the action. For example, if 2 pairs are recorded
        // before and the action starts one job, the record holds 3 and the last one is returned.
        // If the wait times out, the EXPECT fails but the slice is still returned.
        const size_t before = city->jobs().size();
        action();
        EXPECT_TRUE(city->wait(10000));
        // Events are processed after the wait, so slots queued by the job's end have run before
        // the caller checks any state.
        QCoreApplication::processEvents();
        const std::vector<std::pair<int, int>> all = city->jobs();
        return std::vector<std::pair<int, int>>(all.begin() + before, all.end());
    }

    // Starts a job that runs until it is stopped.
    void startBlockingJob(int mode) {
        // block is set before the request, so the new job is held in runJob's loop until it is
        // stopped or block is cleared.
        city->block = true;
        // Cleared before the request, so a true left by an earlier job cannot satisfy the poll
        // below.
        city->started = false;
        city->requestJob(mode);
        QElapsedTimer t;
        t.start();
        while (!city->started && t.elapsed() < 10000) QThread::msleep(1);
        ASSERT_TRUE(city->isRunning());
    }

    // A press and a release over the button, so it emits clicked as it would from a mouse.
    static void press(QPushButton* button) {
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }

    void key(int k, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, k, modifiers);
        // Sent to the scene rather than to a panel widget; the key tests expect the scene to step
        // the panel's widgets.
        QCoreApplication::sendEvent(scene, &event);
    }

    OpenglDraw* gl() const { return scene->_opengldraw; }

    RecordingCity* city = nullptr;
    AppWindows* windows = nullptr;
    Scene* scene = nullptr;
    VisualPanel* visual = nullptr;
    EvaluationPanel* eval = nullptr;
    EvaluationPanel2* eval2 = nullptr;

private:
    // Set in SetUp and reset in TearDown, so it lives exactly as long as one test.
    std::optional<CityInPlace> _in_place;
};

using Jobs = std::vector<std::pair<int, int>>;

TEST_F(PanelTest, EveryConnectionResolvesAndConstructionStartsNoJob) {
    // A scene of its own, so the checks below see the state construction leaves and not what
    // earlier tests changed.
    FreshPanelScene fresh;
    const PanelScene& s = fresh.s;
    EvaluationPanel* eval = s.windows->_controlpanel->_evaluationpanel;
    EvaluationPanel2* eval2 = s.windows->_controlpanel->_evaluationpanel2;
    RecordingCity* city = s.city;
    // Zero means every signal-to-slot connection made while building the windows resolved.
    EXPECT_EQ(s.connectFailures, 0);
    EXPECT_TRUE(city->jobs().empty());
    // The closeness slider ran its slot once while it was built: 5, then 1.
    EXPECT_EQ(eval2->_slider_2->value(), 1);
    EXPECT_EQ(eval2->_label_slider_2->text(), QStringLiteral("minisum factor: 1"));
    EXPECT_EQ(city->_closeness_node_count, 1);
    EXPECT_EQ(eval->_value_labels[0]->text(), QStringLiteral("__0"));
}

// Checks the visual panel's widgets as built, on a fresh scene, against the values the drawing
// starts with.
TEST_F(PanelTest, VisualPanelStartsAsBuiltFromTheDrawing) {
    FreshPanelScene fresh;
    VisualPanel* visual = fresh.s.windows->_controlpanel->_visualpanel;
    EXPECT_EQ(visual->windowTitle(), QStringLiteral("visualize"));
    EXPECT_EQ(visual->_slider_0->value(), 10);
    EXPECT_EQ(visual->_slider_0->maximum(), 5000);
    EXPECT_EQ(visual->_slider_8->value(), 8);
    EXPECT_EQ(visual->_cbbox_0->count(), 5);
    EXPECT_EQ(visual->_cbbox_0->itemText(4), QStringLiteral("openness"));
    // Index 1 is the choice that shows edges in colour mode 0, as the edge colour test finds.
    EXPECT_EQ(visual->_cbbox_0->currentIndex(), 1);
    EXPECT_TRUE(visual->_check_15->isChecked());
    EXPECT_TRUE(visual->_check_16->isChecked());
    EXPECT_TRUE(visual->_check_02->isChecked());
    EXPECT_FALSE(visual->_check_03->isChecked());
    EXPECT_EQ(visual->_label_slider_4->text(), QStringLiteral("high rank: all"));
    EXPECT_EQ(visual->_label_slider_5->text(), QStringLiteral("h = 100%"));
    EXPECT_EQ(visual->_slider_2->maximum(), 20);
    // The contour, surface, gravity and obstacle boxes, the gravity index and the force-arrow slider
    // are placed, so the grid's and the gravity's jobs can be started and their layers shown.
    for (QCheckBox* box : {visual->_check_08, visual->_check_09, visual->_check_11, visual->_check_12,
                           visual->_check_13, visual->_check_14})
        EXPECT_TRUE(box->isVisibleTo(visual)) << qPrintable(box->text());
    EXPECT_TRUE(visual->_spin_0->isVisibleTo(visual));
    EXPECT_TRUE(visual->_slider_7->isVisibleTo(visual));
    EXPECT_TRUE(visual->_check_03->isVisibleTo(visual));
}

// Check boxes that write one drawing or scene flag each: ticked writes true, unticked false, and no job.
// The agent and openness tools can be reached: they sit in the area tab, under its controls.
TEST_F(PanelTest, ToolPanelsAreShownInTheAreaTab) {
    FreshPanelScene fresh;
    ControlPanel* panel = fresh.s.windows->_controlpanel;
    ASSERT_NE(panel->_mastoolpanel, nullptr);
    ASSERT_NE(panel->_spatialtoolpanel, nullptr);
    EXPECT_TRUE(panel->_areapanel->isAncestorOf(panel->_mastoolpanel));
    EXPECT_TRUE(panel->_areapanel->isAncestorOf(panel->_spatialtoolpanel));
    EXPECT_TRUE(panel->_mastoolpanel->isVisibleTo(panel->_areapanel));
    EXPECT_TRUE(panel->_spatialtoolpanel->isVisibleTo(panel->_areapanel));
}

TEST_F(PanelTest, VisualCheckBoxesWriteTheirFlags) {
    struct Case {
        const char* name;
        // A pointer to member, so one table reaches the same box on whatever panel the fixture
        // holds.
        QCheckBox* VisualPanel::*box;
        std::function<bool(PanelTest&)> flag;
    };
    const Case cases[] = {
        {"show node info", &VisualPanel::_check_01, [](PanelTest& t) { return t.scene->_show_node_info; }},
        {"show element info", &VisualPanel::_check_15,
         [](PanelTest& t) { return t.scene->_show_element_labels && t.gl()->_show_elements; }},
        {"show emphasis mark", &VisualPanel::_check_16, [](PanelTest& t) { return t.gl()->_show_emphasis; }},
        {"show high speed network", &VisualPanel::_check_02,
         [](PanelTest& t) { return t.gl()->_show_high_speed; }},
        {"fixed node circle size", &VisualPanel::_check_03,
         [](PanelTest& t) { return t.gl()->_fixed_circle_size; }},
        {"show nodes as dot", &VisualPanel::_check_05, [](PanelTest& t) { return t.gl()->_nodes_as_dots; }},
        {"show edge section", &VisualPanel::_check_07,
         [](PanelTest& t) { return t.gl()->_show_edge_section; }},
        {"black background", &VisualPanel::_check_06, [](PanelTest& t) { return t.gl()->_black_background; }},
        {"3D grid", &VisualPanel::_check_10, [](PanelTest& t) { return t.gl()->_grid_3d; }},
        {"show node labels", &VisualPanel::_check_17, [](PanelTest& t) { return t.gl()->_label_mode == 0; }},
        {"grid surface", &VisualPanel::_check_11, [](PanelTest& t) { return t.gl()->_show_grid_surface; }},
        {"kriging surface", &VisualPanel::_check_12,
         [](PanelTest& t) { return t.gl()->_show_kriging_surface; }},
        {"obstacles", &VisualPanel::_check_14, [](PanelTest& t) { return t.gl()->_show_obstacles; }},
    };
    for (const Case& c : cases) {
        QCheckBox* box = visual->*c.box;
        const bool start = box->isChecked();
        // Each box goes to the opposite of its starting state and then back. Both steps change the
        // state, so toggled fires each time, and the shared panel ends as it began.
        for (bool on : {!start, start}) {
            const Jobs jobs = jobsOf([&] { box->setChecked(on); });
            EXPECT_EQ(c.flag(*this), on) << c.name << " " << on;
            EXPECT_TRUE(jobs.empty()) << c.name;
        }
        // The box's text must match the case's name, which keeps each row of the table tied to the
        // box it claims to test.
        EXPECT_EQ(box->text(), QString::fromLatin1(c.name));
    }
}

TEST_F(PanelTest, VisualSlidersWriteTheirValuesAndLabels) {
    struct Case {
        QSlider* VisualPanel::*slider;
        int value;
        std::function<double(PanelTest&)> read;
        double expected;
    };
    // The expected values give each slider's scale. _slider_0 is in thousandths (2500 gives 2.5),
    // _slider_6, _slider_1, _slider_3 and _slider_7 are in tenths, and _slider_2 is in twentieths
    // (20 gives 1.0, 10 gives 0.5).
    const Case cases[] = {
        {&VisualPanel::_slider_0, 2500, [](PanelTest& t) { return t.gl()->_circle_scale; }, 2.5},
        {&VisualPanel::_slider_8, 12, [](PanelTest& t) { return double(t.scene->_label_font_size); }, 12},
        {&VisualPanel::_slider_6, 7, [](PanelTest& t) { return t.gl()->_edge_alpha; }, 0.7},
        {&VisualPanel::_slider_1, 3, [](PanelTest& t) { return t.gl()->_node_alpha; }, 0.3},
        {&VisualPanel::_slider_2, 20, [](PanelTest& t) { return t.gl()->_grid_alpha; }, 1.0},
        {&VisualPanel::_slider_2, 10, [](PanelTest& t) { return t.gl()->_grid_alpha; }, 0.5},
        {&VisualPanel::_slider_3, 4, [](PanelTest& t) { return t.gl()->_opac_map; }, 0.4},
        {&VisualPanel::_slider_4, 5, [](PanelTest& t) { return double(t.gl()->_top_n); }, 5},
        {&VisualPanel::_slider_5, 3, [](PanelTest& t) { return t.gl()->_y_scale; }, 3},
        {&VisualPanel::_slider_7, 9, [](PanelTest& t) { return t.gl()->_flow_factor; }, 0.9},
    };
    for (const Case& c : cases) {
        QSlider* slider = visual->*c.slider;
        const Jobs jobs = jobsOf([&] { slider->setValue(c.value); });
        EXPECT_DOUBLE_EQ(c.read(*this), c.expected) << slider->objectName().toStdString();
        EXPECT_TRUE(jobs.empty());
    }
    EXPECT_EQ(visual->_label_slider_4->text(), QStringLiteral("high rank: 5"));
    EXPECT_EQ(visual->_label_slider_5->text(), QStringLiteral("h = 300%"));
    // 0 ranks read as "all" and a height slider of 1 reads as 100%, the values the panel is built
    // with, so the shared panel is left as built.
    visual->_slider_4->setValue(0);
    visual->_slider_5->setValue(1);
    EXPECT_EQ(visual->_label_slider_4->text(), QStringLiteral("high rank: all"));
    EXPECT_EQ(visual->_label_slider_5->text(), QStringLiteral("h = 100%"));
    EXPECT_EQ(gl()->_top_n, 0);
    EXPECT_EQ(gl()->_y_scale, 1.0);
}

TEST_F(PanelTest, EdgeColorBoxShowsOrHidesEdgesAndSetsTheColourMode) {
    const struct {
        int index;
        bool shown;
        int mode;
    } cases[] = {{2, true, 2}, {0, false, 2}, {1, true, 0}, {3, true, 1}, {4, true, 3}, {0, false, 3}};
    for (const auto& c : cases) {
        visual->_cbbox_0->setCurrentIndex(c.index);
        EXPECT_EQ(gl()->_show_edges, c.shown) << c.index;
        EXPECT_EQ(gl()->_edge_color_mode, c.mode) << c.index;
    }
    // Back to index 1, the choice the panel is built with.
    visual->_cbbox_0->setCurrentIndex(1);
}

TEST_F(PanelTest, KeysStepTheVisualPanelWidgets) {
    // The maximum is 5000, so 4999 is the highest value Shift+Right may reach. The first key press
    // below must leave it unchanged.
    visual->_slider_0->setValue(4999);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(visual->_slider_0->value(), 4999) << "at most maximum - 1";
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(visual->_slider_0->value(), 4998);
    // The circle scale is the slider value in thousandths: 4998 gives 4.998, and 11 gives 0.011
    // below.
    EXPECT_DOUBLE_EQ(gl()->_circle_scale, 4.998);
    visual->_slider_0->setValue(10);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(visual->_slider_0->value(), 11);
    EXPECT_DOUBLE_EQ(gl()->_circle_scale, 0.011);

    const bool black = visual->_check_06->isChecked();
    // Ctrl+B flips the black-background box and, through it, the drawing flag. A second press
    // restores both.
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(visual->_check_06->isChecked(), !black);
    EXPECT_EQ(gl()->_black_background, !black);
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(gl()->_black_background, black);

    visual->_cbbox_0->setCurrentIndex(3);
    // M steps the colour box one item on: 3 becomes 4 (mode 3), and 4 wraps to 0, which hides the
    // edges.
    key(Qt::Key_M, Qt::NoModifier);
    EXPECT_EQ(visual->_cbbox_0->currentIndex(), 4);
    EXPECT_EQ(gl()->_edge_color_mode, 3);
    key(Qt::Key_M, Qt::NoModifier);
    EXPECT_EQ(visual->_cbbox_0->currentIndex(), 0) << "after the last item the first";
    EXPECT_FALSE(gl()->_show_edges);
    visual->_cbbox_0->setCurrentIndex(1);
}

TEST_F(PanelTest, EvaluateTwoEdgeNodesStopsTheJobThenResetsTheFlags) {
    // A held betweenness job and one evaluation flag set by hand: the box must stop the job and
    // then clear every flag, this one included.
    startBlockingJob(mode_betweenness);
    city->_isEvaluated[evaluated_degree] = true;
    const Jobs jobs = jobsOf([&] { visual->_check_04->setChecked(true); });
    EXPECT_FALSE(city->isRunning());
    ASSERT_EQ(jobs.size(), 1u) << "only the stopped job";
    // The only record is the stopped job, unchanged in mode, so the box started nothing of its
    // own.
    EXPECT_EQ(jobs[0], std::make_pair(int(mode_betweenness), int(mode_betweenness)));
    EXPECT_TRUE(city->_eval_2edgenodes);
    for (bool flag : city->_isEvaluated) EXPECT_FALSE(flag);
    visual->_check_04->setChecked(false);
    EXPECT_FALSE(city->_eval_2edgenodes);
}

TEST_F(PanelTest, ContourAndGravityBoxesStartOneJobAndStopWhenUnticked) {
    Jobs jobs = jobsOf([&] { visual->_check_08->setChecked(true); });
    EXPECT_EQ(jobs, Jobs({{mode_contour, mode_contour}}));

    // The kriging box unticks the contour box first (mode 0, stop), then starts its own job.
    startBlockingJob(mode_contour);
    // block is cleared inside the action, after the box has started its job, so that job ends and
    // jobsOf's wait can return.
    jobs = jobsOf([&] {
        visual->_check_09->setChecked(true);
        city->block = false;
    });
    // Ticking kriging unticks the contour box. Its record, the stopped contour job, comes before
    // the kriging job's record.
    EXPECT_FALSE(visual->_check_08->isChecked());
    EXPECT_EQ(jobs, Jobs({{mode_contour, mode_contour}, {mode_kriging_contour, mode_kriging_contour}}));

    startBlockingJob(mode_kriging_contour);
    jobs = jobsOf([&] { visual->_check_09->setChecked(false); });
    EXPECT_EQ(jobs, Jobs({{mode_kriging_contour, mode_kriging_contour}})) << "stopped, nothing started";
    EXPECT_EQ(city->_eval_mode, mode_none);
    city->block = false;

    // Set while the gravity box is unticked; the tick below starts the job with this index.
    visual->_spin_0->setValue(4);
    jobs = jobsOf([&] { visual->_check_13->setChecked(true); });
    EXPECT_EQ(jobs, Jobs({{mode_gravity, mode_gravity}}));
    EXPECT_EQ(city->_gravity_index, 4);
    // With the gravity box ticked, each change of the spin box starts a new gravity job on the new
    // index.
    jobs = jobsOf([&] { visual->_spin_0->setValue(7); });
    EXPECT_EQ(jobs, Jobs({{mode_gravity, mode_gravity}}));
    EXPECT_EQ(city->_gravity_index, 7);
    jobs = jobsOf([&] { visual->_check_13->setChecked(false); });
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(city->_eval_mode, mode_none);
    jobs = jobsOf([&] { visual->_spin_0->setValue(2); });
    EXPECT_TRUE(jobs.empty()) << "the spin box starts nothing while the gravity box is unticked";
    EXPECT_EQ(city->_gravity_index, 7);
}

// Answers the next file dialog: with a name, or cancelled when the name is empty.
void answerFileDialog(const QString& name, bool* answered) {
    // The file dialog runs modally inside the button's press, so the answer is armed beforehand on
    // a 20 ms timer that looks for a visible QFileDialog among the top-level widgets.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            // An empty name cancels the dialog. Otherwise the name goes into the dialog's line
            // edit named "fileNameEdit" and the dialog is accepted.
            if (name.isEmpty()) {
                dialog->reject();
            } else {
                auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                // A dialog without that edit is passed over, and the timer tries again on its next
                // tick.
                if (!edit) continue;
                edit->setText(name);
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

TEST_F(PanelTest, CameraButtonsSaveAndReadTheChosenFileAndACancelDoesNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath("view.ini");
    bool answered = false;

    answerFileDialog(QString(), &answered);
    press(visual->_button_0);
    EXPECT_TRUE(answered);
    // A cancelled save leaves the temporary directory empty.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    answered = false;
    answerFileDialog(file, &answered);
    press(visual->_button_0);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(QFileInfo::exists(file));
    // The camera's file text serves as a snapshot to compare against after the file is read back.
    const QString saved = scene->_camera.fileText(QString());

    // The eye is moved after saving, so a read that changes nothing and a read of the saved file
    // give different results.
    scene->_camera.eye = Point3d(1, 2, 3);
    answered = false;
    answerFileDialog(QString(), &answered);
    press(visual->_button_1);
    EXPECT_TRUE(answered);
    EXPECT_EQ(scene->_camera.eye.x, 1.0) << "a cancelled dialog reads nothing";

    answered = false;
    answerFileDialog(file, &answered);
    press(visual->_button_1);
    ASSERT_TRUE(answered);
    EXPECT_EQ(scene->_camera.fileText(QString()), saved);

    // "default view" reads the default camera at once.
    scene->_camera.eye = Point3d(1, 2, 3);
    press(visual->_button_4);
    sg::Camera expected;
    // The default camera comes from a path relative to the working directory, the same file the
    // button is expected to read.
    ASSERT_TRUE(expected.load("var/camera_default.ini"));
    EXPECT_EQ(scene->_camera.fileText(QString()), expected.fileText(QString()));
}

TEST_F(PanelTest, ACancelledScreenShotSavesNothingAndTheDataBoardOpens) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the frame grab needs an X display with OpenGL (xvfb-run)";
    bool answered = false;
    answerFileDialog(QString(), &answered);
    // A cancelled screen shot; the test checks only that the dialog appeared.
    press(visual->_button_2);
    EXPECT_TRUE(answered);
    scene->_databoard->hide();
    scene->_databoard->clear();
    press(visual->_button_3);
    EXPECT_TRUE(scene->_databoard->isVisible());
    // The table of the current mode, the degrees of the three nodes in mode 3.
    const int mode = city->_eval_mode;
    // The mode is set to degree only for this press and restored after, so the table's header is
    // known.
    city->_eval_mode = mode_degree;
    scene->_databoard->clear();
    press(visual->_button_3);
    city->_eval_mode = mode;
    EXPECT_TRUE(scene->_databoard->toPlainText().startsWith(QStringLiteral("node id,degree,\n")))
        << qPrintable(scene->_databoard->toPlainText());
    // Four line ends: the header and one row for each of the three nodes.
    EXPECT_EQ(scene->_databoard->toPlainText().count(QLatin1Char('\n')), 4);
    scene->_databoard->hide();
}

// The whole-network buttons, the shown ones and the two that are built but not placed.
TEST_F(PanelTest, EvaluationButtonsStopTheRunningJobAndStartOneOfTheirMode) {
    const struct {
        int row;
        const char* text;
        int mode;
        bool shown;
    } cases[] = {
        {0, "Degree", mode_degree, true},
        {1, "mini-sum to come", mode_minisum_to_come, true},
        {2, "mini-sum to go", mode_minisum_to_go, true},
        {3, "mini-max to come", mode_minimax_to_come, true},
        {4, "mini-max to go", mode_minimax_to_go, true},
        {5, "Page Rank", mode_pagerank, false},
        {6, "Betweenness(single path)", mode_betweenness_single_path, false},
        {7, "Betweenness", mode_betweenness, true},
    };
    ElementLayerPanel* layers = windows->_controlpanel->_elementlayerpanel;
    for (const auto& c : cases) {
        QPushButton* button = eval->_eval_buttons[c.row];
        EXPECT_EQ(button->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(button->isVisibleTo(eval), c.shown) << c.text;
        // Before each press the test sets everything the button is expected to reset: an origin
        // layer chosen (index 1, "shops"), a picked origin, the fixed-size box ticked and the
        // add-origin click mode.
        layers->setLayerNames({"shops"});
        layers->_cbbox_0->setCurrentIndex(1);
        city->_network_pickups.insert(city->_cnetwork._nodes[0]);
        visual->_check_03->setChecked(true);
        scene->_sel_mode = sel_mode_add_origin;

        startBlockingJob(mode_agents);
        const Jobs jobs = jobsOf([&] {
            press(button);
            // block is still set, so the button's new job is held and running here. Clearing block
            // lets it end, so jobsOf's wait returns.
            EXPECT_TRUE(city->isRunning());
            city->block = false;
        });
        // Two records: the stopped agents job, then exactly one job of the button's mode.
        EXPECT_EQ(jobs, Jobs({{mode_agents, mode_agents}, {c.mode, c.mode}})) << c.text;
        EXPECT_EQ(scene->_sel_mode, sel_mode_none);
        // The origin combo going back to no layer drops the layer's origins, for Degree too.
        EXPECT_TRUE(city->_network_pickups.empty()) << c.text;
        EXPECT_EQ(layers->_cbbox_0->currentIndex(), 0);
        EXPECT_FALSE(visual->_check_03->isChecked());
        EXPECT_FALSE(gl()->_fixed_circle_size);
    }
    // Without an origin layer, Degree keeps the picked origins and the others drop them.
    for (int row : {0, 1}) {
        city->_network_pickups.insert(city->_cnetwork._nodes[0]);
        jobsOf([&] { press(eval->_eval_buttons[row]); });
        EXPECT_EQ(city->_network_pickups.empty(), row != 0) << "Degree keeps the picked origins";
    }
    city->_network_pickups.clear();
}

TEST_F(PanelTest, MixWeightSlidersSetTheWeightOnlyWhileTheWorkerIsIdle) {
    for (int i = 0; i < 8; ++i) {
        const Jobs jobs = jobsOf([&] { eval->_mix_sliders[i]->setValue(30 + i); });
        EXPECT_TRUE(jobs.empty());
        // The label shows the raw slider value, and the weight is that value in hundredths: 30
        // gives 0.30.
        EXPECT_EQ(eval->_value_labels[i]->text(), QString::number(30 + i));
        EXPECT_DOUBLE_EQ(city->_cnetwork._evaluation_weights[i], (30 + i) / 100.0);
    }
    eval->_mix_sliders[3]->setValue(37);
    EXPECT_DOUBLE_EQ(city->_cnetwork._evaluation_weights[3], 0.37);

    // While a job runs only the label changes; the weight follows when the job has ended.
    startBlockingJob(mode_degree);
    // While the job is held, only the label may change. The weight still reads 0.37 until the job
    // has ended.
    eval->_mix_sliders[3]->setValue(55);
    EXPECT_EQ(eval->_value_labels[3]->text(), QStringLiteral("55"));
    EXPECT_DOUBLE_EQ(city->_cnetwork._evaluation_weights[3], 0.37);
    city->block = false;
    ASSERT_TRUE(city->wait(10000));
    // The weight is written after the job ends, by a later event, so the test polls for it rather
    // than reading it once.
    EXPECT_TRUE(waitFor([&] { return city->_cnetwork._evaluation_weights[3] == 0.55; }));
    EXPECT_DOUBLE_EQ(city->_cnetwork._evaluation_weights[3], 0.55);

    // A network emptied by a clear has no weights; the slider gives it all of them again.
    std::vector<double> saved = city->_cnetwork._evaluation_weights;
    city->_cnetwork._evaluation_weights.clear();
    eval->_mix_sliders[1]->setValue(80);
    // A single slider move refills the whole weight list, kEvaluationSlotCount entries, not just
    // its own slot.
    ASSERT_EQ(city->_cnetwork._evaluation_weights.size(), size_t(kEvaluationSlotCount));
    EXPECT_DOUBLE_EQ(city->_cnetwork._evaluation_weights[1], 0.8);
    city->_cnetwork._evaluation_weights = saved;
    // All sliders back to 0, so the shared panel's labels and weights start from 0 again.
    for (QSlider* s : eval->_mix_sliders) s->setValue(0);
}

TEST_F(PanelTest, SpecifyPanelJobButtonsStartOneJobOfTheirMode) {
    const struct {
        const char* member;
        const char* text;
        int mode;
    } cases[] = {
        {"_button_9", "Minisum Closeness to come", mode_minisum_from_o},
        {"_button_10", "Minisum Closeness to go", mode_minisum_to_d},
        {"_button_14", "Minimax Closeness to come", mode_minimax_to_come_origins},
        {"_button_15", "Minimax Closeness to go", mode_minimax_to_go_destinations},
        {"_button_11", "pass count layer origin(s) to layer destination(s)", mode_betweeness_layer_o_d},
        {"_button_12", "minisum to go from layer origin(s)", mode_minisum_layer_o},
        {"_button_13", "minisum to go to layer destination(s)", mode_minisum_layer_d},
    };
    for (const auto& c : cases) {
        // Looked up by the member name in the table, so the text and the mode stay paired with the
        // right button.
        auto* button = panelWidget<QPushButton>(eval2, c.member);
        EXPECT_EQ(button->text(), QString::fromLatin1(c.text));
        startBlockingJob(mode_agents);
        const Jobs jobs = jobsOf([&] {
            press(button);
            city->block = false;
        });
        EXPECT_EQ(jobs, Jobs({{mode_agents, mode_agents}, {c.mode, c.mode}})) << c.text;
    }
}

TEST_F(PanelTest, SpecifyPanelClickPreparationsSetTheModesAndEmptyThePickedSets) {
    struct Case {
        const char* member;
        int selMode;
        // -1 marks a button that leaves the evaluation mode as it was before the press.
        int evalMode;
        bool clearsPicks;
        bool resetsRoot;
    };
    const Case cases[] = {
        {"_button_4", sel_mode_second_node, mode_betweenness_to_destination, true, false},
        {"_button_5", sel_mode_add_origin_2, mode_betweenness_to_destinations, true, true},
        {"_button_6", sel_mode_destination_start, mode_betweenness_to_destinations, false, false},
        {"_button_7", sel_mode_add_destination, -1, true, true},
    };
    for (const Case& c : cases) {
        // Seeds every set, the root, the routes and node a's value and pass count, so each case
        // can show which of them its button clears.
        Node* a = city->_cnetwork._nodes[0];
        Node* b = city->_cnetwork._nodes[1];
        city->_network_pickups = {a};
        city->_network_destinations = {b};
        city->_trace_destinations = {b};
        city->_root_node = a;
        city->_routes.resize(1);
        a->_value = 0.7;
        a->_pass_count = 3;
        // Raised to 4 so that _button_7's reset of the count to 1 can be seen.
        eval2->_slider_2->setValue(4);
        EXPECT_EQ(city->_closeness_node_count, 4);
        startBlockingJob(mode_agents);
        const int modeBefore = city->_eval_mode;
        const Jobs jobs = jobsOf([&] { press(panelWidget<QPushButton>(eval2, c.member)); });
        // Each preparation stops the held job and starts nothing; the click that follows is left
        // to the user.
        EXPECT_EQ(jobs, Jobs({{mode_agents, mode_agents}})) << c.member << ": stopped, nothing started";
        EXPECT_EQ(scene->_sel_mode, c.selMode) << c.member;
        EXPECT_EQ(city->_eval_mode, c.evalMode < 0 ? modeBefore : c.evalMode) << c.member;
        EXPECT_EQ(city->_network_pickups.empty(), c.clearsPicks) << c.member;
        EXPECT_EQ(city->_network_destinations.empty(), c.clearsPicks) << c.member;
        EXPECT_EQ(city->_root_node == nullptr, c.resetsRoot) << c.member;
        EXPECT_EQ(city->_routes.empty(), c.resetsRoot) << c.member;
        EXPECT_EQ(a->_value == 0.0 && a->_pass_count == 0.0, c.clearsPicks) << c.member;
        if (QByteArray(c.member) == "_button_7") {
            EXPECT_EQ(eval2->_slider_2->value(), 1);
            EXPECT_EQ(city->_closeness_node_count, 1);
        }
    }
    city->_network_pickups.clear();
    city->_network_destinations.clear();
    city->_trace_destinations.clear();
    city->_routes.clear();
    city->_root_node = nullptr;
}

TEST_F(PanelTest, SpecifyPanelSlidersStopTheJobAndWriteTheirMembers) {
    startBlockingJob(mode_agents);
    // A held agents job: moving the closeness slider stops it, and the only record is that stopped
    // job.
    Jobs jobs = jobsOf([&] { eval2->_slider_2->setValue(6); });
    EXPECT_EQ(jobs, Jobs({{mode_agents, mode_agents}}));
    EXPECT_EQ(eval2->_label_slider_2->text(), QStringLiteral("minisum factor: 6"));
    EXPECT_EQ(city->_closeness_node_count, 6);
    eval2->_slider_2->setValue(1);

    // The range slider counts in tens of metres (12 gives 120 m) and starts no job.
    jobs = jobsOf([&] { eval2->_slider_0->setValue(12); });
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(eval2->_label_slider_0->text(), QStringLiteral("120 m"));
    EXPECT_EQ(city->_unsolved_range, 120.0);
    eval2->_slider_0->setValue(0);
}

TEST_F(PanelTest, RangeSliderMarksTheNodesWithinItInTheMarkingModeWhileIdle) {
    const int before = scene->_sel_mode;
    // The marking mode with one picked node. Moving the range slider while idle marks from that
    // node at once.
    scene->_sel_mode = sel_mode_mark_within;
    Node* a = city->_cnetwork._nodes[0];
    city->_network_pickups = {a};
    for (Node* n : city->_cnetwork._nodes) n->_value = 0.5;
    // 3 steps make a 30 m range. The picked node takes -0.3, and the unconnected nodes take 1.0,
    // as the test expects.
    eval2->_slider_0->setValue(3);  // the other nodes are not connected: beyond any range
    EXPECT_EQ(a->_value, -0.3);
    EXPECT_EQ(city->_cnetwork._nodes[1]->_value, 1.0);

    // While a job runs only the range is stored.
    startBlockingJob(mode_agents);
    a->_value = 0.5;
    // Only the range (4 steps, 40 m) is stored while the job is held; the node values stay as they
    // were.
    eval2->_slider_0->setValue(4);
    EXPECT_EQ(city->_unsolved_range, 40.0);
    EXPECT_EQ(a->_value, 0.5);
    city->block = false;
    city->stopJob();
    scene->_sel_mode = before;
    city->_network_pickups.clear();
    eval2->_slider_0->setValue(0);
}

}  // namespace

namespace {

TEST_F(PanelTest, SpecifyPanelShowsTheUnsolvedNodesAndParkingControlsInTheirRows) {
    // Positions are read from the panel's grid: row, column and column span for each widget, with
    // its text.
    auto* layout = qobject_cast<QGridLayout*>(eval2->layout());
    ASSERT_NE(layout, nullptr);
    const struct {
        QWidget* widget;
        const char* text;
        int row, column, span;
    } rows[] = {
        {eval2->_button_0, "set nodes(unsolved)", 11, 0, 2},
        {eval2->_label_slider_0, "0 m", 12, 0, 1},
        {eval2->_slider_0, "", 13, 0, 1},
        {eval2->_button_1, "unsolved nodes", 13, 1, 1},  // beside the range slider
        {eval2->_button_16, "parking capacity", 14, 0, 2},
    };
    for (const auto& r : rows) {
        const int index = layout->indexOf(r.widget);
        ASSERT_GE(index, 0) << r.text;
        int row, column, rowSpan, columnSpan;
        layout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, r.row) << r.text;
        EXPECT_EQ(column, r.column) << r.text;
        EXPECT_EQ(columnSpan, r.span) << r.text;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(r.widget)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(r.widget)) text = l->text();
        EXPECT_EQ(text, QString::fromLatin1(r.text));
    }
    EXPECT_EQ(eval2->_slider_0->minimum(), 0);
    EXPECT_EQ(eval2->_slider_0->maximum(), 100);
    EXPECT_EQ(eval2->_slider_0->orientation(), Qt::Horizontal);
    // The second range label stays out of the layout.
    EXPECT_LT(layout->indexOf(eval2->_label_slider_1), 0);
}

TEST_F(PanelTest, UnsolvedNodesArePickedMarkedAndFoundFromTheSpecifyPanel) {
    Node* a = city->_cnetwork._nodes[0];
    Node* b = city->_cnetwork._nodes[1];
    // Index 1 first, so the button's switch of the colour box to index 3 can be seen.
    visual->_cbbox_0->setCurrentIndex(1);
    city->_network_pickups = {a};
    a->_value = 0.4;

    // "set nodes(unsolved)": the marking mode, edges in the node colours, every value 1, no picks.
    Jobs jobs = jobsOf([&] { press(eval2->_button_0); });
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(scene->_sel_mode, sel_mode_mark_within);
    EXPECT_EQ(visual->_cbbox_0->currentIndex(), 3);
    EXPECT_TRUE(city->_network_pickups.empty());
    EXPECT_EQ(a->_value, 1.0);

    // The range slider, in tens of metres.
    QTest::keyClick(eval2->_slider_0, Qt::Key_PageUp);  // one page: ten steps
    EXPECT_EQ(eval2->_slider_0->value(), 10);
    EXPECT_EQ(eval2->_label_slider_0->text(), QStringLiteral("100 m"));
    EXPECT_EQ(city->_unsolved_range, 100.0);

    // Without picked nodes "unsolved nodes" starts nothing; with them one job of its mode.
    jobs = jobsOf([&] { press(eval2->_button_1); });
    EXPECT_TRUE(jobs.empty());
    city->_network_pickups = {a, b};
    jobs = jobsOf([&] { press(eval2->_button_1); });
    EXPECT_EQ(jobs, Jobs({{mode_unsolved_nodes, mode_unsolved_nodes}}));

    // While a job runs, neither button acts and the job goes on.
    startBlockingJob(mode_agents);
    // Both buttons are pressed while the agents job is held. The job, its mode and the two picks
    // must all be left alone.
    press(eval2->_button_1);
    press(eval2->_button_0);
    EXPECT_TRUE(city->isRunning());
    EXPECT_EQ(city->_eval_mode, mode_agents);
    EXPECT_EQ(city->_network_pickups.size(), 2u);
    city->block = false;
    city->stopJob();

    city->_network_pickups.clear();
    scene->_sel_mode = sel_mode_none;
    eval2->_slider_0->setValue(0);
    visual->_cbbox_0->setCurrentIndex(1);
}

TEST_F(PanelTest, ParkingCapacityRunsOnTheParkingLayerOrSaysThereIsNone) {
    // The layers and the chosen layer id are saved here and restored at the end for the shared
    // City.
    const QVector<ElementLayer> before = city->_generatrixpoints;
    const int layerBefore = city->_element_layer_id;
    city->_generatrixpoints = {ElementLayer{"shops", {}}};
    // The toast's alpha starts at 0, so a positive alpha below shows that the press raised the
    // message.
    scene->_toast_alpha = 0.0;
    startBlockingJob(mode_agents);
    Jobs jobs = jobsOf([&] {
        press(eval2->_button_16);
        city->block = false;
    });
    EXPECT_EQ(jobs, Jobs({{mode_agents, mode_agents}})) << "the running job goes on; nothing else starts";
    EXPECT_EQ(scene->_toast, QStringLiteral("no parking layer in this model"));
    EXPECT_GT(scene->_toast_alpha, 0.0);

    // A parking layer at index 1: the press selects that layer, leaves the marking mode and starts
    // a parking job after the stopped agents job.
    city->_generatrixpoints = {ElementLayer{"shops", {}}, ElementLayer{"parking", {}}};
    scene->_sel_mode = sel_mode_mark_within;
    startBlockingJob(mode_agents);
    jobs = jobsOf([&] {
        press(eval2->_button_16);
        city->block = false;
    });
    EXPECT_EQ(jobs, Jobs({{mode_agents, mode_agents}, {mode_parking_capacity, mode_parking_capacity}}));
    EXPECT_EQ(city->_element_layer_id, 1);
    EXPECT_EQ(scene->_sel_mode, sel_mode_none);

    city->_generatrixpoints = before;
    city->_element_layer_id = layerBefore;
}

}  // namespace
