// The edge-weight file "var/edge_weight.ini" (the "," key) and the weight reset (the "." key): the
// edit panel's sliders show the new state, the network's weights are the exact ones, and the job is
// stopped and started again once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QSlider>
#include <QTemporaryDir>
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
#include "common/non_regular_files.h"
#include "control_panel.h"
#include "edge.h"
#include "edit_panel.h"
#include "eval_mode.h"
#include "message_sink.h"
#include "node.h"
#include "scene.h"
#include "scene_files.h"

namespace {

// Counts the recorded messages at warning level by adding each comparison's 0 or 1. SetUp clears
// the record, so the count covers one test, or one loop pass where the loop clears it again.
int warningCount() {
    int n = 0;
    for (const Message& m : recordedMessages()) n += m.level == MessageLevel::Warning;
    return n;
}

// What one job saw: the weight stored for each edge type and, by type, whether its edge was
// active. If several edges shared a type the last one seen would win, but every network built here
// has one edge per type.
struct WeightJob {
    std::map<int, double> edgeTypes;
    std::map<int, bool> active;  // by type
};

// A City whose job records the weights it saw; while `block` is set a job runs until it is stopped.
class WeightCity : public City {
public:
    // Stops any running job before the record and its lock are destroyed, since runJob writes to
    // them from the job's thread.
    ~WeightCity() override { stopJob(); }
    // Set just before requestJob to make that one job wait until a stop is requested; runJob
    // clears it as it starts.
    std::atomic<bool> block{false};
    // Set by runJob once it is inside, so startBlockingJob knows the job it requested is running
    // before the action under test.
    std::atomic<bool> started{false};
    // Returns a copy taken under the lock, because runJob appends from the job's thread.
    std::vector<WeightJob> jobs() {
        QMutexLocker lock(&_record_lock);
        return _jobs;
    }

protected:
    void runJob() override {
        // exchange consumes the flag, so only the first job after it was set waits; the restart a
        // stop triggers runs straight through and records at once.
        const bool blocking = block.exchange(false);
        started = true;
        while (blocking && !_progress.stopRequested()) QThread::msleep(1);
        // The record is taken after the wait, so a stopped job records the weights as they were
        // before the action; in the first test jobs[0] still shows every type at 1.0.
        WeightJob r;
        r.edgeTypes = _cnetwork._edge_types;
        for (const auto& entry : _cnetwork._edges) r.active[entry.second->_type] = entry.second->_active;
        QMutexLocker lock(&_record_lock);
        _jobs.push_back(r);
    }

private:
    QMutex _record_lock;
    std::vector<WeightJob> _jobs;
};

using WeightScene = WindowsOnOwnCity<WeightCity>;

// One scene with its own city and windows, built on first use and shared by every test in this
// file.
WeightScene& weightScene() {
    static WeightScene s = WeightScene::make();
    return s;
}

class EdgeWeightTest : public ::testing::Test {
public:
    // Clears the block flag and stops any job left running, then clears the messages so
    // warningCount sees only this test.
    void SetUp() override {
        WeightScene& s = weightScene();
        _in_place.emplace(s.city);
        city = s.city;
        windows = s.windows;
        scene = s.scene;
        edit = windows->_controlpanel->_editpanel;
        city->block = false;
        city->stopJob();
        clearRecordedMessages();
    }
    // The flag is cleared first so a requestJob that never reached runJob cannot leave the next
    // test blocking; queued events are handled before the city is put back.
    void TearDown() override {
        city->block = false;
        city->stopJob();
        QCoreApplication::processEvents();
        _in_place.reset();
    }

    // A path climbing 1 m per 10 m with one edge of each type; the rows as a load builds them.
    void buildNetwork(const std::vector<int>& types) {
        // Builds types.size()+1 nodes at (10i, i, 0): for {0, 1, 5} that is 4 nodes and 3 edges,
        // each rising 1 over 10. Every type starts at weight 1.0 and each edge is costed with load
        // factors 0 and 0. The edit panel's rows are then rebuilt with load sliders at 0 and one
        // row per type in ascending type order, the order the weight file's lines fill.
        city->clearNetwork();
        city->_eval_mode = mode_cost;
        cNetwork& net = city->_cnetwork;
        for (size_t i = 0; i <= types.size(); ++i)
            net._nodes.push_back(new Node(int(i), Point3d(10.0 * i, 1.0 * i, 0), 0));
        net._edge_types.clear();
        for (size_t i = 0; i < types.size(); ++i) {
            net.addEdge(net._nodes[i], net._nodes[i + 1], false, types[i], 0, 0);
            net._edge_types[types[i]] = 1.0;
        }
        for (const auto& entry : net._edges) entry.second->computeCosts(0.0, 0.0, 1.0, false);
        city->_network_valid = true;
        city->_isLoaded = true;
        edit->clearEdgeTypeRows();
        edit->setLoadSliders(0, 0);
        for (const auto& t : net._edge_types) edit->addEdgeTypeRow(t.first, t.second);
    }

    // Leaves a job running that only a stop ends, so the test can see whether the action stops and
    // restarts it. It waits up to 10 s for runJob to start.
    void startBlockingJob() {
        city->block = true;
        city->started = false;
        city->requestJob(mode_cost);
        QElapsedTimer t;
        t.start();
        while (!city->started && t.elapsed() < 10000) QThread::msleep(1);
        ASSERT_TRUE(city->isRunning());
    }

    // Returns only the jobs recorded during the action. It counts the jobs first, waits up to 10 s
    // for the city's job to end, and handles events so the panel shows the result. With a blocking
    // job running, a load gives two jobs: the stopped one and the restart.
    std::vector<WeightJob> jobsOf(const std::function<void()>& action) {
        const size_t before = city->jobs().size();
        action();
        EXPECT_TRUE(city->wait(10000));
        QCoreApplication::processEvents();
        const std::vector<WeightJob> all = city->jobs();
        return std::vector<WeightJob>(all.begin() + long(before), all.end());
    }

    // The panel keeps type ids and sliders in parallel vectors; returns -1 when no row has the
    // type.
    int sliderOf(int type) const {
        for (size_t i = 0; i < edit->_edge_type_ids.size(); ++i)
            if (edit->_edge_type_ids[i] == type) return edit->_edge_type_sliders[i]->value();
        return -1;
    }
    // First edge of the type, or nullptr when there is none.
    Edge* edgeOfType(int type) const {
        for (const auto& entry : city->_cnetwork._edges)
            if (entry.second->_type == type) return entry.second;
        return nullptr;
    }
    // The cost a type's edge has when costed alone with these factors.
    double expectedCost(int type, double up, double down, double weight) const {
        const Edge* e = edgeOfType(type);
        cNetwork alone;
        Node* a = new Node(0, e->_node_a->_pos, 0);
        Node* b = new Node(1, e->_node_b->_pos, 0);
        alone._nodes = {a, b};
        Edge* copy = alone.addEdge(a, b, false, type, 0, 0);
        copy->computeCosts(up, down, weight, false);
        return copy->_cost_ab;
    }

    // Always writes edge_weight.ini in dir and truncates it, so a second call in one test replaces
    // the first text.
    static QString writeFile(const QTemporaryDir& dir, const char* text) {
        const QString path = dir.filePath(QStringLiteral("edge_weight.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }

    WeightCity* city = nullptr;
    AppWindows* windows = nullptr;
    Scene* scene = nullptr;
    EditPanel* edit = nullptr;

private:
    std::optional<CityInPlace> _in_place;
};

// Lines fill rows 0, 1 and 5 in order, and each weight is 1 over the factor: 1→1.0, 2→0.5,
// 0.5→2.0. A slider takes int(factor × 5): 5, 10, and int(2.5)=2, which is held at 4.
TEST_F(EdgeWeightTest, FactorsSetExactWeightsAndSlidersAndRestartTheJobOnce) {
    buildNetwork({0, 1, 5});
    QTemporaryDir dir;
    const QString path = writeFile(dir, "1\n2\n0.5\n");
    startBlockingJob();
    const auto jobs = jobsOf([&] { scene->loadEdgeWeights(path); });
    ASSERT_EQ(jobs.size(), 2u) << "the stopped job and one restart";
    EXPECT_EQ(jobs[0].edgeTypes, (std::map<int, double>{{0, 1.0}, {1, 1.0}, {5, 1.0}}));
    EXPECT_EQ(jobs[1].edgeTypes, (std::map<int, double>{{0, 1.0}, {1, 0.5}, {5, 2.0}}));
    // Type 5's weight 2.0 is above 1, so its edge is inactive in the restarted job.
    EXPECT_FALSE(jobs[1].active.at(5)) << "a weight above 1 switches the type off";
    EXPECT_TRUE(jobs[1].active.at(1));

    EXPECT_EQ(sliderOf(0), 5);
    EXPECT_EQ(sliderOf(1), 10);
    EXPECT_EQ(sliderOf(5), 4) << "the slider's minimum";
    // The load sliders end at 30 and -10, which go with the load factors 3 and -1 used in the cost
    // checks below.
    EXPECT_EQ(edit->_slider_0->value(), 30);
    EXPECT_EQ(edit->_slider_1->value(), -10);
    EXPECT_EQ(edit->_label_slider_0->text(), EditPanel::upLoadLabelText(30));
    EXPECT_EQ(edit->_edge_type_label_by_id.at(1)->text(), EditPanel::edgeTypeLabelText(1, 0.5));
    EXPECT_EQ(edit->_edge_type_label_by_id.at(5)->text(), EditPanel::edgeTypeLabelText(5, 2.0));
    // The costs are those of the exact weights and the load factors 3 and -1.
    EXPECT_DOUBLE_EQ(edgeOfType(1)->_cost_ab, expectedCost(1, 3.0, -1.0, 0.5));
    EXPECT_DOUBLE_EQ(edgeOfType(0)->_cost_ab, expectedCost(0, 3.0, -1.0, 1.0));
    EXPECT_EQ(warningCount(), 0);
}

// "2\n4" with no final newline still gives two lines: type 0 gets 1/2 and type 1 gets 1/4, and
// types 2 and 3 keep 1.0 with sliders at int(1 × 5)=5.
TEST_F(EdgeWeightTest, FewerLinesThanTypesChangeOnlyTheFirstRows) {
    buildNetwork({0, 1, 2, 3});
    QTemporaryDir dir;
    const auto jobs = jobsOf([&] { scene->loadEdgeWeights(writeFile(dir, "2\n4")); });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].edgeTypes, (std::map<int, double>{{0, 0.5}, {1, 0.25}, {2, 1.0}, {3, 1.0}}));
    EXPECT_EQ(sliderOf(0), 10);
    EXPECT_EQ(sliderOf(1), 20);
    EXPECT_EQ(sliderOf(2), 5);
    EXPECT_EQ(sliderOf(3), 5);

    // The slider takes int(factor x 5) of the factor as written.
    jobsOf([&] { scene->loadEdgeWeights(writeFile(dir, "1.4\n0.6\n0.3\n20.2")); });
    // Traced: 1.4×5=7; 0.6×5=3 and 0.3×5=1.5→1, both held at 4; 20.2×5=101, held at 100.
    EXPECT_EQ(sliderOf(0), 7);
    EXPECT_EQ(sliderOf(1), 4);  // int(3), held at the minimum
    EXPECT_EQ(sliderOf(2), 4);
    EXPECT_EQ(sliderOf(3), 100);  // int(101), held at the maximum
    // The weight is the exact reciprocal of the factor as written, not of the held slider value.
    EXPECT_DOUBLE_EQ(city->_cnetwork._edge_types.at(3), 1.0 / 20.2);
}

TEST_F(EdgeWeightTest, LinesThatAreNoPositiveNumberLeaveTheirRowAndSaySo) {
    buildNetwork({0, 1, 2, 3});
    QTemporaryDir dir;
    const auto jobs = jobsOf([&] { scene->loadEdgeWeights(writeFile(dir, "2\n\n0\n0.5\n")); });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].edgeTypes, (std::map<int, double>{{0, 0.5}, {1, 1.0}, {2, 1.0}, {3, 2.0}}));
    // A zero factor must not become 1/0 in the weights.
    for (const auto& t : city->_cnetwork._edge_types) EXPECT_TRUE(std::isfinite(t.second)) << t.first;
    EXPECT_TRUE(jobs[0].active.at(1));
    EXPECT_TRUE(jobs[0].active.at(2));
    EXPECT_EQ(warningCount(), 1);
    EXPECT_TRUE(recordedMessages().back().text.contains(QStringLiteral("line(s) 2, 3")))
        << qPrintable(recordedMessages().back().text);
}

// A million bad lines: one message box of two lines, with the count and the first five line numbers,
// and the rows keep their weights.
TEST_F(EdgeWeightTest, AMillionBadLinesGiveOneShortMessage) {
    buildNetwork({0, 1});
    QTemporaryDir dir;
    QByteArray text = "2\n";
    for (int i = 0; i < 1000000; ++i) text += "x\n";
    const auto jobs = jobsOf([&] { scene->loadEdgeWeights(writeFile(dir, text.constData())); });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].edgeTypes, (std::map<int, double>{{0, 0.5}, {1, 1.0}}));
    ASSERT_EQ(warningCount(), 1);
    const QString message = recordedMessages().back().text;
    EXPECT_TRUE(
        message.endsWith(": 1000000 line(s) hold no positive number and were skipped (line(s) 2, 3, 4, 5, 6 "
                         "and 999995 more); their edge types keep their weights."))
        << qPrintable(message);
    // The message stays short however many lines are bad.
    EXPECT_LT(message.size(), 300);
}

// A file too large to be a weight file is refused with a message; the load factors are still set.
TEST_F(EdgeWeightTest, AHugeFileIsRefusedUnread) {
    // The file holds "2\n" and then grows one byte past the cap. It must be refused before
    // reading, so type 0 keeps 1.0, though the load sliders are still set.
    buildNetwork({0, 1});
    QTemporaryDir dir;
    const QString path = writeFile(dir, "2\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.resize(kMaxEdgeWeightFileBytes + 1));
    }
    const auto jobs = jobsOf([&] { scene->loadEdgeWeights(path); });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].edgeTypes, (std::map<int, double>{{0, 1.0}, {1, 1.0}}));
    EXPECT_EQ(edit->_slider_0->value(), 30);
    ASSERT_EQ(warningCount(), 1);
    EXPECT_TRUE(recordedMessages().back().text.endsWith(
        "was not read: it holds 16.0 MB, more than the 16 MB a weight file may hold."))
        << qPrintable(recordedMessages().back().text);
}

// A weight file that is a FIFO, a link to /dev/zero, a folder or a link to /dev/null: refused at once
// with a message saying what it is; the rows keep their weights and the load factors are set as for a
// missing file. Empty lines to the cap take no time to speak of (measured in bench_scene_files).
TEST_F(EdgeWeightTest, WhatIsNoRegularFileIsRefusedSayingWhatItIs) {
    // For each non-regular file, the messages are cleared and the load sliders reset to 0, so the
    // 30 and -10 checks show that this pass set them.
    buildNetwork({0, 1});
    QTemporaryDir dir;
    for (const NonRegularFile& f : makeNonRegularFiles(dir, QStringLiteral("edge_weight.ini"))) {
        clearRecordedMessages();
        edit->setLoadSliders(0, 0);
        FifoUnblocker unblock(f.path);
        const auto jobs = jobsOf([&] { scene->loadEdgeWeights(f.path); });
        // If the unblocker had to release the FIFO, the load was waiting on it.
        EXPECT_FALSE(unblock.released()) << f.what << ": the window waited on the FIFO";
        ASSERT_EQ(jobs.size(), 1u) << f.what;
        EXPECT_EQ(jobs[0].edgeTypes, (std::map<int, double>{{0, 1.0}, {1, 1.0}})) << f.what;
        EXPECT_EQ(edit->_slider_0->value(), 30) << f.what;
        EXPECT_EQ(edit->_slider_1->value(), -10) << f.what;
        ASSERT_EQ(warningCount(), 1) << f.what;
        EXPECT_EQ(recordedMessages().back().text, f.path + " was not read: " + f.why + ".");
    }
}

// No file: one job, with weights unchanged, and the costs still use the load factors 3 and -1.
TEST_F(EdgeWeightTest, AMissingFileStillSetsTheLoadFactors) {
    buildNetwork({0, 1});
    QTemporaryDir dir;
    const auto jobs = jobsOf([&] { scene->loadEdgeWeights(dir.filePath(QStringLiteral("none.ini"))); });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].edgeTypes, (std::map<int, double>{{0, 1.0}, {1, 1.0}}));
    EXPECT_EQ(edit->_slider_0->value(), 30);
    EXPECT_EQ(edit->_slider_1->value(), -10);
    EXPECT_DOUBLE_EQ(edgeOfType(1)->_cost_ab, expectedCost(1, 3.0, -1.0, 1.0));
}

// Uses the working folder's var/edge_weight.ini. A file that already exists is left as it is and
// its contents are unknown, so the restarted weights are checked only when the test wrote the
// file. The file is removed at the end only if the test made it.
TEST_F(EdgeWeightTest, TheKeysLoadTheWorkingFolderFileAndResetEverythingToOne) {
    buildNetwork({0, 1, 5});
    QDir().mkpath(QStringLiteral("var"));
    const QString file = QStringLiteral("var/edge_weight.ini");
    const bool existed = QFile::exists(file);
    if (!existed) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\n2\n0.5\n");
    }
    // sendEvent delivers the key press to the scene synchronously, before jobsOf waits.
    auto key = [&](int k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(scene, &event);
    };
    startBlockingJob();
    auto jobs = jobsOf([&] { key(Qt::Key_Comma); });
    ASSERT_EQ(jobs.size(), 2u);
    if (!existed) { EXPECT_EQ(jobs[1].edgeTypes, (std::map<int, double>{{0, 1.0}, {1, 0.5}, {5, 2.0}})); }
    EXPECT_EQ(edit->_slider_0->value(), 30);

    startBlockingJob();
    // The period key resets everything: weights back to 1, type 5 active again, load sliders at 0,
    // every type slider at 5, and costs with factors 0, 0 and 1.
    jobs = jobsOf([&] { key(Qt::Key_Period); });
    ASSERT_EQ(jobs.size(), 2u) << "the stopped job and one restart";
    EXPECT_EQ(jobs[1].edgeTypes, (std::map<int, double>{{0, 1.0}, {1, 1.0}, {5, 1.0}}));
    EXPECT_TRUE(jobs[1].active.at(5));
    EXPECT_EQ(edit->_slider_0->value(), 0);
    EXPECT_EQ(edit->_slider_1->value(), 0);
    for (int type : {0, 1, 5}) EXPECT_EQ(sliderOf(type), 5) << type;
    EXPECT_DOUBLE_EQ(edgeOfType(5)->_cost_ab, expectedCost(5, 0.0, 0.0, 1.0));
    if (!existed) QFile::remove(file);
}

// The "," key and every weight file say what they set: the load factors 3 and -1 always, and how many
// edge types got a weight (none when there is no file or it was not read).
TEST_F(EdgeWeightTest, WhatTheWeightFileSetIsSaid) {
    // A case with null text uses its path as given. A case with text writes the file and puts the
    // written path in front of the expected words. The third case's "x" is skipped, so two weights
    // are set.
    buildNetwork({0, 1, 5});
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.ini"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxEdgeWeightFileBytes + 1));
    }
    const struct {
        const char* text;  // the file's text; nullptr: no file
        QString path;
        QString said;
    } cases[] = {
        {nullptr, dir.filePath(QStringLiteral("none.ini")),
         "no " + dir.filePath(QStringLiteral("none.ini")) +
             ": edge-type weights unchanged; set up load 3, down load -1"},
        {"2\n4\n", QString(), ": set 2 edge-type weight(s), up load 3, down load -1"},
        {"x\n4\n0.5\n", QString(), ": set 2 edge-type weight(s), up load 3, down load -1"},
        {nullptr, large, large + " was not read: edge-type weights unchanged; set up load 3, down load -1"},
    };
    // The toast is emptied and made fully transparent, so the text and the alpha of 255 afterwards
    // show that this load set them.
    for (const auto& c : cases) {
        const QString path = c.text ? writeFile(dir, c.text) : c.path;
        const QString said = c.text ? path + c.said : c.said;
        scene->_toast.clear();
        scene->_toast_alpha = 0.0;
        jobsOf([&] { scene->loadEdgeWeights(path); });
        EXPECT_EQ(scene->_toast, said);
        EXPECT_EQ(scene->_toast_alpha, 255.0) << qPrintable(said);
        EXPECT_EQ(edit->_slider_0->value(), 30);
        EXPECT_EQ(edit->_slider_1->value(), -10);
    }
}

// The "," key in a working folder without "var/edge_weight.ini" says so and what it set.
TEST_F(EdgeWeightTest, TheCommaKeyWithoutAWeightFileSaysWhatItSet) {
    // Switches to an empty temporary folder so var/edge_weight.ini is absent. The old folder is
    // restored before any ASSERT can return early.
    buildNetwork({0, 1});
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier);
    const auto jobs = jobsOf([&] { QCoreApplication::sendEvent(scene, &event); });
    QDir::setCurrent(previous);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].edgeTypes, (std::map<int, double>{{0, 1.0}, {1, 1.0}}));
    EXPECT_EQ(
        scene->_toast,
        QStringLiteral("no var/edge_weight.ini: edge-type weights unchanged; set up load 3, down load -1"));
    EXPECT_EQ(edit->_slider_0->value(), 30);
    EXPECT_EQ(edit->_slider_1->value(), -10);
}

}  // namespace
