// Building the street graph from segments: fineSegments followed by generateNetwork on a jittered
// street grid. Every segment end lies up to 0.004 from its grid crossing, so the snapping with the
// usual tolerance of 0.01 has to merge every crossing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "network_builder.h"

namespace {

// About `count` segments: the streets of a square grid of blocks of 100, each street a segment with
// one interior point, its ends and interior point moved at random by up to 0.004 on each axis.
std::vector<Segment> jitteredGrid(int count) {
    const int side = static_cast<int>(std::sqrt(count / 2.0)) + 1;
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> jitter(-0.004 / std::sqrt(3.0), 0.004 / std::sqrt(3.0));
    auto at = [&](double x, double z) { return Point3d(x + jitter(rng), jitter(rng), z + jitter(rng)); };
    std::vector<Segment> segments;
    segments.reserve(count);
    for (int r = 0; r < side && static_cast<int>(segments.size()) < count; ++r)
        for (int c = 0; c + 1 < side && static_cast<int>(segments.size()) < count; ++c) {
            const double x = 100.0 * c, z = 100.0 * r;
            segments.emplace_back(std::vector<Point3d>{at(x, z), at(x + 50, z + 1), at(x + 100, z)},
                                  (r + c) % 4 == 0 ? 1 : 0, c % 7 == 0);
            if (static_cast<int>(segments.size()) < count)
                segments.emplace_back(std::vector<Point3d>{at(z, x), at(z + 1, x + 50), at(z, x + 100)}, 0,
                                      false);
        }
    return segments;
}

void BM_FineSegmentsAndGenerateNetwork(benchmark::State& state) {
    const std::vector<Segment> input = jitteredGrid(static_cast<int>(state.range(0)));
    std::size_t nodes = 0, edges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Segment> segments = input;
        state.ResumeTiming();
        NetworkTool::fineSegments(segments, 0.01, nullptr, false);
        cNetwork net = NetworkTool::generateNetwork(segments, nullptr);
        nodes = net._nodes.size();
        edges = net._edges.size();
        benchmark::DoNotOptimize(net._nodes.data());
        state.PauseTiming();
        net.clear();
        state.ResumeTiming();
    }
    state.counters["segments"] = static_cast<double>(input.size());
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["edges"] = static_cast<double>(edges);
}

}  // namespace

BENCHMARK(BM_FineSegmentsAndGenerateNetwork)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
