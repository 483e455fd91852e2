// A whole-network measure computed before is shown again from its stored values: its status names the
// raw range it had when it was computed, never the raw node fields that another measure overwrote or
// that a network file did not keep (a loaded network shows the display range only).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "city.h"
#include "eval_mode.h"
#include "measure_raw_ranges.h"
#include "model_fixtures.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

Node* nodeAt(const cNetwork& net, double x, double y) {
    for (Node* n : net._nodes)
        if (distance3d(n->_pos, {x, 0.0, -y}) < 1e-6) return n;
    return nullptr;
}

// The status without its raw range in brackets.
QString withoutRaw(const QString& status) {
    const int bracket = status.lastIndexOf(QLatin1String(" ("));
    return bracket < 0 ? status : status.left(bracket);
}

class ConventionsCity : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        ASSERT_TRUE(fx.evaluate("finesegments = 0.01; max_pagerank_steps = 20;"));
        ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
        ASSERT_EQ(city._cnetwork._nodes.size(), 10u);
    }
    SettingsFixture fx;
    City city;
};

class MeasureShownAgain : public ConventionsCity, public ::testing::WithParamInterface<int> {};

TEST_P(MeasureShownAgain, AfterALoadOfTheSavedNetworkTheStatusHasNoMadeUpRawRange) {
    const int mode = GetParam();
    ASSERT_TRUE(runJob(city, mode));
    const QString status = city._status_text.get();
    ASSERT_NE(status, withoutRaw(status)) << "no raw range: " << qPrintable(status);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("saved.ntwk2");
    city.saveNetwork(path);

    City other;
    ASSERT_TRUE(loadAndWait(other, path));
    ASSERT_TRUE(runJob(other, mode));
    const QString again = other._status_text.get();
    EXPECT_FALSE(again.contains(QLatin1String("(0 ~ 0"))) << qPrintable(again);
    // Degree counts the edges again; the others show their saved values with the display range only.
    EXPECT_EQ(again, mode == mode_degree ? status : withoutRaw(status));
    // Computed again once its flag is reset, the measure has its raw range back.
    other.resetEvaluationFlags();
    ASSERT_TRUE(runJob(other, mode));
    EXPECT_EQ(other._status_text.get(), status);
}

INSTANTIATE_TEST_SUITE_P(WholeNetworkMeasures, MeasureShownAgain,
                         ::testing::Values(int(mode_betweenness), int(mode_degree), int(mode_pagerank),
                                           int(mode_minisum_to_come), int(mode_minisum_to_go),
                                           int(mode_minimax_to_come), int(mode_minimax_to_go)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "mode" + std::to_string(info.param);
                         });

// Two measures that share the raw node fields: the one shown again keeps its own raw range.
struct SharedFields {
    int shown;   // computed, then shown again
    int writer;  // computed in between, writing the same raw fields
};

using MeasureShownAfterAnother = ConventionsCity;

TEST_F(MeasureShownAfterAnother, KeepsItsOwnRawRange) {
    Node* a = nodeAt(city._cnetwork, 0, 0);
    Node* e = nodeAt(city._cnetwork, 200, 0);
    ASSERT_TRUE(a && e);
    const SharedFields cases[] = {
        {mode_minisum_to_come, mode_minisum_to_go},
        {mode_minisum_to_go, mode_minisum_from_o},
        {mode_minimax_to_come, mode_minimax_to_go},
        {mode_betweenness, mode_betweenness_to_destination},
    };
    for (const SharedFields& c : cases) {
        city._network_destinations = {a, e};
        city._network_pickups = {a};
        city._target_node = e;
        ASSERT_TRUE(runJob(city, c.shown));
        const QString status = city._status_text.get();
        city._target_node = e;
        ASSERT_TRUE(runJob(city, c.writer));
        ASSERT_TRUE(runJob(city, c.shown));
        EXPECT_EQ(city._status_text.get(), status) << c.shown << " after " << c.writer;
    }
}

TEST(MeasureRawRangesTest, KeptPerMeasureUntilForgotten) {
    MeasureRawRanges ranges;
    double lo = -1, hi = -1;
    EXPECT_FALSE(ranges.find(evaluated_minisum_to_come, lo, hi));
    ranges.remember(evaluated_minisum_to_come, 2.0, 5.0);
    ranges.remember(evaluated_minisum_to_go, 3.0, 7.0);
    ASSERT_TRUE(ranges.find(evaluated_minisum_to_come, lo, hi));
    EXPECT_EQ(lo, 2.0);
    EXPECT_EQ(hi, 5.0);
    ranges.forget();
    EXPECT_FALSE(ranges.find(evaluated_minisum_to_go, lo, hi));
    EXPECT_EQ(MeasureRawRanges::flagOfMode(mode_degree), -1);  // counted afresh every time
    EXPECT_EQ(MeasureRawRanges::flagOfMode(mode_minisum_from_o), -1);
    EXPECT_EQ(MeasureRawRanges::flagOfMode(mode_betweenness), evaluated_betweenness);
}

}  // namespace
