// k-shortest and buffered routes between node pairs of a 100 x 100 street grid (10,000 nodes) and of
// the real models.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QFile>

#include <cstdio>
#include <memory>
#include <random>

#include "city.h"
#include "k_shortest.h"
#include "network.h"
#include "quiet_stdout.h"
#include "route.h"
#include "search.h"
#include "street_grid.h"

namespace {

// Sixteen random pairs of nodes that can be travelled, with the cheapest cost of each.
struct Pairs {
    std::vector<std::pair<Node*, Node*>> pairs;
    std::vector<double> best;
    void pick(cNetwork& net) {
        std::mt19937 rng(9);
        std::uniform_int_distribution<std::size_t> pick(0, net._nodes.size() - 1);
        while (pairs.size() < 16) {
            Node* a = net._nodes[pick(rng)];
            Node* b = net._nodes[pick(rng)];
            if (a == b || !a->_active || !b->_active) continue;
            NetworkTool::dijkstra(a, net);
            if (b->_distance == DBL_MAX) continue;
            pairs.emplace_back(a, b);
            best.push_back(b->_distance);
        }
    }
};

// One pair per iteration, cycling through the pairs; the time is the time per pair. `buffered`:
// a buffer of 10 % of the pair's cheapest cost, otherwise k = 5.
void runPairs(benchmark::State& state, cNetwork& net, const Pairs& p, bool buffered) {
    std::size_t i = 0, routes = 0, pairs = 0;
    quiet(true);
    for (auto _ : state) {
        const std::size_t k = i++ % p.pairs.size();
        const std::vector<Route> found = NetworkTool::kShortestPaths(
            net, p.pairs[k].first, p.pairs[k].second, buffered ? 1 : 5, buffered ? 0.1 * p.best[k] : 0.0);
        routes += found.size();
        ++pairs;
    }
    quiet(false);
    state.counters["routes_per_pair"] = static_cast<double>(routes) / static_cast<double>(pairs);
    state.SetLabel(buffered ? "buffer 10%" : "k = 5");
}

// Argument 0: k = 5; argument 1: a buffer of 10 % of the pair's cheapest cost.
void BM_KShortestGrid10k(benchmark::State& state) {
    static cNetwork net;
    static Pairs pairs;
    if (net._nodes.empty()) {
        buildGrid(net, 100, 5);
        pairs.pick(net);
    }
    runPairs(state, net, pairs, state.range(0) == 1);
}
BENCHMARK(BM_KShortestGrid10k)->Arg(0)->Arg(1)->Iterations(32)->Unit(benchmark::kMillisecond);

// The same on sf.3dm (San Francisco).
void BM_KShortestSf(benchmark::State& state) {
    static std::unique_ptr<City> city;
    static Pairs pairs;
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
        pairs.pick(city->_cnetwork);
    }
    state.counters["nodes"] = static_cast<double>(city->_cnetwork._nodes.size());
    runPairs(state, city->_cnetwork, pairs, state.range(0) == 1);
}
BENCHMARK(BM_KShortestSf)->Arg(0)->Arg(1)->Iterations(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
