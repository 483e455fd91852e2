// Route-mode betweenness (the k = 3 shortest routes of every pair, empty path cache) on the real models
// and on the 10k and 100k street grids, on one thread and on eight:
//  - BM_RouteBetweenness: a whole run (all pairs, or on the big networks every node to a few
//    destinations), with the process's CPU time, the longest gap between progress changes (in wall
//    seconds, and in CPU seconds of the process per thread, which load stretches less) and a digest of
//    the values (equal digests: the same values bit for bit);
//  - BM_RouteBetweennessStop: all pairs, stopped a while after the start: how long the stop takes, the
//    CPU time spent after the request, the longest progress gap before it and the memory the run took;
//  - BM_RouteBetweennessValues: digests of every route mode for k = 2 and 3 (a record of the values).

#include <benchmark/benchmark.h>

#include <QFile>
#include <QMutex>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "betweenness.h"
#include "city.h"
#include "element.h"
#include "evaluation_slot.h"
#include "measure_values.h"
#include "network.h"
#include "origin_runner.h"
#include "progress.h"
#include "quiet_stdout.h"
#include "street_grid.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Resident memory of this process in megabytes: now (VmRSS) or its peak since resetPeakRss (VmHWM).
double rssMegabytes(const char* key) {
    double kb = 0.0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t len = std::strlen(key);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, key, len) == 0) {
                kb = std::atof(line + len);
                break;
            }
        std::fclose(f);
    }
    return kb / 1024.0;
}
void resetPeakRss() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The networks, loaded once.
cNetwork* network(const std::string& name) {
    static std::map<std::string, std::unique_ptr<City>> cities;
    static std::map<std::string, std::unique_ptr<cNetwork>> grids;
    if (name == "grid10k" || name == "grid100k" || name == "grid1k") {
        auto& g = grids[name];
        if (!g) {
            g = std::make_unique<cNetwork>();
            buildGrid(*g, name == "grid100k" ? 316 : name == "grid10k" ? 100 : 32, 3);
        }
        return g.get();
    }
    auto& c = cities[name];
    if (!c) {
        const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/") + QString::fromStdString(name) + ".3dm";
        if (!QFile::exists(path)) return nullptr;
        c = std::make_unique<City>();
        quiet(true);
        c->reload(path);
        quiet(false);
    }
    return &c->_cnetwork;
}

// The route modes of betweenness.
enum Measure {
    AllPairs,             // every counted node to every other, each unordered pair once
    AllPairsDirectional,  // every ordered pair
    ToOne,                // every counted node to one node
    FromOne,              // one node to every other node
    ToFew,                // every node to a few destinations (an element layer), each pair weighted 1
};

const char* measureName(Measure m) {
    switch (m) {
        case AllPairs: return "all pairs";
        case AllPairsDirectional: return "all pairs, directional";
        case ToOne: return "to one node";
        case FromOne: return "from one node";
        case ToFew: return "every node to a few";
    }
    return "";
}

// What one run did.
struct Outcome {
    bool finished = false;
    double wall = 0.0, cpu = 0.0;
    double longestGap = 0.0;    // seconds between progress changes, up to the end or the stop request
    double longestCpuGap = 0.0;  // the same in CPU seconds of the process per thread (sturdier under load)
    double stopWait = 0.0;      // from the stop request to the end of the call
    double cpuAfterStop = 0.0;  // CPU seconds of the process from the stop request to the end
    double progressAtStop = 0.0;
    double pairsAtStop = 0.0;
    double extraMegabytes = 0.0;  // peak resident memory above the resident memory at the start
    std::uint64_t digest = 0;
};

// FNV-1a over the bits of every node's pass count, betweenness slot and display value.
std::uint64_t digestOf(const cNetwork& net) {
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&h](double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 8; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    for (const Node* n : net._nodes) {
        add(n->_pass_count);
        add(NetworkTool::slotValue(n, eval_betweenness));
        add(n->_value);
    }
    return h;
}

// Runs `measure` with k shortest routes on `threads` threads; a stop is requested `stopAfter` seconds
// after the start (never when negative). `few` is the number of destinations of ToFew.
Outcome runMeasure(cNetwork& net, Measure measure, int k, int threads, double stopAfter, int few = 8) {
    NetworkTool::setMeasureThreadCount(threads);
    for (Node* n : net._nodes) {
        n->_pass_count = 0.0;
        n->_value = 0.0;
        NetworkTool::setSlot(n, eval_betweenness, 0.0);
    }
    Node* one = net._nodes[net._nodes.size() / 2];
    std::set<Node*, NodeOrder> everyNode(net._nodes.begin(), net._nodes.end());
    ElementLayer destinations;
    for (int i = 0; i < few; ++i) {
        Node* d = net._nodes[(net._nodes.size() * static_cast<std::size_t>(2 * i + 1)) /
                             static_cast<std::size_t>(2 * few)];
        Element el(d->_pos, "d");
        el._nearest = d;
        destinations.elements.push_back(el);
    }

    NetworkTool::RouteBuffer routes;
    QMutex mutex;
    PathCache cache;
    Progress progress;
    Outcome out;
    std::atomic<bool> done{false};
    std::atomic<bool> stopSent{false};
    Clock::time_point stopAt{};
    double cpuAtStop = 0.0;
    resetPeakRss();
    const double rssBefore = rssMegabytes("VmRSS:");
    const double cpu0 = processCpuSeconds();
    const Clock::time_point start = Clock::now();

    // Watches the progress (its percentage and its count of pairs) and sends the stop.
    std::thread watcher([&] {
        double lastValue = -1.0, lastSteps = -1.0;
        Clock::time_point lastChange = start;
        double lastChangeCpu = cpu0;
        while (!done.load()) {
            const Clock::time_point now = Clock::now();
            const double cpuNow = processCpuSeconds();
            const double v = progress.value(), s = progress.stepsDone();
            if (!stopSent.load()) {
                if (v != lastValue || s != lastSteps) {
                    lastValue = v;
                    lastSteps = s;
                    lastChange = now;
                    lastChangeCpu = cpuNow;
                }
                out.longestGap = std::max(out.longestGap, seconds(now - lastChange));
                out.longestCpuGap = std::max(out.longestCpuGap, (cpuNow - lastChangeCpu) / threads);
                if (stopAfter >= 0.0 && seconds(now - start) >= stopAfter) {
                    out.progressAtStop = v;
                    out.pairsAtStop = s;
                    stopAt = Clock::now();
                    cpuAtStop = processCpuSeconds();
                    stopSent.store(true);
                    progress.requestStop();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    quiet(true);
    switch (measure) {
        case AllPairs:
        case AllPairsDirectional:
            out.finished = NetworkTool::Betweenness_Centrality(
                NetworkTool::BetweennessOptions().routes(k, 0.0).directional(measure == AllPairsDirectional),
                net, &progress, routes, mutex, cache);
            break;
        case ToOne:
            out.finished = NetworkTool::Betweenness_Centrality_to(
                NetworkTool::BetweennessOptions().routes(k, 0.0), net, one, &progress, mutex, cache, routes);
            break;
        case FromOne:
            out.finished = NetworkTool::Betweenness_Centrality_from(
                NetworkTool::BetweennessOptions().routes(k, 0.0).countDegree2(), net, everyNode, one,
                &progress, mutex, cache, routes);
            break;
        case ToFew:
            out.finished =
                NetworkTool::Betweenness_Centrality(NetworkTool::BetweennessOptions().routes(k, 0.0), net, -1,
                                                    nullptr, &destinations, &progress, routes, mutex, cache);
            break;
    }
    quiet(false);
    const Clock::time_point end = Clock::now();
    const double cpu1 = processCpuSeconds();
    done.store(true);
    watcher.join();
    out.wall = seconds(end - start);
    out.cpu = cpu1 - cpu0;
    if (stopSent.load()) {
        out.stopWait = seconds(end - stopAt);
        out.cpuAfterStop = cpu1 - cpuAtStop;
    }
    out.extraMegabytes = rssMegabytes("VmHWM:") - rssBefore;
    out.digest = digestOf(net);
    NetworkTool::setMeasureThreadCount(0);
    return out;
}

std::string hex(std::uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

const char* const kNetworks[] = {"sf", "peninsula", "grid10k", "grid100k", "piedmont", "grid1k"};

// Arguments: network (index of kNetworks), threads, measure, destinations of ToFew.
void BM_RouteBetweenness(benchmark::State& state) {
    const std::string name = kNetworks[state.range(0)];
    cNetwork* net = network(name);
    if (!net) {
        state.SkipWithError("model not found");
        return;
    }
    const Measure measure = static_cast<Measure>(state.range(2));
    Outcome o;
    for (auto _ : state) {
        o = runMeasure(*net, measure, 3, static_cast<int>(state.range(1)), -1.0,
                       static_cast<int>(state.range(3)));
        state.SetIterationTime(o.wall);
    }
    state.counters["nodes"] = static_cast<double>(net->_nodes.size());
    state.counters["threads"] = static_cast<double>(state.range(1));
    state.counters["cpu_s"] = o.cpu;
    state.counters["longest_gap_s"] = o.longestGap;
    state.counters["longest_gap_cpu_s"] = o.longestCpuGap;
    state.counters["extra_MB"] = o.extraMegabytes;
    std::string label = name + ", " + measureName(measure);
    if (measure == ToFew) label += " (" + std::to_string(state.range(3)) + ")";
    state.SetLabel(label + ", digest " + hex(o.digest));
}
BENCHMARK(BM_RouteBetweenness)
    ->ArgNames({"net", "threads", "measure", "few"})
    ->Args({0, 1, AllPairs, 0})
    ->Args({0, 8, AllPairs, 0})
    ->Args({1, 1, ToFew, 8})
    ->Args({1, 8, ToFew, 8})
    ->Args({2, 1, ToFew, 4})
    ->Args({2, 8, ToFew, 4})
    ->Args({3, 1, ToFew, 1})
    ->Args({3, 8, ToFew, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Arguments: network, threads, seconds before the stop.
void BM_RouteBetweennessStop(benchmark::State& state) {
    const std::string name = kNetworks[state.range(0)];
    cNetwork* net = network(name);
    if (!net) {
        state.SkipWithError("model not found");
        return;
    }
    Outcome o;
    for (auto _ : state) {
        o = runMeasure(*net, AllPairs, 3, static_cast<int>(state.range(1)), static_cast<double>(state.range(2)));
        state.SetIterationTime(o.wall);
    }
    state.counters["nodes"] = static_cast<double>(net->_nodes.size());
    state.counters["threads"] = static_cast<double>(state.range(1));
    state.counters["stop_ms"] = 1000.0 * o.stopWait;
    state.counters["cpu_after_stop_s"] = o.cpuAfterStop;
    state.counters["longest_gap_s"] = o.longestGap;
    state.counters["longest_gap_cpu_s"] = o.longestCpuGap;
    state.counters["pairs_done"] = o.pairsAtStop;
    state.counters["extra_MB"] = o.extraMegabytes;
    state.SetLabel(name + (o.finished ? ", ended before the stop" : ""));
}
BENCHMARK(BM_RouteBetweennessStop)
    ->ArgNames({"net", "threads", "after_s"})
    ->Args({0, 8, 3})
    ->Args({1, 8, 3})
    ->Args({2, 8, 3})
    ->Args({3, 1, 10})
    ->Args({3, 8, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Arguments: network, k, measure, threads. The digest of the values (label) is what matters.
void BM_RouteBetweennessValues(benchmark::State& state) {
    const std::string name = kNetworks[state.range(0)];
    cNetwork* net = network(name);
    if (!net) {
        state.SkipWithError("model not found");
        return;
    }
    const Measure measure = static_cast<Measure>(state.range(2));
    Outcome o;
    for (auto _ : state) {
        o = runMeasure(*net, measure, static_cast<int>(state.range(1)), static_cast<int>(state.range(3)), -1.0,
                       8);
        state.SetIterationTime(o.wall);
    }
    state.counters["cpu_s"] = o.cpu;
    state.SetLabel(name + ", k " + std::to_string(state.range(1)) + ", " + measureName(measure) + ", digest " +
                   hex(o.digest));
}
void valueArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"net", "k", "measure", "threads"});
    for (int net : {4, 0, 5})  // piedmont, sf, the 1k grid
        for (int k : {2, 3})
            for (int measure : {AllPairs, AllPairsDirectional, ToOne, FromOne, ToFew})
                for (int threads : {1, 8}) {
                    // Every ordered pair of the models twice over: only on the grid.
                    if (measure == AllPairsDirectional && net != 5) continue;
                    b->Args({net, k, measure, threads});
                }
}
BENCHMARK(BM_RouteBetweennessValues)->Apply(valueArgs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
