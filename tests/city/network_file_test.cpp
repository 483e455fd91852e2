/*
 * Tests that Packet_City writes a network file and reads it back with the same nodes, edges,
 * texts, layers, flags and grid picture, and that malformed files are refused with a message. The
 * Fixture builds a five-node network with a one-way edge, a loop, an inactive edge, a lone
 * inactive node, two element layers and a small picture, and packet() encodes it. Loading takes
 * two steps, read then build; most tests join them through buildBytes. Build can still fail after
 * read succeeds, for example on repeated ids, repeated edges or a stop request. The byte-level
 * tests rely on the layout spelled out in the two-node test: big-endian 32-bit counts and ids, and
 * 64-bit doubles.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "common/file_size_limit.h"
#include "common/non_regular_files.h"
#include "common/peak_memory.h"
#include "edge.h"
#include "network_file.h"
#include "node.h"
#include "progress.h"
#include "segment.h"

namespace {

// The round-trip network:
//
//   1 ---->---- 2          1-2 one way (1 to 2), with one interior point
//   |           |          2-3 manual
//   |           |          3-3 a loop with two interior points
//   4 --(off)-- 3 (loop)   3-4 inactive, type 2
//                          5 inactive and alone
//
struct Fixture {
    cNetwork net;
    QVector<ElementLayer> layers;
    // Twelve flags by default; the constructor sets 0, 5 and 8, so a reordered or shifted flag
    // list shows up in the comparison.
    std::vector<bool> flags = std::vector<bool>(12, false);
    QImage picture;

    Fixture() {
        Node* n1 = new Node(1, {0, 0, 0}, 0);
        Node* n2 = new Node(2, {10, 0, 0}, 3);
        // Node 3 sits at height 1.5, so the nearest-node match for elements depends on the y
        // coordinate as well as on x and z.
        Node* n3 = new Node(3, {10, 1.5, 10}, 0);
        Node* n4 = new Node(4, {0, 0, 10}, 0);
        Node* n5 = new Node(5, {-20, 0, -20}, 0);
        net._nodes = {n1, n2, n3, n4, n5};
        // Builds edges by hand rather than through addEdge, so that interior points and a loop can
        // be set. A loop is pushed into its node's connections twice, once for each end.
        auto edge = [&](Node* a, Node* b, bool manual, int type, std::vector<Point3d> points) {
            Segment s;
            s._interior = std::move(points);
            Edge* e = new Edge(a, b, manual, type, s, 0.0, 0.0);
            a->_connections.push_back(e);
            if (b != a) b->_connections.push_back(e);
            else a->_connections.push_back(e);
            net._edges.emplace(edgeKey(a, b), e);
            return e;
        };
        Edge* e12 = edge(n1, n2, false, 0, {{5, 0, 1}});
        // A cost of DBL_MAX from 2 to 1 makes 1-2 one way; the round trip must keep that exact
        // value.
        e12->_cost_ba = DBL_MAX;
        e12->_stored_value = 0.25;
        edge(n2, n3, true, 0, {});
        edge(n3, n3, false, 0, {{12, 1.5, 12}, {11, 1.5, 13}});
        Edge* e34 = edge(n3, n4, false, 2, {});
        e34->_active = false;
        edge(n4, n1, false, 0, {});
        n5->_active = false;
        n5->_group = -1;
        n2->_group = 7;
        // The connection order of node 3 is not the creation order.
        std::swap(n3->_connections[0], n3->_connections[1]);
        n1->_texts = {QString::fromUtf8("Zürich Hbf"), QString::fromUtf8("東京")};
        // The first text of node 2 is a null QString, not an empty one; the round trip checks
        // further down that it comes back null.
        n2->_texts = {QString(), QString::fromUtf8("ŝtono")};
        for (Node* n : net._nodes)
            for (int i = 0; i < 12; ++i) n->_evaluations[std::size_t(i)] = n->_id * 100 + i + 0.5;
        n1->_layer_values = {1.0, 2.0};
        n4->_layer_values = {3.0};
        // The drawn position is in the middle of an animation: the working position is saved.
        n4->_draw_pos = {99, 99, 99};
        net._edge_types = {{0, 1.0}, {2, 1.5}, {3, 0.75}};
        net._up_load = 0.2;
        net._down_load = 0.1;

        ElementLayer shops{QString::fromUtf8("Läden"), {}};
        Element s1({1, 0, 1}, QString::fromUtf8("Bäckerei"));
        s1._value = 4.5;
        // The percentages 30 and 70 here and 12.5 below fill the percentage block at the end of
        // the file (two doubles for layer 0, one for layer 1), which the files-without-percentages
        // test cuts off.
        s1._percentage = 30;
        s1._source_pos = {0, 0, 0};
        Element s2({9, 1, 9}, "B");
        s2._percentage = 70;
        shops.elements = {s1, s2};
        ElementLayer parking{"parking", {}};
        Element p1({0, 0, 11}, "P1");
        p1._percentage = 12.5;
        parking.elements = {p1};
        layers = {shops, parking};
        flags[0] = flags[5] = flags[8] = true;

        picture = QImage(5, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) picture.setPixel(x, y, qRgb(x * 50, y * 100, 7));
    }

    // With withPicture false, the same box and unit are still passed, yet the loaded content
    // reports no grid and unit 0, as the test without a grid checks.
    Packet_City packet(bool withPicture = true) const {
        return Packet_City(net, true, layers, flags, withPicture ? &picture : nullptr,
                           gmtl::AABoxd({-5, 0, -5}, {15, 1, 15}), 5.0);
    }
};

// Returns the ids of the far ends in the order of _connections, so comparing two nodes checks the
// order of their connections as well as the set.
std::vector<int> neighbourIds(const Node* n) {
    std::vector<int> ids;
    for (const Edge* e : n->_connections) ids.push_back(e->other(n)->_id);
    return ids;
}

// Returns false at the first step that fails, with error set by that step; out is only filled if
// read succeeded.
bool buildBytes(const QByteArray& bytes, NetworkFileContent& out, QString* error) {
    Packet_City p;
    if (!p.read(bytes, error)) return false;
    return p.build(out, error, nullptr);
}

TEST(NetworkFile, RoundTripKeepsTheNetworkItsTextsLayersFlagsAndPicture) {
    Fixture fx;
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8("stadt_ß.ntwk2"));
    QString error;
    ASSERT_TRUE(fx.packet().save(path, &error)) << qPrintable(error);

    Progress progress;
    NetworkFileContent c;
    // Loading through the static load with a Progress must leave the progress at exactly 100 when
    // it finishes.
    ASSERT_TRUE(Packet_City::load(path, c, &error, &progress)) << qPrintable(error);
    EXPECT_EQ(progress.value(), 100.0);

    ASSERT_EQ(c.network._nodes.size(), fx.net._nodes.size());
    for (std::size_t i = 0; i < fx.net._nodes.size(); ++i) {
        const Node* a = fx.net._nodes[i];
        const Node* b = c.network._nodes[i];
        SCOPED_TRACE(a->_id);
        EXPECT_EQ(b->_id, a->_id);
        EXPECT_EQ(b->_tag, a->_tag);
        EXPECT_EQ(b->_group, a->_group);
        EXPECT_EQ(b->_active, a->_active);
        EXPECT_EQ(b->_pos, a->_pos);
        // Both the drawn and the radial positions come back equal to the working _pos; node 4's
        // mid-animation draw position (99, 99, 99) is not restored.
        EXPECT_EQ(b->_draw_pos, a->_pos);
        EXPECT_EQ(b->_radial_pos, a->_pos);
        EXPECT_EQ(b->_texts, a->_texts);
        EXPECT_EQ(b->_evaluations, a->_evaluations);
        // Node 3's connections were swapped in the fixture, so this fails if loading rebuilds
        // connections in edge creation order instead of the saved order.
        EXPECT_EQ(neighbourIds(b), neighbourIds(a));
        // Layer values as saved; a shorter list reads 0 for the layers beyond it.
        EXPECT_EQ(b->_layer_values, a->_layer_values);
        // Node 4 saved only one layer value and node 2 none; layerValue must give 0 for the layers
        // beyond each list, the same as on the original.
        for (std::size_t l = 0; l < 2; ++l) EXPECT_EQ(b->layerValue(l), a->layerValue(l));
    }
    EXPECT_TRUE(c.network._nodes[1]->_texts[0].isNull());

    ASSERT_EQ(c.network._edges.size(), fx.net._edges.size());
    auto ia = fx.net._edges.begin();
    for (auto ib = c.network._edges.begin(); ib != c.network._edges.end(); ++ia, ++ib) {
        const Edge* a = ia->second;
        const Edge* b = ib->second;
        SCOPED_TRACE(QString("%1-%2").arg(a->_node_a->_id).arg(a->_node_b->_id).toStdString());
        EXPECT_EQ(b->_node_a->_id, a->_node_a->_id);
        EXPECT_EQ(b->_node_b->_id, a->_node_b->_id);
        EXPECT_EQ(b->_type, a->_type);
        EXPECT_EQ(b->_active, a->_active);
        EXPECT_EQ(b->_manual, a->_manual);
        EXPECT_EQ(b->_length, a->_length);
        EXPECT_EQ(b->_cost_ab, a->_cost_ab);
        EXPECT_EQ(b->_cost_ba, a->_cost_ba);
        EXPECT_EQ(b->_stored_value, a->_stored_value);
        // The loaded points are compared with what the original edge writes (_file_points), not
        // with the _interior list it was built from.
        EXPECT_EQ(b->_points, a->_file_points);
        EXPECT_TRUE(b->_end_values.empty());
    }
    EXPECT_EQ(c.network._edge_types, fx.net._edge_types);
    EXPECT_EQ(c.network._up_load, 0.2);
    EXPECT_EQ(c.network._down_load, 0.1);
    EXPECT_TRUE(c.directed);
    EXPECT_EQ(c.flags, fx.flags);

    ASSERT_EQ(c.layers.size(), 2);
    for (int l = 0; l < 2; ++l) {
        ASSERT_EQ(c.layers[l].name, fx.layers[l].name);
        ASSERT_EQ(c.layers[l].elements.size(), fx.layers[l].elements.size());
        for (int i = 0; i < c.layers[l].elements.size(); ++i) {
            const Element& a = fx.layers[l].elements[i];
            const Element& b = c.layers[l].elements[i];
            EXPECT_EQ(b._name, a._name);
            EXPECT_EQ(b._pos, a._pos);
            EXPECT_EQ(b._value, a._value);
            EXPECT_EQ(b._source_pos, a._source_pos);
            EXPECT_EQ(b._percentage, a._percentage);
        }
    }
    // Every element at its nearest node in 3-D, positions unchanged.
    EXPECT_EQ(c.layers[0].elements[0]._nearest, c.network._nodes[0]);
    EXPECT_EQ(c.layers[0].elements[1]._nearest, c.network._nodes[2]);
    EXPECT_EQ(c.layers[1].elements[0]._nearest, c.network._nodes[3]);

    ASSERT_TRUE(c.hasGrid);
    // The loaded picture may come back in another pixel format, so it is converted to RGB32 before
    // being compared with the fixture's picture.
    EXPECT_EQ(c.picture.convertToFormat(QImage::Format_RGB32), fx.picture);
    EXPECT_EQ(c.box.getMin(), Point3d(-5, 0, -5));
    EXPECT_EQ(c.box.getMax(), Point3d(15, 1, 15));
    EXPECT_EQ(c.unit, 5.0);

    EXPECT_EQ(c.network._nodes[3]->layerValue(1), 0.0);
    // What was loaded saves and loads to the same bytes again.
    const QByteArray again = Packet_City(c.network, c.directed, c.layers, c.flags, &c.picture, c.box, c.unit).encode();
    NetworkFileContent d;
    ASSERT_TRUE(buildBytes(again, d, &error)) << qPrintable(error);
    EXPECT_EQ(Packet_City(d.network, d.directed, d.layers, d.flags, &d.picture, d.box, d.unit).encode(), again);
}

TEST(NetworkFile, WithoutAGridAnEmptyNetworkAndUnevenListsLoad) {
    // No grid: an empty picture list, a zero box and unit 0; loading makes no grid.
    Fixture fx;
    NetworkFileContent c;
    QString error;
    ASSERT_TRUE(buildBytes(fx.packet(false).encode(), c, &error)) << qPrintable(error);
    EXPECT_FALSE(c.hasGrid);
    EXPECT_EQ(c.unit, 0.0);

    cNetwork empty;
    // An empty network, undirected, with three flags all true and no picture, box or unit.
    Packet_City none(empty, false, {}, std::vector<bool>(3, true), nullptr, gmtl::AABoxd(), 0.0);
    Progress progress;
    Packet_City p;
    // Read and build are called separately here so that build can be given a Progress; it must
    // still reach 100 with no nodes to build.
    ASSERT_TRUE(p.read(none.encode(), &error));
    ASSERT_TRUE(p.build(c, &error, &progress));
    EXPECT_TRUE(c.network._nodes.empty());
    EXPECT_TRUE(c.network._edges.empty());
    EXPECT_FALSE(c.directed);
    EXPECT_EQ(progress.value(), 100.0);
    // Flags and evaluations come back as saved, however many there were.
    EXPECT_EQ(c.flags, std::vector<bool>({true, true, true}));

    struct Lists {
        std::size_t flags;
        std::vector<std::size_t> evaluations;  // per node of the fixture
    };
    // Flag counts of 5, 13 and 0, and per-node evaluation counts both above and below twelve (for
    // example 13 and 15), so that neither list is padded nor cut to twelve.
    const Lists cases[] = {
        {5, {13, 12, 3, 0, 15}},
        {13, {5, 1, 12, 13, 0}},
        {0, {0, 0, 0, 0, 0}},
    };
    for (const Lists& l : cases) {
        SCOPED_TRACE(l.flags);
        Fixture uneven;
        uneven.flags.assign(l.flags, false);
        // Every even flag is set, so the order of the flags matters to the comparison, not just
        // their count.
        for (std::size_t f = 0; f < l.flags; f += 2) uneven.flags[f] = true;
        for (std::size_t i = 0; i < uneven.net._nodes.size(); ++i) {
            std::vector<double>& e = uneven.net._nodes[i]->_evaluations;
            e.resize(l.evaluations[i]);
            // Value 10 * node index + slot; for example, node index 4 with 15 slots holds 40 to
            // 54.
            for (std::size_t k = 0; k < e.size(); ++k) e[k] = 10.0 * i + k;
        }
        ASSERT_TRUE(buildBytes(uneven.packet().encode(), c, &error)) << qPrintable(error);
        EXPECT_EQ(c.flags, uneven.flags);
        for (std::size_t i = 0; i < uneven.net._nodes.size(); ++i)
            EXPECT_EQ(c.network._nodes[i]->_evaluations, uneven.net._nodes[i]->_evaluations) << "node " << i;
        // Saved and loaded again, the lists keep their lengths.
        NetworkFileContent d;
        // A second save and load checks that the uneven lengths are written back as loaded, not as
        // the first save wrote them.
        ASSERT_TRUE(buildBytes(
            Packet_City(c.network, c.directed, c.layers, c.flags, &c.picture, c.box, c.unit).encode(), d,
            &error));
        EXPECT_EQ(d.flags, uneven.flags);
        for (std::size_t i = 0; i < uneven.net._nodes.size(); ++i)
            EXPECT_EQ(d.network._nodes[i]->_evaluations, uneven.net._nodes[i]->_evaluations) << "node " << i;
    }
}

TEST(NetworkFile, SparseAndNegativeNodeIdsLoadAndRepeatsAreFound) {
    cNetwork net;
    // The ids are negative, huge and out of order, so loading must match neighbours by id rather
    // than treat ids as indexes into the node list.
    Node* a = new Node(-5, {0, 0, 0}, 0);
    Node* b = new Node(2000000000, {1, 0, 0}, 0);
    Node* c = new Node(7, {2, 0, 0}, 0);
    net._nodes = {a, b, c};
    net.addEdge(a, b, false, 0, 0, 0);
    net.addEdge(b, c, false, 0, 0, 0);
    Packet_City packet(net, true, {}, {}, nullptr, gmtl::AABoxd(), 0);
    NetworkFileContent out;
    QString error;
    ASSERT_TRUE(buildBytes(packet.encode(), out, &error)) << qPrintable(error);
    ASSERT_EQ(out.network._nodes.size(), 3u);
    // Node 2000000000 lists -5 then 7, in the order the two addEdge calls connected them.
    EXPECT_EQ(neighbourIds(out.network._nodes[1]), (std::vector<int>{-5, 7}));

    // Changes the record form inside the packet directly; build works from _network, so the
    // repeated id -5 is found without encoding again.
    packet._network.nodes[2].id = -5;
    EXPECT_FALSE(packet.build(out, &error, nullptr));
    EXPECT_TRUE(error.contains("used twice")) << qPrintable(error);
}

TEST(NetworkFile, EdgeTypesAreWrittenInDescendingOrder) {
    cNetwork net;
    net._edge_types = {{3, 0.5}, {1, 2.0}, {0, 1.0}};
    const QByteArray bytes = Packet_City(net, true, {}, {}, nullptr, gmtl::AABoxd(), 0).encode();
    // node count, edge count, then the edge types.
    const QByteArray types = QByteArray::fromHex(
        "00000003"
        "00000003" "3fe0000000000000"
        "00000001" "4000000000000000"
        "00000000" "3ff0000000000000");
    // Offset 8 skips the node count and the edge count, both zero and 4 bytes each; the types
    // follow as a count, then id and factor pairs from 3 down to 0.
    EXPECT_EQ(bytes.mid(8, types.size()).toHex(), types.toHex());
    NetworkFileContent c;
    QString error;
    ASSERT_TRUE(buildBytes(bytes, c, &error));
    // The descending order on disk does not change the edge types that are loaded.
    EXPECT_EQ(c.network._edge_types, net._edge_types);
}

// Two nodes and one edge, byte by byte:
//
//   7 ---------- 8      node 7 at (0, 0, 0) with the text "A", node 8 at (10, 0, 0)
//
TEST(NetworkFile, TwoNodeFileHasTheseBytes) {
    cNetwork net;
    Node* a = new Node(7, {0, 0, 0}, 0);
    Node* b = new Node(8, {10, 0, 0}, 0);
    net._nodes = {a, b};
    net.addEdge(a, b, false, 0, 0.0, 0.0);
    a->_texts = {"A"};
    // The node's evaluations hold twelve slots; only the first is set, which is why the bytes show
    // a count of twelve, 1.0 and eleven zero doubles.
    a->_evaluations[0] = 1.0;
    net._edge_types = {{0, 1.0}};
    // Two flags, true and false, which appear near the end as a count of 2 followed by the bytes
    // 01 and 00.
    const QByteArray bytes = Packet_City(net, true, {}, {true, false}, nullptr, gmtl::AABoxd(), 0).encode();

    const QByteArray z8 = QByteArray::fromHex("0000000000000000");
    const QByteArray elevenZeros = z8.repeated(11);
    QByteArray expected;
    expected += QByteArray::fromHex("00000002");  // two nodes
    // node 7: id, tag, group; x, y, z; one neighbour (8); no layer values; one text "A"
    expected += QByteArray::fromHex("00000007" "00000000" "00000000");
    expected += z8 + z8 + z8;
    expected += QByteArray::fromHex("00000001" "00000008" "00000000" "00000001" "00000002" "0041");
    // twelve evaluations: 1.0 then eleven zeros; active
    expected += QByteArray::fromHex("0000000c" "3ff0000000000000") + elevenZeros + QByteArray::fromHex("01");
    // node 8 at (10, 0, 0): neighbour 7, no layer values, no texts, twelve zero evaluations, active
    expected += QByteArray::fromHex("00000008" "00000000" "00000000" "4024000000000000") + z8 + z8;
    expected += QByteArray::fromHex("00000001" "00000007" "00000000" "00000000" "0000000c") + z8 + elevenZeros;
    expected += QByteArray::fromHex("01");
    // one edge 7-8: type 0, active, not manual, length 10, costs 10 and 10, stored 0, no points
    expected += QByteArray::fromHex("00000001" "00000007" "00000008" "00000000" "01" "00");
    expected += QByteArray::fromHex("4024000000000000" "4024000000000000" "4024000000000000") + z8;
    expected += QByteArray::fromHex("00000000");
    // edge types {0: 1.0}; slope factors 0, 0; directed
    expected += QByteArray::fromHex("00000001" "00000000" "3ff0000000000000") + z8 + z8 + QByteArray::fromHex("01");
    // no element layers; two flags (1, 0); no picture; zero box; unit 0
    expected += QByteArray::fromHex("00000000" "00000002" "01" "00" "00000000");
    // Six zero doubles for the box's two corners of three coordinates each, then one more for the
    // unit.
    expected += z8.repeated(6) + z8;
    // the percentages: no layers
    expected += QByteArray::fromHex("00000000");
    EXPECT_EQ(bytes.toHex(), expected.toHex());
}

TEST(NetworkFile, FilesWithoutPercentagesStillLoad) {
    Fixture fx;
    const QByteArray full = fx.packet().encode();
    // The percentage block: a layer count, then per layer a count and its doubles.
    const int block = 4 + (4 + 2 * 8) + (4 + 1 * 8);
    // The same bytes without the percentage block; they must load with every percentage 0 while
    // the rest of the file is kept.
    const QByteArray old = full.left(full.size() - block);
    NetworkFileContent c;
    QString error;
    ASSERT_TRUE(buildBytes(old, c, &error)) << qPrintable(error);
    ASSERT_EQ(c.layers.size(), 2);
    EXPECT_EQ(c.layers[0].elements[0]._percentage, 0.0);
    EXPECT_EQ(c.layers[1].elements[0]._percentage, 0.0);
    EXPECT_EQ(c.network._nodes.size(), 5u);
}

// Replaces the 32-bit value at `offset`.
QByteArray with32(QByteArray bytes, int offset, quint32 v) {
    // Writes most significant byte first, matching the file: v = 7 becomes 00 00 00 07.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = char((v >> (24 - 8 * i)) & 0xff);
    return bytes;
}

QByteArray withDouble(QByteArray bytes, int offset, double v) {
    quint64 u;
    std::memcpy(&u, &v, 8);
    // Copies the bit pattern of v and writes it most significant byte first, like the 32-bit
    // helper above.
    for (int i = 0; i < 8; ++i) bytes[offset + i] = char((u >> (56 - 8 * i)) & 0xff);
    return bytes;
}

TEST(NetworkFile, FilesBreakingTheWritersGuaranteesAreRejected) {
    // Two nodes 7 and 8 and their edge, as in the byte layout above.
    cNetwork net;
    Node* a = new Node(7, {0, 0, 0}, 0);
    Node* b = new Node(8, {10, 0, 0}, 0);
    net._nodes = {a, b};
    net.addEdge(a, b, false, 0, 0.0, 0.0);
    const QByteArray good = Packet_City(net, true, {}, {}, nullptr, gmtl::AABoxd(), 0).encode();
    // Offsets: node 7 starts at 4; its neighbour id at 4 + 12 + 24 + 4 = 44; a node record without
    // texts or layer values is 12 + 24 + 8 + 4 + 4 + 4 + 96 + 1 = 153 bytes.
    const int node8 = 4 + 153, edges = node8 + 153, edge = edges + 4;
    ASSERT_EQ(good.mid(edge, 8).toHex(), QByteArray("0000000700000008"));

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Each case changes one thing in a file that otherwise loads. For example, writing 7 at 44
    // makes node 7 list itself: the node exists, but there is no 7-7 edge. The value 0x10000000 at
    // 40 is node 7's neighbour count.
    const Case cases[] = {
        {"duplicate node id", with32(good, node8, 7)},
        {"neighbour without a node", with32(good, 44, 9)},
        {"neighbour without an edge", with32(good, 44, 7)},
        {"edge end without a node", with32(good, edge + 4, 12)},
        {"negative length", withDouble(good, edge + 14, -1.0)},
        {"NaN cost", withDouble(good, edge + 22, std::nan(""))},
        {"negative cost", withDouble(good, edge + 30, -0.5)},
        {"NaN position", withDouble(good, 4 + 12, std::nan(""))},
        {"flag neither 0 nor 1", [&] { QByteArray x = good; x[edge + 12] = 2; return x; }()},
        {"huge node count", with32(good, 0, 0x7fffffff)},
        {"negative node count", with32(good, 0, 0xffffffff)},
        {"huge neighbour count", with32(good, 40, 0x10000000)},
        {"trailing bytes", good + QByteArray(3, 'x')},
        {"empty file", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkFileContent out;
        QString error;
        EXPECT_FALSE(buildBytes(c.bytes, out, &error));
        EXPECT_FALSE(error.isEmpty());
    }

    // A repeated node pair: the same edge listed twice.
    Packet_City twice;
    QString error;
    ASSERT_TRUE(twice.read(good, &error));
    twice._network.edges.push_back(twice._network.edges.front());
    std::swap(twice._network.edges.back().node_a, twice._network.edges.back().node_b);
    NetworkFileContent out;
    EXPECT_FALSE(twice.build(out, &error, nullptr));
    EXPECT_TRUE(error.contains("two edges")) << qPrintable(error);
}

TEST(NetworkFile, BadGridBoxOrUnitIsRejected) {
    Fixture fx;
    struct Case {
        const char* what;
        gmtl::AABoxd box;
        double unit;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"unit 0", gmtl::AABoxd({0, 0, 0}, {10, 1, 10}), 0.0},
        {"negative unit", gmtl::AABoxd({0, 0, 0}, {10, 1, 10}), -1.0},
        {"NaN unit", gmtl::AABoxd({0, 0, 0}, {10, 1, 10}), nan},
        {"NaN box", gmtl::AABoxd({nan, 0, 0}, {10, 1, 10}), 1.0},
        {"inverted box", gmtl::AABoxd({10, 0, 0}, {0, 1, 10}), 1.0},
        {"far too many points", gmtl::AABoxd({0, 0, 0}, {1e6, 1, 1e6}), 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Packet_City p(fx.net, true, fx.layers, fx.flags, &fx.picture, c.box, c.unit);
        NetworkFileContent out;
        QString error;
        EXPECT_FALSE(buildBytes(p.encode(), out, &error));
        EXPECT_TRUE(error.contains("grid")) << qPrintable(error);
    }
}

TEST(NetworkFile, SaveReplacesTheTargetOnlyWhenComplete) {
    Fixture fx;
    QTemporaryDir dir;
    const QString path = dir.filePath("town.ntwk2");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous content");
    old.close();

    // A folder that does not exist: reported, nothing written.
    QString error;
    // A missing folder is reported and leaves no file behind; an empty path fails as well.
    EXPECT_FALSE(fx.packet().save(dir.filePath("missing/town.ntwk2"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/town.ntwk2")));
    EXPECT_FALSE(fx.packet().save(QString(), &error));

    ASSERT_TRUE(fx.packet().save(path, &error)) << qPrintable(error);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), fx.packet().encode());
    // Only the target is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"town.ntwk2"});

    // Missing files and folders are reported.
    Packet_City p;
    EXPECT_FALSE(p.read(dir.filePath("nothing.ntwk2"), &error));
    // A missing file gives exactly this message; the folder below is refused with some message.
    EXPECT_EQ(error, "there is no such file");
    EXPECT_FALSE(p.read(dir.path(), &error));
}

// A save that fails on its way says why (never "Writing canceled by application") and leaves the file
// that was there. A file size limit fails the writes the way a full disk does.
TEST(NetworkFile, AFailedWriteNamesItsCauseAndKeepsTheOldFile) {
    Fixture fx;
    QTemporaryDir dir;
    const QString path = dir.filePath("town.ntwk2");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous content");
    old.close();
    QString error;
    bool saved = true;
    {
        // A 64-byte limit is smaller than a single node record of the fixture, so the save fails
        // partway. The limit object goes out of scope before the old file is read back.
        FileSizeLimit limit(64);
        if (!limit.set()) GTEST_SKIP() << "the file size limit cannot be set";
        saved = fx.packet().save(path, &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error,
              path + " could not be saved: the file is larger than the file system or the process may write");
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "previous content");
    // The failed save leaves neither a partial nor a temporary file in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"town.ntwk2"});
}

// A network file that is a FIFO, a link to /dev/zero, a folder or a link to /dev/null is refused at
// once, saying what it is.
TEST(NetworkFile, WhatIsNoRegularFileIsRefusedSayingWhatItIs) {
    QTemporaryDir dir;
    for (const NonRegularFile& f : makeNonRegularFiles(dir, QStringLiteral("x.ntwk2"))) {
        // If the reader opened the FIFO and waited, the unblocker would release it; released()
        // must stay false.
        FifoUnblocker unblock(f.path);
        Packet_City p;
        QString error;
        EXPECT_FALSE(p.read(f.path, &error)) << f.what;
        EXPECT_EQ(error, f.why) << f.what;
        EXPECT_TRUE(p._network.nodes.empty());
        EXPECT_FALSE(unblock.released()) << f.what << ": the reader waited on the FIFO";
    }
}

TEST(NetworkFile, EveryPrefixAndRandomFlipsAreRejectedOrLoadWithoutHarm) {
    Fixture fx;
    const QByteArray full = fx.packet().encode();
    // The same 36-byte percentage block as in the test of files without percentages; only the
    // prefix ending at oldEnd is a complete file.
    const int oldEnd = full.size() - (4 + (4 + 2 * 8) + (4 + 1 * 8));
    // Measures memory growth across all prefixes and flips; at the end, growth must stay under 64
    // MiB (64 * 1024 KB).
    const PeakMemory memory;
    for (int n = 0; n < full.size(); ++n) {
        NetworkFileContent out;
        QString error;
        const bool ok = buildBytes(full.left(n), out, &error);
        // Only the prefix that ends where files without percentages end is a whole file.
        EXPECT_EQ(ok, n == oldEnd) << n;
        if (!ok) {
            EXPECT_FALSE(error.isEmpty()) << n;
        }
    }
    // A fixed seed, so every run makes the same 3000 sets of flips.
    std::mt19937 rng(12345);
    int loaded = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        QByteArray bytes = full;
        const int flips = 1 + int(rng() % 3);
        // Flips one to three single bits at random positions in the whole file.
        for (int f = 0; f < flips; ++f) bytes.data()[rng() % unsigned(bytes.size())] ^= char(1u << (rng() % 8));
        NetworkFileContent out;
        QString error;
        if (buildBytes(bytes, out, &error)) {
            ++loaded;
            // What loads is a whole network: every edge end and connection is one of its nodes.
            for (Node* n : out.network._nodes)
                for (Edge* e : n->_connections) ASSERT_TRUE(e->_node_a == n || e->_node_b == n);
            // Every flipped file that still loads has the fixture's twelve flags.
            EXPECT_EQ(out.flags.size(), 12u);
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    EXPECT_GT(loaded, 0);  // flips inside values load as other values
    EXPECT_LT(memory.growthKb(), 64 * 1024);
}

TEST(NetworkFile, AStopRequestEndsTheBuild) {
    Fixture fx;
    Packet_City p;
    QString error;
    ASSERT_TRUE(p.read(fx.packet().encode(), &error));
    Progress progress;
    // The stop is requested before build starts, so build must fail and leave out with no nodes.
    progress.requestStop();
    NetworkFileContent out;
    EXPECT_FALSE(p.build(out, &error, &progress));
    EXPECT_TRUE(out.network._nodes.empty());
}

}  // namespace
