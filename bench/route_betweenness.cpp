// Route-mode betweenness (k = 3 shortest routes of every pair) on sf.3dm, on one thread and on every
// core, with an empty path cache each time; and the same on a street grid.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QFile>
#include <QMutex>

#include <cfloat>
#include <cstdio>
#include <memory>
#include <random>

#include "betweenness.h"
#include "city.h"
#include "network.h"
#include "origin_runner.h"
#include "progress.h"
#include "quiet_stdout.h"
#include "street_grid.h"

namespace {

// One all-pairs run with k = 3 (not directional, degree-2 nodes not counted), an empty cache.
void runOnce(benchmark::State& state, cNetwork& net) {
    NetworkTool::setMeasureThreadCount(static_cast<int>(state.range(0)));
    state.counters["threads"] = NetworkTool::measureThreadCount();
    for (auto _ : state) {
        NetworkTool::RouteBuffer routes;
        QMutex mutex;
        PathCache cache;
        Progress progress;
        quiet(true);
        NetworkTool::Betweenness_Centrality(3, 0.0, net, &progress, routes, mutex, cache, false, false);
        quiet(false);
    }
    NetworkTool::setMeasureThreadCount(0);
    state.counters["nodes"] = static_cast<double>(net._nodes.size());
}

// Argument: threads (0: one per core).
void BM_RouteBetweennessSf(benchmark::State& state) {
    static std::unique_ptr<City> city;
    const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFile::exists(path)) {
        state.SkipWithError("model not found");
        return;
    }
    if (!city) {
        city = std::make_unique<City>();
        quiet(true);
        city->reload(path);
        quiet(false);
    }
    runOnce(state, city->_cnetwork);
}
BENCHMARK(BM_RouteBetweennessSf)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A 32 x 32 grid (1,024 nodes).
void BM_RouteBetweennessGrid(benchmark::State& state) {
    static cNetwork net;
    if (net._nodes.empty()) buildGrid(net, 32, 3);
    runOnce(state, net);
}
BENCHMARK(BM_RouteBetweennessGrid)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
