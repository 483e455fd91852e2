/*
 * Snapshots a network's active nodes and edges into a compact adjacency list and runs
 * shortest-path searches over it without writing to the nodes. The neighbour entries of node i lie
 * in _first[i] to _first[i + 1] − 1. SearchWorkspace::run settles nodes with a binary heap and
 * keeps per-node results in stamped arrays, so one workspace serves many runs.
 */
#include "search_graph.h"

#include <algorithm>

#include "network.h"

SearchGraph::SearchGraph(const cNetwork& network) : _nodes(network._nodes) {
    const size_t n = _nodes.size();
    _index.reserve(n);
    for (size_t i = 0; i < n; ++i) _index.emplace(_nodes[i], static_cast<int>(i));
    _active.resize(n);
    _group.resize(n);
    _degree.resize(n);
    // The extra slot closes the last node's range; an inactive node gets an empty range.
    _first.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const Node* node = _nodes[i];
        _active[i] = node->_active ? 1 : 0;
        _group[i] = node->_group;
        _degree[i] = node->degree();
        _first[i] = static_cast<int>(_head.size());
        if (!node->_active) continue;
        for (Edge* e : node->_connections) {
            if (!e->_active) continue;
            const Node* k = e->other(node);
            if (!k || k == node || !k->_active) continue;
            const int ki = indexOf(k);
            if (ki < 0) continue;
            _head.push_back(ki);
            _edge.push_back(e);
            // _cost_in is the cost of the edge leaving the neighbour, that is travel into i, which
            // run uses when searching toward a source.
            _cost_out.push_back(e->cost(node));
            _cost_in.push_back(e->cost(k));
        }
    }
    _first[n] = static_cast<int>(_head.size());
}

int SearchGraph::indexOf(const Node* node) const {
    auto it = _index.find(node);
    return it == _index.end() ? -1 : it->second;
}

SearchWorkspace::SearchWorkspace(int size)
    : _distance(static_cast<size_t>(size), DBL_MAX),
      _stamp(static_cast<size_t>(size), 0),
      _done(static_cast<size_t>(size), 0) {}

void SearchWorkspace::run(const SearchGraph& g, int source, bool toward, bool anyGroup) {
    // When the stamp wraps to 0 the arrays are cleared and counting restarts at 1, so old stamps
    // cannot pass as current.
    if (++_current == 0) {
        std::fill(_stamp.begin(), _stamp.end(), 0);
        std::fill(_done.begin(), _done.end(), 0);
        _current = 1;
    }
    _heap.clear();
    _order.clear();
    if (source < 0 || source >= g.size()) return;
    // Smaller distance first, then lower node number: the settle order is fixed.
    auto after = [](const Entry& a, const Entry& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.node > b.node;
    };
    const int group = g._group[static_cast<size_t>(source)];
    const std::vector<double>& cost = toward ? g._cost_in : g._cost_out;
    _stamp[source] = _current;
    _distance[source] = 0.0;
    _heap.push_back({0.0, source});
    while (!_heap.empty()) {
        std::pop_heap(_heap.begin(), _heap.end(), after);
        const Entry top = _heap.back();
        _heap.pop_back();
        const int i = top.node;
        // Stale entries, left behind when a cheaper distance was pushed later, are skipped here.
        if (_done[i] == _current || top.distance != _distance[i]) continue;
        _done[i] = _current;
        _order.push_back(i);
        const double di = top.distance;
        const int end = g._first[i + 1];
        for (int a = g._first[i]; a < end; ++a) {
            const int k = g._head[a];
            if (_done[k] == _current) continue;
            if (toward && !anyGroup && g._group[k] != group) continue;
            const double w = cost[a];
            if (w >= DBL_MAX) continue;
            const double l = di + w;
            if (_stamp[k] != _current || l < _distance[k]) {
                // Sums that reach DBL_MAX are dropped, keeping every reached distance finite.
                if (!(l < DBL_MAX)) continue;
                _stamp[k] = _current;
                _distance[k] = l;
                _heap.push_back({l, k});
                std::push_heap(_heap.begin(), _heap.end(), after);
            }
        }
    }
}
