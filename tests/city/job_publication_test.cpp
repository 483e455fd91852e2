// What a job publishes.
// - A whole-network measure shown again after another job is its own: its values, range, raw values
//   (pass counts, sums and largest distances, PageRank values, as the data board and the node labels
//   list them) and status, whichever job wrote the same evaluation slot or the same raw node field in
//   between. Each pair: job A, job B, then A again.
// - A job decides once whether it finished: a stop that comes right after the decision leaves the
//   job published whole, its status included; one that comes right before a decision that waits for
//   it leaves everything as it was. The stops are made at those moments by the City's hooks, not by
//   racing the worker.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <random>

#include "edge.h"
#include "evaluation_range.h"
#include "evaluation_slot.h"
#include "measure_raw_ranges.h"
#include "measure_values.h"
#include "model_fixtures.h"
#include "network_tool.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

// A grid of 7 x 7 nodes about 10 m apart (shifted a little, so that few routes tie), with some
// diagonals and a few one-way streets, two element layers and a few picked nodes:
//
//   42 - 43 - ... - 48
//    |  \  |         |
//   ...             ...
//    0 -> 1 - ... -  6       (-> one-way)
void grid(City& city) {
    const int side = 7;
    cNetwork& net = city._cnetwork;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> shift(-2.0, 2.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            net._nodes.push_back(
                new Node(y * side + x, {10.0 * x + shift(rng), 0, -10.0 * y + shift(rng)}, 0));
    auto at = [&](int x, int y) { return net._nodes[static_cast<std::size_t>(y * side + x)]; };
    int count = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) {
                Edge* e = net.addEdge(at(x, y), at(x + 1, y), false, 0, 0, 0);
                if (++count % 9 == 0) e->_cost_ba = DBL_MAX;
            }
            if (y + 1 < side) net.addEdge(at(x, y), at(x, y + 1), false, 0, 0, 0);
            if (x + 1 < side && y + 1 < side && (x * 3 + y) % 4 == 0)
                net.addEdge(at(x, y), at(x + 1, y + 1), false, 0, 0, 0);
        }
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
    ElementLayer homes{"homes", {}}, shops{"shops", {}};
    for (int i : {3, 10, 22, 30, 45}) {
        Element e(net._nodes[static_cast<std::size_t>(i)]->_pos, QString("h%1").arg(i));
        e._nearest = net._nodes[static_cast<std::size_t>(i)];
        e._values = {1.0 + i % 3};
        homes.elements.append(e);
    }
    for (int i : {6, 24, 40, 48}) {
        Element e(net._nodes[static_cast<std::size_t>(i)]->_pos, QString("s%1").arg(i));
        e._nearest = net._nodes[static_cast<std::size_t>(i)];
        shops.elements.append(e);
    }
    city._generatrixpoints = {homes, shops};
}

// The inputs of every job, set again before each (several jobs let go of the root and the target).
void prepare(City& city) {
    const std::vector<Node*>& nodes = city._cnetwork._nodes;
    city._eval_2edgenodes = true;
    city._k_paths = 2;
    city._max_pagerank_steps = 20;
    city._agent_count = 4;
    city._agent_interval_ms = 0;
    city._cluster_count = 3;
    city._cluster_seed = 1;
    city._element_layer_id = 0;
    city._origin_layer_id = 0;
    city._destination_layer_id = 1;
    city._root_node = nodes[8];
    city._target_node = nodes[40];
    city._network_pickups = {nodes[2], nodes[17], nodes[33], nodes[46]};
    city._network_destinations = {nodes[5], nodes[20], nodes[44]};
}

// What the view, the status line, the data board and the node labels show of measure `mode` (its
// slot and raw field, -1: none), and every value field of every node.
struct Shown {
    QString status;
    double bottom = 0, peak = 0, rawBottom = 0, rawPeak = 0;
    std::vector<double> slot, value, raw, fields;
    std::vector<Node*> sorted;
    bool flag = false;

    static Shown of(City& city, int mode = -1) {
        Shown s;
        QMutexLocker lock(&city._mutex);
        s.status = city._status_text.get();
        s.bottom = city._bottom;
        s.peak = city._peak;
        s.rawBottom = city._raw_bottom;
        s.rawPeak = city._raw_peak;
        const int flag = MeasureRawRanges::flagOfMode(mode);
        const int slot = flag;  // the flags of the measures follow their slots
        double Node::*raw = flag >= 0 ? MeasureRawRanges::rawField(flag) : nullptr;
        s.flag = flag >= 0 && city._isEvaluated[flag];
        for (const Node* n : city._cnetwork._nodes) {
            s.slot.push_back(slot >= 0 ? NetworkTool::slotValue(n, slot) : 0.0);
            s.value.push_back(n->_value);
            s.raw.push_back(raw ? n->*raw : 0.0);
            for (double v :
                 {n->_value, n->_pass_count, n->_sum_distance, n->_max_distance, n->_pr, n->_distance})
                s.fields.push_back(v);
            for (int k = 0; k <= eval_betweenness; ++k) s.fields.push_back(NetworkTool::slotValue(n, k));
        }
        s.sorted = city._sorted_nodes;
        return s;
    }
};

// Job B: a mode, or (kResetPassCounts) the betweenness panels' reset of the pass counts.
constexpr int kResetPassCounts = -1;

struct Pair {
    const char* name;
    int shown;   // A
    int writer;  // B
};

class MeasureShownAgainAfter : public ::testing::TestWithParam<Pair> {};

}  // namespace

TEST_P(MeasureShownAgainAfter, ShowsItsOwnValuesRangeRawValuesAndStatus) {
    const Pair& p = GetParam();
    SettingsFixture fx;
    City city;
    grid(city);

    prepare(city);
    ASSERT_TRUE(runJob(city, p.shown));
    const Shown first = Shown::of(city, p.shown);
    ASSERT_FALSE(first.status.startsWith("stopped")) << qPrintable(first.status);
    ASSERT_TRUE(city._isEvaluated[MeasureRawRanges::flagOfMode(p.shown)]);

    prepare(city);
    if (p.writer == kResetPassCounts) {
        NetworkTool::resetPassCounts(city._cnetwork);
    } else {
        ASSERT_TRUE(runJob(city, p.writer));
        ASSERT_FALSE(city._status_text.get().startsWith("stopped")) << qPrintable(city._status_text.get());
    }
    // B wrote what A shows (otherwise the pair would prove nothing).
    const Shown between = Shown::of(city, p.shown);
    EXPECT_TRUE(between.raw != first.raw || between.slot != first.slot) << "B left A's values alone";

    prepare(city);
    ASSERT_TRUE(runJob(city, p.shown));
    const Shown again = Shown::of(city, p.shown);
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.slot, first.slot);
    EXPECT_EQ(again.value, first.value);
    EXPECT_EQ(again.raw, first.raw) << "the raw values the data board lists";
    EXPECT_EQ(again.bottom, first.bottom);
    EXPECT_EQ(again.peak, first.peak);
    EXPECT_EQ(again.rawBottom, first.rawBottom);
    EXPECT_EQ(again.rawPeak, first.rawPeak);
}

// Every job that writes the evaluation slot or the raw node field of a whole-network measure.
INSTANTIATE_TEST_SUITE_P(
    JobsSharingASlotOrARawField, MeasureShownAgainAfter,
    ::testing::Values(
        // The betweenness slot and the pass counts.
        Pair{"betweenness_after_to_destination", mode_betweenness, mode_betweenness_to_destination},
        Pair{"betweenness_after_to_destination_single", mode_betweenness,
             mode_betweenness_to_destination_single},
        Pair{"betweenness_after_from_origin", mode_betweenness, mode_betweenness_to_destinations},
        Pair{"betweenness_after_agents", mode_betweenness, mode_agents},
        Pair{"betweenness_after_layer_pass_counts", mode_betweenness, mode_betweeness_layer_o_d},
        Pair{"betweenness_after_panel_reset", mode_betweenness, kResetPassCounts},
        // The closeness slots and the sums and largest distances.
        Pair{"minisum_to_come_after_to_go", mode_minisum_to_come, mode_minisum_to_go},
        Pair{"minisum_to_come_after_picked_to_d", mode_minisum_to_come, mode_minisum_to_d},
        Pair{"minisum_to_come_after_layer_o", mode_minisum_to_come, mode_minisum_layer_o},
        Pair{"minisum_to_come_after_pagerank", mode_minisum_to_come, mode_pagerank},
        Pair{"minisum_to_come_after_kmeans", mode_minisum_to_come, mode_kmeans_network},
        Pair{"minisum_to_go_after_to_come", mode_minisum_to_go, mode_minisum_to_come},
        Pair{"minisum_to_go_after_picked_from_o", mode_minisum_to_go, mode_minisum_from_o},
        Pair{"minimax_to_come_after_to_go", mode_minimax_to_come, mode_minimax_to_go},
        Pair{"minimax_to_go_after_to_come", mode_minimax_to_go, mode_minimax_to_come},
        Pair{"minimax_to_go_after_picked_origins", mode_minimax_to_go, mode_minimax_to_come_origins},
        Pair{"minimax_to_go_after_picked_destinations", mode_minimax_to_go, mode_minimax_to_go_destinations}),
    [](const auto& info) { return std::string(info.param.name); });

// Flags a job clears when it finishes: those of the other measures whose slot it wrote.
TEST(MeasureShownAgainTable, AJobClearsTheFlagsOfTheSlotsItWrites) {
    struct Row {
        int mode;
        std::vector<int> cleared;
    };
    const Row rows[] = {
        {mode_betweenness, {}},
        {mode_betweenness_to_destination, {evaluated_betweenness}},
        {mode_betweenness_to_destination_single, {evaluated_betweenness}},
        {mode_betweenness_to_destinations, {evaluated_betweenness}},
        {mode_agents, {evaluated_betweenness}},
        {mode_betweeness_layer_o_d, {}},  // pass counts only: kept apart with the measure
        {mode_minisum_from_o, {evaluated_minisum_to_go}},
        {mode_minisum_to_d, {evaluated_minisum_to_come}},
        {mode_minimax_to_come_origins, {evaluated_minimax_to_go}},
        {mode_minimax_to_go_destinations, {evaluated_minimax_to_go}},
        {mode_minisum_layer_o, {}},
        {mode_degree, {}},
        {mode_pagerank, {}},
        {mode_minisum_to_come, {}},
        {mode_cost, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(MeasureRawRanges::flagsOverwrittenBy(r.mode), r.cleared) << r.mode;
}

namespace {

// Equal to the bit (NaN included: a closeness without partners is NaN).
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// A City whose job is asked to stop at the moment it decides whether it finished: right before the
// decision, or right after it.
class StopAtDecision : public City {
public:
    enum class When { Never, Before, After };
    When when = When::Never;
    int decisions = 0;
    bool decidedFinished = false;

protected:
    void jobSettling() override {
        if (when == When::Before) _progress.requestStop();
    }
    void jobSettled(bool finished) override {
        ++decisions;
        decidedFinished = finished;
        if (when == When::After) _progress.requestStop();
    }
};

struct LateStop {
    const char* name;
    int mode;
};

class StopAfterTheDecision : public ::testing::TestWithParam<LateStop> {};

}  // namespace

// A stop that arrives just after a job decided it finished: the job is published whole, status
// included, exactly as without the stop.
TEST_P(StopAfterTheDecision, PublishesTheFinishedJobWhole) {
    const LateStop& c = GetParam();
    SettingsFixture fx;
    City reference;
    grid(reference);
    prepare(reference);
    ASSERT_TRUE(runJob(reference, c.mode));
    const Shown expected = Shown::of(reference, c.mode);
    ASSERT_FALSE(expected.status.startsWith("stopped")) << qPrintable(expected.status);

    StopAtDecision city;
    grid(city);
    prepare(city);
    city.when = StopAtDecision::When::After;
    ASSERT_TRUE(runJob(city, c.mode));
    EXPECT_TRUE(city._progress.stopRequested());
    EXPECT_EQ(city.decisions, 1);
    EXPECT_TRUE(city.decidedFinished);
    const Shown shown = Shown::of(city, c.mode);
    EXPECT_EQ(shown.status, expected.status);
    EXPECT_TRUE(sameBits(shown.fields, expected.fields)) << "the node values";
    EXPECT_EQ(shown.bottom, expected.bottom);
    EXPECT_EQ(shown.peak, expected.peak);
    EXPECT_EQ(shown.rawBottom, expected.rawBottom);
    EXPECT_EQ(shown.rawPeak, expected.rawPeak);
    EXPECT_EQ(shown.flag, expected.flag);
    EXPECT_EQ(city._eval_mode, reference._eval_mode);
    std::vector<std::size_t> order, expectedOrder;
    for (const Node* n : shown.sorted) order.push_back(static_cast<std::size_t>(n->_id));
    for (const Node* n : expected.sorted) expectedOrder.push_back(static_cast<std::size_t>(n->_id));
    EXPECT_EQ(order, expectedOrder) << "the node order";
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, StopAfterTheDecision,
    ::testing::Values(LateStop{"betweenness", mode_betweenness},
                      LateStop{"betweenness_to_destination", mode_betweenness_to_destination},
                      LateStop{"betweenness_to_destination_single", mode_betweenness_to_destination_single},
                      // Its status is the running one, in its past form: "evaluated betweenness centrality".
                      LateStop{"betweenness_from_origin", mode_betweenness_to_destinations},
                      LateStop{"degree", mode_degree}, LateStop{"pagerank", mode_pagerank},
                      LateStop{"minisum_to_come", mode_minisum_to_come},
                      LateStop{"minimax_to_go", mode_minimax_to_go},
                      LateStop{"minisum_from_picked", mode_minisum_from_o},
                      LateStop{"minimax_to_picked", mode_minimax_to_go_destinations},
                      LateStop{"distances", mode_cost},
                      LateStop{"layer_pass_counts", mode_betweeness_layer_o_d},
                      LateStop{"layer_minisum", mode_minisum_layer_o}),
    [](const auto& info) { return std::string(info.param.name); });

// The statuses of two jobs after a late stop: betweenness from one origin keeps its running text in
// the past form; an agent run (whose walkers choose at random, so it has no reference run) shows the
// walkers' counts as betweenness, which it no longer is.
TEST(StopAfterTheDecisionStatus, ReadsFinished) {
    SettingsFixture fx;
    StopAtDecision city;
    grid(city);
    prepare(city);
    city.when = StopAtDecision::When::After;
    ASSERT_TRUE(runJob(city, mode_betweenness_to_destinations));
    EXPECT_EQ(city._status_text.get(), QString("evaluated betweenness centrality"));

    prepare(city);
    ASSERT_TRUE(runJob(city, mode_betweenness));
    ASSERT_TRUE(city._isEvaluated[evaluated_betweenness]);
    prepare(city);
    city.decisions = 0;
    ASSERT_TRUE(runJob(city, mode_agents));
    EXPECT_EQ(city.decisions, 1);
    EXPECT_TRUE(city._status_text.get().startsWith("Betweenness Centrality 0 ~ 1 ("))
        << qPrintable(city._status_text.get());
    EXPECT_EQ(city._eval_mode, mode_betweenness);
    EXPECT_FALSE(city._isEvaluated[evaluated_betweenness]) << "the walkers' counts are not betweenness";
    EXPECT_EQ(city._agents.size(), 4u);
    EXPECT_TRUE(std::is_sorted(city._sorted_nodes.begin(), city._sorted_nodes.end(), nodeValueLess));
}

namespace {

struct EarlyStop {
    const char* name;
    int mode;
    const char* status;  // the status after the stop; empty: the one before
};

class StopBeforeTheDecision : public ::testing::TestWithParam<EarlyStop> {};

}  // namespace

// A stop that arrives before a job that decides by the stop request has decided (the distances, a
// count of degrees, a measure shown again): nothing of the job is published. The values, the range
// (the raw range the legend and the data text use included), the node order and the flags of the
// measure before stay.
TEST_P(StopBeforeTheDecision, PublishesNothing) {
    const EarlyStop& c = GetParam();
    SettingsFixture fx;
    StopAtDecision city;
    grid(city);
    prepare(city);
    ASSERT_TRUE(runJob(city, mode_minisum_to_come));  // the measure shown before
    if (c.mode == mode_betweenness) {
        // Shown again from its stored values: a measure computed before.
        ASSERT_TRUE(runJob(city, mode_betweenness));
        prepare(city);
        ASSERT_TRUE(runJob(city, mode_minisum_to_come));
    }
    const Shown before = Shown::of(city, mode_minisum_to_come);
    const std::vector<bool> flags(city._isEvaluated.begin(), city._isEvaluated.end());
    prepare(city);
    city.when = StopAtDecision::When::Before;
    city.decisions = 0;
    ASSERT_TRUE(runJob(city, c.mode));
    EXPECT_EQ(city.decisions, 1);
    EXPECT_FALSE(city.decidedFinished);
    const Shown after = Shown::of(city, mode_minisum_to_come);
    EXPECT_EQ(after.status, *c.status ? QString(c.status) : before.status);
    EXPECT_TRUE(sameBits(after.fields, before.fields)) << "the node values";
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.peak, before.peak);
    EXPECT_EQ(after.rawBottom, before.rawBottom);
    EXPECT_EQ(after.rawPeak, before.rawPeak);
    EXPECT_EQ(after.sorted, before.sorted);
    EXPECT_EQ(std::vector<bool>(city._isEvaluated.begin(), city._isEvaluated.end()), flags);
}

INSTANTIATE_TEST_SUITE_P(Jobs, StopBeforeTheDecision,
                         ::testing::Values(EarlyStop{"distances", mode_cost, "stopped: measuring distance"},
                                           EarlyStop{"degree", mode_degree, ""},
                                           EarlyStop{"betweenness_shown_again", mode_betweenness, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stopped agent run puts back the pass counts its walkers counted: betweenness shown again lists its
// own. (The walkers pause 10 s between steps: the run cannot end before the stop.)
TEST(StoppedAgents, PutBackThePassCounts) {
    SettingsFixture fx;
    City city;
    grid(city);
    prepare(city);
    ASSERT_TRUE(runJob(city, mode_betweenness));
    const Shown first = Shown::of(city, mode_betweenness);

    prepare(city);
    city._agent_interval_ms = 10000;
    city._root_node = city._cnetwork._nodes.front();
    city._target_node = city._cnetwork._nodes.back();
    const std::uint64_t generation = city.jobGeneration();
    city.requestJob(mode_agents);
    QElapsedTimer waited;
    waited.start();
    // The first step is taken (and its passes counted) before the first pause.
    while ((city.jobGeneration() == generation || city._progress.value() <= 0.0) && waited.elapsed() < 60000)
        QThread::msleep(1);
    ASSERT_TRUE(city.isRunning()) << "the run ended before the stop";
    city.stopJob();
    EXPECT_TRUE(city._status_text.get().startsWith("stopped: ")) << qPrintable(city._status_text.get());
    const Shown stopped = Shown::of(city, mode_betweenness);
    EXPECT_EQ(stopped.raw, first.raw) << "the pass counts";
    EXPECT_EQ(stopped.slot, first.slot);
    EXPECT_EQ(stopped.value, first.value);
    EXPECT_TRUE(stopped.flag);

    prepare(city);
    ASSERT_TRUE(runJob(city, mode_betweenness));
    const Shown again = Shown::of(city, mode_betweenness);
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.raw, first.raw);
    EXPECT_EQ(again.value, first.value);
}
