/*
 * Runs shortest-path searches over a SearchGraph snapshot for clustering. Per-node arrays are
 * tagged with a run stamp, so they need no clearing between runs: `openRun` advances the stamp,
 * `start` seeds the source, and `relax` extends from a settled node. `all` fills a whole distance
 * row, through the workspace for a switched-on source or through its own search otherwise; `until`
 * stops once every distinct target is settled.
 */
#include "cluster_search.h"

#include <cstring>

#include "network.h"
#include "origin_runner.h"
#include "progress.h"

ClusterSearch::ClusterSearch(const SearchGraph& graph)
    : _graph(graph),
      _workspace(graph.size()),
      _distance(static_cast<std::size_t>(graph.size()), DBL_MAX),
      _seen(static_cast<std::size_t>(graph.size()), 0),
      _done(static_cast<std::size_t>(graph.size()), 0),
      _want(static_cast<std::size_t>(graph.size()), 0) {}

void ClusterSearch::openRun() {
    // On wrap to 0 the arrays are zeroed so no old tag matches, and counting restarts at 1; 0 is
    // never a live stamp.
    if (++_stamp == 0) {
        std::fill(_seen.begin(), _seen.end(), 0);
        std::fill(_done.begin(), _done.end(), 0);
        std::fill(_want.begin(), _want.end(), 0);
        _stamp = 1;
    }
}

void ClusterSearch::start(int source) {
    // `start` does not open a run itself; stale `_distance` values are ignored because they lack
    // the current stamp. An out-of-range source leaves the queue empty.
    _queue.reset(static_cast<std::size_t>(_graph.size()), _graph._bucket_scale, _graph._bucket_count);
    _settled.clear();
    if (source < 0 || source >= _graph.size()) return;
    const std::size_t s = static_cast<std::size_t>(source);
    _distance[s] = 0.0;
    _seen[s] = _stamp;
    _queue.push(source, 0.0, 0.0);
}

void ClusterSearch::relax(int i, double di) {
    const int* first = _graph._first.data();
    const int* head = _graph._head.data();
    const double* cost = _graph._cost_out.data();
    const int end = first[i + 1];
    for (int a = first[i]; a < end; ++a) {
        const std::size_t k = static_cast<std::size_t>(head[a]);
        const double l = di + cost[a];
        // Example: di=2, arc cost 3 gives l=5, queued if k is unseen this run, or seen at more
        // than 5 and not yet settled.
        if (_seen[k] == _stamp) {
            // Also passes over blocked directions (DBL_MAX) and settled nodes.
            if (!(l < _distance[k]) || _done[k] == _stamp) continue;
        } else if (!(l < DBL_MAX)) {
            continue;
        }
        _distance[k] = l;
        _seen[k] = _stamp;
        _queue.push(head[a], l, l);
    }
}

// A switched-off node has no entries in the snapshot; a search from it leaves along its switched-on
// streets to switched-on neighbours, as the network's own search does.
void ClusterSearch::leaveSwitchedOffSource(int source) {
    const Node* node = _graph._nodes[static_cast<std::size_t>(source)];
    for (const Edge* e : node->_connections) {
        if (!e->_active) continue;
        const Node* k = e->other(node);
        // Self-loops, switched-off neighbours and nodes missing from the snapshot are skipped.
        if (!k || k == node || !k->_active) continue;
        const int ki = _graph.indexOf(k);
        if (ki < 0) continue;
        const double w = e->cost(node);
        if (w >= DBL_MAX) continue;
        const std::size_t kk = static_cast<std::size_t>(ki);
        const double l = 0.0 + w;
        // Two streets to one neighbour: the shorter wins.
        if (_seen[kk] == _stamp && !(l < _distance[kk])) continue;
        _distance[kk] = l;
        _seen[kk] = _stamp;
        _queue.push(ki, l, l);
    }
}

void ClusterSearch::all(int source, double* out) {
    const std::size_t n = static_cast<std::size_t>(_graph.size());
    // An invalid or switched-off source takes the settle path. Nodes not seen this run are written
    // as DBL_MAX rather than their stale `_distance`.
    if (source >= 0 && source < _graph.size() && _graph._active[static_cast<std::size_t>(source)]) {
        _workspace.run(_graph, source, false, false, false);
        std::memcpy(out, _workspace.distances(), n * sizeof(double));
        return;
    }
    settle(source, [](int, double) { return std::numeric_limits<double>::infinity(); });
    for (std::size_t v = 0; v < n; ++v) out[v] = _seen[v] == _stamp ? _distance[v] : DBL_MAX;
}

void ClusterSearch::until(int source, const int* targets, std::size_t count) {
    openRun();
    std::size_t left = 0;
    for (std::size_t t = 0; t < count; ++t) {
        const int v = targets[t];
        // Out-of-range and repeated targets are counted once or not at all, so `left` is the
        // number of distinct valid targets.
        if (v < 0 || v >= _graph.size() || _want[static_cast<std::size_t>(v)] == _stamp) continue;
        _want[static_cast<std::size_t>(v)] = _stamp;
        ++left;
    }
    if (left == 0) {
        start(source);  // nothing to find: every distance is unknown but the source's
        return;
    }
    run(source, [&](int v, double) {
        // Returning -1 when the last wanted node settles ends the search there; any other node
        // allows an unlimited distance.
        if (_want[static_cast<std::size_t>(v)] == _stamp && --left == 0) return -1.0;
        return std::numeric_limits<double>::infinity();
    });
}

namespace NetworkTool {

int clusterThreadCount(int units) {
    // Example: 8 measure threads and 3 units give 3; zero or negative units still give 1.
    return std::max(1, std::min(measureThreadCount(), units));
}

bool clusterStopRequested(const Progress* progress) {
    return stopRequested(progress);
}

}  // namespace NetworkTool
