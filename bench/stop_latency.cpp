// How soon each long job of the City ends after a stop request, on the real models and on street
// grids of 10,000 and 100,000 nodes (street_grid.h). Each job is started as the panels start it and
// stopped at moments spread over its first second (kStopMoments, one run each), and every stop is
// measured from the request to the job's end with the stop tests' watch (tests/common/stop_watch.h).
// Columns: Time, the longest wall time of a stop; CPU, the process's CPU time over all the stops of
// the row; worker_cpu_ms, the most CPU time the worker thread spent after a request (a busy machine
// does not stretch it); threads_cpu_ms, the most CPU time all threads spent after a request (for
// the jobs that work on several); stops, how many of the moments found the job still running (0:
// the job ends sooner, and the row says nothing of stops); progress_pct, the progress at the last of
// those requests.
//
// One row per network and job: a new job is one more line in kJobs. Filter with
// --benchmark_filter=Stop/sf/ or =/betweenness.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "city.h"
#include "common/stop_watch.h"
#include "node.h"
#include "quiet_stdout.h"
#include "settings_store.h"
#include "street_grid.h"

namespace {

// When the stops are requested, after the job began.
constexpr int kStopMoments[] = {50, 250, 1000};
// A stop that takes longer than this counts as hung.
constexpr double kGuardMs = 600000.0;

struct Network {
    const char* name;
    const char* model;  // in the data folder; null for a grid
    int side;           // of the grid
};

// clang-format off
const Network kNetworks[] = {
    {"peninsula", "peninsula.3dm", 0},
    {"sf", "sf.3dm", 0},
    {"piedmont", "piedmont.3dm", 0},
    {"grid10k", nullptr, 100},
    {"grid100k", nullptr, 316},
};
// clang-format on

// ---- what the jobs work on -------------------------------------------------------------------

std::vector<Node*> activeNodes(const City& city) {
    std::vector<Node*> nodes;
    for (Node* n : city._cnetwork._nodes)
        if (n->_active && n->degree() > 0) nodes.push_back(n);
    return nodes;
}

// `count` active nodes spread evenly over the node list, picked.
void pickSpread(City& city, std::size_t count) {
    const std::vector<Node*> nodes = activeNodes(city);
    count = std::min(count, nodes.size());
    for (std::size_t i = 0; i < count; ++i) city._network_pickups.insert(nodes[i * nodes.size() / count]);
}

// The active node nearest to the point at fractions (fx, fz) of the network's box.
Node* nodeAt(const City& city, double fx, double fz) {
    double x0 = DBL_MAX, x1 = -DBL_MAX, z0 = DBL_MAX, z1 = -DBL_MAX;
    const std::vector<Node*> nodes = activeNodes(city);
    for (const Node* n : nodes) {
        x0 = std::min(x0, n->_pos.x);
        x1 = std::max(x1, n->_pos.x);
        z0 = std::min(z0, n->_pos.z);
        z1 = std::max(z1, n->_pos.z);
    }
    const double x = x0 + fx * (x1 - x0), z = z0 + fz * (z1 - z0);
    Node* best = nullptr;
    double bestD = DBL_MAX;
    for (Node* n : nodes) {
        const double d = (n->_pos.x - x) * (n->_pos.x - x) + (n->_pos.z - z) * (n->_pos.z - z);
        if (d < bestD) bestD = d, best = n;
    }
    return best;
}

struct StopJob {
    const char* id;
    int mode;
    std::function<void(City&)> prepare;  // sets what the job works on, after the common reset
};

const StopJob kJobs[] = {
    {"betweenness", mode_betweenness, [](City&) {}},
    {"betweenness_k3", mode_betweenness, [](City& c) { c._k_paths = 3; }},
    {"closeness", mode_minisum_to_come, [](City&) {}},
    {"pagerank", mode_pagerank, [](City& c) { c._max_pagerank_steps = 1000000; }},
    {"kmeans_network_1000", mode_kmeans_network, [](City& c) { pickSpread(c, 1000); }},
    {"kmeanspp_network_1000", mode_kmeanspp_network, [](City& c) { pickSpread(c, 1000); }},
    {"ward_network_1000", mode_ward_network, [](City& c) { pickSpread(c, 1000); }},
    {"ward_euclid_1000", mode_ward_euclid, [](City& c) { pickSpread(c, 1000); }},
    {"spanning_tree_junctions", mode_MST, [](City&) {}},
    {"complete_graph_junctions", mode_fullgraph, [](City&) {}},
    {"return_paths", mode_return_path,
     [](City& c) {
         c._root_node = nodeAt(c, 0.5, 0.5);
         c._hamilton_buffer = static_cast<int>(c._cnetwork._nodes.size() / 2);
     }},
    {"k_shortest_50", mode_shortestpath_complex,
     [](City& c) {
         c._root_node = nodeAt(c, 0.0, 0.0);
         c._target_node = nodeAt(c, 1.0, 1.0);
         c._k_paths = 50;
     }},
    {"agents_100", mode_agents,
     [](City& c) {
         c._root_node = nodeAt(c, 0.0, 0.0);
         c._target_node = nodeAt(c, 1.0, 1.0);
         c._agent_count = 100;
         c._agent_interval_ms = 1;
         c._k_paths = 3;
     }},
    {"openness", mode_spatialcheck, [](City& c) { c._check_range = 200.0; }},
};

// ---- the networks ----------------------------------------------------------------------------

// The City of one network, kept while its rows run.
City* cityOf(const Network& network) {
    static std::unique_ptr<City> city;
    static std::string name;
    if (name == network.name) return city.get();
    city.reset();
    name = network.name;
    auto made = std::make_unique<City>();
    quiet(true);
    if (network.model) {
        const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/") + network.model;
        if (QFile::exists(path)) {
            made->reloadAndEvaluate(path);
            made->wait();
        }
    } else {
        buildGrid(made->_cnetwork, network.side, 3);
        made->_cnetwork._edge_types = {{0, 1.0}};
        made->_sorted_nodes = made->_cnetwork._nodes;
    }
    quiet(false);
    if (!made->_cnetwork._nodes.empty()) city = std::move(made);
    return city.get();
}

// What every job starts from: nothing evaluated, picked, routed or cached.
void reset(City& city) {
    city.resetEvaluationFlags();
    city._network_pickups.clear();
    city._network_destinations.clear();
    city._root_node = city._target_node = nullptr;
    city._k_paths = 1;
    city._element_layer_id = -1;  // the picked nodes are the items of the clusterings
    city._cluster_count = 8;
    city._cluster_seed = 1;
    QMutexLocker lock(&city._mutex);
    city._routes.clear();
    city.pathInputsChanged();
}

void BM_Stop(benchmark::State& state, const Network& network, const StopJob& job) {
    City* city = cityOf(network);
    if (!city) {
        state.SkipWithError("no such model");
        return;
    }
    double wallMs = 0.0, workerCpuMs = 0.0, threadsCpuMs = 0.0, progress = 0.0;
    int stops = 0;
    for (auto _ : state) {
        for (int moment : kStopMoments) {
            state.PauseTiming();
            reset(*city);
            job.prepare(*city);
            StopWatch watch(*city, &city->_progress);
            quiet(true);
            city->requestJob(job.mode);
            QElapsedTimer ran;
            ran.start();
            while (ran.elapsed() < moment && city->isRunning()) QThread::usleep(200);
            state.ResumeTiming();
            const StopRecord stop = watch.stop([&] { city->stopJob(); }, kGuardMs);
            quiet(false);
            if (!stop.runningAtRequest) continue;
            ++stops;
            wallMs = std::max(wallMs, stop.wallMs);
            workerCpuMs = std::max(workerCpuMs, stop.workerCpuMs);
            threadsCpuMs = std::max(threadsCpuMs, stop.processCpuMs);
            progress = stop.progressAtRequest;
        }
        state.SetIterationTime(wallMs / 1e3);
    }
    state.counters["nodes"] = static_cast<double>(city->_cnetwork._nodes.size());
    state.counters["stops"] = stops;
    state.counters["progress_pct"] = progress;
    state.counters["worker_cpu_ms"] = workerCpuMs;
    state.counters["threads_cpu_ms"] = threadsCpuMs;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    // Counters as columns: one table, a row per network and job.
    std::vector<char*> args(argv, argv + argc);
    char tabular[] = "--benchmark_counters_tabular=true";
    args.insert(args.begin() + 1, tabular);
    int count = static_cast<int>(args.size());
    for (const Network& network : kNetworks)
        for (const StopJob& job : kJobs)
            benchmark::RegisterBenchmark((std::string("Stop/") + network.name + "/" + job.id).c_str(),
                                         BM_Stop, network, job)
                ->Iterations(1)
                ->UseManualTime()
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyScriptEngine();
    return 0;
}
