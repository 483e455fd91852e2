// Kriging on a 100 x 100 grid of estimation points from 1,000 and 5,000 random samples (ordinary
// kriging, as the kriging contour runs it): the system factored once and solved for blocks of points
// on the measure threads. For comparison, one estimate that solves the whole system for a single
// point, as every grid point would without the shared factorisation. The run on one thread as well. Also the
// value grid's node attachment and the splats of a contour over a network of 20,000 nodes.
//
// The kriging contour job as a user runs it (KrigingJob/CASE/THREADS): on peninsula.3dm (its nodes on
// its value grid, as the contour job takes them) and on 10,000 random samples with a grid of 21 x 21
// points (the factorisation is nearly all of that run). Columns: wall_s and cpu_s, the run's wall and
// process CPU time; gap_s, the longest time the progress stood still (start to first change, between
// changes, last change to end); stop_ms, stop_worker_cpu_ms and stop_threads_cpu_ms, the longest wall
// time, worker CPU time and CPU time of all threads from a stop request to the run's end, over stops
// requested 50, 250 and 1000 ms after the start (tests/common/stop_watch.h); stops, how many found the
// run still going (KRIGING_BENCH_VERBOSE=1 prints each stop).
//
//   bench_kriging --dump CASE PATH   writes the case's samples, grid points and estimates (one thread
//                                    per core) and the run's wall time, for bench/kriging_vs_numpy.py
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "city.h"
#include "common/stop_watch.h"
#include "grid.h"
#include "kriging.h"
#include "network.h"
#include "node.h"
#include "origin_runner.h"
#include "quiet_stdout.h"
#include "settings_store.h"
#include "tabular.h"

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

// ---- the kriging contour job ------------------------------------------------------------------

struct JobCase {
    gmtl::AABoxd box;
    double unit = 0.0;
    std::vector<Point3d> samples;
    std::vector<double> values;
};

// The nodes of peninsula.3dm, as City::runContours hands them to the kriging, on the value grid a
// picture frame over the network's extent would give (the model has no frame of its own).
bool peninsulaCase(JobCase& c) {
    const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/peninsula.3dm");
    if (!QFile::exists(path)) return false;
    City city;
    quiet(true);
    city.reloadAndEvaluate(path);
    city.wait();
    quiet(false);
    if (city._cnetwork._nodes.empty()) return false;
    gmtl::AABoxd extent;
    extent.setEmpty(true);
    for (const Node* n : city._cnetwork._nodes) {
        if (extent.isEmpty()) {
            extent = gmtl::AABoxd(n->_pos, n->_pos);
            continue;
        }
        Point3d lo = extent.getMin(), hi = extent.getMax();
        lo.x = std::min(lo.x, n->_pos.x), lo.z = std::min(lo.z, n->_pos.z);
        hi.x = std::max(hi.x, n->_pos.x), hi.z = std::max(hi.z, n->_pos.z);
        extent = gmtl::AABoxd(lo, hi);
    }
    const Grid grid(extent, -1.0);
    if (grid._cells.empty()) return false;
    c.box = grid._bbox;
    c.unit = grid._unit;
    for (const Node* n : city._cnetwork._nodes) {
        c.samples.push_back({n->_pos.x, 0.0, n->_pos.z});
        c.values.push_back(n->_value != 0.0 ? n->_value
                                            : std::sin(0.01 * n->_pos.x) + std::cos(0.013 * n->_pos.z));
    }
    return true;
}

void randomCase(JobCase& c, int count) {
    c.box = gmtl::AABoxd({0, 0, 0}, {1000, 1, 1000});
    c.unit = 50.0;
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> pos(0.0, 1000.0), val(0.0, 1.0);
    for (int i = 0; i < count; ++i) {
        const double x = pos(gen), z = pos(gen);
        c.samples.push_back({x, 0.0, z});
        c.values.push_back(val(gen));
    }
}

const JobCase* jobCase(const std::string& name) {
    static JobCase peninsula, random10k;
    static bool peninsulaLoaded = false, peninsulaFound = false;
    if (name == "peninsula") {
        if (!peninsulaLoaded) peninsulaFound = peninsulaCase(peninsula), peninsulaLoaded = true;
        return peninsulaFound ? &peninsula : nullptr;
    }
    if (random10k.samples.empty()) randomCase(random10k, 10000);
    return &random10k;
}

void prepare(Kriging& k, const JobCase& c) {
    k.setupGrid(c.box, c.unit, 5000.0);
    for (std::size_t i = 0; i < c.samples.size(); ++i) k.addData(c.samples[i], c.values[i]);
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct JobRun {
    double wall = 0.0, cpu = 0.0, gap = 0.0;
};

// One whole run, its progress watched.
JobRun runWatched(const JobCase& c) {
    Kriging k;
    prepare(k, c);
    Progress progress;
    std::atomic<bool> ended{false};
    JobRun r;
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = processCpuMs();
    std::thread watcher([&] {
        double last = progress.value(), lastChange = 0.0;
        while (!ended) {
            const double v = progress.value(), t = secondsSince(start);
            if (v != last) {
                r.gap = std::max(r.gap, t - lastChange);
                last = v, lastChange = t;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        r.gap = std::max(r.gap, secondsSince(start) - lastChange);
    });
    quiet(true);
    k.run(1, &progress);
    quiet(false);
    ended = true;
    watcher.join();
    r.wall = secondsSince(start);
    r.cpu = (processCpuMs() - cpu0) / 1e3;
    return r;
}

void BM_KrigingJob(benchmark::State& state, const std::string& name, int threads) {
    const JobCase* c = jobCase(name);
    if (!c) {
        state.SkipWithError("no such model (or it has no value grid)");
        return;
    }
    NetworkTool::setMeasureThreadCount(threads);
    JobRun run;
    double stopWall = 0.0, stopWorker = 0.0, stopThreads = 0.0;
    int stops = 0;
    for (auto _ : state) {
        run = runWatched(*c);
        for (int moment : {50, 250, 1000}) {
            Kriging k;
            prepare(k, *c);
            Progress progress;
            StopWatch watch(&progress);
            std::thread job([&] {
                WorkerScope watched(watch);
                quiet(true);
                k.run(1, &progress);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(moment));
            const StopRecord stop = watch.stop([&] {
                progress.requestStop();
                job.join();
            });
            quiet(false);
            if (std::getenv("KRIGING_BENCH_VERBOSE"))
                std::fprintf(stderr, "%s %d ms: %s\n", name.c_str(), moment, stop.describe().c_str());
            if (!stop.runningAtRequest) continue;
            ++stops;
            stopWall = std::max(stopWall, stop.wallMs);
            stopWorker = std::max(stopWorker, stop.workerCpuMs);
            stopThreads = std::max(stopThreads, stop.processCpuMs);
        }
        state.SetIterationTime(run.wall);
    }
    state.counters["samples"] = double(c->samples.size());
    state.counters["threads"] = double(NetworkTool::measureThreadCount());
    state.counters["wall_s"] = run.wall;
    state.counters["cpu_s"] = run.cpu;
    state.counters["gap_s"] = run.gap;
    state.counters["stops"] = stops;
    state.counters["stop_ms"] = stopWall;
    state.counters["stop_worker_cpu_ms"] = stopWorker;
    state.counters["stop_threads_cpu_ms"] = stopThreads;
    NetworkTool::setMeasureThreadCount(0);
}

// Samples (x z value), then grid points (x z estimate), for the numpy peer.
int dump(const std::string& name, const char* path) {
    const JobCase* c = jobCase(name);
    if (!c) return std::fprintf(stderr, "no such case: %s\n", name.c_str()), 1;
    Kriging k;
    prepare(k, *c);
    const auto start = std::chrono::steady_clock::now();
    quiet(true);
    k.run(1);
    quiet(false);
    const double wall = secondsSince(start);
    std::ofstream out(path);
    out.precision(17);
    out << c->samples.size() << " " << k._grid.size() << " " << wall << "\n";
    for (std::size_t i = 0; i < c->samples.size(); ++i)
        out << c->samples[i].x << " " << c->samples[i].z << " " << c->values[i] << "\n";
    for (const KrigingPoint& p : k._grid) out << p.x << " " << p.z << " " << p.value << "\n";
    std::printf("%s: %zu samples, %zu points, %.3f s\n", name.c_str(), c->samples.size(), k._grid.size(),
                wall);
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    if (argc == 4 && std::strcmp(argv[1], "--dump") == 0) {
        const int status = dump(argv[2], argv[3]);
        destroyScriptEngine();
        return status;
    }
    for (const char* name : {"peninsula", "random10k"})
        for (int threads : {1, 0}) {
            if (std::string(name) == "random10k" && threads == 1) continue;  // minutes on one core
            benchmark::RegisterBenchmark(
                (std::string("KrigingJob/") + name + "/" + (threads ? "1" : "all")).c_str(), BM_KrigingJob,
                name, threads)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    runTabular(argc, argv);
    destroyScriptEngine();
    return 0;
}
