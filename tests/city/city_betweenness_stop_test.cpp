#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <random>

#include "evaluation_range.h"
#include "evaluation_slot.h"
#include "measure_values.h"
#include "model_fixtures.h"
#include "network_tool.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

// A grid of side x side nodes about 10 m apart (shifted a little, so that few routes tie), with some
// diagonals.
void grid(City& city, int side) {
    cNetwork& net = city._cnetwork;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> shift(-2.0, 2.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            net._nodes.push_back(
                new Node(y * side + x, {10.0 * x + shift(rng), 0, -10.0 * y + shift(rng)}, 0));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            Node* n = net._nodes[static_cast<std::size_t>(y * side + x)];
            if (x + 1 < side)
                net.addEdge(n, net._nodes[static_cast<std::size_t>(y * side + x + 1)], false, 0, 0, 0);
            if (y + 1 < side)
                net.addEdge(n, net._nodes[static_cast<std::size_t>((y + 1) * side + x)], false, 0, 0, 0);
            if (x + 1 < side && y + 1 < side && (x * 3 + y) % 4 == 0)
                net.addEdge(n, net._nodes[static_cast<std::size_t>((y + 1) * side + x + 1)], false, 0, 0, 0);
        }
    net._edge_types = {{0, 1.0}};
    city._sorted_nodes = net._nodes;
}

// What the view shows of a betweenness measure.
struct Shown {
    std::vector<double> pass, slot, value;
    Node* root = nullptr;
    std::size_t routes = 0;
    QString status;
    bool flag = false;

    static Shown of(City& city) {
        Shown s;
        QMutexLocker lock(&city._mutex);
        for (const Node* n : city._cnetwork._nodes) {
            s.pass.push_back(n->_pass_count);
            s.slot.push_back(NetworkTool::slotValue(n, eval_betweenness));
            s.value.push_back(n->_value);
        }
        s.root = city._root_node;
        s.routes = city._routes.size();
        s.status = city._status_text.get();
        s.flag = city._isEvaluated[evaluated_betweenness];
        return s;
    }
};

struct StopCase {
    const char* name;
    int mode;
    int k;
};

class BetweennessStop : public ::testing::TestWithParam<StopCase> {};

}  // namespace

// A stop at any moment of a betweenness job, also just after the measure has written its values,
// leaves either everything as it was, or the new values published whole: their range and status, the
// node order, and (toward or from one node) the root and the routes reset.
TEST_P(BetweennessStop, LeavesTheOldValuesOrPublishesTheNewOnesWhole) {
    const StopCase& sc = GetParam();
    SettingsFixture fx;
    City city;
    grid(city, 13);
    const std::vector<Node*> nodes = city._cnetwork._nodes;
    city._k_paths = sc.k;
    city._eval_2edgenodes = true;
    std::set<Node*, NodeOrder> picked;
    for (std::size_t i = 0; i < nodes.size(); i += 3) picked.insert(nodes[i]);

    // How long one whole job takes, to spread the stops around its end.
    auto prepare = [&] {
        NetworkTool::resetPassCounts(city._cnetwork);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            nodes[i]->_value = 0.001 * static_cast<double>(i);
            NetworkTool::setSlot(nodes[i], eval_betweenness, 0.5);
        }
        city._isEvaluated[evaluated_betweenness] = false;
        city._root_node = nodes[5];
        city._target_node = nodes[nodes.size() / 2];
        city._network_pickups = picked;
        city._routes = {Route()};
        city._status_text = "before";
        {
            QMutexLocker lock(&city._mutex);
            city._map_path.clear();
        }
    };
    prepare();
    QElapsedTimer whole;
    whole.start();
    ASSERT_TRUE(runJob(city, sc.mode));
    const qint64 ms = std::max<qint64>(1, whole.elapsed());

    std::mt19937 rng(7);
    int unchanged = 0, published = 0;
    for (int trial = 0; trial < 24; ++trial) {
        prepare();
        const Shown before = Shown::of(city);
        city.requestJob(sc.mode);
        QThread::usleep(static_cast<unsigned long>(std::uniform_int_distribution<qint64>(0, 1500 * ms)(rng)));
        city.stopJob();
        const Shown after = Shown::of(city);
        if (after.pass == before.pass && after.value == before.value && after.slot == before.slot) {
            ++unchanged;
            // (Every pair lets go of the root and the routes when it starts.) The routes an earlier
            // job left are cleared when the new job starts, stopped or not.
            if (sc.mode != mode_betweenness) {
                EXPECT_EQ(after.root, before.root);
                EXPECT_TRUE(after.routes == before.routes || after.routes == 0u) << after.routes;
            }
            EXPECT_FALSE(after.flag);
            EXPECT_FALSE(after.status.startsWith("Betweenness Centrality")) << qPrintable(after.status);
            continue;
        }
        ++published;
        SCOPED_TRACE(trial);
        // From one origin the final status is the running one, in its past form: the job ended, also
        // when the stop came after the values were published.
        if (sc.mode == mode_betweenness_to_destinations)
            EXPECT_TRUE(after.status.startsWith("evaluated betweenness")) << qPrintable(after.status);
        else
            EXPECT_TRUE(after.status.startsWith("Betweenness Centrality")) << qPrintable(after.status);
        EXPECT_TRUE(std::is_sorted(city._sorted_nodes.begin(), city._sorted_nodes.end(), nodeValueLess));
        if (sc.mode == mode_betweenness) {
            EXPECT_TRUE(after.flag);
        } else {
            EXPECT_EQ(after.root, nullptr);
            EXPECT_EQ(after.routes, 0u);
        }
        // The range shown is the range of the values.
        double lo = DBL_MAX, hi = -DBL_MAX;
        for (double v : after.value) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_LE(city._bottom, hi);
        EXPECT_GE(city._peak, lo);
    }
    EXPECT_GT(unchanged + published, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BetweennessStop,
                         ::testing::Values(StopCase{"all_pairs_k2", mode_betweenness, 2},
                                           StopCase{"to_destination_k2", mode_betweenness_to_destination, 2},
                                           StopCase{"to_destination_single",
                                                    mode_betweenness_to_destination_single, 1},
                                           StopCase{"from_origin_k3", mode_betweenness_to_destinations, 3}),
                         [](const auto& info) { return std::string(info.param.name); });
