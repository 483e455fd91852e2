#pragma once
// What the benchmarks of the City's long jobs share: the networks they run on (the real models and
// street grids of 10,000 and 100,000 nodes, street_grid.h), the jobs and what they work on, a watched
// whole run, a stop measured with the stop tests' watch (tests/common/stop_watch.h) and the table.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "city.h"
#include "common/stop_watch.h"
#include "grid.h"
#include "node.h"
#include "quiet_stdout.h"
#include "street_grid.h"
#include "tabular.h"

struct BenchNetwork {
    const char* name;
    const char* model;  // in the data folder; null for a grid
    int side;           // of the grid
};

// clang-format off
inline const BenchNetwork kBenchNetworks[] = {
    {"peninsula", "peninsula.3dm", 0},
    {"sf", "sf.3dm", 0},
    {"piedmont", "piedmont.3dm", 0},
    {"grid10k", nullptr, 100},
    {"grid100k", nullptr, 316},
};
// clang-format on

// The network of kBenchNetworks called `name`.
inline const BenchNetwork& benchNetwork(const char* name) {
    for (const BenchNetwork& network : kBenchNetworks)
        if (std::strcmp(network.name, name) == 0) return network;
    std::abort();
}

// ---- what the jobs work on -------------------------------------------------------------------

inline std::vector<Node*> activeNodes(const City& city) {
    std::vector<Node*> nodes;
    for (Node* n : city._cnetwork._nodes)
        if (n->_active && n->degree() > 0) nodes.push_back(n);
    return nodes;
}

// `count` active nodes spread evenly over the node list, picked.
inline void pickSpread(City& city, std::size_t count) {
    const std::vector<Node*> nodes = activeNodes(city);
    count = std::min(count, nodes.size());
    for (std::size_t i = 0; i < count; ++i) city._network_pickups.insert(nodes[i * nodes.size() / count]);
}

// The box on the ground of `nodes`.
inline gmtl::AABoxd groundBox(const std::vector<Node*>& nodes) {
    double x0 = DBL_MAX, x1 = -DBL_MAX, z0 = DBL_MAX, z1 = -DBL_MAX;
    for (const Node* n : nodes) {
        x0 = std::min(x0, n->_pos.x);
        x1 = std::max(x1, n->_pos.x);
        z0 = std::min(z0, n->_pos.z);
        z1 = std::max(z1, n->_pos.z);
    }
    return gmtl::AABoxd({x0, 0, z0}, {x1, 1, z1});
}

// The active node nearest to the point at fractions (fx, fz) of the network's box.
inline Node* nodeAt(const City& city, double fx, double fz) {
    const std::vector<Node*> nodes = activeNodes(city);
    const gmtl::AABoxd box = groundBox(nodes);
    const Point3d& lo = box.getMin();
    const Point3d& hi = box.getMax();
    const double x = lo.x + fx * (hi.x - lo.x), z = lo.z + fz * (hi.z - lo.z);
    Node* best = nullptr;
    double bestD = DBL_MAX;
    for (Node* n : nodes) {
        const double d = (n->_pos.x - x) * (n->_pos.x - x) + (n->_pos.z - z) * (n->_pos.z - z);
        if (d < bestD) bestD = d, best = n;
    }
    return best;
}

// Smooth node values with some noise, for the kriging to estimate.
inline void waveValues(City& city) {
    unsigned h = 1;
    for (Node* n : city._cnetwork._nodes) {
        h = h * 1103515245u + 12345u;
        n->_value = std::sin(n->_pos.x / 700.0) + std::cos(n->_pos.z / 900.0) + (h >> 16) % 100 / 500.0;
    }
}

// A job of the City's worker, started as the panels start it (City::requestJob).
struct BenchJob {
    const char* id;
    int mode;
    std::function<void(City&)> prepare;  // sets what the job works on, after clearJobInputs
};

// The jobs the benchmarks run; each benchmark names the ones it runs.
inline const BenchJob kBenchJobs[] = {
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
    {"unsolved_nodes", mode_unsolved_nodes, [](City& c) { pickSpread(c, 2); }},
    {"kriging_contour", mode_kriging_contour, [](City& c) { waveValues(c); }},
    {"spheres_8", mode_sphere_to_come, [](City& c) { pickSpread(c, 8); }},
    {"gravity", mode_gravity, [](City& c) { waveValues(c); }},
};

// The job of kBenchJobs called `id`.
inline const BenchJob& benchJob(const char* id) {
    for (const BenchJob& job : kBenchJobs)
        if (std::strcmp(job.id, id) == 0) return job;
    std::abort();
}

// The City of one network, kept while its rows run (one at a time); null when the model is not in
// the data folder. With `valueGrid`, a network without a picture frame gets a value grid over its box
// (automatic unit), so that the contour jobs have one.
inline City* cityOf(const BenchNetwork& network, bool valueGrid = false) {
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
    if (valueGrid && !made->_cnetwork._nodes.empty() && !made->_grid) {
        made->_grid = new Grid(groundBox(made->_cnetwork._nodes), -1);
        made->_grid->attachNodes(made->_cnetwork);
    }
    quiet(false);
    if (!made->_cnetwork._nodes.empty()) city = std::move(made);
    return city.get();
}

// What every job starts from: nothing evaluated, picked, routed or cached.
inline void clearJobInputs(City& city) {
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

// ---- a whole run -----------------------------------------------------------------------------

// Resident memory of this process now, in MiB.
inline double rssMiB() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0.0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1 << 20) : 0.0;
}

// A whole run of a City job, watched from the calling thread.
struct JobRun {
    bool capped = false;  // stopped at the cap
    double wallMs = 0.0, cpuMs = 0.0;
    double gapMs = 0.0;          // longest stretch without a change of the progress (percentage or steps)
    double progressAtEnd = 0.0;  // at the end, or at the cap
    double rssGrowthMiB = 0.0;   // the peak of the resident memory over its start
};

// Runs the City job that `start` starts (with the console quiet) to its end, or stops it at `capMs`;
// the progress is read every millisecond, `cpuMs` is the CPU clock (ms) the run is measured with. A
// capped run's times end at the cap.
inline JobRun watchJob(City& city, double capMs, const std::function<void()>& start, double (*cpuMs)()) {
    JobRun r;
    quiet(true);
    const Progress& p = city._progress;
    double peakRss = rssMiB();
    const double startRss = peakRss, startCpu = cpuMs();
    double lastValue = p.value(), lastSteps = p.stepsDone(), lastChangeMs = 0.0;
    QElapsedTimer clock;
    clock.start();
    start();
    for (int looks = 1;; ++looks) {
        const double now = clock.nsecsElapsed() / 1e6;
        const double v = p.value(), s = p.stepsDone();
        if (v != lastValue || s != lastSteps) {
            r.gapMs = std::max(r.gapMs, now - lastChangeMs);
            lastChangeMs = now;
            lastValue = v;
            lastSteps = s;
        }
        if (looks % 50 == 0) peakRss = std::max(peakRss, rssMiB());
        if (!city.isRunning() || now >= capMs) break;
        QThread::usleep(1000);
    }
    const auto end = [&] {
        r.wallMs = clock.nsecsElapsed() / 1e6;
        r.cpuMs = cpuMs() - startCpu;
        r.gapMs = std::max(r.gapMs, r.wallMs - lastChangeMs);
        r.rssGrowthMiB = std::max(peakRss, rssMiB()) - startRss;
    };
    if (city.isRunning()) {
        r.capped = true;
        r.progressAtEnd = p.value();
        end();
        city.stopJob();
    } else {
        city.wait();
        end();
        r.progressAtEnd = p.value();
    }
    quiet(false);
    return r;
}

// ---- a stop ----------------------------------------------------------------------------------

// Starts the City job that `start` starts (with the console quiet) and requests its stop `momentMs`
// after the start, or once it has ended sooner: the stop as the watch saw it. `beforeStop` runs just
// before the request; a job not ended `guardMs` after it aborts the program.
inline StopRecord stopAfter(City& city, double momentMs, const std::function<void()>& start,
                            double guardMs = kStopHangGuardMs, const std::function<void()>& beforeStop = {}) {
    StopWatch watch(city, &city._progress);
    quiet(true);
    start();
    QElapsedTimer ran;
    ran.start();
    while (ran.elapsed() < momentMs && city.isRunning()) QThread::usleep(200);
    if (beforeStop) beforeStop();
    const StopRecord stop = watch.stop([&] { city.stopJob(); }, guardMs);
    quiet(false);
    return stop;
}
