#pragma once

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "search_graph.h"
#include "search_queue.h"

class Node;
class Progress;

// The searches of the clusterings, over a SearchGraph snapshot of the network. Every distance is the
// one NetworkTool::dijkstraSimple finds, to the last bit: costs in the direction of travel, switched-on
// streets between switched-on nodes, and a switched-off source that still leaves along its
// switched-on streets. One ClusterSearch per thread; searches write nothing into the nodes.
class ClusterSearch {
public:
    explicit ClusterSearch(const SearchGraph& graph);

    const SearchGraph& graph() const { return _graph; }

    // Writes the distance of every node from `source` (DBL_MAX: unreached) to out[0 .. size - 1].
    void all(int source, double* out);

    // A search from `source` that settles nodes nearest first (equal distances by node number). After
    // each node, `settled(v, distance)` returns how far the search must still go: it ends before the
    // first node further than the least limit returned (below 0: at once). A settled node's distance
    // is final.
    template <class Settled>
    void settle(int source, Settled settled);
    // After settle(): whether `v` was settled, and its distance (DBL_MAX unless reached).
    bool isSettled(int v) const { return _done[static_cast<std::size_t>(v)] == _stamp; }
    double distance(int v) const {
        const std::size_t i = static_cast<std::size_t>(v);
        return _seen[i] == _stamp ? _distance[i] : DBL_MAX;
    }
    // The settled nodes of the last settle(), in the order they were settled.
    const std::vector<int>& settledNodes() const { return _settled; }

    // A search from `source` that ends once every target (node numbers; -1 is passed over) is
    // settled; distance() then holds each target's distance.
    void until(int source, const int* targets, std::size_t count);

    // Whether the limits of settle() may cut a search short: not when some cost is negative, where
    // a node further on may still come nearer.
    bool limitsHold() const { return !_graph._negative_cost; }

private:
    // A new run: every node unknown, nothing settled.
    void openRun();
    // The search loop from `source` (see settle()), in the run openRun() opened.
    template <class Settled>
    void run(int source, Settled settled);
    void start(int source);
    void relax(int i, double di);
    void leaveSwitchedOffSource(int source);

    const SearchGraph& _graph;
    SearchWorkspace _workspace;  // the whole searches from a switched-on source
    std::vector<double> _distance;
    std::vector<std::uint32_t> _seen;  // _distance holds a value of this run
    std::vector<std::uint32_t> _done;  // settled in this run
    std::vector<std::uint32_t> _want;  // a target of until()
    std::uint32_t _stamp = 0;
    SearchQueue<double> _queue;
    std::vector<int> _settled;
};

template <class Settled>
void ClusterSearch::settle(int source, Settled settled) {
    openRun();
    run(source, settled);
}

template <class Settled>
void ClusterSearch::run(int source, Settled settled) {
    start(source);
    if (source < 0 || source >= _graph.size()) return;
    double limit = std::numeric_limits<double>::infinity();
    SearchQueue<double>::Entry top;
    while (_queue.pop(top)) {
        const int i = top.node;
        const double di = _distance[static_cast<std::size_t>(i)];
        if (di > limit) break;
        _done[static_cast<std::size_t>(i)] = _stamp;
        _settled.push_back(i);
        limit = std::min(limit, settled(i, di));
        if (limit < 0.0) break;
        if (i == source && !_graph._active[static_cast<std::size_t>(i)])
            leaveSwitchedOffSource(i);
        else
            relax(i, di);
    }
}

namespace NetworkTool {

// Runs body(state, i) for every i in [0, count) on the measure threads (measureThreadCount()), each
// thread with a state of its own made by make(). Each i is one unit of work that writes only its own
// results, so they do not depend on the number of threads. done(finished) is called, one call at a
// time and with a growing count, after every unit. A stop requested of `progress` ends the run early:
// false, with some units not run.
template <class Make, class Body, class Done>
bool forEachParallel(int count, const Progress* progress, Make make, Body body, Done done);

// The same with a ClusterSearch on `graph` as each thread's state.
template <class Body, class Done>
bool forEachSearch(const SearchGraph& graph, int count, const Progress* progress, Body body, Done done) {
    return forEachParallel(
        count, progress, [&graph]() { return ClusterSearch(graph); }, body, done);
}

int clusterThreadCount(int units);
bool clusterStopRequested(const Progress* progress);

template <class Make, class Body, class Done>
bool forEachParallel(int count, const Progress* progress, Make make, Body body, Done done) {
    if (count <= 0) return !clusterStopRequested(progress);
    const int threads = clusterThreadCount(count);
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    int finished = 0;
    auto worker = [&]() {
        auto state = make();
        for (;;) {
            if (stopped.load(std::memory_order_relaxed)) break;
            if (clusterStopRequested(progress)) {
                stopped.store(true);
                break;
            }
            const int i = next.fetch_add(1);
            if (i >= count) break;
            body(state, i);
            std::lock_guard<std::mutex> lock(mutex);
            // A stop that came while the unit ran: nothing more is reported.
            if (!clusterStopRequested(progress)) done(++finished);
        }
    };
    if (threads <= 1) {
        worker();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
        for (std::thread& t : pool) t.join();
    }
    return !stopped.load() && !clusterStopRequested(progress);
}

}  // namespace NetworkTool
