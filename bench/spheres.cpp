// Parking capacity, gravity and the spanning tree on street-like grids.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <random>

#include "edge.h"
#include "element.h"
#include "network.h"
#include "node.h"
#include "quiet_stdout.h"
#include "spheres.h"
#include "trees.h"

namespace {

// The grid is built with a fixed seed and jitter of up to 10 units around 50-unit spacing, with no
// one-way streets. Each edge's length and both costs are set to the straight distance between its
// ends.
void buildGrid(cNetwork& net, int side) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-10.0, 10.0);
    std::vector<Node*> nodes;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            Node* n = new Node(r * side + c, Point3d(c * 50.0 + jitter(rng), 0, r * 50.0 + jitter(rng)), 0);
            net._nodes.push_back(n);
            nodes.push_back(n);
        }
    auto link = [&](Node* a, Node* b) {
        Edge* e = net.addEdge(a, b, false, 0, 0.0, 0.0);
        e->_length = e->_cost_ab = e->_cost_ba = distance3d(a->_pos, b->_pos);
    };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) link(nodes[r * side + c], nodes[r * side + c + 1]);
            if (r + 1 < side) link(nodes[r * side + c], nodes[(r + 1) * side + c]);
        }
}

void BM_ParkingCapacity(benchmark::State& state) {
    cNetwork net;
    const int side = static_cast<int>(state.range(0));
    buildGrid(net, side);
    ElementLayer layer;
    std::mt19937 rng(3);
    for (int i = 0; i < 20; ++i) {
        // The twenty elements sit at random nodes, and two may share a node.
        Node* at = net._nodes[std::uniform_int_distribution<std::size_t>(0, net._nodes.size() - 1)(rng)];
        Element e(at->_pos, "p");
        e._nearest = at;
        // Percentages rise by 4 per element, from 10 up to 86 for the twentieth.
        e._percentage = 10.0 + 4.0 * i;
        layer.elements.push_back(e);
    }
    quiet(true);
    for (auto _ : state) {
        // The C random generator is reseeded every iteration, so each pass starts from the same
        // rand() sequence.
        std::srand(1);
        // The lo and hi outputs are written by the call and never read.
        double lo, hi;
        benchmark::DoNotOptimize(NetworkTool::parkingCapacity(net, &layer, &lo, &hi, nullptr));
    }
    quiet(false);
    state.counters["nodes"] = static_cast<double>(net._nodes.size());
}
// Sides 30 and 60 give 900 and 3,600 nodes.
BENCHMARK(BM_ParkingCapacity)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_Gravity(benchmark::State& state) {
    cNetwork net;
    buildGrid(net, static_cast<int>(state.range(0)));
    // Node values fall between 0 and 1, varying with the id without a random generator: 0.5 +
    // 0.5·sin(id).
    for (Node* n : net._nodes) n->_value = 0.5 + 0.5 * std::sin(n->_id);
    quiet(true);
    for (auto _ : state) benchmark::DoNotOptimize(NetworkTool::gravity(net, 0, true));
    quiet(false);
    state.counters["nodes"] = static_cast<double>(net._nodes.size());
}
// Sides 50 and 100 give 2,500 and 10,000 nodes.
BENCHMARK(BM_Gravity)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_MST(benchmark::State& state) {
    cNetwork net;
    buildGrid(net, 60);
    std::set<Node*, NodeOrder> terminals;
    std::mt19937 rng(9);
    // Repeated draws of the same node leave the set unchanged, so the loop runs until the wanted
    // number of distinct terminals (50 or 200 of the 3,600 nodes) is reached.
    while (terminals.size() < static_cast<std::size_t>(state.range(0)))
        terminals.insert(net._nodes[std::uniform_int_distribution<std::size_t>(0, net._nodes.size() - 1)(rng)]);
    quiet(true);
    // A single edge vector is passed to every iteration.
    std::vector<Edge*> edges;
    for (auto _ : state) benchmark::DoNotOptimize(NetworkTool::MST(net, terminals, nullptr, edges));
    quiet(false);
}
BENCHMARK(BM_MST)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
