// The clustering jobs of the worker: items from the element layer or the picked nodes, the results
// published for the view, refusals, and a real model clustered as a job.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

#include "edge.h"
#include "model_fixtures.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

// Built by joining the data-directory macro with the file name as adjacent string literals; the
// Peninsula test skips itself when this file is absent.
const QString kPeninsula = QStringLiteral(ORLAQUIN_DATA_DIR "/peninsula.3dm");

// Two towns of four nodes, 10 m apart, 1 km from each other:
//
//   0 - 1 - 2 - 3 -------- (1 km) -------- 4 - 5 - 6 - 7
void twoTowns(City& city) {
    cNetwork& net = city._cnetwork;
    for (int i = 0; i < 8; ++i) {
        // Nodes 0–3 sit at x = 0, 10, 20, 30 and nodes 4–7 at x = 1030 + 10·(i % 4). For example,
        // i = 5 gives 1040. The gap between node 3 and node 4 is therefore 1000 m.
        const double x = (i < 4 ? 0.0 : 1030.0) + 10.0 * (i % 4);
        Node* n = new Node(i, {x, 0, 0}, 0);
        n->_draw_pos = n->_pos;
        net._nodes.push_back(n);
    }
    // Only consecutive nodes are joined, so the 1 km edge 3–4 is the only link between the two
    // towns.
    for (int i = 0; i < 7; ++i) net.addEdge(net._nodes[i], net._nodes[i + 1], false, 0, 0, 0);
    net._edge_types = {{0, 1.0}};
    // _sorted_nodes starts as the same eight pointers; each clustering test checks afterwards that
    // it still holds eight nodes, ordered by _value.
    city._sorted_nodes = net._nodes;
}

// Turns each cluster into the set of its node ids. Sorting the vector makes comparisons
// independent of cluster order and cluster ids.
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

// Every job in a fresh working folder: the network Ward clustering appends its log there.
class CityClusters : public ::testing::Test {
protected:
    // Each test runs with the working folder set to _dir, so files written through relative paths
    // land there. TearDown restores the earlier folder.
    void SetUp() override {
        _previous = QDir::currentPath();
        QDir::setCurrent(_dir.path());
    }
    void TearDown() override { QDir::setCurrent(_previous); }
    QTemporaryDir _dir;
    QString _previous;
    SettingsFixture fx;
};

// One clustering mode with the exact status it must leave. branches says whether each cluster of
// four nodes carries three _branch entries (the network modes) or none (the euclid modes).
struct ModeCase {
    int mode;
    const char* status;  // after a clustering of the eight nodes into two groups
    bool branches;
};

const ModeCase kModes[] = {
    {mode_kmeans_network, "clustered by k-means (network) of 8 picked node(s): 2 cluster(s)", true},
    {mode_kmeans_euclid, "clustered by k-means (euclid) of 8 picked node(s): 2 cluster(s)", false},
    {mode_kmeanspp_network, "clustered by k-means++ (network) of 8 picked node(s): 2 cluster(s)", true},
    {mode_ward_network, "clustered by ward method (netowrk) of 8 picked node(s): 2 cluster(s)", true},
    {mode_ward_euclid, "clustered by ward method (euclid) of 8 picked node(s): 2 cluster(s)", false},
    {mode_ward_kmeans, "clustered by ward method -> kmeans of 8 picked node(s): 2 cluster(s)", true},
};

}  // namespace

TEST_F(CityClusters, EveryModeGroupsThePickedNodesIntoTheTwoTowns) {
    // Each mode gets a fresh City, so no result, mark or Ward grouping carries over from the
    // previous mode.
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.mode);
        City city;
        twoTowns(city);
        city._element_layer_id = -1;
        // With the element layer set to -1, the eight picked nodes are what gets clustered.
        city._network_pickups.insert(city._cnetwork._nodes.begin(), city._cnetwork._nodes.end());
        city._cluster_count = 2;
        // A fixed seed keeps the random parts of the k-means modes reproducible.
        city._cluster_seed = 4;
        // Marks the first pointer of the pick set as selected. The check at the end of the loop
        // then shows whether the job cleared the mark.
        city._network_pickups.begin().operator*()->_selected = true;
        ASSERT_TRUE(runJob(city, m.mode));
        EXPECT_EQ(city._status_text.get(), m.status);
        // What the clusters are of, for the data board: the status without its verb and count.
        EXPECT_EQ(QStringLiteral("clustered by ") + city._clusters_of + QStringLiteral(": 2 cluster(s)"),
                  m.status);
        EXPECT_EQ(memberIds(city._clusters), (std::vector<std::set<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}}));
        for (const Cluster& c : city._clusters) EXPECT_EQ(c._branch.size(), m.branches ? 3u : 0u);
        EXPECT_EQ(city._sorted_nodes.size(), 8u);
        EXPECT_TRUE(std::is_sorted(city._sorted_nodes.begin(), city._sorted_nodes.end(),
                                   [](const Node* a, const Node* b) { return a->_value < b->_value; }));
        // Only network Ward leaves its grouping in _ward_clusters; every other mode must leave it
        // empty.
        EXPECT_EQ(city._ward_clusters.size(), m.mode == mode_ward_network ? 2u : 0u);
        // The k-means jobs clear the node marks afterwards.
        const bool marks =
            m.mode == mode_kmeans_network || m.mode == mode_kmeans_euclid || m.mode == mode_kmeanspp_network;
        // The k-means modes leave _selected false, while the Ward modes leave the mark as it was
        // set.
        EXPECT_EQ(city._cnetwork._nodes[0]->_selected, !marks);
    }
    // The log lands in the temporary folder because SetUp made it the working folder; the network
    // Ward run in the loop writes it.
    EXPECT_TRUE(QFile::exists(_dir.filePath("culsters.txt")));
}

// Three clusters asked of k-means++ on two picked nodes: the status says how many seeds could be drawn.
TEST_F(CityClusters, KmeansPlusPlusSaysWhenFewerSeedsThanAskedCanBeDrawn) {
    City city;
    twoTowns(city);
    city._element_layer_id = -1;
    // Nodes 1 and 6 lie in different towns. With three clusters asked of two items, only two seeds
    // exist, so two clusters result and the status explains the shortfall.
    city._network_pickups = {city._cnetwork._nodes[1], city._cnetwork._nodes[6]};
    city._cluster_count = 3;
    city._cluster_seed = 2;
    ASSERT_TRUE(runJob(city, mode_kmeanspp_network));
    EXPECT_EQ(city._clusters.size(), 2u);
    EXPECT_EQ(
        city._status_text.get(),
        "clustered by k-means++ (network) of 2 picked node(s): 2 cluster(s); only 2 of 3 seeds could be "
        "drawn: every item node is a seed");
}

TEST_F(CityClusters, WardThenKmeansStartsFromTheWardClusteringJustMade) {
    City city;
    twoTowns(city);
    city._element_layer_id = -1;
    city._network_pickups.insert(city._cnetwork._nodes.begin(), city._cnetwork._nodes.end());
    city._cluster_count = 2;
    // A grouping left by an earlier network Ward clustering, with one centre only: not the seeds.
    city._ward_clusters = {PCluster{{city._cnetwork._nodes[0]}, city._cnetwork._nodes[0]}};
    ASSERT_TRUE(runJob(city, mode_ward_kmeans));
    EXPECT_EQ(city._clusters.size(), 2u);
    EXPECT_EQ(memberIds(city._clusters), (std::vector<std::set<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}}));
}

// Every refusal is tried with every mode. The cluster with id 7 is the earlier result, which each
// refusal must leave untouched, and runJob still returns true because the refusal is reported only
// through the status.
TEST_F(CityClusters, RefusalsLeaveTheLastResult) {
    struct Case {
        const char* name;
        std::function<void(City&)> prepare;
        const char* status;
    };
    const Case cases[] = {
        {"no layer, no picks", [](City& c) { c._element_layer_id = -1; },
         "clustering: no element layer and no picked nodes"},
        {"k is 0",
         [](City& c) {
             c._element_layer_id = -1;
             c._network_pickups = {c._cnetwork._nodes[0], c._cnetwork._nodes[5]};
             c._cluster_count = 0;
         },
         "clustering: 0 cluster(s) asked for; at least 1 is needed"},
        {"layer index beyond the layers",
         [](City& c) {
             // One layer exists, so index 3 is past the end, not merely unset.
             c._generatrixpoints.append(ElementLayer{"cluster", {}});
             c._element_layer_id = 3;
         },
         "clustering: there is no element layer 3"},
        {"picked nodes chosen, none picked",
         [](City& c) {
             c._generatrixpoints.append(ElementLayer{"parking", {Element({0, 0, 0}, "P1")}});
             c._generatrixpoints[0].elements[0]._nearest = c._cnetwork._nodes[0];
             // A layer with an element exists, but the choice says picked nodes, and
             // _network_pickups is empty, so the job refuses rather than falling back to the
             // layer.
             c._cluster_items = cluster_items_picked_nodes;
         },
         "clustering: no node is picked"},
        {"an empty layer chosen",
         [](City& c) {
             c._generatrixpoints.append(ElementLayer{"cluster", {}});
             c._network_pickups = {c._cnetwork._nodes[0], c._cnetwork._nodes[5]};
             // Choice 0 names layer 0 directly. Its emptiness is refused even though two nodes are
             // picked.
             c._cluster_items = 0;
         },
         "clustering: the element layer cluster has no elements"},
        {"a layer chosen that the model has not",
         [](City& c) {
             c._network_pickups = {c._cnetwork._nodes[0], c._cnetwork._nodes[5]};
             // Choice 2 names a layer index while the model has no layers at all.
             c._cluster_items = 2;
         },
         "clustering: there is no element layer 2"},
    };
    for (const Case& c : cases)
        for (const ModeCase& m : kModes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(m.mode));
            City city;
            twoTowns(city);
            city._clusters = {Cluster(7, city._cnetwork._nodes[2], city._cnetwork)};
            c.prepare(city);
            ASSERT_TRUE(runJob(city, m.mode));
            EXPECT_EQ(city._status_text.get(), c.status);
            ASSERT_EQ(city._clusters.size(), 1u);
            EXPECT_EQ(city._clusters[0]._id, 7);
        }
}

// What a clustering groups follows the choice beside the clustering buttons; by default the City's
// element layer wins over the picked nodes. One town has parking elements, both towns are picked.
TEST_F(CityClusters, TheChoiceDecidesWhatIsClusteredAndTheStatusNamesIt) {
    // Four parking elements map to only three nodes, because two share node 0. The status counts
    // elements (4), while the clustered set holds nodes {0, 1, 3}.
    const std::set<int> parkingNodes{0, 1, 3}, bothTowns{0, 1, 2, 3, 4, 5, 6, 7};
    // The choice and the City's element layer decide the input. The default takes the layer when
    // one is set and the picks otherwise, the picked-nodes choice ignores the layer, and choice 0
    // takes layer 0 even with the element layer set to -1.
    const struct {
        const char* name;
        int choice;
        int elementLayerId;
        std::set<int> clustered;  // the members of every cluster together
        const char* status;
    } cases[] = {
        {"default", cluster_items_default, 0, parkingNodes,
         "clustered by k-means (network) of 4 element(s) of layer parking: 2 cluster(s)"},
        {"default without the City's layer", cluster_items_default, -1, bothTowns,
         "clustered by k-means (network) of 8 picked node(s): 2 cluster(s)"},
        {"picked nodes", cluster_items_picked_nodes, 0, bothTowns,
         "clustered by k-means (network) of 8 picked node(s): 2 cluster(s)"},
        {"layer parking", 0, -1, parkingNodes,
         "clustered by k-means (network) of 4 element(s) of layer parking: 2 cluster(s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        City city;
        twoTowns(city);
        // Four parking lots in the first town: two at node 0, one at node 1 and one at node 3.
        ElementLayer parking{"parking", {}};
        for (int id : {0, 0, 1, 3}) {
            Element e(city._cnetwork._nodes[id]->_pos, QString("P%1").arg(id));
            e._nearest = city._cnetwork._nodes[id];
            parking.elements.append(e);
        }
        // Replaces any layers, so the parking layer is index 0.
        city._generatrixpoints = {parking};
        city._network_pickups.insert(city._cnetwork._nodes.begin(), city._cnetwork._nodes.end());
        city._element_layer_id = c.elementLayerId;
        city._cluster_items = c.choice;
        city._cluster_count = 2;
        city._cluster_seed = 3;
        // Every case uses network k-means with seed 3, so only the choice of items varies.
        ASSERT_TRUE(runJob(city, mode_kmeans_network));
        EXPECT_EQ(city._status_text.get(), QString::fromLatin1(c.status));
        std::set<int> clustered;
        // The union over all clusters, independent of how the nodes were split.
        for (const auto& m : memberIds(city._clusters)) clustered.insert(m.begin(), m.end());
        EXPECT_EQ(clustered, c.clustered);
    }
}

// A set choice and a non-empty _clusters_of before the reload, so that resetting both is
// observable.
TEST_F(CityClusters, ALoadPutsTheChoiceBackToTheDefault) {
    ASSERT_TRUE(LoadingFixtures::get().ok());
    City city;
    city._cluster_items = cluster_items_picked_nodes;
    city._clusters_of = "k-means (network) of 6 picked node(s)";
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    EXPECT_EQ(city._cluster_items, cluster_items_default);
    EXPECT_TRUE(city._clusters_of.isEmpty());
}

// Unlike the explicit choice of an empty layer in the refusal cases, which keeps cluster 7,
// reaching the empty layer through the City's element layer empties _clusters with the same
// status.
TEST_F(CityClusters, AnEmptyLayerGivesNoClusters) {
    for (const ModeCase& m : kModes) {
        City city;
        twoTowns(city);
        city._generatrixpoints.append(ElementLayer{"cluster", {}});
        city._element_layer_id = 0;
        city._clusters = {Cluster(7, city._cnetwork._nodes[2], city._cnetwork)};
        ASSERT_TRUE(runJob(city, m.mode));
        EXPECT_TRUE(city._clusters.empty()) << m.mode;
        EXPECT_EQ(city._status_text.get(), "clustering: the element layer cluster has no elements") << m.mode;
    }
}

// The loaded model's second layer is clustered into one group by each mode in turn on the same
// City, so each run replaces the last result. A cluster may hold fewer nodes than there are
// elements when elements share a nearest node.
TEST_F(CityClusters, TheClusterLayerOfAModelIsClustered) {
    ASSERT_TRUE(LoadingFixtures::get().ok());
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    ASSERT_EQ(city._generatrixpoints.size(), 3);
    ASSERT_EQ(city._generatrixpoints[1].name, "cluster");
    const int elements = city._generatrixpoints[1].elements.size();
    ASSERT_GT(elements, 0);
    city._element_layer_id = 1;
    city._cluster_count = 1;
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.mode);
        ASSERT_TRUE(runJob(city, m.mode));
        ASSERT_EQ(city._clusters.size(), 1u);
        EXPECT_LE(city._clusters[0]._nodes.size(), std::size_t(elements));
        EXPECT_NE(city._clusters[0]._center, nullptr);
    }
    // A new load empties both results.
    city._ward_clusters = {PCluster{}};
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    EXPECT_TRUE(city._clusters.empty());
    EXPECT_TRUE(city._ward_clusters.empty());
}

// The test holds _mutex as the view would, starts the worker itself, and polls both results for
// 300 ms. Nothing may appear until the lock is released, after which the job has up to 120 s to
// publish its two clusters.
TEST_F(CityClusters, ResultIsPublishedUnderTheMutex) {
    City city;
    twoTowns(city);
    city._element_layer_id = -1;
    city._network_pickups.insert(city._cnetwork._nodes.begin(), city._cnetwork._nodes.end());
    city._cluster_count = 2;
    city._eval_mode = mode_ward_network;
    {
        QMutexLocker lock(&city._mutex);
        city.start();
        QElapsedTimer t;
        t.start();
        bool changed = false;
        while (!changed && t.elapsed() < 300) {
            changed = !city._clusters.empty() || !city._ward_clusters.empty();
            QThread::msleep(1);
        }
        EXPECT_FALSE(changed) << "written while the view held the mutex";
    }
    ASSERT_TRUE(city.wait(120000));
    EXPECT_EQ(city._clusters.size(), 2u);
}

TEST_F(CityClusters, AStoppedClusteringPublishesNothing) {
    // A large grid keeps the network k-means busy long enough to be stopped.
    City city;
    cNetwork& net = city._cnetwork;
    // The grid holds 60 × 60 = 3600 nodes, 10 m apart in x and z, joined right and down by 2·60·59
    // = 7080 edges.
    const int side = 60;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            net._nodes.push_back(new Node(r * side + c, {c * 10.0, 0, r * 10.0}, 0));
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side)
                net.addEdge(net._nodes[r * side + c], net._nodes[r * side + c + 1], false, 0, 0, 0);
            if (r + 1 < side)
                net.addEdge(net._nodes[r * side + c], net._nodes[(r + 1) * side + c], false, 0, 0, 0);
        }
    // A common display value, checked after the stop to prove the job wrote none of its own.
    for (Node* n : net._nodes) n->_value = 0.25;
    city._element_layer_id = -1;
    city._network_pickups.insert(net._nodes.begin(), net._nodes.end());
    city._cluster_count = 6;
    city._eval_mode = mode_kmeans_network;
    city.start();
    // While it runs the status names what it clusters.
    QElapsedTimer t;
    t.start();
    while (city._status_text.get().isEmpty() && t.elapsed() < 60000) QThread::msleep(1);
    // The running status has no "clustered" verb or cluster count; the earlier loop waits up to 60
    // s for it to appear.
    EXPECT_EQ(city._status_text.get(), "clustering by k-means (network) of 3600 picked node(s)");
    // Gives the worker time to get into its iterations before the stop.
    QThread::msleep(50);
    // After the stop, nothing is published: no clusters, an empty _clusters_of, and the running
    // status prefixed with "stopped: ".
    city.stopJob();
    EXPECT_TRUE(city._clusters.empty());
    EXPECT_TRUE(city._clusters_of.isEmpty());
    EXPECT_EQ(city._status_text.get(), "stopped: clustering by k-means (network) of 3600 picked node(s)");
    for (const Node* n : net._nodes) ASSERT_EQ(n->_value, 0.25);
}

TEST_F(CityClusters, AStoppedWardClusteringPutsTheFormerGroupingBack) {
    // The network Ward clustering shows its first grouping before it merges; stopped then, the
    // grouping of before comes back with the display values.
    City city;
    cNetwork& net = city._cnetwork;
    const int side = 60;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            net._nodes.push_back(new Node(r * side + c, {c * 10.0, 0, r * 10.0}, 0));
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side)
                net.addEdge(net._nodes[r * side + c], net._nodes[r * side + c + 1], false, 0, 0, 0);
            if (r + 1 < side)
                net.addEdge(net._nodes[r * side + c], net._nodes[(r + 1) * side + c], false, 0, 0, 0);
        }
    net._edge_types = {{0, 1.0}};
    for (Node* n : net._nodes) n->_value = 0.25;
    // The grouping of before, one group centred on node 0, which the stop must bring back.
    city._ward_clusters = {PCluster{{net._nodes[0]}, net._nodes[0]}};
    city._element_layer_id = -1;
    city._network_pickups.insert(net._nodes.begin(), net._nodes.end());
    city._cluster_count = 2;
    city._eval_mode = mode_ward_network;
    city.start();
    QElapsedTimer t;
    t.start();
    bool shown = false;
    // The wait also ends if the job finishes. The size is read under _mutex because the worker
    // publishes its intermediate grouping while running.
    while (!shown && t.elapsed() < 60000 && city.isRunning()) {
        {
            QMutexLocker lock(&city._mutex);
            shown = city._ward_clusters.size() > 1;
        }
        if (!shown) QThread::msleep(1);
    }
    ASSERT_TRUE(shown) << "no grouping shown while merging";
    city.stopJob();
    // If the job published clusters before the stop took effect, there is no stopped state to
    // check.
    if (!city._clusters.empty()) GTEST_SKIP() << "the clustering ended before the stop";
    ASSERT_EQ(city._ward_clusters.size(), 1u);
    EXPECT_EQ(city._ward_clusters[0]._center, net._nodes[0]);
    for (const Node* n : net._nodes) ASSERT_EQ(n->_value, 0.25);
}

TEST_F(CityClusters, PeninsulaNodesClusteredAsAJob) {
    // Needs the external data file; without it the test is skipped, not failed.
    if (!QFile::exists(kPeninsula)) GTEST_SKIP() << "no real models here";
    City city;
    ASSERT_TRUE(loadAndWait(city, kPeninsula));
    const std::size_t nodes = city._cnetwork._nodes.size();
    ASSERT_GT(nodes, 1000u);
    city._element_layer_id = -1;
    city._network_pickups.insert(city._cnetwork._nodes.begin(), city._cnetwork._nodes.end());
    city._cluster_count = 8;
    city._cluster_seed = 1;
    ASSERT_TRUE(runJob(city, mode_kmeans_euclid));
    // Random first labels: groups that lose every item on the way disappear.
    const std::size_t count = city._clusters.size();
    // The first labels are random, so clusters that lose all their nodes vanish. Between four and
    // eight of the eight asked for remain.
    EXPECT_GE(count, 4u);
    EXPECT_LE(count, 8u);
    std::size_t members = 0;
    std::set<const Node*> centres;
    for (const Cluster& c : city._clusters) {
        members += c._nodes.size();
        centres.insert(c._center);
        // Each group is a real share of the town, not a sliver.
        EXPECT_GT(c._nodes.size(), nodes / 50) << c._id;
        // Each member's first label is its cluster's centre id.
        for (const Node* n : c._nodes) EXPECT_EQ(n->_labels[0], c._center->_id);
    }
    // Clusters partition the nodes: the member counts add up to the node count and the centres are
    // distinct.
    EXPECT_EQ(members, nodes);
    EXPECT_EQ(centres.size(), count);
    EXPECT_EQ(
        city._status_text.get(),
        QString("clustered by k-means (euclid) of %1 picked node(s): %2 cluster(s)").arg(nodes).arg(count));
    // The same seed gives the same clustering.
    std::vector<std::set<int>> first = memberIds(city._clusters);
    // Same City, same seed, same picks, so the member sets must match the first run exactly.
    ASSERT_TRUE(runJob(city, mode_kmeans_euclid));
    EXPECT_EQ(memberIds(city._clusters), first);

    // The straight-line Ward clustering of the same nodes.
    ASSERT_TRUE(runJob(city, mode_ward_euclid));
    // Ward ends with exactly the eight clusters asked for, unlike k-means, and still covers every
    // node.
    ASSERT_EQ(city._clusters.size(), 8u);
    members = 0;
    for (const Cluster& c : city._clusters) members += c._nodes.size();
    EXPECT_EQ(members, nodes);
}
