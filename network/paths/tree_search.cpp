/*
 * Runs a label-setting shortest-path search over the SearchGraph's compact adjacency arrays
 * (_first, _head, _cost_out). It runs either from one source with an early end after enough target
 * nodes, or from many sources, with each node inheriting the region of the node that reached it.
 * start opens a new stamped run and resets the queue, addSource seeds nodes at distance 0, and
 * search settles nodes, recording settle order, distances and predecessors.
 */
#include "tree_search.h"

#include <algorithm>

#include "progress.h"

namespace {
// Settled nodes between two looks for a stop.
constexpr std::size_t kStopCheck = 4096;
}  // namespace

TreeSearch::TreeSearch(int size) : _s(static_cast<std::size_t>(size)) {
    _order.reserve(static_cast<std::size_t>(size));
}

// Scans the predecessor's outgoing range first[p]..first[p+1] for the first entry whose head is v;
// -1 for a source or when no entry matches.
int TreeSearch::parentEntry(const SearchGraph& g, int v) const {
    const int p = parent(v);
    if (p < 0) return -1;
    const int end = g._first[static_cast<std::size_t>(p) + 1];
    for (int a = g._first[static_cast<std::size_t>(p)]; a < end; ++a)
        if (g._head[static_cast<std::size_t>(a)] == v) return a;
    return -1;
}

void TreeSearch::start(const SearchGraph& g) {
    // Marks are 2×run or 2×run+1; restarting before _current passes 0x7ffffffe keeps 2×_current+1
    // within 32 bits and lets no stale mark match the new run.
    if (_current >= 0x7ffffffeu) {
        for (State& s : _s) s.mark = 0;
        _current = 0;
    }
    ++_current;
    _queue.reset(static_cast<std::size_t>(g.size()), g._bucket_scale, g._bucket_count);
    _order.clear();
}

void TreeSearch::addSource(int v, int region) {
    // Out-of-range ids and a node already seeded in this run are ignored, so a source listed twice
    // keeps its first region.
    if (v < 0 || v >= static_cast<int>(_s.size()) || _s[static_cast<std::size_t>(v)].mark == 2 * _current)
        return;
    _s[static_cast<std::size_t>(v)] = {0.0, 2 * _current, -1};
    if (!_region.empty()) _region[static_cast<std::size_t>(v)] = region;
    _queue.push(v, 0.0, 0.0);
}

bool TreeSearch::run(const SearchGraph& g, int source, const int* rank, int after, int targets,
                     const Progress* progress) {
    start(g);
    addSource(source, 0);
    return search<false>(g, progress, rank, after, targets);
}

bool TreeSearch::runFromAll(const SearchGraph& g, const int* sources, int count, const Progress* progress) {
    start(g);
    if (_region.size() != _s.size()) _region.assign(_s.size(), -1);
    for (int k = 0; k < count; ++k) addSource(sources[k], k);
    return search<true>(g, progress, nullptr, 0, 0);
}

template <bool Regions>
bool TreeSearch::search(const SearchGraph& g, const Progress* progress, const int* rank, int after,
                        int targets) {
    const std::uint32_t reached = 2 * _current;
    const std::uint32_t settledMark = reached + 1;
    const int* first = g._first.data();
    const int* head = g._head.data();
    const double* cost = g._cost_out.data();
    State* s = _s.data();
    int* region = _region.data();
    SearchQueue<double>::Entry top;
    while (_queue.pop(top)) {
        const int v = top.node;
        s[v].mark = settledMark;
        _order.push_back(v);
        // The stop is polled only each time the settled count reaches a multiple of kStopCheck.
        if (_order.size() % kStopCheck == 0 && stopRequested(progress)) return false;
        // Checked after v is settled but before its neighbours are relaxed; after the break, nodes
        // left in the queue keep only a "reached" mark and count as unsettled.
        if (rank && rank[v] > after && --targets <= 0) break;
        const double dv = s[v].distance;
        const int end = first[v + 1];
        for (int a = first[v]; a < end; ++a) {
            const int k = head[a];
            State& sk = s[k];
            if (sk.mark == settledMark) continue;
            const double l = dv + cost[a];
            // A node not reached yet stands at DBL_MAX, as in the node-field search.
            if (!(l < (sk.mark == reached ? sk.distance : DBL_MAX))) continue;
            sk = {l, reached, v};
            if (Regions) region[k] = region[v];
            _queue.push(k, l, l);
        }
    }
    // A stop that arrives after the last poll still makes the run report false, also after an
    // early break.
    return !stopRequested(progress);
}
