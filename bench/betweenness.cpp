// Single-path betweenness of every pair: on street-like grids, and on the real models with one thread
// and with every core.
//
//   bench_betweenness                      Google Benchmark figures
//   bench_betweenness --dump DIR [THREADS]  for bench/betweenness_vs_igraph.py: per model, the
//        directed graph of the active nodes and edges with their costs (DIR/<model>.graph), our pass
//        counts with every node counted (DIR/<model>.pass) and the times of 1 and THREADS threads,
//        directional and not (DIR/<model>.times)

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>

#include <cfloat>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "bench_models.h"
#include "betweenness.h"
#include "city.h"
#include "network.h"
#include "origin_runner.h"
#include "progress.h"
#include "quiet_stdout.h"
#include "search_graph.h"
#include "street_grid.h"

namespace {

const char* const kModels[] = {"piedmont.3dm", "peninsula.3dm", "sf.3dm"};

// Wall time in seconds; `cpu` (optional) receives the process's processor time over all threads.
double runOnce(cNetwork& net, bool directional, bool eval2, double* cpu = nullptr) {
    NetworkTool::RouteBuffer routes;
    QMutex mutex;
    PathCache cache;
    Progress progress;
    QElapsedTimer t;
    t.start();
    const std::clock_t c0 = std::clock();
    quiet(true);
    NetworkTool::Betweenness_Centrality(
        NetworkTool::BetweennessOptions().routes(1, 0.0).directional(directional).countDegree2(eval2), net,
        &progress, routes, mutex, cache);
    quiet(false);
    if (cpu) *cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    return t.nsecsElapsed() / 1e9;
}

// Grid side, threads (0: one per core).
void BM_BetweennessGrid(benchmark::State& state) {
    cNetwork net;
    buildGrid(net, static_cast<int>(state.range(0)), 1);
    NetworkTool::setMeasureThreadCount(static_cast<int>(state.range(1)));
    for (auto _ : state) runOnce(net, true, true);
    NetworkTool::setMeasureThreadCount(0);
    state.counters["nodes"] = static_cast<double>(net._nodes.size());
}
BENCHMARK(BM_BetweennessGrid)
    ->Args({32, 1})
    ->Args({32, 0})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Model, threads (0: one per core), as a City job.
void BM_BetweennessJob(benchmark::State& state) {
    const QString path = modelPath(kModels[state.range(0)]);
    state.SetLabel(kModels[state.range(0)]);
    if (!QFile::exists(path)) {
        state.SkipWithError("model not found");
        return;
    }
    City city;
    loadQuietly(city, path);
    NetworkTool::setMeasureThreadCount(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        city._isEvaluated[evaluated_betweenness] = false;
        city._eval_mode = mode_betweenness;
        quiet(true);
        city.start();
        city.wait();
        quiet(false);
    }
    NetworkTool::setMeasureThreadCount(0);
    state.counters["nodes"] = static_cast<double>(city._cnetwork._nodes.size());
}
BENCHMARK(BM_BetweennessJob)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

int dump(const std::string& dir, int threads) {
    for (const char* model : kModels) {
        const QString path = modelPath(model);
        if (!QFile::exists(path)) continue;
        City city;
        loadQuietly(city, path);
        cNetwork& net = city._cnetwork;
        const SearchGraph g(net);
        const std::string base = dir + "/" + model;
        // The active nodes, numbered 0.., and every permitted direction between them with its cost.
        std::vector<int> number(static_cast<size_t>(g.size()), -1);
        int count = 0;
        for (int i = 0; i < g.size(); ++i)
            if (g._active[static_cast<size_t>(i)]) number[static_cast<size_t>(i)] = count++;
        FILE* f = std::fopen((base + ".graph").c_str(), "w");
        if (!f) return 1;
        std::fprintf(f, "%d\n", count);
        for (int i = 0; i < g.size(); ++i)
            for (int a = g._first[static_cast<size_t>(i)]; a < g._first[static_cast<size_t>(i) + 1]; ++a)
                if (g._cost_out[static_cast<size_t>(a)] < DBL_MAX)
                    std::fprintf(f, "%d %d %.17g\n", number[static_cast<size_t>(i)],
                                 number[static_cast<size_t>(g._head[static_cast<size_t>(a)])],
                                 g._cost_out[static_cast<size_t>(a)]);
        std::fclose(f);

        f = std::fopen((base + ".times").c_str(), "w");
        for (bool directional : {true, false}) {
            for (int t : {1, threads}) {
                NetworkTool::setMeasureThreadCount(t);
                double cpu = 0.0;
                const double seconds = runOnce(net, directional, true, &cpu);
                std::fprintf(f, "%s %d %.6f %.6f\n", directional ? "directional" : "undirectional", t,
                             seconds, cpu);
            }
        }
        NetworkTool::setMeasureThreadCount(0);
        std::fclose(f);
        // The directional pass counts (the last directional run).
        NetworkTool::setMeasureThreadCount(threads);
        runOnce(net, true, true);
        NetworkTool::setMeasureThreadCount(0);
        f = std::fopen((base + ".pass").c_str(), "w");
        for (int i = 0; i < g.size(); ++i)
            if (number[static_cast<size_t>(i)] >= 0)
                std::fprintf(f, "%.17g\n", g._nodes[static_cast<size_t>(i)]->_pass_count);
        std::fclose(f);
        std::printf("%s: %d active nodes\n", model, count);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--dump")
        return dump(argv[2], argc >= 4 ? std::atoi(argv[3]) : 8);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
