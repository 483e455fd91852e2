/*
 * Checks the group functions on small networks built by the Graph helper. findGroups fills a
 * caller's vector with one NodeGroup per connected set of active nodes and writes each node's
 * _group, while labelGroups only writes the labels. keepMajorGroup switches off every group but
 * the largest, and isAllConnectedNetwork reads the labels as they are stored. Labels follow the
 * order of each group's first node and inactive nodes get -1; both counting calls return the last
 * label given, and 0 when there is none. boundingBox is checked against hand-worked extents.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "groups.h"

using namespace NetworkTool;

namespace {

// A network of nodes at the given x positions and edges between the listed node indices.
struct Graph {
    cNetwork net;
    Graph(int nodes, const std::vector<std::pair<int, int>>& edges) {
        // Node i sits at x = i, height 0 and z = i % 3, so node indices and positions line up in
        // every test.
        for (int i = 0; i < nodes; ++i) net._nodes.push_back(new Node(i, {double(i), 0, double(i % 3)}, 0));
        for (auto [a, b] : edges) net.addEdge(net._nodes[a], net._nodes[b], false, 0, 0, 0);
    }
    Node* operator[](int i) const { return net._nodes[i]; }
};

}  // namespace

//   0 --- 3       1 --- 2 --- 4       5 (inactive)       6 (alone)
TEST(Groups, LabelsInOrderOfFirstNode) {
    Graph g(7, {{0, 3}, {1, 2}, {2, 4}, {5, 6}});
    g[5]->setOff();
    // A stale parent link, which the search is expected to clear, as checked below.
    g[0]->_parent = g[3];
    std::vector<NodeGroup> groups{NodeGroup{g[6]}};  // replaced, not appended to
    EXPECT_EQ(findGroups(g.net, groups), 2);
    // Nodes 0 and 3 share label 0 because node 0 comes first, and 1, 2 and 4 get 1. Node 5 is off
    // and gets -1. Node 6, whose only edge leads to the inactive 5, is alone with label 2.
    const std::vector<int> expected{0, 1, 1, 0, 1, -1, 2};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(g[i]->_group, expected[i]) << i;
    EXPECT_EQ(g[0]->_parent, nullptr);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (NodeGroup{g[0], g[3]}));
    EXPECT_EQ(groups[1], (NodeGroup{g[1], g[2], g[4]}));
    EXPECT_EQ(groups[2], (NodeGroup{g[6]}));
    // A group's nodes come in creation order.
    EXPECT_EQ(*groups[1].begin(), g[1]);
    EXPECT_EQ(labelGroups(g.net), 2);
}

//   0 --x-- 1 --- 2     (the edge 0-1 is off; a loop on 2)
TEST(Groups, InactiveEdgesAreNotCrossedAndLoopsAreHarmless) {
    Graph g(3, {{0, 1}, {1, 2}, {2, 2}});
    // Switching the edge off with false leaves node 0 active, so it stays as a group of its own
    // instead of being dropped.
    g.net.findEdge(g[0], g[1])->setOff(false);
    EXPECT_EQ(labelGroups(g.net), 1);
    EXPECT_EQ(g[0]->_group, 0);
    EXPECT_EQ(g[1]->_group, 1);
    EXPECT_EQ(g[2]->_group, 1);
}

TEST(Groups, NoActiveNodeGivesZero) {
    Graph none(0, {});
    std::vector<NodeGroup> groups;
    EXPECT_EQ(findGroups(none.net, groups), 0);
    EXPECT_TRUE(groups.empty());
    Graph off(2, {{0, 1}});
    off[0]->setOff();
    off[1]->setOff();
    EXPECT_EQ(findGroups(off.net, groups), 0);
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(off[1]->_group, -1);
}

TEST(Groups, ManyFragmentsAreLabelledEach) {
    // 30,000 separate pairs: each pair one group, in node order.
    const int pairs = 30000;
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < pairs; ++i) edges.push_back({2 * i, 2 * i + 1});
    Graph g(2 * pairs, edges);
    // 60,000 nodes give 30,000 groups, labelled 0 to 29,999; node 4 is the first node of pair 2.
    EXPECT_EQ(labelGroups(g.net), pairs - 1);
    EXPECT_EQ(g[2 * pairs - 1]->_group, pairs - 1);
    EXPECT_EQ(g[4]->_group, 2);
}

//   0 --- 1        2 --- 3        two equal groups: the first node's group stays
TEST(KeepMajorGroup, TieKeepsTheFirstNodesGroup) {
    // Edge 2-3 is added first, so the kept group follows node order, not edge order. The returned
    // list holds the nodes switched off, and their edge goes off with them.
    Graph g(4, {{2, 3}, {0, 1}});
    std::vector<Node*> off = keepMajorGroup(g.net);
    EXPECT_EQ(off, (std::vector<Node*>{g[2], g[3]}));
    EXPECT_TRUE(g[0]->_active);
    EXPECT_FALSE(g[2]->_active);
    EXPECT_FALSE(g.net.findEdge(g[2], g[3])->_active);
}

//   0      1 --- 2 --- 3      4 (off)      the larger group wins; inactive nodes are not returned
TEST(KeepMajorGroup, LargestGroupWins) {
    Graph g(5, {{1, 2}, {2, 3}});
    g[4]->setOff();
    std::vector<Node*> off;
    testing::internal::CaptureStdout();
    off = keepMajorGroup(g.net);
    // Flushing makes sure printed text has reached the captured stream before it is read back.
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(off, (std::vector<Node*>{g[0]}));
    // The group {1, 2, 3} has size 3 and label 1; the group {0} has label 0.
    EXPECT_NE(out.find("major group 3 id:1"), std::string::npos);
    EXPECT_TRUE(g[3]->_active);
}

TEST(AllConnected, UsesLabelsAsTheyStand) {
    Graph empty(0, {});
    EXPECT_FALSE(isAllConnectedNetwork(empty.net));
    Graph g(3, {{0, 1}, {1, 2}});
    labelGroups(g.net);
    EXPECT_TRUE(isAllConnectedNetwork(g.net));
    g[2]->setOff();
    EXPECT_TRUE(isAllConnectedNetwork(g.net));  // not relabelled yet
    labelGroups(g.net);
    // Relabelling gives node 2 label -1, and only then does the answer change.
    EXPECT_FALSE(isAllConnectedNetwork(g.net));
}

TEST(BoundingBox, ExtentOnTheGroundAndEmptyNetwork) {
    cNetwork net;
    net._nodes = {new Node(0, {-2, 5, 1}, 0), new Node(1, {4, -3, 7}, 0), new Node(2, {1, 0, -1}, 0)};
    net._nodes[2]->setOff();  // inactive nodes count too
    Point3d centre;
    gmtl::AABoxd box;
    boundingBox(net, centre, box);
    // Heights are flattened to 0, and the inactive node 2 sets the lower z of -1. The centre is
    // the midpoint: x is (-2 + 4) / 2 = 1 and z is (-1 + 7) / 2 = 3.
    EXPECT_EQ(box.getMin(), Point3d(-2, 0, -1));
    EXPECT_EQ(box.getMax(), Point3d(4, 0, 7));
    EXPECT_EQ(centre, Point3d(1, 0, 3));
    EXPECT_TRUE(box.isEmpty());  // the flag stays as the caller had it

    cNetwork none;
    gmtl::AABoxd zero(Point3d(1, 1, 1), Point3d(2, 2, 2));
    centre = Point3d(9, 9, 9);
    // With no nodes, the box corners and the centre are set to zero, and the box's empty flag,
    // false here, is kept.
    boundingBox(none, centre, zero);
    EXPECT_EQ(zero.getMin(), Point3d());
    EXPECT_EQ(zero.getMax(), Point3d());
    EXPECT_EQ(centre, Point3d());
    EXPECT_FALSE(zero.isEmpty());
}
