// Shortest-path search and the all-pairs closeness on street-like grids.
#include <benchmark/benchmark.h>

#include <random>
#include <thread>

#include "closeness.h"
#include "network.h"
#include "origin_runner.h"
#include "search.h"

namespace {

// A side x side street grid with slightly irregular block lengths and a few one-way streets.
void buildGrid(cNetwork& net, int side, unsigned seed) {
    // The fixed seed gives every run the same grid. Jitter scaled by 50 moves each node up to 10
    // units off its point on the 50-unit lattice.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::uniform_int_distribution<int> oneWay(0, 19);
    std::vector<Node*> nodes;
    nodes.reserve(static_cast<size_t>(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            // Ids follow the row-major position: on a 100-side grid, row 2, column 3 gets id 203.
            Node* n = new Node(r * side + c,
                               Point3d(c * 50.0 + jitter(rng) * 50, 0, r * 50.0 + jitter(rng) * 50), 0);
            net._nodes.push_back(n);
            nodes.push_back(n);
        }
    auto link = [&](Node* a, Node* b) {
        Edge* e = net.addEdge(a, b, false, 0, 0.0, 0.0);
        // About one edge in twenty (a draw of 0 out of 0..19) gets DBL_MAX as its b-to-a cost.
        if (oneWay(rng) == 0) e->_cost_ba = DBL_MAX;
    };
    // Each node links only to its right and lower neighbours, so a side x side grid gets
    // 2·side·(side−1) edges: 19,800 for side 100.
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) link(nodes[r * side + c], nodes[r * side + c + 1]);
            if (r + 1 < side) link(nodes[r * side + c], nodes[(r + 1) * side + c]);
        }
}

// Each call searches from the same source, so the timing covers repeated full searches over an
// unchanged grid.
void BM_SearchGrid(benchmark::State& state) {
    cNetwork net;
    const int side = static_cast<int>(state.range(0));
    buildGrid(net, side, 1);
    // The middle entry of the node list: for side 317 it is index 50,244, which is row 158, column
    // 158, the grid's centre.
    Node* source = net._nodes[net._nodes.size() / 2];
    NetworkTool::dijkstra(source, net);  // warm the scratch buffers
    for (auto _ : state) {
        NetworkTool::dijkstra(source, net);
        // Reading the last node's distance keeps the search result observed.
        benchmark::DoNotOptimize(net._nodes.back()->_distance);
    }
    state.counters["nodes"] = static_cast<double>(net._nodes.size());
}
// Side 317 gives 100,489 nodes.
BENCHMARK(BM_SearchGrid)->Arg(100)->Arg(317)->Unit(benchmark::kMillisecond);

void BM_SearchGridWithTiesAndPasses(benchmark::State& state) {
    cNetwork net;
    buildGrid(net, static_cast<int>(state.range(0)), 1);
    Node* source = net._nodes[net._nodes.size() / 2];
    for (auto _ : state) {
        // This is the same search and grid as the 317 case of BM_SearchGrid, with ties and pass
        // counting switched on, so the two rows compare the cost of these options.
        NetworkTool::dijkstra(source, net, NetworkTool::SearchOptions().ties().countPasses());
        benchmark::DoNotOptimize(net._nodes.back()->_distance);
    }
}
BENCHMARK(BM_SearchGridWithTiesAndPasses)->Arg(317)->Unit(benchmark::kMillisecond);

// All-pairs mini-sum closeness "to come" on a 100 x 100 grid; the argument is the thread count
// (0: one per core).
void BM_MiniSumAllPairs(benchmark::State& state) {
    cNetwork net;
    buildGrid(net, 100, 2);
    // The thread count is reset to 0 after the loop so it does not carry into later benchmarks.
    NetworkTool::setMeasureThreadCount(static_cast<int>(state.range(0)));
    for (auto _ : state) NetworkTool::MiniSum_Centrality(net, nullptr, true, false);
    NetworkTool::setMeasureThreadCount(0);
    // For argument 0 the counter shows the core count that the library reports.
    state.counters["threads"] = state.range(0) > 0 ? state.range(0) : std::thread::hardware_concurrency();
}
BENCHMARK(BM_MiniSumAllPairs)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
