#include "betweenness.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "element.h"
#include "evaluation_slot.h"
#include "measure_values.h"
#include "network.h"
#include "network_tool.h"
#include "origin_runner.h"
#include "progress.h"
#include "route.h"
#include "search_graph.h"

namespace NetworkTool {

namespace {

// Neighbours whose cost plus distance meets a node's distance within this are its tie parents.
constexpr double kTieTolerance = 0.0001;
// At most this many of a pair's tied paths are traced for the route buffer.
constexpr std::size_t kShownPaths = 100;
constexpr std::int64_t kPublishIntervalMs = 100;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Replaces the route buffer under the mutex, at most every 100 ms unless forced; safe from any thread.
class RoutePublisher {
public:
    RoutePublisher(RouteBuffer& routes, QMutex& mutex, const RoutesPublished& published)
        : _routes(routes), _mutex(mutex), _published(published) {}

    // True at most once per interval (the first call included).
    bool due() {
        const std::int64_t now = nowMs();
        std::int64_t next = _next.load();
        return now >= next && _next.compare_exchange_strong(next, now + kPublishIntervalMs);
    }
    void publish(RouteBuffer routes) {
        {
            QMutexLocker lock(&_mutex);
            _routes.swap(routes);
        }
        if (_published) _published();
    }

private:
    RouteBuffer& _routes;
    QMutex& _mutex;
    const RoutesPublished& _published;
    std::atomic<std::int64_t> _next{0};
};

// One origin's search with its tie DAG, for the single-path measures. Per thread; arrays indexed by
// node, valid for the nodes of the last run (a stamp avoids clearing them).
//
// Binary-heap Dijkstra; when a node is settled, its settled neighbours whose cost plus distance meets
// its distance within the tie tolerance are its tie parents (they were settled earlier, so the parents
// form no cycle, also across zero-cost edges), and its number of tied shortest paths is the sum of
// theirs. The same scan of its edges relaxes the neighbours not yet settled. A dead end (one
// neighbour) can only be reached from that neighbour: it is settled right after it, without the heap.
// The settle order is a topological order of the tie parents, which is all the accumulation needs.
class TieSearch {
public:
    // `targets` nodes other than the source are targets (isTarget); the search ends once all of them
    // are settled, since no node settled later lies on a shortest path to one.
    template <class IsTarget>
    void run(const SearchGraph& g, int source, std::size_t targets, const IsTarget& isTarget) {
        const std::size_t n = static_cast<std::size_t>(g.size());
        if (_s.size() != n) {
            _s.assign(n, State());
            _pos.assign(n, 0);
            _current = 0;
        }
        if (++_current == 0) {
            std::fill(_s.begin(), _s.end(), State());
            _current = 1;
        }
        _source = source;
        _order.clear();
        _parentStart.clear();
        _parentEntry.clear();
        _leaves.clear();
        _heap.clear();
        const std::uint32_t cur = _current;
        const int* first = g._first.data();
        const int* head = g._head.data();
        const double* costOut = g._cost_out.data();
        const double* costIn = g._cost_in.data();
        _s[static_cast<std::size_t>(source)].stamp = cur;
        _s[static_cast<std::size_t>(source)].distance = 0.0;
        _heap.push_back({keyOf(0.0), source});
        while (!_heap.empty()) {
            std::pop_heap(_heap.begin(), _heap.end(), After());
            const Entry top = _heap.back();
            _heap.pop_back();
            const int v = top.node;
            const std::size_t vi = static_cast<std::size_t>(v);
            if (_s[vi].done == cur || top.key != keyOf(_s[vi].distance)) continue;
            _s[vi].done = cur;
            _pos[vi] = static_cast<int>(_order.size());
            _order.push_back(v);
            _parentStart.push_back(static_cast<int>(_parentEntry.size()));
            _s[vi].delta = 0.0;
            if (v != source && isTarget(v)) --targets;
            const double dv = _s[vi].distance;
            double paths = v == source ? 1.0 : 0.0;
            const int end = first[vi + 1];
            for (int a = first[vi]; a < end; ++a) {
                const int u = head[a];
                const std::size_t ui = static_cast<std::size_t>(u);
                if (_s[ui].done == cur) {
                    const double c = costIn[a];
                    if (c < DBL_MAX && kTieTolerance > std::fabs(c + _s[ui].distance - dv)) {
                        paths += _s[ui].sigma;
                        _parentEntry.push_back(a);
                    }
                    continue;
                }
                const double c = costOut[a];
                if (c >= DBL_MAX) continue;
                const double l = dv + c;
                if (first[ui + 1] - first[ui] == 1) {
                    // A dead end is reached from v alone: it is settled right after v.
                    _s[ui].stamp = cur;
                    _s[ui].distance = l;
                    _leaves.push_back(u);
                    continue;
                }
                if (_s[ui].stamp != cur || l < _s[ui].distance) {
                    _s[ui].stamp = cur;
                    _s[ui].distance = l;
                    _heap.push_back({keyOf(l), u});
                    std::push_heap(_heap.begin(), _heap.end(), After());
                }
            }
            _s[vi].sigma = paths;
            for (const int u : _leaves) {
                const std::size_t ui = static_cast<std::size_t>(u);
                _s[ui].done = cur;
                _s[ui].delta = 0.0;
                _s[ui].sigma = paths;
                _pos[ui] = static_cast<int>(_order.size());
                _order.push_back(u);
                _parentStart.push_back(static_cast<int>(_parentEntry.size()));
                _parentEntry.push_back(first[ui]);
                if (isTarget(u)) --targets;
            }
            _leaves.clear();
            if (targets == 0) break;
        }
        _parentStart.push_back(static_cast<int>(_parentEntry.size()));
    }

    // Adds originWeight x (each node's share of the tied paths from the source to every target,
    // targetWeight(t) times per target t) to pass. The source and each path's own target gain nothing
    // from that path.
    template <class Target>
    void accumulate(const SearchGraph& g, const Target& targetWeight, double originWeight, double* pass) {
        const int* head = g._head.data();
        for (std::size_t k = _order.size(); k-- > 1;) {
            const std::size_t w = static_cast<std::size_t>(_order[k]);
            const double paths = _s[w].sigma;
            if (!(paths > 0.0)) continue;
            const double share = (targetWeight(static_cast<int>(w)) + _s[w].delta) / paths;
            if (share != 0.0)
                for (int p = _parentStart[k]; p < _parentStart[k + 1]; ++p) {
                    const std::size_t u =
                        static_cast<std::size_t>(head[_parentEntry[static_cast<std::size_t>(p)]]);
                    _s[u].delta += _s[u].sigma * share;
                }
            if (_s[w].delta != 0.0) pass[w] += originWeight * _s[w].delta;
        }
    }

    // The last settled node that targetWeight accepts (the furthest pair of the source), or -1.
    template <class Target>
    int furthestTarget(const Target& targetWeight) const {
        for (std::size_t k = _order.size(); k-- > 1;)
            if (targetWeight(_order[k]) > 0.0) return _order[k];
        return -1;
    }

    // Up to kShownPaths tied paths from the source to target, as edge lists from the source.
    RouteBuffer tiedPaths(const SearchGraph& g, int target) const {
        RouteBuffer out;
        const std::size_t ti = static_cast<std::size_t>(target);
        if (target == _source || _s[ti].done != _current) return out;
        struct Frame {
            int pos;   // settle position of the node
            int next;  // next parent entry to follow
        };
        std::vector<Frame> stack{{_pos[ti], _parentStart[static_cast<std::size_t>(_pos[ti])]}};
        std::vector<Edge*> edges;  // target end first
        while (!stack.empty() && out.size() < kShownPaths) {
            Frame& f = stack.back();
            if (f.pos == 0) {
                out.emplace_back(edges.rbegin(), edges.rend());
                stack.pop_back();
                if (!edges.empty()) edges.pop_back();
                continue;
            }
            if (f.next >= _parentStart[static_cast<std::size_t>(f.pos) + 1]) {
                stack.pop_back();
                if (!edges.empty()) edges.pop_back();
                continue;
            }
            const int a = _parentEntry[static_cast<std::size_t>(f.next++)];
            const int u = g._head[static_cast<std::size_t>(a)];
            edges.push_back(g._edge[static_cast<std::size_t>(a)]);
            const int pu = _pos[static_cast<std::size_t>(u)];
            stack.push_back({pu, _parentStart[static_cast<std::size_t>(pu)]});
        }
        return out;
    }

private:
    // A distance is ordered by its bit pattern (which orders non-negative doubles like their values).
    struct Entry {
        std::uint64_t key;
        int node;
    };
    static std::uint64_t keyOf(double d) {
        std::uint64_t k;
        std::memcpy(&k, &d, sizeof k);
        return k;
    }
    // Smaller distance first, then lower node number: the settle order is fixed.
    struct After {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.key != b.key ? a.key > b.key : a.node > b.node;
        }
    };

    // What the search keeps per node, together: the scan of a node's edges touches one place per
    // neighbour.
    struct State {
        double distance = DBL_MAX;
        double sigma = 0.0;       // number of tied shortest paths from the source
        double delta = 0.0;       // share of the paths to the targets beyond the node
        std::uint32_t stamp = 0;  // reached in the run of this number
        std::uint32_t done = 0;   // settled in the run of this number
    };
    std::vector<State> _s;
    std::vector<int> _pos;
    std::uint32_t _current = 0;
    int _source = -1;
    std::vector<Entry> _heap;
    std::vector<int> _order;        // settled nodes, the source first
    std::vector<int> _parentStart;  // by settle position: the node's first entry in _parentEntry
    std::vector<int> _parentEntry;  // adjacency entries leading to tie parents
    std::vector<int> _leaves;       // dead ends reached from the node being settled
};

TieSearch& tieSearch() {
    thread_local TieSearch s;
    return s;
}

// The predecessor tree of the last search, one parent per reached node: the earliest settled
// neighbour that gave the node its distance. `toward`: the search ran toward its source, and the parent
// is the next node on the way there. Returns the parents indexed by node (-1 for the source).
std::vector<int> searchTree(const SearchGraph& g, const SearchWorkspace& ws, bool toward,
                            std::vector<int>& pos) {
    std::vector<int> parent(static_cast<std::size_t>(g.size()), -1);
    const std::vector<int>& order = ws.order();
    for (std::size_t k = 0; k < order.size(); ++k)
        pos[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    const std::vector<double>& cost = toward ? g._cost_out : g._cost_in;
    for (std::size_t k = 1; k < order.size(); ++k) {
        const int v = order[k];
        const double dv = ws.distance(v);
        int best = -1;
        const int end = g._first[static_cast<std::size_t>(v) + 1];
        for (int a = g._first[static_cast<std::size_t>(v)]; a < end; ++a) {
            const int u = g._head[static_cast<std::size_t>(a)];
            if (!ws.reached(u) || pos[static_cast<std::size_t>(u)] >= static_cast<int>(k)) continue;
            const double c = cost[static_cast<std::size_t>(a)];
            if (c >= DBL_MAX || ws.distance(u) + c != dv) continue;
            if (best < 0 || pos[static_cast<std::size_t>(u)] < pos[static_cast<std::size_t>(best)]) best = u;
        }
        parent[static_cast<std::size_t>(v)] = best;
    }
    return parent;
}

// The edge between v and u (one of v's adjacency entries).
Edge* edgeBetween(const SearchGraph& g, int v, int u) {
    const int end = g._first[static_cast<std::size_t>(v) + 1];
    for (int a = g._first[static_cast<std::size_t>(v)]; a < end; ++a)
        if (g._head[static_cast<std::size_t>(a)] == u) return g._edge[static_cast<std::size_t>(a)];
    return nullptr;
}

// The tree path of v: its edges from v along the parents to the root, reversed when `rootFirst`.
std::vector<Edge*> treePath(const SearchGraph& g, const std::vector<int>& parent, int v, bool rootFirst) {
    std::vector<Edge*> edges;
    for (int x = v; x >= 0 && parent[static_cast<std::size_t>(x)] >= 0;
         x = parent[static_cast<std::size_t>(x)])
        edges.push_back(edgeBetween(g, x, parent[static_cast<std::size_t>(x)]));
    if (rootFirst) std::reverse(edges.begin(), edges.end());
    return edges;
}

// Adds to pass, for every reached node, the number of marked nodes strictly below it in the tree
// (the tree paths of the marked nodes through it); the root gains nothing.
void addSubtreeCounts(const SearchWorkspace& ws, const std::vector<int>& parent,
                      const std::vector<char>& marked, std::vector<double>& pass) {
    std::vector<double> below(parent.size(), 0.0);
    const std::vector<int>& order = ws.order();
    for (std::size_t k = order.size(); k-- > 1;) {
        const std::size_t v = static_cast<std::size_t>(order[k]);
        pass[v] += below[v];
        const int p = parent[v];
        if (p >= 0) below[static_cast<std::size_t>(p)] += below[v] + (marked[v] ? 1.0 : 0.0);
    }
}

std::size_t routePointers(const std::vector<Route>& routes) {
    std::size_t n = 0;
    for (const Route& r : routes) n += r._nodes.size() + r._edges.size() + 2;
    return n;
}

RouteBuffer edgeLists(const std::vector<Route>& routes) {
    RouteBuffer out;
    out.reserve(routes.size());
    for (const Route& r : routes) out.push_back(r._edges);
    return out;
}

// The routes of pairs for the route modes: from the path cache, or found by the k-shortest search and
// kept in the cache while it stays within its budget.
class PairRoutes {
public:
    // `lock` is handed to the search; the cache is changed holding `cacheLock` (the owner's mutex).
    PairRoutes(cNetwork& network, int rank_k, double buffer, PathCache& cache, QMutex* lock,
               QMutex& cacheLock)
        : _network(network), _k(rank_k), _buffer(buffer), _cache(cache), _lock(lock), _cacheLock(cacheLock) {
        for (const auto& entry : _cache) _used += routePointers(entry.second) + entry.first.size();
    }

    const std::vector<Route>& of(Node* origin, Node* destination) {
        std::vector<Node*> key{origin, destination};
        auto it = _cache.find(key);
        if (it != _cache.end()) return it->second;
        _found.clear();
        Progress own;
        kShortestPaths(_network, origin, destination, _k, _buffer, _found, &own, _lock);
        const std::size_t size = routePointers(_found) + 2;
        if (_used + size > kPathCachePointerBudget) return _found;
        _used += size;
        QMutexLocker locked(&_cacheLock);
        return _cache.emplace(std::move(key), _found).first->second;
    }

private:
    cNetwork& _network;
    int _k;
    double _buffer;
    PathCache& _cache;
    QMutex* _lock;
    QMutex& _cacheLock;
    std::size_t _used = 0;
    std::vector<Route> _found;
};

// Each end of each route edge that is neither a nor b gains share / 2.
void addRouteEdgeEnds(const SearchGraph& g, const std::vector<Route>& routes, const Node* a, const Node* b,
                      double share, std::vector<double>& pass) {
    for (const Route& r : routes)
        for (const Edge* e : r._edges)
            for (const Node* end : {e->_node_a, e->_node_b}) {
                if (end == a || end == b) continue;
                const int i = g.indexOf(end);
                if (i >= 0) pass[static_cast<std::size_t>(i)] += 0.5 * share;
            }
}

bool singlePathMode(int rank_k, double buffer) {
    return rank_k == 1 && buffer == 0.0;
}

void printHeader(const char* name, int rank_k, double buffer) {
    std::printf("%s\n", name);
    std::printf("rank & buffer %d %g\n", rank_k, buffer);
}

// Pass counts, the betweenness slot of the counted nodes (pass count / number of unordered pairs of
// counted nodes) and the display values over the slot's range.
void writeBetweenness(const SearchGraph& g, const std::vector<char>& counted, const std::vector<double>& pass,
                      const QElapsedTimer& timer) {
    std::int64_t n = 0;
    for (char c : counted) n += c ? 1 : 0;
    const std::int64_t pairs = n * (n - 1) / 2;
    std::vector<double> values(counted.size(), 0.0);
    for (std::size_t i = 0; i < counted.size(); ++i) {
        Node* node = g._nodes[i];
        node->_pass_count = pass[i];
        if (!counted[i]) continue;
        if (pairs != 0) setSlot(node, eval_betweenness, pass[i] / static_cast<double>(pairs));
        values[i] = slotValue(node, eval_betweenness);
    }
    writeDisplayValues(g._nodes, counted, values);
    double plo = 0, phi = 0, slo = 0, shi = 0;
    if (!finiteRange(counted, pass, plo, phi)) plo = phi = 0.0;
    if (!finiteRange(counted, values, slo, shi)) slo = shi = 0.0;
    std::printf("totalnode %lld, pairs %lld\n", static_cast<long long>(n), static_cast<long long>(pairs));
    std::printf("betweenness range %lld ~ %lld, %g ~ %g\n", static_cast<long long>(plo),
                static_cast<long long>(phi), slo, shi);
    std::printf("betweenness elapsed %lld\n", static_cast<long long>(timer.elapsed()));
}

std::vector<double> currentPassCounts(const SearchGraph& g) {
    std::vector<double> pass(static_cast<std::size_t>(g.size()));
    for (std::size_t i = 0; i < pass.size(); ++i) pass[i] = g._nodes[i]->_pass_count;
    return pass;
}

}  // namespace

bool Betweenness_Centrality(int rank_k, double buffer, cNetwork& network, Progress* progress,
                            RouteBuffer& routes, QMutex& mutex, PathCache& cache, bool directional,
                            bool eval_2edgenodes, const RoutesPublished& published) {
    QElapsedTimer timer;
    timer.start();
    std::printf(
        "NetworkTool::Betweenness_Centrality(rank_k, buffer, network, progress, routes, mutex, "
        "cache, directional %d, eval_2edgenodes %d)\n",
        directional ? 1 : 0, eval_2edgenodes ? 1 : 0);
    std::printf("rank & buffer %d %g\n", rank_k, buffer);
    setProgress(progress, 0.0);
    const SearchGraph g(network);
    const std::size_t n = static_cast<std::size_t>(g.size());
    const std::vector<char> counted = countedNodes(g._nodes, eval_2edgenodes);
    std::vector<double> pass(n, 0.0);
    RoutePublisher publisher(routes, mutex, published);

    if (singlePathMode(rank_k, buffer)) {
        std::vector<int> origins;
        for (std::size_t i = 0; i < n; ++i)
            if (counted[i] && (directional || i + 1 < n)) origins.push_back(static_cast<int>(i));
        // Counted nodes after each position, for the targets of an origin when not directional.
        std::vector<std::size_t> after(n + 1, 0);
        for (std::size_t i = n; i-- > 0;) after[i] = after[i + 1] + (counted[i] ? 1 : 0);
        const bool finished = runOrigins(
            g, static_cast<int>(origins.size()), progress, {{&pass, 0.0, Combine::Sum}},
            [&](SearchWorkspace&, int k, double* const* partial) {
                const int s = origins[static_cast<std::size_t>(k)];
                TieSearch& t = tieSearch();
                auto target = [&](int w) {
                    return counted[static_cast<std::size_t>(w)] && (directional || w > s) ? 1.0 : 0.0;
                };
                const std::size_t si = static_cast<std::size_t>(s);
                t.run(g, s, directional ? after[0] - 1 : after[si + 1],
                      [&](int w) { return target(w) > 0.0; });
                t.accumulate(g, target, 1.0, partial[0]);
                if (publisher.due()) {
                    const int h = t.furthestTarget(target);
                    if (h >= 0) publisher.publish(t.tiedPaths(g, h));
                }
            });
        if (!finished) return false;
    } else {
        QMutex own;
        PairRoutes pairRoutes(network, rank_k, buffer, cache, &own, mutex);
        // The progress counts pairs: one k-shortest search each, and the first origins of the
        // undirected count have the most partners.
        double m = 0.0;
        for (char c : counted) m += c ? 1.0 : 0.0;
        const double total = std::max(1.0, directional ? m * (m - 1.0) : m * (m - 1.0) / 2.0);
        double done = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (stopRequested(progress)) return false;
            if (counted[i] && (directional || i + 1 < n)) {
                Node* f = g._nodes[i];
                for (std::size_t j = directional ? 0 : i + 1; j < n; ++j) {
                    if (j == i || !counted[j]) continue;
                    if (stopRequested(progress)) return false;
                    Node* h = g._nodes[j];
                    const std::vector<Route>& r = pairRoutes.of(f, h);
                    if (publisher.due()) publisher.publish(edgeLists(r));
                    if (!r.empty()) addRouteEdgeEnds(g, r, f, h, 1.0 / static_cast<double>(r.size()), pass);
                    done += 1.0;
                    setProgressSteps(progress, std::min(done, total), total);
                }
            }
        }
    }
    publisher.publish({});
    writeBetweenness(g, counted, pass, timer);
    setProgress(progress, 100.0);
    return true;
}

bool Betweenness_Centrality_to(int rank_k, double buffer, bool singlePath, cNetwork& network,
                               Node* destination, Progress* progress, QMutex& mutex, PathCache& cache,
                               bool eval_2edgenodes, bool directional, RouteBuffer& routes,
                               const RoutesPublished& published) {
    (void)directional;
    QElapsedTimer timer;
    timer.start();
    printHeader("NetworkTool::Betweenness_Centrality_to()", rank_k, buffer);
    setProgress(progress, 0.0);
    const SearchGraph g(network);
    const int d = destination ? g.indexOf(destination) : -1;
    if (d < 0) return !stopRequested(progress);
    const std::size_t n = static_cast<std::size_t>(g.size());
    const std::vector<char> counted = countedNodes(g._nodes, eval_2edgenodes);
    std::vector<double> pass = currentPassCounts(g);
    RoutePublisher publisher(routes, mutex, published);
    std::vector<char> origin(counted);
    origin[static_cast<std::size_t>(d)] = 0;

    if (singlePath) {
        // One search toward the destination: each origin's path follows the tree to it.
        SearchWorkspace ws(g.size());
        ws.run(g, d, true, true);
        if (stopRequested(progress)) return false;
        std::vector<int> pos(n, 0);
        const std::vector<int> parent = searchTree(g, ws, true, pos);
        addSubtreeCounts(ws, parent, origin, pass);
        int last = -1;
        for (std::size_t i = 0; i < n; ++i)
            if (origin[i] && ws.reached(static_cast<int>(i))) last = static_cast<int>(i);
        RouteBuffer shown;
        if (last >= 0) shown.push_back(treePath(g, parent, last, false));
        publisher.publish(std::move(shown));
    } else {
        QMutex own;
        PairRoutes pairRoutes(network, rank_k, buffer, cache, &own, mutex);
        RouteBuffer last;
        for (std::size_t i = 0; i < n; ++i) {
            if (stopRequested(progress)) return false;
            if (origin[i]) {
                Node* f = g._nodes[i];
                const std::vector<Route>& r = pairRoutes.of(f, destination);
                last = edgeLists(r);
                if (publisher.due()) publisher.publish(last);
                if (!r.empty())
                    addRouteEdgeEnds(g, r, f, destination, 1.0 / static_cast<double>(r.size()), pass);
            }
            setProgressSteps(progress, static_cast<double>(i + 1), static_cast<double>(n));
        }
        publisher.publish(std::move(last));
    }
    writeBetweenness(g, counted, pass, timer);
    setProgress(progress, 100.0);
    return true;
}

bool Betweenness_Centrality_from(int rank_k, double buffer, bool singlePath, cNetwork& network,
                                 const std::set<Node*, NodeOrder>& destinations, Node* originNode,
                                 Progress* progress, QMutex& mutex, PathCache& cache, bool eval_2edgenodes,
                                 RouteBuffer& routes, const RoutesPublished& published) {
    QElapsedTimer timer;
    timer.start();
    printHeader("NetworkTool::Betweenness_Centrality_from()", rank_k, buffer);
    std::printf("destnodes %zu\n", destinations.size());
    setProgress(progress, 0.0);
    const SearchGraph g(network);
    const int o = originNode ? g.indexOf(originNode) : -1;
    if (o < 0) return !stopRequested(progress);
    const std::size_t n = static_cast<std::size_t>(g.size());
    const std::vector<char> counted = countedNodes(g._nodes, eval_2edgenodes);
    std::vector<double> pass = currentPassCounts(g);
    RoutePublisher publisher(routes, mutex, published);
    // The counted destinations other than the origin, in set order.
    std::vector<int> targets;
    for (Node* dn : destinations) {
        const int i = g.indexOf(dn);
        if (i >= 0 && i != o && counted[static_cast<std::size_t>(i)]) targets.push_back(i);
    }

    if (singlePath) {
        // One search from the origin: each destination's path follows the tree from it.
        SearchWorkspace ws(g.size());
        ws.run(g, o, false);
        if (stopRequested(progress)) return false;
        std::vector<int> pos(n, 0);
        const std::vector<int> parent = searchTree(g, ws, false, pos);
        std::vector<char> marked(n, 0);
        for (int t : targets) marked[static_cast<std::size_t>(t)] = 1;
        addSubtreeCounts(ws, parent, marked, pass);
        RouteBuffer shown;
        for (auto it = targets.rbegin(); it != targets.rend(); ++it)
            if (ws.reached(*it)) {
                shown.push_back(treePath(g, parent, *it, true));
                break;
            }
        publisher.publish(std::move(shown));
    } else {
        QMutex own;
        PairRoutes pairRoutes(network, rank_k, buffer, cache, &own, mutex);
        RouteBuffer last;
        for (std::size_t k = 0; k < targets.size(); ++k) {
            if (stopRequested(progress)) return false;
            Node* dn = g._nodes[static_cast<std::size_t>(targets[k])];
            const std::vector<Route>& r = pairRoutes.of(originNode, dn);
            last = edgeLists(r);
            if (publisher.due()) publisher.publish(last);
            if (!r.empty()) addRouteEdgeEnds(g, r, originNode, dn, 1.0 / static_cast<double>(r.size()), pass);
            setProgressSteps(progress, static_cast<double>(k + 1), static_cast<double>(targets.size()));
        }
        publisher.publish(std::move(last));
    }
    writeBetweenness(g, counted, pass, timer);
    setProgress(progress, 100.0);
    return true;
}

bool Betweenness_Centrality(int rank_k, double buffer, cNetwork& network, int weightIndex,
                            const ElementLayer* originLayer, const ElementLayer* destinationLayer,
                            Progress* progress, RouteBuffer& routes, QMutex& mutex, PathCache& cache,
                            const RoutesPublished& published) {
    std::printf("void NetworkTool::Betweenness_Centrality()\n");
    std::printf("rank & buffer %d %g\n", rank_k, buffer);
    setProgress(progress, 0.0);
    const SearchGraph g(network);
    const std::size_t n = static_cast<std::size_t>(g.size());
    RoutePublisher publisher(routes, mutex, published);
    auto weightOf = [weightIndex](const Element& el) {
        if (weightIndex < 0 || weightIndex >= el._values.size()) return 1.0;
        return el._values[weightIndex];
    };
    // Origins with their weights; destinations in order (a node once per element attached to it).
    std::vector<int> origins;
    std::vector<double> weights;
    std::vector<int> targets;
    long long loose = 0;
    auto attachedNode = [&](const Element& el) {
        const int i = el._nearest ? g.indexOf(el._nearest) : -1;
        if (i < 0) ++loose;
        return i;
    };
    if (originLayer && destinationLayer) {
        for (const Element& el : originLayer->elements) {
            const int i = attachedNode(el);
            if (i < 0) continue;
            origins.push_back(i);
            weights.push_back(weightOf(el));
        }
        for (const Element& el : destinationLayer->elements) {
            const int i = attachedNode(el);
            if (i >= 0) targets.push_back(i);
        }
    } else if (originLayer) {
        for (const Element& el : originLayer->elements) {
            const int i = attachedNode(el);
            if (i < 0) continue;
            origins.push_back(i);
            weights.push_back(weightOf(el));
        }
        for (std::size_t i = 0; i < n; ++i) targets.push_back(static_cast<int>(i));
    } else if (destinationLayer) {
        for (std::size_t i = 0; i < n; ++i) {
            origins.push_back(static_cast<int>(i));
            weights.push_back(1.0);
        }
        for (const Element& el : destinationLayer->elements) {
            const int i = attachedNode(el);
            if (i >= 0) targets.push_back(i);
        }
    }
    if (loose > 0) std::printf("betweenness: %lld element(s) without a nearest node were left out\n", loose);
    std::vector<double> pass(n, 0.0);

    if (singlePathMode(rank_k, buffer)) {
        std::vector<double> times(n, 0.0);  // how often each node is a destination
        for (int t : targets) times[static_cast<std::size_t>(t)] += 1.0;
        std::size_t distinct = 0;
        for (double x : times) distinct += x > 0.0 ? 1 : 0;
        const bool finished =
            runOrigins(g, static_cast<int>(origins.size()), progress, {{&pass, 0.0, Combine::Sum}},
                       [&](SearchWorkspace&, int k, double* const* partial) {
                           const int s = origins[static_cast<std::size_t>(k)];
                           TieSearch& t = tieSearch();
                           auto target = [&](int w) { return times[static_cast<std::size_t>(w)]; };
                           t.run(g, s, distinct - (times[static_cast<std::size_t>(s)] > 0.0 ? 1 : 0),
                                 [&](int w) { return target(w) > 0.0; });
                           t.accumulate(g, target, weights[static_cast<std::size_t>(k)], partial[0]);
                           if (publisher.due()) {
                               const int h = t.furthestTarget(target);
                               if (h >= 0) publisher.publish(t.tiedPaths(g, h));
                           }
                       });
        if (!finished) return false;
    } else {
        PairRoutes pairRoutes(network, rank_k, buffer, cache, &mutex, mutex);
        const double total = static_cast<double>(origins.size()) * static_cast<double>(targets.size());
        double c = 0.0;
        for (std::size_t k = 0; k < origins.size(); ++k) {
            Node* o = g._nodes[static_cast<std::size_t>(origins[k])];
            for (int t : targets) {
                if (stopRequested(progress)) return false;
                Node* d = g._nodes[static_cast<std::size_t>(t)];
                if (d != o) {
                    const std::vector<Route>& r = pairRoutes.of(o, d);
                    if (publisher.due()) publisher.publish(edgeLists(r));
                    const double w = weights[k] / static_cast<double>(std::max<std::size_t>(1, r.size()));
                    for (const Route& route : r)
                        for (std::size_t p = 1; p + 1 < route._nodes.size(); ++p) {
                            const int i = g.indexOf(route._nodes[p]);
                            if (i >= 0) pass[static_cast<std::size_t>(i)] += w;
                        }
                }
                setProgressSteps(progress, c, total);
                c += 1.0;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) g._nodes[i]->_pass_count = pass[i];
    writeDisplayValues(g._nodes, std::vector<char>(n, 1), pass);
    publisher.publish({});
    setProgress(progress, 100.0);
    return true;
}

}  // namespace NetworkTool
