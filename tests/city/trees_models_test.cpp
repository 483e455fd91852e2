// The complete graph, the spanning tree and the branched tree on the real models give the edges that
// the first implementation gave (one node-field search per source or per joining step), recorded
// below as digests: the number of edges, their total length and a hash of their end ids in edge order.
// The junctions are the nodes the City takes when nothing is picked; the picked sets are drawn from
// the node list with a fixed seed. Skipped without ../shared/data.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "edge.h"
#include "model_fixtures.h"
#include "node.h"
#include "origin_runner.h"
#include "trees.h"

namespace {

using NodeSet = std::set<Node*, NodeOrder>;

struct Digest {
    std::size_t edges;
    double length;
    std::uint64_t hash;
};

Digest digestOf(const std::vector<Edge*>& edges) {
    Digest d{edges.size(), 0.0, 14695981039346656037ull};
    auto mix = [&d](std::uint64_t v) {
        for (int b = 0; b < 8; ++b) {
            d.hash ^= (v >> (8 * b)) & 0xff;
            d.hash *= 1099511628211ull;
        }
    };
    for (const Edge* e : edges) {
        d.length += e->_length;
        const int a = e->_node_a->_id, b = e->_node_b->_id;
        mix(static_cast<std::uint64_t>(std::min(a, b)));
        mix(static_cast<std::uint64_t>(std::max(a, b)));
    }
    return d;
}

// Nodes with one edge, or three and more (as the City takes them when nothing is picked).
NodeSet junctions(const cNetwork& net) {
    NodeSet s;
    for (Node* n : net._nodes) {
        const int d = n->degree();
        if (d > 0 && d != 2) s.insert(n);
    }
    return s;
}

NodeSet picked(const cNetwork& net, std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, net._nodes.size() - 1);
    NodeSet s;
    while (s.size() < count) s.insert(net._nodes[pick(rng)]);
    return s;
}

enum Job { Complete, Spanning, Branched };

struct Recorded {
    const char* model;
    Job job;
    int count;  // picked nodes; 0: the junctions
    Digest digest;
};

// As the first implementation gave them.
const Recorded kRecorded[] = {
    {"peninsula.3dm", Complete, 0, {4746, 529688.65715603239, 7357833503404528196ull}},
    {"peninsula.3dm", Complete, 20, {838, 85019.066707304301, 14961356370250969691ull}},
    {"peninsula.3dm", Complete, 200, {2613, 269348.69468446705, 16143887440949839653ull}},
    {"peninsula.3dm", Spanning, 0, {3670, 343265.17773293861, 5908868510160905396ull}},
    {"peninsula.3dm", Spanning, 20, {295, 24520.64809203822, 5025516817133847684ull}},
    {"peninsula.3dm", Spanning, 200, {1036, 87477.803821008973, 16588124641940803839ull}},
    {"peninsula.3dm", Branched, 20, {413, 29190.961537438452, 8017709678683757965ull}},
    {"peninsula.3dm", Branched, 200, {1384, 101700.54609414996, 6575783877324404713ull}},
    {"piedmont.3dm", Complete, 0, {2232, 187930.11036815846, 15762072623183732946ull}},
    {"piedmont.3dm", Complete, 20, {499, 33487.321027147183, 13297693545398018842ull}},
    {"piedmont.3dm", Complete, 200, {1562, 115718.04717875786, 5887801992397254760ull}},
    {"piedmont.3dm", Spanning, 0, {1567, 102759.20557622169, 9066349729025460523ull}},
    {"piedmont.3dm", Spanning, 20, {176, 10569.297891759094, 12180276345084101231ull}},
    {"piedmont.3dm", Spanning, 200, {649, 40081.536476760753, 12914843013323747588ull}},
    {"piedmont.3dm", Branched, 20, {238, 11894.288317637345, 15622221501180896572ull}},
    {"piedmont.3dm", Branched, 200, {864, 48819.586239556906, 16618216771213678385ull}},
    {"sf.3dm", Complete, 0, {3420, 226622.44160298401, 13023876509574748456ull}},
    {"sf.3dm", Complete, 20, {964, 63210.564190612124, 12625028868224930631ull}},
    {"sf.3dm", Complete, 200, {2501, 159630.83062357549, 11745549805302251397ull}},
    {"sf.3dm", Spanning, 0, {2178, 107824.18654541165, 5461830609621974803ull}},
    {"sf.3dm", Spanning, 20, {193, 11251.441575774523, 17440339782017511630ull}},
    {"sf.3dm", Spanning, 200, {738, 36892.571935839587, 14276449384701567663ull}},
    {"sf.3dm", Branched, 20, {377, 17577.564343539558, 11463961187599100278ull}},
    {"sf.3dm", Branched, 200, {1191, 51528.380946060097, 11060650003512241049ull}},
};

class TreesOnModels : public RealModelTest {};

}  // namespace

TEST_P(TreesOnModels, GiveTheRecordedEdges) {
    cNetwork& net = city._cnetwork;
    const struct {
        Job job;
        int count;
    } cases[] = {{Complete, 0},  {Complete, 20},  {Complete, 200}, {Spanning, 0},
                 {Spanning, 20}, {Spanning, 200}, {Branched, 20},  {Branched, 200}};
    // The complete graph on one thread and on eight, the others on eight.
    for (int threads : {8, 1})
        for (const auto& c : cases) {
            if (threads == 1 && c.job != Complete) continue;
            SCOPED_TRACE(testing::Message() << threads << " thread(s)");
            NetworkTool::setMeasureThreadCount(threads);
            const NodeSet nodes =
                c.count == 0 ? junctions(net) : picked(net, static_cast<std::size_t>(c.count), 17);
            std::vector<Edge*> edges;
            bool finished = false;
            if (c.job == Complete)
                finished = NetworkTool::fullGraph(net, nodes, nullptr, edges);
            else if (c.job == Spanning)
                finished = NetworkTool::MST(net, nodes, nullptr, edges);
            else
                finished = NetworkTool::branchedMST(net, nodes, nullptr, edges);
            NetworkTool::setMeasureThreadCount(0);
            ASSERT_TRUE(finished);
            const Digest d = digestOf(edges);
            const Recorded* r = nullptr;
            for (const Recorded& k : kRecorded)
                if (std::string(k.model) == GetParam() && k.job == c.job && k.count == c.count) r = &k;
            char line[200];
            std::snprintf(line, sizeof line, "{\"%s\", %s, %d, {%zu, %.17g, %" PRIu64 "ull}},", GetParam(),
                          c.job == Complete   ? "Complete"
                          : c.job == Spanning ? "Spanning"
                                              : "Branched",
                          c.count, d.edges, d.length, d.hash);
            if (!r) {
                ADD_FAILURE() << "not recorded: " << line;
                continue;
            }
            EXPECT_EQ(d.edges, r->digest.edges) << line;
            EXPECT_EQ(d.length, r->digest.length) << line;
            EXPECT_EQ(d.hash, r->digest.hash) << line;
        }
}

INSTANTIATE_TEST_SUITE_P(RealModels, TreesOnModels, ::testing::ValuesIn(kRealModels), realModelName);
