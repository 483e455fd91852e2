// The searches over the search graph against the binary-heap searches they replaced: the same
// distances and the same settle order to the bit, on street graphs full of ties (whole-number costs,
// free edges, one-way streets, switched-off nodes and edges, streets of several edges, dead ends,
// a separate ring); the queue itself against a plain ordered set; and the distance-only search
// against the ordered one.
#include <gtest/gtest.h>

#include <QMutex>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "betweenness.h"
#include "graph_fixture.h"
#include "origin_runner.h"
#include "progress.h"
#include "search.h"
#include "search_graph.h"
#include "search_queue.h"
#include "spheres.h"

using namespace NetworkTool;

namespace {

struct Threads {
    explicit Threads(int n) { setMeasureThreadCount(n); }
    ~Threads() { setMeasureThreadCount(0); }
};

// A street graph with many exact ties:
//
//   a side x side grid of junctions, whole-number costs 1 or 2 (a few 0, a few one-way, some with a
//   different cost back), some edges cut into streets of two or three edges (costs that add up to a
//   whole number again), dead ends of one to three edges, one node and one edge switched off, and a
//   ring of its own (group 1) that no other node reaches.
void tieGraph(TestGraph& g, int side, std::uint32_t seed, bool realCosts = false) {
    std::mt19937 rng(seed);
    auto roll = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto cost = [&]() {
        if (realCosts) return std::uniform_real_distribution<double>(0.1, 9.0)(rng);
        const int r = roll(20);
        return r == 0 ? 0.0 : r < 10 ? 1.0 : 2.0;
    };
    g.nodes(side * side);
    auto link = [&](int a, int b) {
        double ab = cost(), ba = ab;
        const int kind = roll(10);
        if (kind == 0) ba = DBL_MAX;
        if (kind == 1) ab = DBL_MAX;
        if (kind == 2) ba = cost();
        if (roll(4) == 0) {
            // A street of several edges: inner nodes of two neighbours each.
            const int inner = 1 + roll(2);
            int prev = a;
            for (int k = 0; k < inner; ++k) {
                g.node(0, 0);
                const int m = static_cast<int>(g.n.size()) - 1;
                g.edge(prev, m, ab == DBL_MAX ? DBL_MAX : ab / 2, ba == DBL_MAX ? DBL_MAX : ba / 2);
                prev = m;
                ab = ab == DBL_MAX ? DBL_MAX : ab / 2;
                ba = ba == DBL_MAX ? DBL_MAX : ba / 2;
            }
            g.edge(prev, b, ab, ba);
            return;
        }
        g.edge(a, b, ab, ba);
    };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) link(r * side + c, r * side + c + 1);
            if (r + 1 < side) link(r * side + c, (r + 1) * side + c);
        }
    for (int k = 0; k < side; ++k) {
        int prev = roll(side * side);
        for (int len = 1 + roll(3); len > 0; --len) {
            g.node(0, 0);
            const int m = static_cast<int>(g.n.size()) - 1;
            g.edge(prev, m, cost());
            prev = m;
        }
    }
    const int ring = static_cast<int>(g.n.size());
    for (int k = 0; k < 5; ++k) g.node(0, 0)->_group = 1;
    for (int k = 0; k < 5; ++k) g.edge(ring + k, ring + (k + 1) % 5, 1.0);
    g.n[static_cast<size_t>(side + 1)]->setOff();
    g.net._edges.begin()->second->_active = false;
}

// The search that SearchWorkspace::run was: a lazy binary heap in (distance, node) order.
struct Reference {
    std::vector<double> distance;
    std::vector<int> order;
};
Reference heapSearch(const SearchGraph& g, int source, bool toward, bool anyGroup) {
    const size_t n = static_cast<size_t>(g.size());
    Reference r{std::vector<double>(n, DBL_MAX), {}};
    std::vector<char> done(n, 0), reached(n, 0);
    struct Entry {
        double distance;
        int node;
    };
    auto after = [](const Entry& a, const Entry& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.node > b.node;
    };
    std::vector<Entry> heap{{0.0, source}};
    reached[static_cast<size_t>(source)] = 1;
    r.distance[static_cast<size_t>(source)] = 0.0;
    const int group = g._group[static_cast<size_t>(source)];
    const std::vector<double>& cost = toward ? g._cost_in : g._cost_out;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), after);
        const Entry top = heap.back();
        heap.pop_back();
        const size_t i = static_cast<size_t>(top.node);
        if (done[i] || top.distance != r.distance[i]) continue;
        done[i] = 1;
        r.order.push_back(top.node);
        for (int a = g._first[i]; a < g._first[i + 1]; ++a) {
            const size_t k = static_cast<size_t>(g._head[static_cast<size_t>(a)]);
            if (done[k]) continue;
            if (toward && !anyGroup && g._group[k] != group) continue;
            const double w = cost[static_cast<size_t>(a)];
            if (w >= DBL_MAX) continue;
            const double l = top.distance + w;
            if (!reached[k] || l < r.distance[k]) {
                if (!(l < DBL_MAX)) continue;
                reached[k] = 1;
                r.distance[k] = l;
                heap.push_back({l, static_cast<int>(k)});
                std::push_heap(heap.begin(), heap.end(), after);
            }
        }
    }
    return r;
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(SearchQueue, SettlesLikeTheBinaryHeapOnTieHeavyGraphs) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        TestGraph t;
        tieGraph(t, 9, seed);
        const SearchGraph g(t.net);
        ASSERT_GT(g._bucket_count, 0u);  // the bucket ring is in use
        SearchWorkspace ws(g.size());
        for (int s = 0; s < g.size(); ++s) {
            for (int mode = 0; mode < 3; ++mode) {
                const bool toward = mode > 0, anyGroup = mode == 2;
                SCOPED_TRACE(testing::Message() << "seed " << seed << " source " << s << " mode " << mode);
                const Reference r = heapSearch(g, s, toward, anyGroup);
                ws.run(g, s, toward, anyGroup);
                ASSERT_EQ(ws.order(), r.order);
                for (int v = 0; v < g.size(); ++v) {
                    ASSERT_TRUE(sameBits(ws.distance(v), r.distance[static_cast<size_t>(v)])) << v;
                    ASSERT_EQ(ws.reached(v), r.distance[static_cast<size_t>(v)] < DBL_MAX) << v;
                }
            }
        }
    }
}

// Many nodes at one distance overflow the bucket being handed out into the heap; a network of one
// long street fills a wide ring.
TEST(SearchQueue, SettlesLikeTheBinaryHeapOnStarsAndLongStreets) {
    TestGraph star;
    star.nodes(200);
    for (int k = 1; k < 200; ++k) star.edge(0, k, k % 3 == 0 ? 0.0 : 1.0);
    for (int k = 1; k + 1 < 200; k += 2) star.edge(k, k + 1, 1.0);
    TestGraph street;
    street.nodes(300);
    for (int k = 0; k + 1 < 300; ++k) street.edge(k, k + 1, k % 50 == 0 ? 500.0 : 1.0);
    for (TestGraph* t : {&star, &street}) {
        const SearchGraph g(t->net);
        SearchWorkspace ws(g.size());
        for (int s : {0, 1, 7, 150, 199}) {
            const Reference r = heapSearch(g, s, false, false);
            ws.run(g, s, false);
            ASSERT_EQ(ws.order(), r.order) << s;
            for (int v = 0; v < g.size(); ++v)
                ASSERT_TRUE(sameBits(ws.distance(v), r.distance[static_cast<size_t>(v)])) << s << " " << v;
        }
    }
}

// The queue alone: every configuration hands out the entries that a plain ordered set would, in the
// same order, while keys are lowered, repeated and pushed far ahead.
TEST(SearchQueue, HandsOutEntriesInKeyAndNodeOrder) {
    struct Setup {
        double scale;
        std::size_t buckets;
    };
    for (const Setup& setup : {Setup{0.0, 0}, Setup{1.0, 8}, Setup{4.0, 64}, Setup{0.25, 16}}) {
        std::mt19937 rng(11);
        const int n = 400;
        SearchQueue<double> q;
        q.reset(n, setup.scale, setup.buckets);
        std::set<std::pair<double, int>> expected;
        std::vector<double> key(n, DBL_MAX);
        std::vector<char> settled(n, 0);
        auto push = [&](int node, double k) {
            if (settled[static_cast<size_t>(node)] || !(k < key[static_cast<size_t>(node)])) return;
            expected.erase({key[static_cast<size_t>(node)], node});
            key[static_cast<size_t>(node)] = k;
            expected.insert({k, node});
            q.push(node, k, k);
        };
        push(0, 0.0);
        SearchQueue<double>::Entry top;
        int popped = 0;
        while (q.pop(top)) {
            ASSERT_FALSE(expected.empty());
            ASSERT_EQ(std::make_pair(top.key, top.node), *expected.begin()) << "after " << popped;
            expected.erase(expected.begin());
            settled[static_cast<size_t>(top.node)] = 1;
            ++popped;
            // New keys at or beyond the one handed out: equal ones, near ones, far ones (beyond a
            // small ring), and lower keys for waiting nodes.
            for (int k = 0; k < 3; ++k) {
                const int node = std::uniform_int_distribution<int>(0, n - 1)(rng);
                const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
                const double step = kind == 0 ? 0.0
                                    : kind == 1
                                        ? 40.0
                                        : std::floor(std::uniform_real_distribution<double>(0, 4)(rng));
                push(node, top.key + step);
            }
        }
        EXPECT_TRUE(expected.empty());
        EXPECT_EQ(popped, static_cast<int>(std::count(settled.begin(), settled.end(), 1)));
        // The queue is empty for the next search.
        q.reset(n, setup.scale, setup.buckets);
        EXPECT_FALSE(q.pop(top));
    }
}

// Passing along streets without waiting at their inner nodes gives the ordered search's distances
// to the bit, also with real costs (sums in another order would differ in the last bits).
TEST(SearchQueue, DistanceOnlySearchGivesTheSameDoubles) {
    for (bool real : {false, true}) {
        for (std::uint32_t seed : {4u, 5u}) {
            TestGraph t;
            tieGraph(t, 8, seed, real);
            const SearchGraph g(t.net);
            SearchWorkspace ordered(g.size()), plain(g.size());
            for (int s = 0; s < g.size(); ++s) {
                for (int mode = 0; mode < 3; ++mode) {
                    const bool toward = mode > 0, anyGroup = mode == 2;
                    ordered.run(g, s, toward, anyGroup);
                    plain.run(g, s, toward, anyGroup, false);
                    EXPECT_TRUE(plain.order().empty());
                    for (int v = 0; v < g.size(); ++v)
                        ASSERT_TRUE(sameBits(plain.distance(v), ordered.distance(v)))
                            << "real " << real << " seed " << seed << " source " << s << " mode " << mode
                            << " node " << v;
                }
            }
        }
    }
    // A negative cost takes the ordered search.
    TestGraph t;
    t.nodes(4);
    t.edge(0, 1, 2.0);
    t.edge(1, 2, -1.0, 3.0);
    t.edge(2, 3, 1.0);
    const SearchGraph g(t.net);
    ASSERT_TRUE(g._negative_cost);
    SearchWorkspace ordered(g.size()), plain(g.size());
    ordered.run(g, 0, false);
    plain.run(g, 0, false, false, false);
    for (int v = 0; v < 4; ++v) EXPECT_TRUE(sameBits(plain.distance(v), ordered.distance(v))) << v;
}

namespace {

// Single-path betweenness of every ordered pair, every active node counted, as the search with a
// binary heap computed it: settle in (distance bits, node) order, a dead end right after its
// neighbour, tie parents among the settled neighbours, then the shares in reverse settle order.
// The pass counts are summed by blocks of origins, as the measure sums them.
std::vector<double> heapBetweenness(const SearchGraph& g) {
    const size_t n = static_cast<size_t>(g.size());
    std::vector<double> total(n, 0.0), pass(n, 0.0);
    int inBlock = 0;
    auto fold = [&] {
        for (size_t v = 0; v < n; ++v) total[v] += pass[v];
        std::fill(pass.begin(), pass.end(), 0.0);
        inBlock = 0;
    };
    for (size_t s = 0; s < n; ++s) {
        if (!g._active[s]) continue;
        if (inBlock == kOriginBlock) fold();
        ++inBlock;
        std::vector<double> dist(n, DBL_MAX), sigma(n, 0.0), delta(n, 0.0);
        std::vector<char> reached(n, 0), done(n, 0);
        std::vector<int> order;
        std::vector<std::vector<int>> parents(n);
        struct Entry {
            std::uint64_t key;
            int node;
        };
        auto bits = [](double d) {
            std::uint64_t k;
            std::memcpy(&k, &d, sizeof k);
            return k;
        };
        auto after = [](const Entry& a, const Entry& b) {
            return a.key != b.key ? a.key > b.key : a.node > b.node;
        };
        std::vector<Entry> heap{{bits(0.0), static_cast<int>(s)}};
        reached[s] = 1;
        dist[s] = 0.0;
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), after);
            const Entry top = heap.back();
            heap.pop_back();
            const size_t v = static_cast<size_t>(top.node);
            if (done[v] || top.key != bits(dist[v])) continue;
            done[v] = 1;
            order.push_back(top.node);
            double paths = v == s ? 1.0 : 0.0;
            std::vector<int> leaves;
            for (int a = g._first[v]; a < g._first[v + 1]; ++a) {
                const size_t u = static_cast<size_t>(g._head[static_cast<size_t>(a)]);
                if (done[u]) {
                    const double c = g._cost_in[static_cast<size_t>(a)];
                    if (c < DBL_MAX && 0.0001 > std::fabs(c + dist[u] - dist[v])) {
                        paths += sigma[u];
                        parents[v].push_back(static_cast<int>(u));
                    }
                    continue;
                }
                const double c = g._cost_out[static_cast<size_t>(a)];
                if (c >= DBL_MAX) continue;
                const double l = dist[v] + c;
                if (g._first[u + 1] - g._first[u] == 1) {
                    reached[u] = 1;
                    dist[u] = l;
                    leaves.push_back(static_cast<int>(u));
                    continue;
                }
                if (!reached[u] || l < dist[u]) {
                    reached[u] = 1;
                    dist[u] = l;
                    heap.push_back({bits(l), static_cast<int>(u)});
                    std::push_heap(heap.begin(), heap.end(), after);
                }
            }
            sigma[v] = paths;
            for (int u : leaves) {
                done[static_cast<size_t>(u)] = 1;
                sigma[static_cast<size_t>(u)] = paths;
                order.push_back(u);
                parents[static_cast<size_t>(u)].push_back(static_cast<int>(v));
            }
        }
        for (size_t k = order.size(); k-- > 1;) {
            const size_t w = static_cast<size_t>(order[k]);
            if (!(sigma[w] > 0.0)) continue;
            const double share = ((g._active[w] ? 1.0 : 0.0) + delta[w]) / sigma[w];
            if (share != 0.0)
                for (int u : parents[w])
                    delta[static_cast<size_t>(u)] += sigma[static_cast<size_t>(u)] * share;
            if (delta[w] != 0.0) pass[w] += delta[w];
        }
    }
    fold();
    return total;
}

}  // namespace

TEST(SearchQueue, BetweennessKeepsTheBitsOfTheBinaryHeapSearch) {
    for (bool real : {false, true}) {
        TestGraph t;
        tieGraph(t, 8, 6, real);
        const SearchGraph g(t.net);
        const std::vector<double> expected = heapBetweenness(g);
        for (int threads : {1, 8}) {
            Threads th(threads);
            RouteBuffer routes;
            QMutex mutex;
            PathCache cache;
            Progress progress;
            ASSERT_TRUE(
                Betweenness_Centrality(BetweennessOptions().routes(1, 0.0).directional().countDegree2(),
                                       t.net, &progress, routes, mutex, cache));
            for (size_t i = 0; i < t.n.size(); ++i)
                ASSERT_TRUE(sameBits(t.n[i]->_pass_count, expected[i]))
                    << "real " << real << " threads " << threads << " node " << i << ": "
                    << t.n[i]->_pass_count << " vs " << expected[i];
        }
    }
}

// The seeds' searches side by side give every node the distances of the searches in the nodes, one
// seed after another, for any number of threads.
TEST(SphereDivision, SameLabelsAsTheSearchesInTheNodes) {
    TestGraph t;
    tieGraph(t, 8, 7, true);
    for (Node* n : t.n) n->_group = n->_group == 1 ? 1 : 0;
    const std::vector<Node*> seeds{t.n[0], t.n[20], t.n[63], t.n[20], t.n[40]};
    for (bool forward : {true, false}) {
        std::vector<std::vector<double>> expected(t.n.size());
        for (Node* s : seeds) {
            if (forward)
                dijkstra(s, t.net);
            else
                dijkstraTo(s, t.net);
            for (size_t k = 0; k < t.n.size(); ++k) expected[k].push_back(t.n[k]->_distance);
        }
        for (int threads : {1, 8}) {
            Threads th(threads);
            ASSERT_TRUE(sphereDivision(forward, t.net, seeds, nullptr, true, -1, DBL_MAX));
            for (size_t k = 0; k < t.n.size(); ++k) {
                ASSERT_EQ(t.n[k]->_labels.size(), seeds.size());
                for (size_t i = 0; i < seeds.size(); ++i)
                    ASSERT_TRUE(sameBits(t.n[k]->_labels[i], expected[k][i]))
                        << "forward " << forward << " threads " << threads << " node " << k << " seed " << i;
                // The last seed's search stays in the nodes.
                ASSERT_TRUE(sameBits(t.n[k]->_distance, expected[k].back())) << k;
            }
        }
    }
}
