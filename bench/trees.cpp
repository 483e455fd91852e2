// The complete graph and the spanning tree of all junctions (the nodes the City takes when nothing is
// picked: one edge, or three and more) on street grids of 10,000 and 100,000 nodes and on
// peninsula.3dm, run as the worker runs them (every core), with the progress watched:
//  - wall_s, cpu_s, cores: wall and processor time of the whole run, and their ratio;
//  - gap_s: the longest time the progress value stood still while the job ran;
//  - stop_s, stop_cpu_s: from a stop request, sent into a second run a second after its start (or
//    half way through a shorter job), to the job's end, in wall time and in the process's processor
//    time.
// A run that is not done after the cap (TREES_BENCH_CAP_S, 120 s by default) is stopped there:
// done_pct says how far it came and projected_s its whole wall time at that pace (from the progress).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "city.h"
#include "network.h"
#include "node.h"
#include "progress.h"
#include "quiet_stdout.h"
#include "settings_store.h"
#include "street_grid.h"
#include "trees.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}
double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double capSeconds() {
    const char* cap = std::getenv("TREES_BENCH_CAP_S");
    return cap && std::atof(cap) > 0.0 ? std::atof(cap) : 120.0;
}

const char* const kNetworks[] = {"grid 10k", "grid 100k", "peninsula.3dm"};

// The networks, built or loaded once per program.
cNetwork* network(int index) {
    static std::map<int, std::unique_ptr<cNetwork>> grids;
    static std::unique_ptr<City> city;
    if (index < 2) {
        auto& g = grids[index];
        if (!g) {
            g = std::make_unique<cNetwork>();
            buildGrid(*g, index == 0 ? 100 : 316, 1);
        }
        return g.get();
    }
    if (!city) {
        const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/peninsula.3dm");
        if (!QFile::exists(path)) return nullptr;
        city = std::make_unique<City>();
        quiet(true);
        city->reloadAndEvaluate(path);
        city->wait();
        quiet(false);
    }
    return &city->_cnetwork;
}

std::set<Node*, NodeOrder> junctions(const cNetwork& net) {
    std::set<Node*, NodeOrder> nodes;
    for (Node* n : net._nodes) {
        const int d = n->degree();
        if (d > 0 && d != 2) nodes.insert(n);
    }
    return nodes;
}

struct Watched {
    double wall = 0.0, cpu = 0.0, gap = 0.0, progress = 0.0;
    bool finished = false;  // the job ended by itself (not stopped)
    std::size_t edges = 0;
    double stopWall = -1.0, stopCpu = -1.0;  // from the stop request to the end
};

// Runs the job on a thread of its own and watches its progress every millisecond; requests a stop
// after `stopAfter` seconds.
Watched watch(int job, cNetwork& net, const std::set<Node*, NodeOrder>& nodes, double stopAfter) {
    Progress progress;
    std::vector<Edge*> edges;
    std::atomic<bool> done{false};
    bool finished = false;
    const Clock::time_point start = Clock::now();
    const double cpu0 = processCpu();
    quiet(true);
    std::thread worker([&] {
        finished = job == 0 ? NetworkTool::fullGraph(net, nodes, &progress, edges)
                            : NetworkTool::MST(net, nodes, &progress, edges);
        done.store(true);
    });
    Watched w;
    double last = progress.value();
    Clock::time_point changed = start, requested{};
    double cpuAtRequest = 0.0;
    bool stopSent = false;
    while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Clock::time_point now = Clock::now();
        const double p = progress.value();
        if (p != last) {
            last = p;
            w.gap = std::max(w.gap, seconds(now - changed));
            changed = now;
        }
        if (!stopSent && seconds(now - start) >= stopAfter) {
            cpuAtRequest = processCpu();
            requested = Clock::now();
            progress.requestStop();
            stopSent = true;
        }
    }
    worker.join();
    const Clock::time_point end = Clock::now();
    quiet(false);
    w.gap = std::max(w.gap, seconds(end - changed));
    w.wall = seconds(end - start);
    w.cpu = processCpu() - cpu0;
    w.progress = progress.value();
    w.finished = finished;
    w.edges = edges.size();
    if (stopSent) {
        w.stopWall = seconds(end - requested);
        w.stopCpu = processCpu() - cpuAtRequest;
    }
    return w;
}

// Network (index into kNetworks), job (0: complete graph, 1: spanning tree).
void BM_Trees(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const int job = static_cast<int>(state.range(1));
    state.SetLabel(std::string(job == 0 ? "complete graph, " : "spanning tree, ") + kNetworks[index]);
    cNetwork* net = network(index);
    if (!net) {
        state.SkipWithError("model not found");
        return;
    }
    const std::set<Node*, NodeOrder> nodes = junctions(*net);
    Watched full, stopped;
    for (auto _ : state) {
        full = watch(job, *net, nodes, capSeconds());
        stopped = watch(job, *net, nodes, std::min(1.0, full.wall / 2.0));
        state.SetIterationTime(full.wall);
    }
    state.counters["nodes"] = static_cast<double>(net->_nodes.size());
    state.counters["terminals"] = static_cast<double>(nodes.size());
    state.counters["edges"] = static_cast<double>(full.edges);
    state.counters["wall_s"] = full.wall;
    state.counters["cpu_s"] = full.cpu;
    state.counters["cores"] = full.wall > 0.0 ? full.cpu / full.wall : 0.0;
    state.counters["gap_s"] = full.gap;
    state.counters["done_pct"] = full.finished ? 100.0 : full.progress;
    state.counters["projected_s"] = full.finished         ? full.wall
                                    : full.progress > 0.0 ? full.wall * 100.0 / full.progress
                                                          : -1.0;
    // A job that ended before the stop was sent shows -1.
    state.counters["stop_s"] = stopped.finished ? -1.0 : stopped.stopWall;
    state.counters["stop_cpu_s"] = stopped.finished ? -1.0 : stopped.stopCpu;
}
BENCHMARK(BM_Trees)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyScriptEngine();
    return 0;
}
