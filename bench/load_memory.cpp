// Memory of the load's building steps: the peak of the heap while they run, counted by this
// program's own operator new and delete (reported as the counter "peak_MB", above what was in use
// before the step).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "network_builder.h"

namespace {

std::atomic<std::size_t> g_inUse{0};
std::atomic<std::size_t> g_peak{0};

void counted(void* p) {
    const std::size_t now = g_inUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void* allocate(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    counted(p);
    return p;
}

void release(void* p) {
    if (!p) return;
    g_inUse.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

// Starts a new peak measurement; the result of peakSince() is in bytes above the current use.
std::size_t startPeak() {
    const std::size_t now = g_inUse.load();
    g_peak.store(now);
    return now;
}
double peakMegabytesSince(std::size_t base) {
    return static_cast<double>(g_peak.load() - base) / (1024.0 * 1024.0);
}

// `count` segments: short streets of a grid, and one curve of `longPoints` points, first in the list
// or last. The long curve starts in the middle of the grid, so the sort moves it about.
std::vector<Segment> streetsWithOneLongCurve(int count, int longPoints, bool longFirst) {
    std::vector<Segment> segments;
    segments.reserve(count);
    std::vector<Point3d> curve;
    curve.reserve(longPoints);
    for (int i = 0; i < longPoints; ++i) curve.emplace_back(500.0 + 0.01 * i, 0.0, 7.5 + 0.001 * (i % 2));
    if (longFirst) segments.emplace_back(curve, 0, false);
    for (int i = 0; static_cast<int>(segments.size()) < count - (longFirst ? 0 : 1); ++i) {
        const double x = 10.0 * (i % 100), z = 10.0 * (i / 100);
        segments.emplace_back(std::vector<Point3d>{{x, 0, z}, {x + 10.0, 0, z}}, 0, false);
    }
    if (!longFirst) segments.emplace_back(curve, 0, false);
    return segments;
}

// Snapping and building 20,000 segments whose first (argument 1) or last (0) curve has 20,000
// points: the sort moves the segments, so where the long curve stands makes no difference.
void BM_SnapAndBuildWithOneLongCurve(benchmark::State& state) {
    const bool longFirst = state.range(0) != 0;
    state.SetLabel(longFirst ? "long curve first" : "long curve last");
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Segment> segments = streetsWithOneLongCurve(20000, 20000, longFirst);
        const std::size_t base = startPeak();
        state.ResumeTiming();
        NetworkTool::fineSegments(segments, 0.01, nullptr, false);
        cNetwork net = NetworkTool::generateNetwork(segments, nullptr);
        peak = peakMegabytesSince(base);
        benchmark::DoNotOptimize(net._nodes.data());
        state.PauseTiming();
        net.clear();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_SnapAndBuildWithOneLongCurve)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

BENCHMARK_MAIN();
