// Visiting orders on sf.3dm (San Francisco): 12 points by annealing (the default schedule of 1146
// steps), the permutation method at its largest number of points, Held-Karp at 12 and 13 points and
// at its limit, local search from the greedy order at 30 points, a delivery trip of 12 free orders
// (one group searched by Held-Karp) and one of 8 orders (every order tried); with an empty leg cache
// (the leg searches included) and with the legs already cached.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "city.h"
#include "mission.h"
#include "node.h"
#include "progress.h"
#include "quiet_stdout.h"
#include "routing.h"
#include "search.h"

namespace {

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
    NetworkTool::dijkstra(start, net);
    std::vector<Node*> reached;
    for (Node* n : net._nodes)
        if (n != start && n->_distance < 1e300) reached.push_back(n);
    for (int i = 0; i < count && !reached.empty(); ++i)
        points.insert(reached[(i + 1) * reached.size() / (count + 1)]);
    return points;
}

void run(benchmark::State& state, int method, int count, bool warm) {
    City* city = sf();
    if (!city) {
        state.SkipWithError("model not found");
        return;
    }
    Node* start = nullptr;
    const auto points = spreadPoints(city->_cnetwork, start, count);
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

void run(benchmark::State& state, int method, int count) {
    run(state, method, count, state.range(0) == 1);
}

void BM_AnnealingSf12(benchmark::State& state) { run(state, NetworkTool::routing_annealing, 12); }
BENCHMARK(BM_AnnealingSf12)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PermutationsSfMax(benchmark::State& state) {
    run(state, NetworkTool::routing_permutations, NetworkTool::kMaxPermutationPoints);
}
BENCHMARK(BM_PermutationsSfMax)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

// Held-Karp: range(0) points, range(1) 1 with the legs cached.
void BM_HeldKarpSf(benchmark::State& state) {
    run(state, NetworkTool::routing_permutations, static_cast<int>(state.range(0)), state.range(1) == 1);
}
BENCHMARK(BM_HeldKarpSf)
    ->Args({12, 0})
    ->Args({12, 1})
    ->Args({13, 0})
    ->Args({13, 1})
    ->Args({NetworkTool::kMaxExactOrderPoints, 1})
    ->Unit(benchmark::kMillisecond);

// Local search from the greedy order just above the exact range and at 30 points, legs cached.
void BM_LocalSearchSf(benchmark::State& state) {
    run(state, NetworkTool::routing_permutations, static_cast<int>(state.range(0)), true);
}
BENCHMARK(BM_LocalSearchSf)
    ->Arg(NetworkTool::kMaxExactOrderPoints + 1)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond);

// A delivery trip of `count` orders at the spread points, every one with the window `window` (03:00 is
// none). `warm`: the legs already cached.
void missions(benchmark::State& state, int count, QTime window, bool warm) {
    City* city = sf();
    if (!city) {
        state.SkipWithError("model not found");
        return;
    }
    Node* start = nullptr;
    const auto points = spreadPoints(city->_cnetwork, start, count);
    std::vector<std::unique_ptr<Mission>> owned;
    std::vector<Mission*> orders;
    for (Node* p : points) {
        owned.push_back(std::make_unique<Mission>());
        owned.back()->_node = p;
        owned.back()->_start_time = QDateTime(QDate::currentDate(), window);
        if (window != QTime(3, 0)) owned.back()->_end_time = owned.back()->_start_time.addSecs(30 * 60);
        orders.push_back(owned.back().get());
    }
    LegCache cache;
    std::vector<Route> routes;
    double cost = 0.0;
    int served = 0;
    quiet(true);
    for (auto _ : state) {
        if (!warm) cache.clear();
        std::vector<Mission*> list = orders;
        NetworkTool::routeMissions(city->_cnetwork, start, list, false, routes, cache, nullptr, nullptr,
                                   &served, 250.0);
        cost = routes.empty() ? 0.0 : routes[0]._cost;
    }
    quiet(false);
    state.counters["cost"] = cost;
    state.counters["served"] = served;
}

// Twelve free delivery orders: one group above the combination limit, searched by Held-Karp.
void BM_MissionsSf12(benchmark::State& state) {
    missions(state, 12, QTime(3, 0), state.range(0) == 1);
}
BENCHMARK(BM_MissionsSf12)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Eight orders in one group: every one of the 40,320 orders is tried and its schedule simulated; free
// orders (range 0) or all in the 10:30 window (range 1, the first one waits), legs cached.
void BM_MissionsSfEveryOrder(benchmark::State& state) {
    missions(state, 8, state.range(0) == 0 ? QTime(3, 0) : QTime(10, 30), true);
}
BENCHMARK(BM_MissionsSfEveryOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// How long a stop takes to be served: Held-Karp at its largest size (range 0) and local search over
// 1,000 points (range 1) on a random table of leg costs, the stop asked for 100 ms after the start.
// The time measured runs from the request to the return.
void BM_StopServed(benchmark::State& state) {
    const bool exact = state.range(0) == 0;
    const int n = exact ? NetworkTool::kMaxExactOrderPoints : 1000;
    OrderProblem problem(n);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> cost(1.0, 100.0);
    for (int i = 0; i < n; ++i) {
        problem.fromStart[i] = cost(rng);
        for (int j = 0; j < n; ++j) problem.leg(i, j) = i == j ? 0.0 : cost(rng);
    }
    const std::vector<int> greedy = NetworkTool::greedyOrder(problem);
    bool stopped = true;
    for (auto _ : state) {
        Progress progress;
        std::chrono::steady_clock::time_point requested;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            requested = std::chrono::steady_clock::now();
            progress.requestStop();
        });
        const OrderSearch found = exact ? NetworkTool::exactOrder(problem, &progress)
                                        : NetworkTool::improveOrder(problem, greedy, 600.0, &progress);
        const auto returned = std::chrono::steady_clock::now();
        stopper.join();
        stopped = stopped && found.stopped;
        state.SetIterationTime(std::chrono::duration<double>(returned - requested).count());
    }
    state.counters["stopped"] = stopped ? 1 : 0;
}
BENCHMARK(BM_StopServed)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
