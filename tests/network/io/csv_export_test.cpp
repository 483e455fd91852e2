/*
 * Tests the CSV and statistics output on small networks. csvExport writes a CsvTable's header and
 * then one row per node with the table's columns. When it gets no table, it refuses with a reason
 * and leaves the target file untouched. dumpEdgeList prints one line per edge type with that
 * type's total length. averageEdgeLength returns a mean and writes its two count arguments.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "csv_export.h"
#include "network.h"

namespace {

// An empty string stands for a file that could not be opened.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// a --- b, the pass counts and the betweenness slot set.
struct TwoNodes : ::testing::Test {
    cNetwork net;
    QTemporaryDir dir;
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            net._nodes.push_back(new Node(i, {double(i), 0, 0}, 0));
            // Node 0 gets pass count 2.5 and slot 6 value 0; node 1 gets 3.5 and 0.5.
            net._nodes[i]->_pass_count = 2.5 + i;
            net._nodes[i]->_evaluations[6] = 0.5 * i;
        }
        net.addEdge(net._nodes[0], net._nodes[1], false, 0, 0, 0);
    }
    QString path(const char* name) { return dir.filePath(name); }
};

}  // namespace

TEST_F(TwoNodes, WritesTheColumnsOfItsTable) {
    // Each row is the node id followed by the columns in order: degree 1, the slot 6 value and the
    // pass count, with a trailing comma as in the header.
    const NetworkTool::CsvColumn columns[] = {{NetworkTool::CsvColumn::degree},
                                              {NetworkTool::CsvColumn::slot, 6},
                                              {NetworkTool::CsvColumn::pass_count}};
    const NetworkTool::CsvTable table{"id,a,b,c,\n", columns, 3};
    ASSERT_TRUE(NetworkTool::csvExport(path("t.csv"), net, 1, &table));
    EXPECT_EQ(readAll(path("t.csv")), "id,a,b,c,\n0,1,0,2.5,\n1,1,0.5,3.5,\n");
}

TEST_F(TwoNodes, NoTableLeavesTheFileAlone) {
    {
        QFile f(path("keep.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    QString why;
    // With no table for mode 9, the call returns false with a reason and the earlier content is
    // kept.
    EXPECT_FALSE(NetworkTool::csvExport(path("keep.csv"), net, 9, nullptr, &why));
    EXPECT_EQ(why, "evaluation mode 9 has no table");
    EXPECT_EQ(readAll(path("keep.csv")), "precious");
}

TEST(EdgeStatistics, ListsEveryTypeAndSurvivesOddTypeIds) {
    cNetwork net;
    Node* a = new Node(0, {0, 0, 0}, 0);
    Node* b = new Node(1, {10, 0, 0}, 0);
    Node* c = new Node(2, {10, 0, 4}, 0);
    Node* d = new Node(3, {10, 0, 8}, 0);
    net._nodes = {a, b, c, d};
    net.addEdge(a, b, false, 0, 0, 0);
    net.addEdge(b, c, false, 3, 0, 0);
    // The type ids are 0, 3, two billion and -3, and the edge lengths are 10, 4, 4 and 8.
    net.addEdge(c, d, false, 2000000000, 0, 0);
    net.addEdge(a, d, false, -3, 0, 0);

    testing::internal::CaptureStdout();
    NetworkTool::dumpEdgeList(net);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("edge_0, 10\n"), std::string::npos);
    EXPECT_NE(out.find("edge_3, 4\n"), std::string::npos);
    // A type with no edges is still listed, with 0.
    EXPECT_NE(out.find("edge_1, 0\n"), std::string::npos);
    EXPECT_NE(out.find("edge_2000000000, 4\n"), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 482);

    int nodes = 5, edges = 5;
    testing::internal::CaptureStdout();
    double mean = NetworkTool::averageEdgeLength(net, nodes, edges);
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(mean, 10.0);
    EXPECT_EQ(nodes, 0);
    EXPECT_EQ(edges, 0);

    // Switching off the first edge in the map and each type-0 edge makes the mean NaN.
    net._edges.begin()->second->_active = false;
    for (auto& kv : net._edges)
        if (kv.second->_type == 0) kv.second->_active = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(std::isnan(NetworkTool::averageEdgeLength(net, nodes, edges)));
    testing::internal::GetCapturedStdout();
}
