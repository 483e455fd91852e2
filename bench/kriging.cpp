// Kriging on a 100 x 100 grid of estimation points from 1,000 and 5,000 random samples (ordinary
// kriging, as the kriging contour runs it): the system factored once and solved for blocks of points
// on the measure threads. For comparison, one estimate that solves the whole system for a single
// point, as every grid point would without the shared factorisation. The run on one thread as well. Also the value grid's node
// attachment and the splats of a contour over a network of 20,000 nodes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "grid.h"
#include "kriging.h"
#include "network.h"
#include "node.h"
#include "origin_runner.h"

namespace {

constexpr double kUnit = 10.0;

gmtl::AABoxd hundredByHundred() {
    return gmtl::AABoxd({0, 0, 0}, {99 * kUnit, 1, 99 * kUnit});
}

void addSamples(Kriging& k, int n) {
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> pos(0.0, 99 * kUnit), val(0.0, 1.0);
    for (int i = 0; i < n; ++i) k.addData({pos(gen), 0.0, pos(gen)}, val(gen));
}

void BM_KrigingRun(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    NetworkTool::setMeasureThreadCount(static_cast<int>(state.range(1)));
    Kriging k;
    k.setupGrid(hundredByHundred(), kUnit, 5000.0);
    if (k._grid.size() != 10000u) state.SkipWithError("not a 100 x 100 grid");
    for (auto _ : state) {
        state.PauseTiming();
        addSamples(k, n);
        state.ResumeTiming();
        k.run(1);
        benchmark::DoNotOptimize(k._grid.data());
    }
    state.counters["points"] = double(k._grid.size());
    state.counters["threads"] = double(NetworkTool::measureThreadCount());
    NetworkTool::setMeasureThreadCount(0);
}
// Samples, threads (0: one per core).
BENCHMARK(BM_KrigingRun)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({5000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_KrigingOnePointAlone(benchmark::State& state) {
    Kriging k;
    k.setupGrid(hundredByHundred(), kUnit, 5000.0);
    addSamples(k, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(k.estimate({500, 0, 500}, 1));
}
BENCHMARK(BM_KrigingOnePointAlone)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

cNetwork randomNetwork(int count) {
    cNetwork net;
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> pos(0.0, 5000.0), up(0.0, 50.0);
    for (int i = 0; i < count; ++i) {
        Node* n = new Node(i, {pos(gen), up(gen), pos(gen)}, 0);
        n->_value = double(i % 100) / 100.0;
        net._nodes.push_back(n);
    }
    return net;
}

void BM_GridAttachNodes(benchmark::State& state) {
    cNetwork net = randomNetwork(static_cast<int>(state.range(0)));
    Grid grid(gmtl::AABoxd({0, 0, 0}, {5000, 1, 5000}), 10.0);  // 501 x 501 cells
    for (auto _ : state) grid.attachNodes(net);
    state.counters["cells"] = double(grid._cells.size());
    net.clear();
}
BENCHMARK(BM_GridAttachNodes)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ContourSplatAndExtract(benchmark::State& state) {
    cNetwork net = randomNetwork(static_cast<int>(state.range(0)));
    ContourGrid contour;
    contour.setup(gmtl::AABoxd({0, 0, 0}, {5000, 1, 5000}), 10.0, 0.05, 0);
    for (auto _ : state) {
        for (const Node* n : net._nodes) contour.splat({n->_pos.x, 0, n->_pos.z}, n->_value, -1);
        contour.extractContours();
        benchmark::DoNotOptimize(contour._contour_segs.data());
    }
    state.counters["segments"] = double(contour._contour_segs.size());
    net.clear();
}
BENCHMARK(BM_ContourSplatAndExtract)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
