// Memory of the load's building steps: the peak of the heap while they run, counted by this
// program's own operator new and delete (the counter "peak_MB", above what was in use before the
// step; memory taken with malloc, as Qt's containers do, is not in it), and the peak of the
// process's resident set during the step ("rss_peak_MB", the whole process).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench_models.h"
#include "city.h"
#include "network_builder.h"
#include "quiet_stdout.h"
#include "settings_store.h"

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

// The resident set's peak of this process since the last resetPeakRss(), in megabytes (VmHWM of
// /proc/self/status; writing 5 to clear_refs starts it again from the current size).
void resetPeakRss() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
double peakRssMegabytes() {
    double kb = 0.0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
        std::fclose(f);
    }
    return kb / 1024.0;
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
    double peak = 0.0, rss = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Segment> segments = streetsWithOneLongCurve(20000, 20000, longFirst);
        const std::size_t base = startPeak();
        state.ResumeTiming();
        resetPeakRss();
        NetworkTool::fineSegments(segments, 0.01, nullptr, false);
        cNetwork net = NetworkTool::generateNetwork(segments, nullptr);
        peak = peakMegabytesSince(base);
        rss = peakRssMegabytes();
        benchmark::DoNotOptimize(net._nodes.data());
        state.PauseTiming();
        net.clear();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["rss_peak_MB"] = rss;
}
BENCHMARK(BM_SnapAndBuildWithOneLongCurve)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// sf.3dm loaded with "split_segment" = argument / 100 (0: no splitting). A piece length that would
// make more pieces than the model may have is refused and the model is built unsplit.
void BM_LoadSfSplit(benchmark::State& state) {
    const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFile::exists(path)) {
        state.SkipWithError("sf.3dm not found");
        return;
    }
    const double split = static_cast<double>(state.range(0)) / 100.0;
    setSettings(QString("finesegments = 0.01; split_segment = %1;").arg(split));
    double peak = 0.0, rss = 0.0;
    std::size_t nodes = 0;
    for (auto _ : state) {
        City city;
        const std::size_t base = startPeak();
        resetPeakRss();
        quiet(true);
        city.reload(path);
        quiet(false);
        peak = peakMegabytesSince(base);
        rss = peakRssMegabytes();
        nodes = city._cnetwork._nodes.size();
    }
    state.counters["peak_MB"] = peak;
    state.counters["rss_peak_MB"] = rss;
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_LoadSfSplit)->Arg(0)->Arg(10)->Arg(100)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);

// A model of a 100 x 100 street grid (10,000 nodes) with `argument` element layers, loaded: the
// per-node layer values are stored only where a measure writes one, so the layers cost memory per
// element, not per node.
void BM_LoadManyElementLayers(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("layers.3dm");
    QProcess p;
    p.start(QStandardPaths::findExecutable("node"),
            {ORLAQUIN_SOURCE_DIR "/tests/fixtures/generate_models.js", "layers", "100",
             QString::number(state.range(0)), path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        state.SkipWithError("the model could not be generated");
        return;
    }
    setSettings("finesegments = 0.01;");
    double peak = 0.0, rss = 0.0;
    for (auto _ : state) {
        City city;
        const std::size_t base = startPeak();
        resetPeakRss();
        quiet(true);
        city.reload(path);
        quiet(false);
        peak = peakMegabytesSince(base);
        rss = peakRssMegabytes();
        if (city._generatrixpoints.size() != state.range(0)) state.SkipWithError("layers missing");
    }
    state.counters["peak_MB"] = peak;
    state.counters["rss_peak_MB"] = rss;
}
BENCHMARK(BM_LoadManyElementLayers)->Arg(0)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyScriptEngine();
    return 0;
}
