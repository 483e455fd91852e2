#include "search_graph.h"

#include <algorithm>
#include <cfloat>

#include "network.h"
#include "progress.h"

namespace {
// Nodes between two looks for a stop while the graph is built.
constexpr size_t kBuildStopCheck = 4096;
}  // namespace

SearchGraph::SearchGraph(const cNetwork& network, SearchCosts costs, const Progress* progress)
    : _nodes(network._nodes) {
    const bool lengths = costs == SearchCosts::Length;
    const size_t n = _nodes.size();
    // At every few thousandth node: whether a stop was requested, which leaves the graph incomplete.
    auto stop = [&](size_t i) {
        if (!progress || i % kBuildStopCheck != 0 || !stopRequested(progress)) return false;
        _stopped = true;
        return true;
    };
    _index.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (stop(i)) return;
        _index.emplace(_nodes[i], static_cast<int>(i));
    }
    _active.resize(n);
    _group.resize(n);
    _degree.resize(n);
    _first.assign(n + 1, 0);
    // Room for every entry at once: no copies while the lists grow.
    size_t entries = 0;
    for (const Node* node : _nodes) entries += node->_connections.size();
    _head.reserve(entries);
    _edge.reserve(entries);
    _cost_out.reserve(entries);
    _cost_in.reserve(entries);
    for (size_t i = 0; i < n; ++i) {
        if (stop(i)) return;
        const Node* node = _nodes[i];
        _active[i] = node->_active ? 1 : 0;
        _group[i] = node->_group;
        _degree[i] = node->degree();
        _first[i] = static_cast<int>(_head.size());
        if (!node->_active && !lengths) continue;
        for (Edge* e : node->_connections) {
            if (!e->_active) continue;
            const Node* k = e->other(node);
            if (!k || k == node || !k->_active) continue;
            const int ki = indexOf(k);
            if (ki < 0) continue;
            _head.push_back(ki);
            _edge.push_back(e);
            _cost_out.push_back(lengths ? e->_length : e->cost(node));
            _cost_in.push_back(lengths ? e->_length : e->cost(k));
        }
    }
    _first[n] = static_cast<int>(_head.size());
    if (stop(0)) return;
    _arcs.reserve(_head.size());
    for (size_t a = 0; a < _head.size(); ++a) {
        const size_t k = static_cast<size_t>(_head[a]);
        _arcs.push_back({_cost_out[a], _cost_in[a], _head[a], _first[k + 1] - _first[k]});
    }
    if (stop(0)) return;

    // Buckets a quarter of the mean arc cost wide: a bucket holds few of the nodes waiting at a time,
    // and the ring covers the largest cost of one step, a walk along a whole street included.
    double total = 0.0, largest = longestWalk();
    std::size_t positive = 0;
    bool usable = true;
    for (const std::vector<double>* costs : {&_cost_out, &_cost_in})
        for (double c : *costs) {
            if (c >= DBL_MAX) continue;
            if (!(c >= 0.0)) usable = false;  // negative or NaN
            if (c > 0.0) {
                total += c;
                largest = std::max(largest, c);
                ++positive;
            }
        }
    _negative_cost = !usable;
    if (usable && positive > 0) {
        const double scale = 4.0 * static_cast<double>(positive) / total;
        const double span = largest * scale + 4.0;
        if (span < 65536.0 && 2.0 * total * scale < 562949953421312.0) {  // 2^49
            _bucket_scale = scale;
            _bucket_count = 1;
            while (static_cast<double>(_bucket_count) <= span) _bucket_count *= 2;
        }
    }
}

double SearchGraph::longestWalk() const {
    const int n = size();
    auto degree = [this](int v) {
        return _first[static_cast<size_t>(v) + 1] - _first[static_cast<size_t>(v)];
    };
    // The larger finite cost of the two directions of an entry (a blocked one ends a walk).
    auto step = [this](int a) {
        double c = 0.0;
        for (double x : {_cost_out[static_cast<size_t>(a)], _cost_in[static_cast<size_t>(a)]})
            if (x < DBL_MAX && x > c) c = x;
        return c;
    };
    std::vector<char> walked(static_cast<size_t>(n), 0);
    double longest = 0.0;
    // From `v` out along entry `a`, through inner nodes of two neighbours, to the next other node or
    // back to `v`.
    auto walk = [&](int v, int a) {
        double sum = step(a);
        int prev = v, k = _head[static_cast<size_t>(a)];
        while (degree(k) == 2 && k != v) {
            walked[static_cast<size_t>(k)] = 1;
            const int f = _first[static_cast<size_t>(k)];
            const int b = _head[static_cast<size_t>(f)] == prev ? f + 1 : f;
            sum += step(b);
            prev = k;
            k = _head[static_cast<size_t>(b)];
        }
        longest = std::max(longest, sum);
    };
    // Each street from both of its ends (a switched-off node with entries is an end: no walk passes
    // it); then the rings of inner nodes without an end, once round.
    for (int v = 0; v < n; ++v)
        if (degree(v) != 2 || !_active[static_cast<size_t>(v)])
            for (int a = _first[static_cast<size_t>(v)]; a < _first[static_cast<size_t>(v) + 1]; ++a)
                walk(v, a);
    for (int v = 0; v < n; ++v)
        if (degree(v) == 2 && _active[static_cast<size_t>(v)] && !walked[static_cast<size_t>(v)]) {
            walked[static_cast<size_t>(v)] = 1;
            walk(v, _first[static_cast<size_t>(v)]);
        }
    return longest;
}

int SearchGraph::indexOf(const Node* node) const {
    auto it = _index.find(node);
    return it == _index.end() ? -1 : it->second;
}

SearchWorkspace::SearchWorkspace(int size)
    : _distance(static_cast<size_t>(size), DBL_MAX), _done(static_cast<size_t>(size), 0) {
    _order.reserve(static_cast<size_t>(size));
}

void SearchWorkspace::run(const SearchGraph& g, int source, bool toward, bool anyGroup, bool settleOrder) {
    if (++_current == 0) {
        std::fill(_done.begin(), _done.end(), 0);
        _current = 1;
    }
    std::fill(_distance.begin(), _distance.end(), DBL_MAX);
    _queue.reset(static_cast<size_t>(g.size()), g._bucket_scale, g._bucket_count);
    _order.clear();
    if (source < 0 || source >= g.size()) return;
    if (settleOrder) {
        if (!toward)
            search<false, false>(g, source);
        else if (anyGroup)
            search<true, false>(g, source);
        else
            search<true, true>(g, source);
    } else {
        if (!toward)
            searchDistances<false, false>(g, source);
        else if (anyGroup)
            searchDistances<true, false>(g, source);
        else
            searchDistances<true, true>(g, source);
    }
}

template <bool Toward, bool OneGroup>
void SearchWorkspace::search(const SearchGraph& g, int source) {
    const std::uint32_t cur = _current;
    const int* first = g._first.data();
    const int* head = g._head.data();
    const double* cost = Toward ? g._cost_in.data() : g._cost_out.data();
    const int* groupOf = g._group.data();
    const int group = groupOf[source];
    double* distance = _distance.data();
    std::uint32_t* done = _done.data();
    distance[source] = 0.0;
    _queue.push(source, 0.0, 0.0);
    SearchQueue<double>::Entry top;
    while (_queue.pop(top)) {
        const int i = top.node;
        done[i] = cur;
        _order.push_back(i);
        const double di = distance[i];
        const int end = first[i + 1];
        for (int a = first[i]; a < end; ++a) {
            const int k = head[a];
            if (OneGroup && groupOf[k] != group) continue;
            const double l = di + cost[a];
            // Also passes over blocked directions (DBL_MAX) and, with costs that are not negative,
            // settled nodes.
            if (!(l < distance[k]) || done[k] == cur) continue;
            distance[k] = l;
            _queue.push(k, l, l);
        }
    }
}

// The distance of a node is the smallest of the sums, added up from the source along each way to it,
// of the costs of its steps; any search that adds each way's costs in travel order and keeps the
// smallest sum finds the same doubles as the search above. This one lets only the source and the
// junctions (three or more neighbours) wait in the queue:
//  - a dead end (one neighbour) is reached from that neighbour alone: its distance is final at once;
//  - from a settled node, the search walks along a street's inner nodes (two neighbours each),
//    adding cost after cost, as long as the sum improves on the node's distance; where it ends at a
//    junction, the junction waits in the queue with that sum. The sums of a walk grow along it and
//    those of a walk from the street's other end grow the other way, so once a walk fails to improve
//    a node, it could improve none beyond it.
// With costs that are not negative, a junction is settled with its final distance as in the plain
// search (the walks are the plain search's relaxations, done earlier). A network with a negative cost
// takes the plain search.
template <bool Toward, bool OneGroup>
void SearchWorkspace::searchDistances(const SearchGraph& g, int source) {
    if (g._negative_cost) {
        search<Toward, OneGroup>(g, source);
        _order.clear();
        return;
    }
    const std::uint32_t cur = _current;
    const int* first = g._first.data();
    const SearchGraph::Arc* arcs = g._arcs.data();
    const int* groupOf = g._group.data();
    const int group = groupOf[source];
    double* distance = _distance.data();
    std::uint32_t* done = _done.data();
    auto costOf = [](const SearchGraph::Arc& arc) { return Toward ? arc.cost_in : arc.cost_out; };
    distance[source] = 0.0;
    _queue.push(source, 0.0, 0.0);
    SearchQueue<double>::Entry top;
    while (_queue.pop(top)) {
        const int i = top.node;
        done[i] = cur;
        const double di = distance[i];
        const int end = first[i + 1];
        for (int a = first[i]; a < end; ++a) {
            const SearchGraph::Arc* arc = &arcs[a];
            int k = arc->head;
            if (OneGroup && groupOf[k] != group) continue;
            double l = di + costOf(*arc);
            if (!(l < distance[k]) || done[k] == cur) continue;
            int prev = i;
            // Along the inner nodes of a street.
            while (arc->head_degree == 2) {
                distance[k] = l;
                const int f = first[k];
                arc = &arcs[arcs[f].head == prev ? f + 1 : f];
                const int next = arc->head;
                if (OneGroup && groupOf[next] != group) break;
                const double nl = l + costOf(*arc);
                if (!(nl < distance[next]) || done[next] == cur) break;
                prev = k;
                k = next;
                l = nl;
            }
            if (arc->head != k) continue;  // the walk ended inside the street
            distance[k] = l;
            if (arc->head_degree == 1)
                done[k] = cur;  // a dead end
            else
                _queue.push(k, l, l);
        }
    }
}
