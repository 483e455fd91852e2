// The clusterings of 1,000 items on the real models and on a 10k street grid.
//
//   bench_clustering              Google Benchmark figures: each method on the three real models
//   bench_clustering --table [--sources peninsula.3dm,grid:100] [--methods kmeans,kmeanspp,ward,
//                    wardeuclid] [--threads 1,8] [--no-stop]
//                                 per source, method and thread count: wall and processor time of one
//                                 run, the longest stretch without a change of the progress value (from
//                                 the start to the end), then a second run stopped at 40 % of the first
//                                 one's wall time: how long the stop took to be served, whether the
//                                 progress still moved after it, and the processor time spent after it.
//                                 A digest of everything the run left (clusters, node labels and
//                                 display values, the published Ward grouping and the merge log): the
//                                 same digest, the same result.
//   bench_clustering --record SOURCE
//                                 the digests of every method for seeds 1 to 3: every 4th node as items
//                                 (k = 8), and every element layer of a model (k = 3); for comparing
//                                 two builds line by line
//   bench_clustering --dump SOURCE PATH
//                                 for bench/clustering_vs_scipy.py: the directed graph of the active
//                                 nodes (numbered 0..) with the cost of every permitted direction, then
//                                 the items (the node numbers) and their positions
//
// SOURCE is a model file name of the data folder or grid:SIDE (the grid of street_grid.h). The models
// are read with finesegments = 0.01, as the shipped settings do.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bench_models.h"
#include "city.h"
#include "kmeans.h"
#include "origin_runner.h"
#include "progress.h"
#include "quiet_stdout.h"
#include "random_source.h"
#include "search_graph.h"
#include "settings_store.h"
#include "street_grid.h"
#include "ward.h"

namespace {

// The three real models, indexed 0 to 2 by the benchmarks' DenseRange(0, 2) argument through
// model().
const char* const kModels[] = {"piedmont.3dm", "peninsula.3dm", "sf.3dm"};
// Items per Source layer; when a network has fewer nodes than this, the even spread in load()
// picks some nodes more than once (500 nodes: each node twice).
constexpr int kItems = 1000;
// The k of the table runs, the Google Benchmark rows and record's every-4th-node layer.
constexpr int kClusters = 8;

// A loaded model or a grid, and a layer of kItems nodes spread evenly over its node list.
struct Source {
    // Owns the network; the layer's elements point at its nodes, so the city must outlive any use
    // of the layer.
    std::unique_ptr<City> city;
    ElementLayer layer;
    // Valid only while city is set, which load() ensures for every Source it returns.
    cNetwork& net() { return city->_cnetwork; }
};

// A grid when the name starts with "grid:" (side from the rest, "grid:100" gives side 100),
// otherwise the data folder's model loaded and evaluated; null when the model file is missing or
// gives no nodes. Item i sits at node i·N/1000, so 10,000 nodes give every 10th node.
std::unique_ptr<Source> load(const std::string& name) {
    auto s = std::make_unique<Source>();
    s->city = std::make_unique<City>();
    // rfind from position 0 is a prefix test: it matches only at the start.
    if (name.rfind("grid:", 0) == 0) {
        // std::stoi throws on a side that is not a number.
        buildGrid(s->city->_cnetwork, std::stoi(name.substr(5)), 2);
    } else {
        const QString path = modelPath(name.c_str());
        if (!QFile::exists(path)) return nullptr;
        loadQuietly(*s->city, path);
    }
    const std::vector<Node*>& nodes = s->net()._nodes;
    if (nodes.empty()) return nullptr;
    for (int i = 0; i < kItems; ++i) {
        Element e;
        e._nearest = nodes[static_cast<std::size_t>(i) * nodes.size() / kItems];
        e._pos = e._nearest->_pos;
        s->layer.elements.append(e);
    }
    return s;
}

enum class Method { Kmeans, KmeansPP, Ward, WardEuclid, KmeansEuclid, WardKmeans };

// std::map iterates in name order, so record prints the methods alphabetically; table looks names
// up here and skips unknown ones.
const std::map<std::string, Method> kMethodNames = {
    {"kmeans", Method::Kmeans},
    {"kmeanspp", Method::KmeansPP},
    {"ward", Method::Ward},
    {"wardeuclid", Method::WardEuclid},
    {"kmeanseuclid", Method::KmeansEuclid},
    {"wardkmeans", Method::WardKmeans},
};

// The merge log of the network Ward clustering, read and removed.
std::string takeLog() {
    // The file lives in the working folder, which main sets to a temporary directory; removing it
    // after reading keeps one run's merge log out of the next one's digest.
    QFile f(NetworkTool::kWardLogFile);
    std::string text;
    if (f.open(QIODevice::ReadOnly)) {
        text = f.readAll().toStdString();
        f.close();
        f.remove();
    }
    return text;
}

// A fresh RandomSource per call makes the same seed give the same draws; only the k-means variants
// receive it, and only Ward gets `published`, so it stays empty for the other methods.
std::vector<Cluster> cluster(cNetwork& net, const ElementLayer& layer, Method m, int k, std::uint32_t seed,
                             Progress* progress, std::vector<PCluster>* published) {
    RandomSource random(seed);
    switch (m) {
        case Method::Kmeans:
            return NetworkTool::kmeans(net, layer, k, progress, false, &random);
        case Method::KmeansEuclid:
            return NetworkTool::kmeans(net, layer, k, progress, true, &random);
        case Method::KmeansPP:
            return NetworkTool::kmeans_pp(net, layer, k, progress, &random);
        case Method::Ward:
            return NetworkTool::ward(net, layer, k, progress, published);
        case Method::WardEuclid:
            return NetworkTool::wardEuclid(net, layer, k, progress);
        case Method::WardKmeans: {
            // The Euclidean Ward centres seed k-means++; a stop requested during the Ward stage
            // returns an empty result instead of starting the second stage.
            const std::vector<Cluster> ward = NetworkTool::wardEuclid(net, layer, k, progress);
            std::vector<Node*> seeds;
            for (const Cluster& c : ward) seeds.push_back(c._center);
            if (progress && progress->stopRequested()) return {};
            return NetworkTool::kmeans_pp(net, layer, seeds, k, progress);
        }
    }
    return {};
}

// FNV-1a over everything a clustering leaves.
std::uint64_t digest(const cNetwork& net, const std::vector<Cluster>& clusters,
                     const std::vector<PCluster>& published, const std::string& log) {
    // Printed with 17 significant digits so that doubles round-trip: any change in a centre,
    // member, branch, label, value, published grouping or log changes the hash.
    std::ostringstream out;
    out.precision(17);
    for (const Cluster& c : clusters) {
        out << 'c' << c._id << ' ' << (c._center ? c._center->_id : -1);
        for (const Node* n : c._nodes) out << ' ' << n->_id;
        for (const Route& r : c._branch) {
            out << '[';
            for (const Node* n : r._nodes) out << n->_id << ',';
        }
        out << '\n';
    }
    for (const Node* n : net._nodes) {
        for (double l : n->_labels) out << l << ';';
        out << n->_value << '\n';
    }
    for (const PCluster& p : published) {
        out << 'p' << (p._center ? p._center->_id : -1);
        for (const Node* n : p._nodes) out << ' ' << n->_id;
        out << '\n';
    }
    out << log;
    // The 64-bit FNV-1a offset basis; each byte is XORed in, then multiplied by the FNV prime.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : out.str()) h = (h ^ ch) * 1099511628211ull;
    return h;
}

// Every run starts from the same node state, so a digest does not depend on what ran before: value
// 0 and a single label of -1.
void resetNodes(cNetwork& net) {
    for (Node* n : net._nodes) {
        n->_value = 0.0;
        n->_labels.assign(1, -1.0);
    }
}

// User plus system time of the whole process, summed over all its threads, so a parallel run's
// figure can exceed its wall time.
double processorSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Outcome {
    // In seconds; gap is the longest stretch without a change of the progress value.
    double wall = 0.0, cpu = 0.0, gap = 0.0;
    std::size_t clusters = 0;
    std::uint64_t digest = 0;
    // Of a stopped run:
    double latency = 0.0, cpuAfterStop = 0.0;
    bool movedAfterStop = false, published = false;
};

// One run on a thread of its own, the progress watched every millisecond; with stopAfter > 0 a stop is
// requested that many seconds after the start.
Outcome runOnce(Source& s, Method m, double stopAfter) {
    resetNodes(s.net());
    takeLog();
    Progress progress;
    std::vector<PCluster> published;
    std::vector<Cluster> result;
    // Atomic because the worker sets it while the polling loop reads it.
    std::atomic<bool> done{false};
    Outcome o;
    quiet(true);
    const double cpu0 = processorSeconds();
    const Clock::time_point start = Clock::now();
    std::thread worker([&] {
        result = cluster(s.net(), s.layer, m, kClusters, 1, &progress, &published);
        done = true;
    });
    double last = progress.value();
    Clock::time_point lastChange = start;
    bool stopSent = false;
    double valueAtStop = 0.0, cpuAtStop = 0.0;
    Clock::time_point stopTime{};
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Clock::time_point now = Clock::now();
        const double v = progress.value();
        if (v != last) {
            o.gap = std::max(o.gap, seconds(now - lastChange));
            lastChange = now;
            last = v;
        }
        // Sent once; the value and processor time at the request are kept to judge what happened
        // after it.
        if (stopAfter > 0.0 && !stopSent && seconds(now - start) >= stopAfter) {
            valueAtStop = progress.value();
            cpuAtStop = processorSeconds();
            stopTime = Clock::now();
            progress.requestStop();
            stopSent = true;
        }
    }
    worker.join();
    const Clock::time_point end = Clock::now();
    quiet(false);
    // The stretch from the last change to the end counts too, so a run that stalls before
    // finishing shows it.
    o.gap = std::max(o.gap, seconds(end - lastChange));
    o.wall = seconds(end - start);
    o.cpu = processorSeconds() - cpu0;
    o.clusters = result.size();
    const std::string log = takeLog();
    o.digest = digest(s.net(), result, published, log);
    if (stopSent) {
        // From the request to the end seen after join, including up to about a millisecond of
        // polling slack.
        o.latency = seconds(end - stopTime);
        o.cpuAfterStop = processorSeconds() - cpuAtStop;
        o.movedAfterStop = progress.value() != valueAtStop;
        // Whether the stopped run still returned clusters.
        o.published = !result.empty();
    }
    return o;
}

// Splits on commas; empty text gives an empty list and "a,,b" gives an empty middle item.
std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(item);
    return out;
}

// The first line of /proc/loadavg without its newline; empty when it cannot be read.
std::string loadAverage() {
    FILE* f = std::fopen("/proc/loadavg", "r");
    char buf[128] = {0};
    if (f) {
        if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// For each source, method and thread count: one full run, then with `stops` a second run stopped
// at 40 % of the first one's wall time (2.5 s gives a stop at 1 s). The digest printed is the full
// run's. Missing sources and unknown methods are reported and skipped.
int table(const std::vector<std::string>& sources, const std::vector<std::string>& methods,
          const std::vector<int>& threads, bool stops) {
    std::printf("load before: %s\n", loadAverage().c_str());
    std::printf("%-14s %-11s %3s %8s %8s %7s %6s | %8s %6s %7s %5s | %s\n", "source", "method", "thr",
                "wall s", "cpu s", "gap s", "clust", "stop s", "moved", "cpu s", "publ", "digest");
    for (const std::string& name : sources) {
        std::unique_ptr<Source> s = load(name);
        if (!s) {
            std::printf("%s: not found\n", name.c_str());
            continue;
        }
        std::printf("# %s: %zu nodes, %d items, k = %d\n", name.c_str(), s->net()._nodes.size(), kItems,
                    kClusters);
        for (const std::string& mn : methods) {
            auto it = kMethodNames.find(mn);
            if (it == kMethodNames.end()) {
                std::printf("unknown method %s\n", mn.c_str());
                continue;
            }
            for (int t : threads) {
                // A process-wide setting that the clusterings read; it is put back to 0 (one
                // thread per core) after all rows.
                NetworkTool::setMeasureThreadCount(t);
                const Outcome o = runOnce(*s, it->second, 0.0);
                std::printf("%-14s %-11s %3d %8.3f %8.3f %7.3f %6zu |", name.c_str(), mn.c_str(), t, o.wall,
                            o.cpu, o.gap, o.clusters);
                if (stops) {
                    const Outcome st = runOnce(*s, it->second, 0.4 * o.wall);
                    std::printf(" %8.3f %6s %7.3f %5s |", st.latency, st.movedAfterStop ? "yes" : "no",
                                st.cpuAfterStop, st.published ? "yes" : "no");
                } else {
                    std::printf(" %8s %6s %7s %5s |", "-", "-", "-", "-");
                }
                std::printf(" %016llx\n", static_cast<unsigned long long>(o.digest));
                std::fflush(stdout);
            }
        }
    }
    NetworkTool::setMeasureThreadCount(0);
    std::printf("load after: %s\n", loadAverage().c_str());
    return 0;
}

// Prints one line per layer, method and seed, with the digest, for comparing two builds line by
// line; no progress is passed, so nothing can stop a run.
int record(const std::string& name) {
    std::unique_ptr<Source> s = load(name);
    if (!s) {
        std::printf("%s: not found\n", name.c_str());
        return 1;
    }
    std::vector<std::pair<std::string, ElementLayer>> layers;
    ElementLayer every4th;
    // Every 4th node of the network's own order: 10 nodes give nodes 0, 4 and 8.
    for (std::size_t i = 0; i < s->net()._nodes.size(); i += 4) {
        Element e;
        e._nearest = s->net()._nodes[i];
        e._pos = e._nearest->_pos;
        every4th.elements.append(e);
    }
    layers.emplace_back("every 4th node", every4th);
    // The model's element layers, clustered with k = 3.
    for (const ElementLayer& l : s->city->_generatrixpoints)
        layers.emplace_back("layer " + l.name.toStdString(), l);
    for (const auto& [what, layer] : layers)
        for (const auto& [mn, m] : kMethodNames)
            for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                // The Ward methods draw nothing, so seeds 2 and 3 would repeat seed 1.
                if (seed > 1 && (m == Method::Ward || m == Method::WardEuclid)) continue;  // no draws
                resetNodes(s->net());
                takeLog();
                std::vector<PCluster> published;
                quiet(true);
                // The k follows the layer's label: kClusters for the every-4th-node layer, 3 for
                // the model's layers.
                const int k = what == "every 4th node" ? kClusters : 3;
                const std::vector<Cluster> result = cluster(s->net(), layer, m, k, seed, nullptr, &published);
                quiet(false);
                const std::string log = takeLog();
                std::printf("%s | %s (%d items) | %s | seed %u | %zu clusters | %016llx\n", name.c_str(),
                            what.c_str(), layer.elements.size(), mn.c_str(), seed, result.size(),
                            static_cast<unsigned long long>(digest(s->net(), result, published, log)));
                std::fflush(stdout);
            }
    return 0;
}

// Writes a header of node, arc, item and cluster counts, then one line per permitted direction
// (cost below DBL_MAX) and one per item. Arcs are counted in a first pass so that the header can
// come before them.
int dump(const std::string& name, const std::string& path) {
    std::unique_ptr<Source> s = load(name);
    if (!s) {
        std::printf("%s: not found\n", name.c_str());
        return 1;
    }
    const SearchGraph g(s->net());
    std::vector<int> number(static_cast<std::size_t>(g.size()), -1);
    int count = 0;
    for (int i = 0; i < g.size(); ++i)
        if (g._active[static_cast<std::size_t>(i)]) number[static_cast<std::size_t>(i)] = count++;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return 1;
    int arcs = 0;
    for (int i = 0; i < g.size(); ++i)
        for (int a = g._first[static_cast<std::size_t>(i)]; a < g._first[static_cast<std::size_t>(i) + 1];
             ++a)
            if (g._cost_out[static_cast<std::size_t>(a)] < DBL_MAX) ++arcs;
    std::fprintf(f, "%d %d %d %d\n", count, arcs, s->layer.elements.size(), kClusters);
    for (int i = 0; i < g.size(); ++i)
        for (int a = g._first[static_cast<std::size_t>(i)]; a < g._first[static_cast<std::size_t>(i) + 1];
             ++a)
            if (g._cost_out[static_cast<std::size_t>(a)] < DBL_MAX)
                std::fprintf(f, "%d %d %.17g\n", number[static_cast<std::size_t>(i)],
                             number[static_cast<std::size_t>(g._head[static_cast<std::size_t>(a)])],
                             g._cost_out[static_cast<std::size_t>(a)]);
    for (const Element& e : s->layer.elements)
        std::fprintf(f, "%d %.17g %.17g\n", number[static_cast<std::size_t>(g.indexOf(e._nearest))],
                     e._nearest->_pos.x, e._nearest->_pos.z);
    std::fclose(f);
    return 0;
}

// Google Benchmark figures on the three real models.
Source* model(int index) {
    // Each model is loaded once and kept for every later row; a missing model stays null and is
    // tried again on the next call.
    static std::map<int, std::unique_ptr<Source>> models;
    auto& m = models[index];
    if (!m) m = load(kModels[index]);
    return m.get();
}

// One clustering per iteration with seed 1 and no progress; the cluster count of the last
// iteration is reported.
void clusterBench(benchmark::State& state, Method method) {
    Source* s = model(static_cast<int>(state.range(0)));
    if (!s) {
        state.SkipWithError("model not found");
        return;
    }
    std::size_t clusters = 0;
    for (auto _ : state) {
        std::vector<PCluster> published;
        quiet(true);
        clusters = cluster(s->net(), s->layer, method, kClusters, 1, nullptr, &published).size();
        quiet(false);
    }
    state.counters["nodes"] = static_cast<double>(s->net()._nodes.size());
    state.counters["clusters"] = static_cast<double>(clusters);
    state.SetLabel(kModels[state.range(0)]);
}

void BM_WardEuclid(benchmark::State& state) {
    clusterBench(state, Method::WardEuclid);
}
// One clustering per row, timed in wall time.
BENCHMARK(BM_WardEuclid)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_WardNetwork(benchmark::State& state) {
    clusterBench(state, Method::Ward);
}
BENCHMARK(BM_WardNetwork)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_KmeansEuclid(benchmark::State& state) {
    clusterBench(state, Method::KmeansEuclid);
}
BENCHMARK(BM_KmeansEuclid)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_KmeansNetwork(benchmark::State& state) {
    clusterBench(state, Method::Kmeans);
}
BENCHMARK(BM_KmeansNetwork)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_KmeansPlusPlusNetwork(benchmark::State& state) {
    clusterBench(state, Method::KmeansPP);
}
BENCHMARK(BM_KmeansPlusPlusNetwork)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

// Needs a Qt application and the script engine before the settings script can run; every mode
// reads the models with the benchmark settings.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    setBenchSettings();
    QTemporaryDir dir;
    // The network Ward clustering appends its log to the working folder.
    QDir::setCurrent(dir.path());
    int status = 0;
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "--table") {
        std::vector<std::string> sources{"peninsula.3dm", "grid:100"};
        std::vector<std::string> methods{"kmeans", "kmeanspp", "ward", "wardeuclid"};
        std::vector<int> threads{1, 8};
        bool stops = true;
        // Unknown options are ignored, as is an option that needs a value but comes last.
        for (int i = 2; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--sources" && i + 1 < argc)
                sources = commaList(argv[++i]);
            else if (a == "--methods" && i + 1 < argc)
                methods = commaList(argv[++i]);
            else if (a == "--threads" && i + 1 < argc) {
                threads.clear();
                // std::stoi throws on a thread count that is not a number.
                for (const std::string& t : commaList(argv[++i])) threads.push_back(std::stoi(t));
            } else if (a == "--no-stop")
                stops = false;
        }
        status = table(sources, methods, threads, stops);
    } else if (mode == "--record" && argc >= 3) {
        status = record(argv[2]);
    } else if (mode == "--dump" && argc >= 4) {
        status = dump(argv[2], argv[3]);
    } else {
        // Also reached when --record or --dump lacks its arguments.
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    destroyScriptEngine();
    return status;
}
