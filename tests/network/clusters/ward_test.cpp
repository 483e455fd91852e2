#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTextStream>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <thread>

#include "cluster.h"
#include "common/stop_watch.h"
#include "element.h"
#include "graph_fixture.h"
#include "progress.h"
#include "ward.h"

using namespace NetworkTool;

namespace {

// Two chains of four nodes, 1 apart, joined by one long street:
//
//   0 - 1 - 2 - 3 ======(100)====== 4 - 5 - 6 - 7
void twoTowns(TestGraph& g) {
    for (int i = 0; i < 4; ++i) g.node(i, 0);
    for (int i = 0; i < 4; ++i) g.node(200 + i, 0);
    for (int i = 0; i < 3; ++i) {
        g.edge(i, i + 1, 1.0);
        g.edge(4 + i, 5 + i, 1.0);
    }
    g.edge(3, 4, 100.0);
}

// A side x side grid of unit streets: every distance comes in many equal copies.
void grid(TestGraph& g, int side) {
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) g.node(c, r);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) g.edge(r * side + c, r * side + c + 1, 1.0);
            if (r + 1 < side) g.edge(r * side + c, (r + 1) * side + c, 1.0);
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

std::vector<std::set<int>> memberIds(const std::vector<Cluster>& clusters) {
    std::vector<std::set<int>> ids;
    for (const Cluster& c : clusters) {
        std::set<int> s;
        for (const Node* n : c._nodes) s.insert(n->_id);
        ids.push_back(s);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Runs in a fresh working folder, where the network variant writes its merge log.
class WardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _previous = QDir::currentPath();
        QDir::setCurrent(_dir.path());
    }
    void TearDown() override { QDir::setCurrent(_previous); }
    QStringList logLines() const {
        QFile f(_dir.filePath(kWardLogFile));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    std::vector<Cluster> run(TestGraph& g, const ElementLayer& layer, int k, bool euclid,
                             std::vector<PCluster>* published = nullptr) {
        std::vector<PCluster> local;
        return euclid ? wardEuclid(g.net, layer, k, &_progress)
                      : ward(g.net, layer, k, &_progress, published ? published : &local);
    }

    QTemporaryDir _dir;
    QString _previous;
    Progress _progress;
};

}  // namespace

TEST_F(WardTest, FindsTwoSeparatedTownsOnTheNetworkAndInThePlane) {
    for (bool euclid : {false, true}) {
        SCOPED_TRACE(euclid);
        TestGraph g;
        twoTowns(g);
        std::vector<PCluster> published;
        const std::vector<Cluster> clusters = run(g, layerOf(g.n), 2, euclid, &published);
        EXPECT_EQ(memberIds(clusters), (std::vector<std::set<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}}));
        EXPECT_DOUBLE_EQ(_progress.value(), 100.0);
        ASSERT_EQ(clusters.size(), 2u);
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            const Cluster& c = clusters[i];
            EXPECT_EQ(c._id, int(i));
            EXPECT_EQ(c._no_branch, euclid);
            EXPECT_EQ(c._branch.size(), euclid ? 0u : 3u);
            for (const Node* n : c._nodes) EXPECT_EQ(clusterLabel(n), double(i));
        }
        EXPECT_DOUBLE_EQ(clusters[0]._center->_value, 0.0);
        EXPECT_DOUBLE_EQ(clusters[1]._center->_value, 1.0);
        if (!euclid) {
            // The published grouping is the final one.
            ASSERT_EQ(published.size(), 2u);
            for (std::size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(published[i]._center, clusters[i]._center);
                EXPECT_EQ(published[i]._nodes.size(), 4u);
            }
        }
    }
}

TEST_F(WardTest, ReachesExactlyKOnATiedGrid) {
    // Equal merge costs everywhere: every candidate is kept, and each k from 1 to the item count is met.
    for (bool euclid : {false, true}) {
        for (int k = 1; k <= 16; ++k) {
            SCOPED_TRACE(std::to_string(k) + (euclid ? " euclid" : " network"));
            TestGraph g;
            grid(g, 4);
            const std::vector<Cluster> clusters = run(g, layerOf(g.n), k, euclid);
            // The grid starts with at most 16 clusters (pairs for the network variant) and keeps them
            // when k is not below their number.
            std::size_t members = 0;
            for (const Cluster& c : clusters) members += c._nodes.size();
            EXPECT_EQ(members, 16u);
            if (k <= 8) {
                EXPECT_EQ(clusters.size(), std::size_t(k));
            } else {
                EXPECT_LE(clusters.size(), std::size_t(k));
                EXPECT_GE(clusters.size(), 8u);
            }
        }
    }
}

TEST_F(WardTest, WritesTwoCountLinesPerMergeAndForTheEnd) {
    TestGraph g;
    twoTowns(g);
    run(g, layerOf(g.n), 2, false);
    // Initial clusters: the single items 2, 3, 6 and 7, then the mutual pairs {0, 1} and {4, 5}.
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 10);  // four merges and the final state
    EXPECT_EQ(lines[0], "6: ");
    EXPECT_EQ(lines[1], "1 1 1 1 2 2 ");
    EXPECT_EQ(lines[2], "5: ");
    EXPECT_EQ(lines[8], "2: ");
    EXPECT_EQ(lines[9], "4 4 ");
    for (int i = 0; i < lines.size(); i += 2) EXPECT_TRUE(lines[i].endsWith(": ")) << i;

    // Appended, never truncated; k equal to the starting count writes only the final state.
    TestGraph h;
    twoTowns(h);
    run(h, layerOf(h.n), 6, false);
    const QStringList more = logLines();
    ASSERT_EQ(more.size(), 12);
    EXPECT_EQ(more[10], "6: ");
    EXPECT_EQ(more[11], "1 1 1 1 2 2 ");
    // The straight-line variant writes no file.
    run(h, layerOf(h.n), 2, true);
    EXPECT_EQ(logLines().size(), 12);
}

TEST_F(WardTest, ALogThatCannotBeOpenedIsNoFailure) {
    ASSERT_TRUE(QDir(_dir.path()).mkdir(kWardLogFile));  // a folder where the file should be
    TestGraph g;
    twoTowns(g);
    const std::vector<Cluster> clusters = run(g, layerOf(g.n), 2, false);
    EXPECT_EQ(clusters.size(), 2u);
}

TEST_F(WardTest, DegenerateLayers) {
    struct Case {
        const char* name;
        std::vector<int> items;
        int k;
        std::size_t clusters;
    };
    const Case cases[] = {
        {"empty layer", {}, 2, 0},
        {"one item", {3}, 1, 1},
        {"one item, k above", {3}, 4, 1},
        {"all on one node", {5, 5, 5}, 2, 1},
        {"k is 0", {0, 1, 6}, 0, 0},
        {"k is negative", {0, 1, 6}, -1, 0},
        // 0 and 2 are each other's nearest: two starting clusters, kept.
        {"k above the item count", {0, 2, 7}, 9, 2},
    };
    for (const Case& c : cases)
        for (bool euclid : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (euclid ? " euclid" : " network"));
            TestGraph g;
            twoTowns(g);
            std::vector<Node*> nodes;
            for (int i : c.items) nodes.push_back(g.n[i]);
            const std::vector<Cluster> clusters = run(g, layerOf(nodes), c.k, euclid);
            EXPECT_EQ(clusters.size(), c.clusters);
            if (!clusters.empty()) {
                EXPECT_DOUBLE_EQ(clusters.back()._center->_value, 1.0);
            }
        }
}

//   4 <-- 0 - 1 - 2 --> 3     (3 and 4 can be entered, never left)
TEST_F(WardTest, ItemsThatReachNothingStillEndInKClusters) {
    for (bool euclid : {false, true})
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(std::to_string(k) + (euclid ? " euclid" : " network"));
            TestGraph g;
            g.nodes(5);
            g.edge(0, 1, 1.0);
            g.edge(1, 2, 1.0);
            g.edge(2, 3, 1.0, DBL_MAX);
            g.edge(0, 4, 1.0, DBL_MAX);
            const std::vector<Cluster> clusters = run(g, layerOf(g.n), k, euclid);
            std::size_t members = 0;
            for (const Cluster& c : clusters) {
                members += c._nodes.size();
                EXPECT_NE(c._center, nullptr);
            }
            EXPECT_EQ(members, 5u);
            EXPECT_EQ(clusters.size(), std::size_t(k));
        }
}

TEST(ClusterPair, EqualCostsAreAllKept) {
    TestGraph g;
    g.nodes(3);
    Cluster a(0, g.n[0], g.net), b(1, g.n[1], g.net), c(2, g.n[2], g.net);
    std::multiset<ClusterPair> set;
    set.emplace(&a, &b, 1.0);
    set.emplace(&b, &c, 1.0);
    set.emplace(&a, &c, 0.5);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set.begin()->_cost, 0.5);
    // Among equal costs the pair of lower ids comes first.
    EXPECT_EQ(*std::next(set.begin())->_pair.begin(), &a);
}

TEST(Cluster, OverlapHelpersAndMerge) {
    TestGraph g;
    twoTowns(g);
    Cluster a(0, g.n[0], g.net);
    a.addNode(g.n[1], g.net);
    Cluster b(1, g.n[2], g.net);
    b.addNode(g.n[1], g.net);
    EXPECT_EQ(a.commonNode(b), g.n[1]);
    EXPECT_EQ(a._node_list, (std::vector<Node*>{g.n[0], g.n[1]}));
    EXPECT_DOUBLE_EQ(a._centroid.x, 0.5);
    b._nodes.erase(g.n[1]);
    EXPECT_EQ(a.commonNode(b), nullptr);
    const auto merged = a.mergedCost(g.net, b, true);
    a.merge(g.net, b, true);
    EXPECT_TRUE(b._nodes.empty());
    EXPECT_EQ(a._nodes.size(), 3u);
    EXPECT_DOUBLE_EQ(a._cost, merged.first);
    EXPECT_DOUBLE_EQ(a._cost, 2.0);  // 1 + 0 + 1 around x = 1
    EXPECT_EQ(a._center, g.n[1]);
    EXPECT_DOUBLE_EQ(a._centroid.x, 1.0);
}

namespace {

// The straight-line Ward clustering as plainly as it can be written: every pair's merge cost formed
// afresh from the member sets in every round. Returns the clusters' member sets and centres in list
// order.
std::vector<std::pair<std::set<int>, Node*>> plainWardEuclid(TestGraph& g, const std::vector<Node*>& items,
                                                             int k) {
    std::vector<std::unique_ptr<Cluster>> list;
    for (std::size_t a = 0; a < items.size(); ++a) {
        int nearest = -1;
        double best = DBL_MAX;
        for (std::size_t b = 0; b < items.size(); ++b) {
            const double d = distance3d(items[a]->_pos, items[b]->_pos);
            if (b != a && d < best) best = d, nearest = int(b);
        }
        list.push_back(std::make_unique<Cluster>(int(list.size()), items[a], g.net));
        if (nearest >= 0) list.back()->addNode(items[nearest], g.net);
    }
    for (bool shared = true; shared;) {
        shared = false;
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            Cluster& a = *list[i];
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                Cluster& b = *list[j];
                Node* m = a.commonNode(b);
                if (!m) continue;
                shared = true;
                if (distance3d(a._centroid, m->_pos) < distance3d(b._centroid, m->_pos))
                    b._nodes.erase(m);
                else
                    a._nodes.erase(m);
                break;
            }
        }
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& c) { return c->_nodes.empty(); }),
                   list.end());
    }
    while (list.size() > std::size_t(k)) {
        double best = DBL_MAX;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                const double v =
                    list[i]->mergedCost(g.net, *list[j], true).first - list[i]->_cost - list[j]->_cost;
                if (v < best) best = v, bi = i, bj = j;
            }
        if (best == DBL_MAX) break;
        list[bi]->merge(g.net, *list[bj], true);
        list.erase(list.begin() + long(bj));
    }
    std::vector<std::pair<std::set<int>, Node*>> out;
    for (const auto& c : list) {
        std::set<int> ids;
        for (const Node* n : c->_nodes) ids.insert(n->_id);
        out.emplace_back(ids, c->_center);
    }
    return out;
}

}  // namespace

// Random points on a street chain, with integer coordinates so that equal distances and equal merge
// costs are common: the clustering with kept merge costs makes exactly the merges of the plain one.
TEST_F(WardTest, StraightLineMergesMatchThePlainAllPairsClustering) {
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> coordinate(0, 12);
        TestGraph g;
        const int count = 30 + int(seed % 7);
        for (int i = 0; i < count; ++i) g.node(coordinate(rng), coordinate(rng));
        for (int i = 0; i + 1 < count; ++i)
            g.edge(i, i + 1, 1.0 + distance3d(g.n[i]->_pos, g.n[i + 1]->_pos));
        std::vector<Node*> items;
        for (Node* n : g.n)
            if (std::find_if(items.begin(), items.end(), [&](Node* m) { return m->_pos == n->_pos; }) ==
                items.end())
                items.push_back(n);
        for (int k : {1, 3, 7}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " k " + std::to_string(k));
            const auto expected = plainWardEuclid(g, items, k);
            // With every pair's cost kept, and with costs formed again where needed.
            for (std::size_t cached : {kWardEuclidCachedClusters, std::size_t(0)}) {
                const std::vector<Cluster> clusters = wardEuclid(g.net, layerOf(items), k, nullptr, cached);
                ASSERT_EQ(clusters.size(), expected.size());
                for (std::size_t i = 0; i < clusters.size(); ++i) {
                    std::set<int> ids;
                    for (const Node* n : clusters[i]._nodes) ids.insert(n->_id);
                    EXPECT_EQ(ids, expected[i].first) << i << " cached " << cached;
                    EXPECT_EQ(clusters[i]._center, expected[i].second) << i << " cached " << cached;
                }
            }
        }
    }
}

TEST_F(WardTest, PublishesTheGroupingAfterEveryMerge) {
    TestGraph g;
    twoTowns(g);
    std::vector<PCluster> published;
    std::vector<std::size_t> counts;
    QMutex mutex;
    const std::vector<Cluster> clusters = ward(g.net, layerOf(g.n), 2, nullptr, &published, &mutex, [&]() {
        EXPECT_TRUE(mutex.tryLock());  // published outside the lock
        mutex.unlock();
        counts.push_back(published.size());
    });
    // The six starting clusters, then one record fewer with every merge.
    EXPECT_EQ(counts, (std::vector<std::size_t>{6, 5, 4, 3, 2}));
    EXPECT_EQ(clusters.size(), 2u);
}

TEST_F(WardTest, DisplayValuesStepByOneOverTheClusterCountAndTheLastIsOne) {
    for (bool euclid : {false, true}) {
        SCOPED_TRACE(euclid);
        TestGraph g;
        twoTowns(g);
        const std::vector<Cluster> clusters = run(g, layerOf(g.n), 3, euclid);
        ASSERT_EQ(clusters.size(), 3u);
        const double expected[3] = {0.0, 1.0 / 3.0, 1.0};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(clusters[i]._center->_value, expected[i]) << i;
            for (const Node* n : clusters[i]._nodes) EXPECT_DOUBLE_EQ(n->_value, expected[i]) << i;
        }
    }
}

// Random street graphs, some streets one-way: every network cluster is centred on a node with the
// least sum of distances from its members, as a search from each member finds it (equal up to the
// rounding of the sums, which may pick another of several equally central nodes), or on its first
// member when no node is reached from all of them.
TEST_F(WardTest, NetworkCentresAreMediansOfTheMembers) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed)
        for (bool integerCosts : {true, false}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (integerCosts ? " integer" : " real"));
            TestGraph g;
            randomGraph(g, 40, 25, seed, integerCosts, false);
            std::vector<Node*> items;
            for (std::size_t i = 0; i < g.n.size(); i += 2) items.push_back(g.n[i]);
            for (int k : {2, 5}) {
                const std::vector<Cluster> clusters = run(g, layerOf(items), k, false);
                ASSERT_EQ(clusters.size(), std::size_t(k));
                for (const Cluster& c : clusters) {
                    Node* median = medianNodeOfSet(g.net, c._nodes);
                    if (!median || c._nodes.size() == 1) {
                        EXPECT_EQ(c._center, *c._nodes.begin()) << c._id;
                        continue;
                    }
                    const double least = median->_sum_distance;
                    if (integerCosts)
                        EXPECT_EQ(c._center, median) << c._id;
                    else
                        EXPECT_NEAR(c._center->_sum_distance, least, 1e-12 * least) << c._id;
                }
            }
        }
}

// The network variant reports progress through all its phases: the nearest pairs (before the first
// grouping is published), the merge candidates and every merge; it never goes back and ends at 100.
TEST_F(WardTest, NetworkProgressMovesBeforeTheFirstMergeAndWithEveryMerge) {
    TestGraph g;
    grid(g, 12);
    std::vector<PCluster> published;
    std::vector<double> seen;
    const std::vector<Cluster> clusters =
        ward(g.net, layerOf(g.n), 3, &_progress, &published, nullptr, [&]() { seen.push_back(_progress.value()); });
    ASSERT_EQ(clusters.size(), 3u);
    ASSERT_GE(seen.size(), 3u);
    // The first grouping comes after one search per item: some progress, far from the end.
    EXPECT_GT(seen.front(), 1.0);
    EXPECT_LT(seen.front(), 30.0);
    // The candidates are formed before the first merge: that merge is further on than one merge's step.
    const double mergeStep = (100.0 - seen[1]) / double(seen.size() - 2);
    EXPECT_GT(seen[1] - seen[0], mergeStep);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << i;
    EXPECT_DOUBLE_EQ(seen.back(), 100.0);
}

// The straight-line variant spends most of its time forming the starting clusters (two network
// searches per item): the progress moves while it does, long before the merges, and never goes back.
// How far the run is, is counted in the worker's CPU time, which a busy machine does not stretch.
TEST_F(WardTest, StraightLineProgressMovesWhileTheStartingClustersForm) {
    TestGraph g;
    grid(g, 60);
    std::vector<Node*> items;
    for (std::size_t i = 0; i < g.n.size(); i += 3) items.push_back(g.n[i]);
    const ElementLayer layer = layerOf(items);
    std::atomic<bool> done{false};
    std::vector<Cluster> clusters;
    StopWatch watch(&_progress);
    std::thread worker([&] {
        WorkerScope watched(watch);
        clusters = wardEuclid(g.net, layer, 4, &_progress);
        done = true;
    });
    std::vector<double> seen;
    double firstMoveCpuMs = -1.0;  // the worker's CPU time when the progress was first seen to move
    while (!done) {
        const double p = _progress.value();
        if (p > 0.0 && seen.empty()) firstMoveCpuMs = watch.workerCpuMs();
        if (p > 0.0 && (seen.empty() || p != seen.back())) seen.push_back(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    const double totalCpuMs = watch.lastJobCpuMs();
    if (firstMoveCpuMs < 0.0) firstMoveCpuMs = totalCpuMs;  // seen only after the end
    ASSERT_EQ(clusters.size(), 4u);
    EXPECT_DOUBLE_EQ(_progress.value(), 100.0);
    ASSERT_FALSE(seen.empty());
    // The merges come last and take a small part of the run: a progress that only they moved would
    // first move late in it.
    EXPECT_LT(firstMoveCpuMs, totalCpuMs / 2)
        << "the progress stood still while the clusters formed (" << totalCpuMs << " ms of CPU time)";
    EXPECT_GE(seen.size(), 3u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], seen[i - 1]) << i;
    }
}
