// k-shortest and buffered routes between node pairs of a 100 x 100 street grid (10,000 nodes).
#include <benchmark/benchmark.h>

#include <random>

#include "network.h"
#include "network_tool.h"
#include "route.h"
#include "search.h"

namespace {

// A side x side street grid with slightly irregular block lengths (so that routes rarely tie) and a
// few one-way streets; costs are the lengths.
void buildGrid(cNetwork& net, int side, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::uniform_int_distribution<int> oneWay(0, 19);
    std::vector<Node*> nodes;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            Node* n = new Node(r * side + c,
                               Point3d(c * 50.0 + jitter(rng) * 50, 0, r * 50.0 + jitter(rng) * 50), 0);
            net._nodes.push_back(n);
            nodes.push_back(n);
        }
    auto link = [&](Node* a, Node* b) {
        Edge* e = net.addEdge(a, b, false, 0, 0.0, 0.0);
        if (oneWay(rng) == 0) e->_cost_ba = DBL_MAX;
    };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) link(nodes[r * side + c], nodes[r * side + c + 1]);
            if (r + 1 < side) link(nodes[r * side + c], nodes[(r + 1) * side + c]);
        }
}

struct Fixture {
    cNetwork net;
    std::vector<std::pair<Node*, Node*>> pairs;
    std::vector<double> best;
    Fixture() {
        buildGrid(net, 100, 5);
        std::mt19937 rng(9);
        std::uniform_int_distribution<std::size_t> pick(0, net._nodes.size() - 1);
        while (pairs.size() < 16) {
            Node* a = net._nodes[pick(rng)];
            Node* b = net._nodes[pick(rng)];
            NetworkTool::dijkstraSimple(a, net, false, false, false);
            if (a == b || b->_distance == DBL_MAX) continue;
            pairs.emplace_back(a, b);
            best.push_back(b->_distance);
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// One pair per iteration, cycling through 16 random pairs; the time is the time per pair.
// Argument 0: k = 5; argument 1: a buffer of 10 % of the pair's cheapest cost.
void BM_KShortestGrid10k(benchmark::State& state) {
    Fixture& f = fixture();
    const bool buffered = state.range(0) == 1;
    std::size_t i = 0, routes = 0, pairs = 0;
    for (auto _ : state) {
        const std::size_t p = i++ % f.pairs.size();
        const std::vector<Route> found = NetworkTool::kShortestPaths(
            f.net, f.pairs[p].first, f.pairs[p].second, buffered ? 1 : 5, buffered ? 0.1 * f.best[p] : 0.0);
        routes += found.size();
        ++pairs;
    }
    state.counters["routes_per_pair"] = static_cast<double>(routes) / static_cast<double>(pairs);
    state.SetLabel(buffered ? "buffer 10%" : "k = 5");
}
BENCHMARK(BM_KShortestGrid10k)->Arg(0)->Arg(1)->Iterations(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
