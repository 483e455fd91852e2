// How soon each long job of the City ends after a stop request, on the real models and on street
// grids of 10,000 and 100,000 nodes (city_jobs.h). Each job is started as the panels start it and
// stopped at moments spread over its first second (kStopMoments, one run each), and every stop is
// measured from the request to the job's end with the stop tests' watch (tests/common/stop_watch.h).
// Columns: Time, the longest wall time of a stop; CPU, the process's CPU time over all the stops of
// the row; worker_cpu_ms, the most CPU time the worker thread spent after a request (a busy machine
// does not stretch it); threads_cpu_ms, the most CPU time all threads spent after a request (for
// the jobs that work on several); stops, how many of the moments found the job still running (0:
// the job ends sooner, and the row says nothing of stops); progress_pct, the progress at the last of
// those requests.
//
// One row per network and job: a new job is one more line in kBenchJobs (city_jobs.h) and its name in
// kJobs. Filter with
// --benchmark_filter=Stop/sf/ or =/betweenness.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "city_jobs.h"
#include "settings_store.h"

namespace {

// When the stops are requested, after the job began.
constexpr int kStopMoments[] = {50, 250, 1000};
// A stop that takes longer than this counts as hung.
constexpr double kGuardMs = 600000.0;

// The jobs of kBenchJobs stopped.
// clang-format off
const char* const kJobs[] = {
    "betweenness", "betweenness_k3", "closeness", "pagerank",
    "kmeans_network_1000", "kmeanspp_network_1000", "ward_network_1000", "ward_euclid_1000",
    "spanning_tree_junctions", "complete_graph_junctions", "return_paths", "k_shortest_50",
    "agents_100", "openness", "unsolved_nodes",
};
// clang-format on

void BM_Stop(benchmark::State& state, const BenchNetwork& network, const BenchJob& job) {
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
            clearJobInputs(*city);
            job.prepare(*city);
            const StopRecord stop = stopAfter(
                *city, moment, [&] { city->requestJob(job.mode); }, kGuardMs, [&] { state.ResumeTiming(); });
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
    for (const BenchNetwork& network : kBenchNetworks)
        for (const char* id : kJobs)
            benchmark::RegisterBenchmark((std::string("Stop/") + network.name + "/" + id).c_str(), BM_Stop,
                                         network, benchJob(id))
                ->Iterations(1)
                ->UseManualTime()
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMillisecond);
    runTabular(argc, argv);
    destroyScriptEngine();
    return 0;
}
