// The agent simulation on peninsula.3dm: 1,000 agents stepped 1,000 times as the worker does (each
// agent moved in a copy, then swapped in); the time is per step of all agents. Arg 1: all from the
// network's last node to its first (the run's defaults); arg 2: each between a random pair of nodes
// (fixed seed), which fills the path cache with many pairs. Creating the agents (their route
// searches) is reported as setup_ms.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QFile>

#include <cstdio>
#include <QElapsedTimer>
#include <memory>
#include <random>
#include <utility>

#include "agent.h"
#include "city.h"
#include "node.h"
#include "quiet_stdout.h"

namespace {

void BM_AgentsPeninsula(benchmark::State& state) {
    static std::unique_ptr<City> city;
    const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/peninsula.3dm");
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
    cNetwork& net = city->_cnetwork;
    if (net._nodes.empty()) {
        state.SkipWithError("model gave no network");
        return;
    }
    const int count = 1000;
    const bool randomPairs = state.range(0) == 2;
    city->_map_path.clear();
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, net._nodes.size() - 1);
    QElapsedTimer setup;
    setup.start();
    const unsigned k = 1;
    quiet(true);
    std::vector<Agent*> agents;
    for (int i = 0; i < count; ++i) {
        Node* from = randomPairs ? net._nodes[pick(rng)] : net._nodes.back();
        Node* to = randomPairs ? net._nodes[pick(rng)] : net._nodes.front();
        agents.push_back(new Agent(i, from, to, net, city->_map_path, {}, k, 0.0));
    }
    const double setupMs = static_cast<double>(setup.elapsed());
    long long steps = 0;
    long long allArrived = -1;
    int active = count;
    for (auto _ : state) {
        std::vector<Agent> moved;
        moved.reserve(agents.size());
        active = 0;
        for (const Agent* a : agents) {
            moved.push_back(*a);
            moved.back().step(city->_map_path, net, k, 0.0);
            if (moved.back()._active) ++active;
        }
        for (std::size_t i = 0; i < moved.size(); ++i) std::swap(*agents[i], moved[i]);
        ++steps;
        if (active == 0 && allArrived < 0) allArrived = steps;
    }
    quiet(false);
    state.counters["nodes"] = static_cast<double>(net._nodes.size());
    state.counters["active_at_end"] = active;
    state.counters["all_arrived_at_step"] = static_cast<double>(allArrived);
    state.counters["setup_ms"] = setupMs;
    state.counters["cached_pairs"] = static_cast<double>(city->_map_path.size());
    for (Agent* a : agents) delete a;
}
BENCHMARK(BM_AgentsPeninsula)->Arg(1)->Arg(2)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
