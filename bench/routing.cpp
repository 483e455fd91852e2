// Visiting orders on sf.3dm (San Francisco): 12 points by annealing (the default schedule of 1146
// steps) and the permutation method at its largest number of points, each with an empty leg cache
// (the leg searches included) and with the legs already cached.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QFile>

#include <cstdio>
#include <memory>

#include "city.h"
#include "node.h"
#include "routing.h"
#include "search.h"

namespace {

void quiet(bool on) {
    static int saved = -1;
    std::fflush(stdout);
    if (on && saved < 0) {
        saved = dup(1);
        if (!std::freopen("/dev/null", "w", stdout)) return;
    } else if (!on && saved >= 0) {
        dup2(saved, 1);
        close(saved);
        saved = -1;
    }
}

City* sf() {
    static std::unique_ptr<City> city;
    const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!city && QFile::exists(path)) {
        city = std::make_unique<City>();
        quiet(true);
        city->reload(path);
        quiet(false);
    }
    return city.get();
}

// `count` points spread over the nodes reachable both ways from the first active node.
std::set<Node*, NodeOrder> spreadPoints(cNetwork& net, Node*& start, int count) {
    start = nullptr;
    for (Node* n : net._nodes)
        if (n->_active) {
            start = n;
            break;
        }
    std::set<Node*, NodeOrder> points;
    if (!start) return points;
    NetworkTool::dijkstraSimple(start, net, false, false, false);
    std::vector<Node*> reached;
    for (Node* n : net._nodes)
        if (n != start && n->_distance < 1e300) reached.push_back(n);
    for (int i = 0; i < count && !reached.empty(); ++i)
        points.insert(reached[(i + 1) * reached.size() / (count + 1)]);
    return points;
}

void run(benchmark::State& state, int method, int count) {
    City* city = sf();
    if (!city) {
        state.SkipWithError("model not found");
        return;
    }
    Node* start = nullptr;
    const auto points = spreadPoints(city->_cnetwork, start, count);
    const bool warm = state.range(0) == 1;
    LegCache cache;
    std::vector<Route> routes;
    double cost = 0.0;
    quiet(true);
    for (auto _ : state) {
        if (!warm) cache.clear();
        const auto result = NetworkTool::routeOrder(city->_cnetwork, start, points, false, method, {}, routes,
                                                    cache, nullptr, nullptr, 7u);
        cost = result.best._cost;
    }
    quiet(false);
    state.counters["nodes"] = static_cast<double>(city->_cnetwork._nodes.size());
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["cost"] = cost;
}

void BM_AnnealingSf12(benchmark::State& state) { run(state, NetworkTool::routing_annealing, 12); }
BENCHMARK(BM_AnnealingSf12)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PermutationsSfMax(benchmark::State& state) {
    run(state, NetworkTool::routing_permutations, NetworkTool::kMaxPermutationPoints);
}
BENCHMARK(BM_PermutationsSfMax)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
