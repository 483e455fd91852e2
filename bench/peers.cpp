// All-pairs closeness and single-path betweenness on the real models and on street-like grids, every
// active node counted, for the side-by-side comparison with other graph libraries.
//
//   bench_peers                    Google Benchmark figures (models of ../shared/data, 1 thread and
//                                  one per core)
//   bench_peers --serve SOURCE     loads SOURCE (a model file name of the data folder, or grid:SIDE)
//                                  and answers commands read line by line from standard input, so
//                                  that a script can interleave its runs with another library's:
//        graph PATH                     the directed graph of the active nodes (numbered 0..) and
//                                       every permitted direction with its cost: the node count, then
//                                       one "from to cost" line per direction
//        closeness THREADS [PATH]       mini-sum closeness "to go"; prints the wall time and the
//                                       processor time of all threads in seconds; PATH receives the
//                                       summed distance, the slot and the display value of every
//                                       active node
//        betweenness THREADS [PATH]     single-path betweenness of every ordered pair; prints the
//                                       times; PATH receives the pass count, the slot and the display
//                                       value of every active node
//        quit
//   Every answer ends with a line "ok" (or "error ...").

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>

#include <cfloat>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "betweenness.h"
#include "city.h"
#include "closeness.h"
#include "evaluation_slot.h"
#include "measure_values.h"
#include "network.h"
#include "origin_runner.h"
#include "progress.h"
#include "quiet_stdout.h"
#include "search_graph.h"
#include "street_grid.h"

namespace {

const char* const kModels[] = {"piedmont.3dm", "sf.3dm", "peninsula.3dm"};

QString modelPath(const std::string& name) {
    return QStringLiteral(ORLAQUIN_DATA_DIR "/") + QString::fromStdString(name);
}

// Loads a model into the city's network, or builds a grid for "grid:SIDE". False when not found.
bool load(City& city, const std::string& source) {
    if (source.rfind("grid:", 0) == 0) {
        buildGrid(city._cnetwork, std::stoi(source.substr(5)), 2);
        return true;
    }
    const QString path = modelPath(source);
    if (!QFile::exists(path)) return false;
    quiet(true);
    city.reloadAndEvaluate(path);
    city.wait();
    quiet(false);
    return !city._cnetwork._nodes.empty();
}

double closeness(cNetwork& net, int threads) {
    NetworkTool::setMeasureThreadCount(threads);
    QElapsedTimer t;
    t.start();
    quiet(true);
    NetworkTool::MiniSum_Centrality(net, nullptr, true, true);
    quiet(false);
    const double s = t.nsecsElapsed() / 1e9;
    NetworkTool::setMeasureThreadCount(0);
    return s;
}

double betweenness(cNetwork& net, int threads) {
    NetworkTool::setMeasureThreadCount(threads);
    NetworkTool::RouteBuffer routes;
    QMutex mutex;
    PathCache cache;
    Progress progress;
    QElapsedTimer t;
    t.start();
    quiet(true);
    NetworkTool::Betweenness_Centrality(
        NetworkTool::BetweennessOptions().routes(1, 0.0).directional().countDegree2(), net, &progress, routes,
        mutex, cache);
    quiet(false);
    const double s = t.nsecsElapsed() / 1e9;
    NetworkTool::setMeasureThreadCount(0);
    return s;
}

// Writes one line per active node, in node order: the summed distance or the pass count, then the
// measure's evaluation slot and the display value.
bool writeValues(const cNetwork& net, const std::string& path, bool passCounts) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const int slot = passCounts ? eval_betweenness : eval_minisum_to_go;
    for (const Node* n : net._nodes)
        if (n->_active)
            std::fprintf(f, "%.17g %.17g %.17g\n", passCounts ? n->_pass_count : n->_sum_distance,
                         NetworkTool::slotValue(n, slot), n->_value);
    std::fclose(f);
    return true;
}

bool writeGraph(const cNetwork& net, const std::string& path) {
    const SearchGraph g(net);
    std::vector<int> number(static_cast<size_t>(g.size()), -1);
    int count = 0;
    for (int i = 0; i < g.size(); ++i)
        if (g._active[static_cast<size_t>(i)]) number[static_cast<size_t>(i)] = count++;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%d\n", count);
    for (int i = 0; i < g.size(); ++i)
        for (int a = g._first[static_cast<size_t>(i)]; a < g._first[static_cast<size_t>(i) + 1]; ++a)
            if (g._cost_out[static_cast<size_t>(a)] < DBL_MAX)
                std::fprintf(f, "%d %d %.17g\n", number[static_cast<size_t>(i)],
                             number[static_cast<size_t>(g._head[static_cast<size_t>(a)])],
                             g._cost_out[static_cast<size_t>(a)]);
    std::fclose(f);
    return true;
}

int serve(const std::string& source) {
    City city;
    if (!load(city, source)) {
        std::printf("error cannot load %s\n", source.c_str());
        return 1;
    }
    cNetwork& net = city._cnetwork;
    std::printf("nodes %d arcs %d\nok\n", net.activeNodeCount(true), SearchGraph(net)._first.back());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command, path;
        int threads = 1;
        in >> command;
        if (command == "quit") break;
        if (command == "graph") {
            in >> path;
            std::printf(writeGraph(net, path) ? "ok\n" : "error cannot write\n");
        } else if (command == "closeness" || command == "betweenness") {
            in >> threads >> path;
            const bool pass = command == "betweenness";
            const std::clock_t c0 = std::clock();
            const double s = pass ? betweenness(net, threads) : closeness(net, threads);
            std::printf("%.6f %.6f\n", s, static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
            std::printf(path.empty() || writeValues(net, path, pass) ? "ok\n" : "error cannot write\n");
        } else {
            std::printf("error unknown command\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

// Model, measure (0 closeness, 1 betweenness), threads (0: one per core).
void BM_ModelAllPairs(benchmark::State& state) {
    const std::string model = kModels[state.range(0)];
    state.SetLabel(model + (state.range(1) == 0 ? " closeness" : " betweenness"));
    City city;
    if (!load(city, model)) {
        state.SkipWithError("model not found");
        return;
    }
    const int threads = static_cast<int>(state.range(2));
    for (auto _ : state) {
        const double s =
            state.range(1) == 0 ? closeness(city._cnetwork, threads) : betweenness(city._cnetwork, threads);
        state.SetIterationTime(s);
    }
    state.counters["nodes"] = static_cast<double>(city._cnetwork._nodes.size());
}
BENCHMARK(BM_ModelAllPairs)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--serve") return serve(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
