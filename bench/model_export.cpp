// The .3dm export through the Node.js bridge: the evaluated peninsula model and square street grids
// of 10,000 and 40,000 nodes (bench/street_grid.h). Targets: peninsula.3dm under 1 s. The bridge
// process is started before the first export, as the program starts it in the background.
// progress_gap_ms: the longest time the export's progress stood still. Built from a tree whose
// export takes no progress (no model3dm_bridge.h), each export starts a Node.js process of its own
// and its progress stands still throughout.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "bench_models.h"
#include "city.h"
#include "network_export.h"
#include "node.h"
#include "progress.h"
#include "progress_gap.h"
#include "quiet_stdout.h"
#include "settings_store.h"
#include "street_grid.h"
#if __has_include("model3dm_bridge.h")
#include "model3dm_bridge.h"
#define KEPT_BRIDGE 1
#endif

namespace {

void exportCity(benchmark::State& state, City& city, int edgeColorMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("export.3dm");
#ifdef KEPT_BRIDGE
    Model3dmBridge::instance().warmUp();
    Model3dmBridge::instance().waitIdle(600000);
#endif
    qint64 gap = 0;
    for (auto _ : state) {
        QString error;
        Progress progress;
        ProgressGap watch(progress);
        quiet(true);
#ifdef KEPT_BRIDGE
        const bool ok = exportNetwork3dm(path, &city, 5.0, edgeColorMode, &error, &progress);
#else
        const bool ok = exportNetwork3dm(path, &city, 5.0, edgeColorMode, &error);
#endif
        quiet(false);
        gap = std::max(gap, watch.finish());
        if (!ok) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    state.counters["nodes"] = double(city._cnetwork._nodes.size());
    state.counters["edges"] = double(city._cnetwork._edges.size());
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    state.counters["progress_gap_ms"] = double(gap);
}

void BM_ExportPeninsula(benchmark::State& state) {
    City city;
    if (!loadEvaluated(state, city, "peninsula.3dm")) return;
    exportCity(state, city, int(state.range(0)));
}
BENCHMARK(BM_ExportPeninsula)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A side x side grid with degree values, every node shown.
void BM_ExportGrid(benchmark::State& state) {
    City city;
    const int side = int(state.range(0));
    buildGrid(city._cnetwork, side, 7);
    for (Node* n : city._cnetwork._nodes) n->_value = double(n->degree()) / 4.0;
    city._sorted_nodes = city._cnetwork._nodes;
    city._eval_mode = mode_degree;
    exportCity(state, city, 0);
}
BENCHMARK(BM_ExportGrid)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    setBenchSettings();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyScriptEngine();
    return 0;
}
