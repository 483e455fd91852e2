// The final steps of a job (range, display values, status text, sorted nodes) on square grid
// networks of 1,000 to 100,000 nodes.
#include <benchmark/benchmark.h>

#include <cmath>

#include "city.h"
#include "edge.h"
#include "evaluation_slot.h"
#include "node.h"

namespace {

// Lays out side*side nodes 10 apart in rows of `side` and links each one to its right and lower
// neighbours. For example, side 3 gives 9 nodes and 12 edges. Each node's evaluation is
// sin(id*0.37), which lies in [-1, 1], so the tail sees both signs.
void buildGrid(City& city, int side) {
    cNetwork& net = city._cnetwork;
    for (int i = 0; i < side * side; ++i)
        net._nodes.push_back(new Node(i, {double(i % side) * 10.0, 0.0, double(i / side) * 10.0}, 0));
    for (int i = 0; i < side * side; ++i) {
        if (i % side + 1 < side) net.addEdge(net._nodes[i], net._nodes[i + 1], false, 0, 0, 0);
        if (i / side + 1 < side) net.addEdge(net._nodes[i], net._nodes[i + side], false, 0, 0, 0);
    }
    for (Node* n : net._nodes) {
        n->_evaluations[eval_minisum_to_come] = std::sin(n->_id * 0.37);
        n->_sum_distance = 1000.0 + n->_id;
    }
    city._sorted_nodes = net._nodes;
    city._eval_mode = mode_minisum_to_come;
}

void BM_EvaluationTail(benchmark::State& state) {
    City city;
    // The side is the floored square root of the argument, so the grid can hold fewer nodes than
    // asked. For example, 1000 gives side 31 and 961 nodes.
    const int side = static_cast<int>(std::sqrt(double(state.range(0))));
    buildGrid(city, side);
    for (auto _ : state) {
        city.evaluationTail();
        benchmark::DoNotOptimize(city._sorted_nodes.data());
    }
    // Counts side*side, the node count actually built, not the argument.
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_EvaluationTail)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
