#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "csv_export.h"
#include "network.h"

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// a --- b --- c   (ids 0, 1, 2), degree values written into slot 0 as the degree measure would.
struct Chain : ::testing::Test {
    cNetwork net;
    QTemporaryDir dir;
    void SetUp() override {
        for (int i = 0; i < 3; ++i) net._nodes.push_back(new Node(i, {double(i), 0, 0}, 0));
        net.addEdge(net._nodes[0], net._nodes[1], false, 0, 0, 0);
        net.addEdge(net._nodes[1], net._nodes[2], false, 0, 0, 0);
        net._nodes[0]->_evaluations[0] = 0;
        net._nodes[1]->_evaluations[0] = 1;
        net._nodes[2]->_evaluations[0] = 0;
    }
    QString path(const char* name) { return dir.filePath(name); }
};

}  // namespace

TEST_F(Chain, DegreeTable) {
    ASSERT_TRUE(NetworkTool::csvExport(path("d.csv"), net, 3));
    EXPECT_EQ(readAll(path("d.csv")), "id,connections,degree,\n0,1,0,\n1,2,1,\n2,1,0,\n");
}

TEST_F(Chain, CostTableShowsUnreachedAsLargestDouble) {
    net._nodes[0]->_distance = 0;
    net._nodes[1]->_distance = 1.5;
    net._nodes[2]->_distance = DBL_MAX;
    ASSERT_TRUE(NetworkTool::csvExport(path("c.csv"), net, 14));
    EXPECT_EQ(readAll(path("c.csv")), "id,cost,\n0,0,\n1,1.5,\n2,1.79769e+308,\n");
}

TEST_F(Chain, PickedClosenessExportsItsOwnSlot) {
    net._nodes[1]->_evaluations[1] = 0.25;
    net._nodes[1]->_evaluations[2] = 0.75;
    net._nodes[1]->_sum_distance = 12;
    ASSERT_TRUE(NetworkTool::csvExport(path("p.csv"), net, 26));
    const QStringList lines = readAll(path("p.csv")).split('\n');
    EXPECT_EQ(lines[0], "id,sum distance,minisum(to go),");
    EXPECT_EQ(lines[2], "1,12,0.75,");
}

TEST_F(Chain, AllMeasuresTableKeepsColumnOrder) {
    Node* n = net._nodes[2];
    for (int s = 0; s < 7; ++s) n->_evaluations[s] = s / 10.0;
    n->_sum_distance = 7;
    n->_max_distance = 8;
    ASSERT_TRUE(NetworkTool::csvExport(path("all.csv"), net, 56));
    QStringList lines = readAll(path("all.csv")).split('\n');
    EXPECT_EQ(lines[0],
              "id,degeree,minisum(to come),minisum(to come(m)),minisum(to go),minimax(to come),"
              "minimax(to go),minimax(to go(m)),betweenness,pagerank,");
    EXPECT_EQ(lines[3], "2,1,0.1,7,0.2,0.3,0.4,8,0.6,0.5,");
}

TEST_F(Chain, UnsupportedModeLeavesTheFileAlone) {
    {
        QFile f(path("keep.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    EXPECT_FALSE(NetworkTool::csvModeSupported(9));
    EXPECT_FALSE(NetworkTool::csvExport(path("keep.csv"), net, 9));
    EXPECT_EQ(readAll(path("keep.csv")), "precious");
    EXPECT_FALSE(NetworkTool::csvExport(dir.filePath("missing/dir/x.csv"), net, 3));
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
    net.addEdge(c, d, false, 2000000000, 0, 0);
    net.addEdge(a, d, false, -3, 0, 0);

    testing::internal::CaptureStdout();
    NetworkTool::dumpEdgeList(net);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("edge_0, 10\n"), std::string::npos);
    EXPECT_NE(out.find("edge_3, 4\n"), std::string::npos);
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

    net._edges.begin()->second->_active = false;
    for (auto& kv : net._edges)
        if (kv.second->_type == 0) kv.second->_active = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(std::isnan(NetworkTool::averageEdgeLength(net, nodes, edges)));
    testing::internal::GetCapturedStdout();
}
