// The City's main road on the real models: from the file to the evaluated degree, and all-pairs
// mini-sum closeness as a City job with one thread and with every core.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "bench_models.h"
#include "city.h"
#include "origin_runner.h"
#include "quiet_stdout.h"
#include "settings_store.h"

namespace {

const char* const kModels[] = {"piedmont.3dm", "peninsula.3dm", "sf.3dm"};

void BM_LoadToDegree(benchmark::State& state) {
    const QString path = modelPath(kModels[state.range(0)]);
    state.SetLabel(kModels[state.range(0)]);
    if (!QFile::exists(path)) {
        state.SkipWithError("model not found");
        return;
    }
    std::size_t nodes = 0;
    for (auto _ : state) {
        City city;
        loadQuietly(city, path);
        if (!city._isEvaluated[evaluated_degree]) state.SkipWithError("not evaluated");
        nodes = city._cnetwork._nodes.size();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_LoadToDegree)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// All-pairs mini-sum closeness as a City job on each model; the second argument is the thread count
// (0: one per core).
void BM_MiniSumJob(benchmark::State& state) {
    const QString path = modelPath(kModels[state.range(0)]);
    if (!QFile::exists(path)) {
        state.SkipWithError("model not found");
        return;
    }
    City city;
    loadQuietly(city, path);
    NetworkTool::setMeasureThreadCount(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        city._isEvaluated[evaluated_minisum_to_come] = false;
        city._eval_mode = mode_minisum_to_come;
        quiet(true);
        city.start();
        city.wait();
        quiet(false);
        if (!city._isEvaluated[evaluated_minisum_to_come]) state.SkipWithError("not evaluated");
    }
    NetworkTool::setMeasureThreadCount(0);
    state.counters["nodes"] = static_cast<double>(city._cnetwork._nodes.size());
    state.SetLabel(QString("%1, %2")
                       .arg(kModels[state.range(0)])
                       .arg(state.range(1) == 0 ? "all cores" : "1 thread")
                       .toStdString());
}
BENCHMARK(BM_MiniSumJob)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    setBenchSettings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyScriptEngine();
    return 0;
}
