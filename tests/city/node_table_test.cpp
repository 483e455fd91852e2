/*
 * Tests exportNodeTable, which writes a node CSV of a three-node chain for a mode number. The mode
 * picks the columns: 3 for degree, 14 for cost, 26 for a picked closeness, 56 for all measures. A
 * mode without a CSV layout (9), or a path in a missing folder, returns false, and an existing
 * file is left unchanged.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "mode_table.h"
#include "network.h"

namespace {

// Gives an empty string when the file cannot be opened, so a failed export cannot match the
// expected text.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// a --- b --- c   (ids 0, 1, 2), degree values written into slot 0 as the degree measure would.
struct NodeTableChain : ::testing::Test {
    cNetwork net;
    QTemporaryDir dir;
    void SetUp() override {
        for (int i = 0; i < 3; ++i) net._nodes.push_back(new Node(i, {double(i), 0, 0}, 0));
        net.addEdge(net._nodes[0], net._nodes[1], false, 0, 0, 0);
        net.addEdge(net._nodes[1], net._nodes[2], false, 0, 0, 0);
        // Slot 0 holds the degree values; the connections column (1, 2, 1) is counted from the
        // edges.
        net._nodes[0]->_evaluations[0] = 0;
        net._nodes[1]->_evaluations[0] = 1;
        net._nodes[2]->_evaluations[0] = 0;
    }
    QString path(const char* name) { return dir.filePath(name); }
};

}  // namespace

TEST_F(NodeTableChain, DegreeTable) {
    ASSERT_TRUE(exportNodeTable(path("d.csv"), net, 3));
    EXPECT_EQ(readAll(path("d.csv")), "id,connections,degree,\n0,1,0,\n1,2,1,\n2,1,0,\n");
}

TEST_F(NodeTableChain, CostTableShowsUnreachedAsLargestDouble) {
    net._nodes[0]->_distance = 0;
    net._nodes[1]->_distance = 1.5;
    net._nodes[2]->_distance = DBL_MAX;
    ASSERT_TRUE(exportNodeTable(path("c.csv"), net, 14));
    // DBL_MAX, the distance of an unreached node, is written with six significant digits as
    // 1.79769e+308.
    EXPECT_EQ(readAll(path("c.csv")), "id,cost,\n0,0,\n1,1.5,\n2,1.79769e+308,\n");
}

TEST_F(NodeTableChain, PickedClosenessExportsItsOwnSlot) {
    net._nodes[1]->_evaluations[1] = 0.25;
    net._nodes[1]->_evaluations[2] = 0.75;
    net._nodes[1]->_sum_distance = 12;
    // Mode 26 writes slot 2 and _sum_distance; slot 1 (0.25) is set only so that a read of the
    // wrong slot would show.
    ASSERT_TRUE(exportNodeTable(path("p.csv"), net, 26));
    const QStringList lines = readAll(path("p.csv")).split('\n');
    EXPECT_EQ(lines[0], "id,sum distance,minisum(to go),");
    EXPECT_EQ(lines[2], "1,12,0.75,");
}

TEST_F(NodeTableChain, AllMeasuresTableKeepsColumnOrder) {
    Node* n = net._nodes[2];
    for (int s = 0; s < 7; ++s) n->_evaluations[s] = s / 10.0;
    n->_sum_distance = 7;
    n->_max_distance = 8;
    ASSERT_TRUE(exportNodeTable(path("all.csv"), net, 56));
    QStringList lines = readAll(path("all.csv")).split('\n');
    EXPECT_EQ(lines[0],
              "id,degeree,minisum(to come),minisum(to come(m)),minisum(to go),minimax(to come),"
              "minimax(to go),minimax(to go(m)),betweenness,pagerank,");
    // Row 3 is node 2. Its degree column shows 1, its one connection, and pagerank takes slot 5
    // after betweenness from slot 6, so the columns do not follow slot order.
    EXPECT_EQ(lines[3], "2,1,0.1,7,0.2,0.3,0.4,8,0.6,0.5,");
}

TEST_F(NodeTableChain, UnsupportedModeLeavesTheFileAlone) {
    {
        QFile f(path("keep.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    EXPECT_FALSE(modeFacts(9).csv != nullptr);
    EXPECT_FALSE(exportNodeTable(path("keep.csv"), net, 9));
    EXPECT_EQ(readAll(path("keep.csv")), "precious");
    EXPECT_FALSE(exportNodeTable(dir.filePath("missing/dir/x.csv"), net, 3));
}
