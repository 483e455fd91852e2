// The clusterings under a stop, their progress, and the k-means++ seeding where some items cannot be
// reached.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <set>
#include <thread>

#include "cluster.h"
#include "cluster_distances.h"
#include "common/prompt_stop.h"
#include "common/stop_watch.h"
#include "element.h"
#include "graph_fixture.h"
#include "kmeans.h"
#include "origin_runner.h"
#include "progress.h"
#include "random_source.h"
#include "ward.h"

using namespace NetworkTool;

namespace {

void grid(TestGraph& g, int side) {
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) g.node(c, r);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            // Uneven costs, so that few distances tie.
            const double w = 1.0 + 0.001 * ((r * 31 + c * 17) % 97);
            if (c + 1 < side) g.edge(r * side + c, r * side + c + 1, w);
            if (r + 1 < side) g.edge(r * side + c, (r + 1) * side + c, w + 0.0005);
        }
}

ElementLayer layerOf(const std::vector<Node*>& nodes) {
    ElementLayer layer;
    for (Node* n : nodes) {
        Element e(n->_pos, QString());
        e._nearest = n;
        layer.elements.append(e);
    }
    return layer;
}

enum class Method { Kmeans, KmeansPP, Ward, WardEuclid };

struct StopCase {
    const char* name;
    Method method;
    bool kept;  // the item distances kept for the run, or searched again where needed
};

const StopCase kStopCases[] = {
    {"kmeans", Method::Kmeans, true},
    {"kmeans_searched", Method::Kmeans, false},
    {"kmeans_pp", Method::KmeansPP, true},
    {"kmeans_pp_searched", Method::KmeansPP, false},
    {"ward", Method::Ward, true},
    {"ward_searched", Method::Ward, false},
    {"ward_euclid", Method::WardEuclid, true},
};

class ClusterStop : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _previous = QDir::currentPath();
        QDir::setCurrent(_dir.path());
    }
    void TearDown() override {
        QDir::setCurrent(_previous);
        setKeptClusterDistances(0);
        setMeasureThreadCount(0);
    }
    QTemporaryDir _dir;
    QString _previous;
};

}  // namespace

// A stop requested while the clustering runs, at several points of it, on one thread and on several:
// the job ends within the stop budget of CPU time after the request and returns nothing; the network
// Ward clustering publishes no further grouping after the request (at most the one under way when it
// came).
TEST_P(ClusterStop, ServedPromptlyAndNothingPublished) {
    const StopCase& c = GetParam();
    TestGraph g;
    grid(g, 90);
    std::vector<Node*> items;
    for (std::size_t i = 0; i < g.n.size(); i += 9) items.push_back(g.n[i]);
    const ElementLayer layer = layerOf(items);
    if (!c.kept) setKeptClusterDistances(1);
    for (int threads : {1, 4})
        for (double at : {0.5, 20.0, 60.0}) {
            SCOPED_TRACE(std::to_string(threads) + " thread(s), stop at " + std::to_string(at) + " %");
            setMeasureThreadCount(threads);
            Progress progress;
            StopWatch watch(&progress);
            std::vector<PCluster> published;
            std::atomic<int> publishedAfter{0};
            std::vector<Cluster> result{Cluster()};
            std::atomic<bool> done{false};
            std::thread worker([&] {
                WorkerScope watched(watch);
                RandomSource random(3);
                switch (c.method) {
                    case Method::Kmeans:
                        result = kmeans(g.net, layer, 8, &progress, false, &random);
                        break;
                    case Method::KmeansPP:
                        result = kmeans_pp(g.net, layer, 8, &progress, &random);
                        break;
                    case Method::Ward:
                        result = ward(g.net, layer, 8, &progress, &published, nullptr, [&] {
                            if (progress.stopRequested()) ++publishedAfter;
                        });
                        break;
                    case Method::WardEuclid:
                        result = wardEuclid(g.net, layer, 8, &progress);
                        break;
                }
                done = true;
            });
            while (!done && progress.value() < at)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const StopRecord stop = watch.stop([&] {
                progress.requestStop();
                worker.join();
            });
            if (!stop.runningAtRequest) continue;  // ended before the stop came: nothing to judge
            EXPECT_TRUE(servedPromptly(stop));
            EXPECT_TRUE(result.empty());
            EXPECT_LE(publishedAfter.load(), 1);
        }
}

INSTANTIATE_TEST_SUITE_P(Methods, ClusterStop, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The progress of the network k-means variants moves while the items are searched and the groups
// formed, never goes back, and ends at 100.
TEST(ClusterProgress, MovesThroughSeedingAndAssignment) {
    TestGraph g;
    grid(g, 40);
    std::vector<Node*> items;
    for (std::size_t i = 0; i < g.n.size(); i += 4) items.push_back(g.n[i]);
    const ElementLayer layer = layerOf(items);
    for (bool kept : {true, false})
        for (bool pp : {false, true}) {
            SCOPED_TRACE(std::string(pp ? "kmeans_pp" : "kmeans") + (kept ? " kept" : " searched"));
            setKeptClusterDistances(kept ? 0 : 1);
            Progress progress;
            std::atomic<bool> done{false};
            std::vector<double> seen;
            std::thread worker([&] {
                RandomSource random(5);
                if (pp)
                    kmeans_pp(g.net, layer, 6, &progress, &random);
                else
                    kmeans(g.net, layer, 6, &progress, false, &random);
                done = true;
            });
            while (!done) {
                const double p = progress.value();
                if (seen.empty() || p != seen.back()) seen.push_back(p);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            worker.join();
            seen.push_back(progress.value());
            EXPECT_DOUBLE_EQ(seen.back(), 100.0);
            EXPECT_GE(seen.size(), 5u);
            for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << i;
        }
    setKeptClusterDistances(0);
}

// A street grid with items all over it, and further items that no grid node can reach: a one-way
// street leads out of the grid into a dead end (the items on it are reached but never left), and a
// separate piece the grid never reaches. Whatever item is drawn first, k-means++ seeds as many
// clusters as asked for; where fewer items can be seeded than asked, it says how many.
TEST(KmeansPlusPlus, SeedsKWhenTheFirstDrawCannotBeReachedFromTheOthers) {
    TestGraph g;
    grid(g, 6);  // nodes 0..35
    const int spur = static_cast<int>(g.n.size());
    g.node(10, 0);  // 36: entered from the grid, never left
    g.node(11, 0);  // 37
    g.edge(5, spur, 1.0, DBL_MAX);
    g.edge(spur, spur + 1, 1.0);
    const int island = static_cast<int>(g.n.size());
    g.node(20, 20);  // 38 - 39: a piece of its own
    g.node(21, 20);
    g.edge(island, island + 1, 1.0);
    std::vector<Node*> items{g.n[spur], g.n[island], g.n[spur + 1], g.n[island + 1]};
    for (int i = 0; i < 36; i += 3) items.push_back(g.n[static_cast<std::size_t>(i)]);
    const ElementLayer layer = layerOf(items);
    int firstDrawOutside = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomSource peek(seed);
        if (peek.below(static_cast<int>(items.size())) < 4) ++firstDrawOutside;
        RandomSource random(seed);
        QString note;
        const std::vector<Cluster> clusters = kmeans_pp(g.net, layer, 5, nullptr, &random, &note);
        EXPECT_EQ(clusters.size(), 5u);
        EXPECT_TRUE(note.isEmpty()) << note.toStdString();
        // The island's items reach no centre.
        EXPECT_EQ(clusterLabel(g.n[island]), -1.0);
        EXPECT_EQ(clusterLabel(g.n[island + 1]), -1.0);
    }
    EXPECT_GT(firstDrawOutside, 0) << "no seed drew an item outside the grid first";

    // More clusters than the items that can be seeded (the 12 grid items, and the 2 on the dead end
    // while no grid item is a seed): the note says how many were, and there are as many clusters.
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        RandomSource random(seed);
        QString note;
        const std::vector<Cluster> clusters = kmeans_pp(g.net, layer, 20, nullptr, &random, &note);
        const QRegularExpressionMatch m = QRegularExpression("^only (\\d+) of 20 seeds").match(note);
        ASSERT_TRUE(m.hasMatch()) << note.toStdString();
        const int seeded = m.captured(1).toInt();
        EXPECT_GE(seeded, 12);
        EXPECT_LE(seeded, 14);
        EXPECT_FALSE(clusters.empty());
        EXPECT_LE(clusters.size(), static_cast<std::size_t>(seeded));
    }
}
