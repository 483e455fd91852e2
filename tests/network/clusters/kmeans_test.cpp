#include <gtest/gtest.h>

#include <cfloat>

#include "cluster.h"
#include "element.h"
#include "graph_fixture.h"
#include "kmeans.h"
#include "progress.h"
#include "random_source.h"

using namespace NetworkTool;

namespace {

// Two chains of four nodes, 1 apart, joined by one long street:
//
//   0 - 1 - 2 - 3 ======(100)====== 4 - 5 - 6 - 7
//   x: 0   1   2   3                200 201 202 203
void twoTowns(TestGraph& g) {
    for (int i = 0; i < 4; ++i) g.node(i, 0);
    for (int i = 0; i < 4; ++i) g.node(200 + i, 0);
    for (int i = 0; i < 3; ++i) {
        g.edge(i, i + 1, 1.0);
        g.edge(4 + i, 5 + i, 1.0);
    }
    g.edge(3, 4, 100.0);
}

ElementLayer layerOf(const std::vector<Node*>& nodes) {
    ElementLayer layer;
    layer.name = "cluster";
    for (Node* n : nodes) {
        Element e(n->_pos, QString::number(n->_id));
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

const std::vector<std::set<int>> kTowns{{0, 1, 2, 3}, {4, 5, 6, 7}};

}  // namespace

TEST(RandomSource, SameSeedSameDrawsAndUnitBelowOne) {
    RandomSource a(7), b(7);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(a.next(), b.next());
        const double u = a.unit();
        b.unit();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
        EXPECT_LT(a.below(3), 3);
        b.below(3);
    }
}

TEST(Kmeans, FindsTwoSeparatedTownsInEveryVariant) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        TestGraph g;
        twoTowns(g);
        const ElementLayer layer = layerOf(g.n);
        RandomSource random(seed);
        Progress progress;
        struct Run {
            const char* name;
            std::vector<Cluster> clusters;
        };
        for (int variant = 0; variant < 2; ++variant) {
            const Run run = variant == 0
                                ? Run{"kmeans_pp", kmeans_pp(g.net, layer, 2, &progress, &random)}
                                : Run{"seeded", kmeans_pp(g.net, layer, {g.n[0], g.n[7]}, 2, &progress)};
            SCOPED_TRACE(run.name);
            ASSERT_EQ(run.clusters.size(), 2u);
            EXPECT_EQ(memberIds(run.clusters), kTowns);
            for (const Cluster& c : run.clusters) {
                EXPECT_FALSE(c._no_branch);
                // One branch from the centre to every other member, along the chain.
                EXPECT_EQ(c._branch.size(), 3u);
                for (const Route& r : c._branch) EXPECT_EQ(r._first, c._center);
                // The medoid of a chain of four is one of its two middle nodes.
                EXPECT_TRUE(c._center->_id % 4 == 1 || c._center->_id % 4 == 2) << c._center->_id;
                for (const Node* n : c._nodes) EXPECT_EQ(clusterLabel(n), c._center->_id);
            }
            EXPECT_DOUBLE_EQ(run.clusters[0]._center->_value, 0.0);
            EXPECT_DOUBLE_EQ(run.clusters[1]._center->_value, 1.0);
        }
    }
}

TEST(Kmeans, PlainKmeansWithASeedSplitsTheTownsBothWays) {
    // Initial labels are random: a fixed seed gives a fixed, repeatable run.
    for (bool euclid : {false, true}) {
        SCOPED_TRACE(euclid);
        std::vector<std::vector<std::set<int>>> results;
        for (int repeat = 0; repeat < 2; ++repeat) {
            TestGraph g;
            twoTowns(g);
            RandomSource random(11);
            Progress progress;
            const std::vector<Cluster> clusters = kmeans(g.net, layerOf(g.n), 2, &progress, euclid, &random);
            results.push_back(memberIds(clusters));
            EXPECT_DOUBLE_EQ(progress.value(), 100.0);
            for (const Cluster& c : clusters) {
                EXPECT_EQ(c._no_branch, euclid);
                EXPECT_EQ(c._branch.size(), euclid ? 0u : c._nodes.size() - 1);
            }
        }
        EXPECT_EQ(results[0], kTowns);
        EXPECT_EQ(results[1], results[0]);
    }
}

TEST(Kmeans, EuclideanBlobsWithoutStreets) {
    // Two blobs of five points, no edges at all: the straight-line variant needs none.
    TestGraph g;
    const double blob[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.5}};
    for (const auto& p : blob) g.node(p[0], p[1]);
    for (const auto& p : blob) g.node(p[0] + 50, p[1] + 80);
    RandomSource random(5);
    const std::vector<Cluster> clusters = kmeans(g.net, layerOf(g.n), 2, nullptr, true, &random);
    EXPECT_EQ(memberIds(clusters), (std::vector<std::set<int>>{{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}}));
    // Each centre is the node nearest its blob's mean: the middle point.
    std::set<int> centres;
    for (const Cluster& c : clusters) centres.insert(c._center->_id);
    EXPECT_EQ(centres, (std::set<int>{4, 9}));
}

TEST(Kmeans, DegenerateLayers) {
    struct Case {
        const char* name;
        std::vector<int> items;  // node indices of the elements
        int k;
        std::size_t clusters;
        std::size_t firstMembers;
    };
    const Case cases[] = {
        {"empty layer", {}, 3, 0, 0},
        {"one item", {2}, 3, 1, 1},
        {"all on one node", {5, 5, 5}, 2, 1, 1},
        {"k is 0", {0, 1, 6}, 0, 0, 0},
        {"k is negative", {0, 1, 6}, -2, 0, 0},
        {"k above the item count", {0, 7}, 9, 2, 1},
    };
    for (const Case& c : cases) {
        for (int variant = 0; variant < 4; ++variant) {
            SCOPED_TRACE(std::string(c.name) + " variant " + std::to_string(variant));
            TestGraph g;
            twoTowns(g);
            for (Node* n : g.n) n->_labels = {4.0, 2.0};
            std::vector<Node*> nodes;
            for (int i : c.items) nodes.push_back(g.n[i]);
            const ElementLayer layer = layerOf(nodes);
            RandomSource random(3);
            std::vector<Cluster> clusters;
            if (variant < 2)
                clusters = kmeans(g.net, layer, c.k, nullptr, variant == 1, &random);
            else if (variant == 2)
                clusters = kmeans_pp(g.net, layer, c.k, nullptr, &random);
            else
                clusters = kmeans_pp(g.net, layer, {}, c.k, nullptr);
            // With the seeded run and no seeds every item is in one group.
            const std::size_t expected = variant == 3 && c.clusters > 0 ? 1 : c.clusters;
            ASSERT_EQ(clusters.size(), expected);
            if (expected > 0 && variant != 3) {
                EXPECT_EQ(clusters[0]._nodes.size(), c.firstMembers);
            }
            if (c.k >= 1 && c.items.empty()) {
                for (Node* n : g.n) EXPECT_EQ(n->_labels, std::vector<double>{-1.0});
            }
            if (!clusters.empty()) {
                EXPECT_DOUBLE_EQ(clusters.back()._center->_value, 1.0);
            }
        }
    }
}

TEST(Kmeans, OneItemIsItsOwnCentreOnTheNetworkAndTheNearestNodeInThePlane) {
    TestGraph g;
    twoTowns(g);
    // An element whose node lies off the others: the Euclidean centre is the node nearest the item's
    // position, which is the item's own node.
    RandomSource random(1);
    const std::vector<Cluster> net = kmeans(g.net, layerOf({g.n[6]}), 1, nullptr, false, &random);
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(net[0]._center, g.n[6]);
    EXPECT_TRUE(net[0]._branch.empty());
    const std::vector<Cluster> flat = kmeans(g.net, layerOf({g.n[6]}), 1, nullptr, true, &random);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0]._center, g.n[6]);
}

//   4 <-- 0 - 1 - 2 --> 3     (3 and 4 can be entered, never left)
TEST(Kmeans, AnItemThatReachesNoCentreStaysUnassigned) {
    TestGraph g;
    g.nodes(5);
    g.edge(0, 1, 1.0);
    g.edge(1, 2, 1.0);
    g.edge(2, 3, 1.0, DBL_MAX);
    g.edge(0, 4, 1.0, DBL_MAX);
    // No node is reached from every item, so the first group has no median at first.
    const ElementLayer layer = layerOf({g.n[0], g.n[1], g.n[2], g.n[3], g.n[4]});
    RandomSource random(2);
    const std::vector<Cluster> clusters = kmeans(g.net, layer, 1, nullptr, false, &random);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(memberIds(clusters), (std::vector<std::set<int>>{{0, 1, 2}}));
    EXPECT_EQ(clusters[0]._center, g.n[1]);
    EXPECT_EQ(clusterLabel(g.n[3]), -1.0);
    EXPECT_EQ(clusterLabel(g.n[4]), -1.0);

    // k-means++ never draws the item that cannot reach the first seed, and finishes.
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        RandomSource r(seed);
        const std::vector<Cluster> pp = kmeans_pp(g.net, layer, 3, nullptr, &r);
        EXPECT_GE(pp.size(), 1u);
        std::size_t members = 0;
        for (const Cluster& c : pp) members += c._nodes.size();
        EXPECT_LE(members, 5u);
    }
}

TEST(Kmeans, RoulettePickFollowsTheWeights) {
    TestGraph g;
    g.nodes(3);
    g.n[0]->_weight = 0.0;
    g.n[1]->_weight = 3.0;
    g.n[2]->_weight = 1.0;
    RandomSource random(9);
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 4000; ++i) ++counts[roulettePick(g.n, random)->_id];
    EXPECT_EQ(counts[0], 0);
    EXPECT_NEAR(counts[1] / 4000.0, 0.75, 0.03);
    // Nothing to draw: no candidates, or only zero and non-finite weights.
    EXPECT_EQ(roulettePick({}, random), nullptr);
    g.n[1]->_weight = 0.0;
    g.n[2]->_weight = std::numeric_limits<double>::infinity();
    EXPECT_EQ(roulettePick(g.n, random), nullptr);
}

TEST(Kmeans, MedianNodeAndClusterCost) {
    TestGraph g;
    twoTowns(g);
    double sum = 0.0;
    EXPECT_EQ(medianNode(g.net, {g.n[0], g.n[1], g.n[3]}, &sum), g.n[1]);
    EXPECT_DOUBLE_EQ(sum, 3.0);  // 1 + 0 + 2
    // Network cost: squared distances from the median 1.
    const auto net = clusterCost(g.net, NodeSet{g.n[0], g.n[1], g.n[3]}, false);
    EXPECT_EQ(net.second, g.n[1]);
    EXPECT_DOUBLE_EQ(net.first, 1.0 + 0.0 + 4.0);
    // Euclidean cost: squared distances to the centroid x = 4/3, centre the nearest node 1.
    const auto flat = clusterCost(g.net, NodeSet{g.n[0], g.n[1], g.n[3]}, true);
    EXPECT_EQ(flat.second, g.n[1]);
    EXPECT_NEAR(flat.first, 16.0 / 9 + 1.0 / 9 + 25.0 / 9, 1e-12);
    // A one-member group is its own medoid at cost 0.
    const auto one = clusterCost(g.net, NodeSet{g.n[6]}, false);
    EXPECT_EQ(one.second, g.n[6]);
    EXPECT_EQ(one.first, 0.0);
}

TEST(Kmeans, DisplayValuesStepByOneOverTheClusterCountAndTheLastIsOne) {
    // Three groups: the values 0, 1/3 and 1 (a fraction, not a whole-number division).
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        TestGraph g;
        twoTowns(g);
        const ElementLayer layer = layerOf(g.n);
        RandomSource random(9);  // a run whose three random starting groups all last
        const std::vector<Cluster> clusters =
            variant == 0 ? kmeans_pp(g.net, layer, {g.n[0], g.n[3], g.n[7]}, 3, nullptr)
                         : kmeans(g.net, layer, 3, nullptr, true, &random);
        ASSERT_EQ(clusters.size(), 3u);
        const double expected[3] = {0.0, 1.0 / 3.0, 1.0};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(clusters[i]._center->_value, expected[i]) << i;
            for (const Node* n : clusters[i]._nodes) EXPECT_DOUBLE_EQ(n->_value, expected[i]) << i;
        }
    }
}
