// The measures that search from every origin give the same doubles for one thread and for eight, on
// a real model: closeness (mini-sum and mini-max, both ways), single-path betweenness (directional
// and not) and the catchment areas of several seeds.
#include <gtest/gtest.h>

#include <QFile>
#include <QMutex>
#include <cfloat>
#include <cstring>
#include <vector>

#include "betweenness.h"
#include "closeness.h"
#include "model_fixtures.h"
#include "node.h"
#include "origin_runner.h"
#include "progress.h"
#include "settings_test_util.h"
#include "spheres.h"

namespace {

const QString kPiedmont = QStringLiteral(ORLAQUIN_DATA_DIR "/piedmont.3dm");

// Runs each all-origin measure on net with the given thread count and appends, measure by measure,
// one chosen field and then _value for every node in node order, so two runs line up value by
// value.
std::vector<double> measures(cNetwork& net, int threads) {
    NetworkTool::setMeasureThreadCount(threads);
    std::vector<double> out;
    auto keep = [&](auto field) {
        for (const Node* n : net._nodes) out.push_back(field(n));
        for (const Node* n : net._nodes) out.push_back(n->_value);
    };
    // toGo false and then true covers both directions of mini-sum and mini-max closeness.
    for (bool toGo : {false, true}) {
        NetworkTool::MiniSum_Centrality(net, nullptr, false, toGo);
        keep([](const Node* n) { return n->_sum_distance; });
        NetworkTool::MiniMax_Centrality(net, nullptr, true, toGo);
        keep([](const Node* n) { return n->_max_distance; });
    }
    for (bool directional : {true, false}) {
        NetworkTool::RouteBuffer routes;
        QMutex mutex;
        PathCache cache;
        Progress progress;
        EXPECT_TRUE(NetworkTool::Betweenness_Centrality(
            NetworkTool::BetweennessOptions().routes(1, 0.0).directional(directional), net, &progress, routes,
            mutex, cache));
        keep([](const Node* n) { return n->_pass_count; });
    }
    std::vector<Node*> seeds;
    // The step is a sixth of the node count; with 1200 nodes it is 200, giving seeds 0, 200, …,
    // 1000, six in all.
    for (size_t i = 0; i < net._nodes.size(); i += net._nodes.size() / 6) seeds.push_back(net._nodes[i]);
    for (bool forward : {true, false}) {
        EXPECT_TRUE(NetworkTool::sphereDivision(forward, net, seeds, nullptr, true, -1, DBL_MAX));
        // Each node's labels are appended before the weights, so label order also has to match
        // between runs.
        for (const Node* n : net._nodes) out.insert(out.end(), n->_labels.begin(), n->_labels.end());
        keep([](const Node* n) { return n->_weight; });
    }
    // Sets the thread count back to 0 so that later tests do not run with 1 or 8.
    NetworkTool::setMeasureThreadCount(0);
    return out;
}

}  // namespace

TEST(AllOriginMeasures, OneAndEightThreadsGiveTheSameBitsOnARealModel) {
    if (!QFile::exists(kPiedmont)) GTEST_SKIP() << "no real models here";
    SettingsFixture fx;
    City city;
    ASSERT_TRUE(loadAndWait(city, kPiedmont));
    ASSERT_GT(city._cnetwork._nodes.size(), 1000u);
    // Both runs use the same loaded network; the second overwrites the node fields the first
    // wrote.
    const std::vector<double> one = measures(city._cnetwork, 1);
    const std::vector<double> eight = measures(city._cnetwork, 8);
    ASSERT_EQ(one.size(), eight.size());
    // memcmp compares bit patterns, so 0.0 against -0.0 fails and equal NaNs pass, unlike ==.
    for (size_t i = 0; i < one.size(); ++i)
        ASSERT_EQ(std::memcmp(&one[i], &eight[i], sizeof(double)), 0)
            << "value " << i << ": " << one[i] << " vs " << eight[i];
}
