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
#include "origin_runner.h"
#include "progress.h"
#include "route.h"
#include "route_pairs.h"
#include "search_graph.h"
#include "search_queue.h"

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
// Dijkstra search; when a node is settled, its settled neighbours whose cost plus distance meets
// its distance within the tie tolerance are its tie parents (they were settled earlier, so the parents
// form no cycle, also across zero-cost edges), and its number of tied shortest paths is the sum of
// theirs. The same scan of its edges relaxes the neighbours not yet settled. A dead end (one
// neighbour) can only be reached from that neighbour: it is settled right after it, without the heap.
// The settle order is a topological order of the tie parents, which is all the accumulation needs.
class TieSearch {
public:
    // `targets` nodes other than the source are targets (isTarget); the search ends once all of them
    // are settled, since no node settled later lies on a shortest path to one.
    // Neither inlined into the caller, which reaches this object as a thread-local one, nor cloned
    // with the object's address made a constant: inside, it is a plain pointer in a register.
    template <class IsTarget>
    __attribute__((noinline, noclone)) void run(const SearchGraph& g, int source, std::size_t targets,
                                                const IsTarget& isTarget) {
        const std::size_t n = static_cast<std::size_t>(g.size());
        if (_s.size() != n) {
            _s.assign(n, State());
            _delta.assign(n, 0.0);
            _order.assign(n, 0);
            _parentStart.assign(n + 1, 0);
            _current = 0;
        }
        _queue.reset(n, g._bucket_scale, g._bucket_count);
        if (++_current >= 0x7fffffffu) {
            std::fill(_s.begin(), _s.end(), State());
            _current = 1;
        }
        _source = source;
        _settled = 0;
        int* order = _order.data();
        int* parentStart = _parentStart.data();
        if (_parentEntry.size() < g._head.size()) _parentEntry.resize(g._head.size());
        int* parentEntry = _parentEntry.data();
        int parents = 0;                             // entries of parentEntry in use
        const std::uint32_t reached = 2 * _current;  // a mark of this run; settled: reached + 1
        const std::uint32_t settledMark = reached + 1;
        const int* first = g._first.data();
        const SearchGraph::Arc* arcs = g._arcs.data();
        State* s = _s.data();
        double* delta = _delta.data();
        s[source].mark = reached;
        s[source].distance = 0.0;
        _queue.push(source, 0.0, keyOf(0.0));
        SearchQueue<std::uint64_t>::Entry top;
        while (_queue.pop(top)) {
            const int v = top.node;
            const std::size_t vi = static_cast<std::size_t>(v);
            s[vi].mark = settledMark;
            parentStart[_settled] = parents;
            order[_settled++] = v;
            delta[vi] = 0.0;
            if (v != source && isTarget(v)) --targets;
            const double dv = s[vi].distance;
            double paths = v == source ? 1.0 : 0.0;
            const int begin = first[vi], end = first[vi + 1];
            if (_reach.size() < static_cast<std::size_t>(end - begin))
                _reach.resize(static_cast<std::size_t>(end - begin));
            Reach* reach = _reach.data();
            int reachCount = 0;
            for (int a = begin; a < end; ++a) {
                const SearchGraph::Arc& arc = arcs[a];
                const int u = arc.head;
                State& su = s[u];
                const bool settled = su.mark == settledMark;
                // Worked out without branching on `settled` or on `relax`, which a street network
                // makes coin tosses: a settled tie parent adds its paths (an addition of 0 changes no
                // sum, which is never -0) and keeps its entry; a neighbour reached closer takes its new
                // distance and is kept for the queue, the others keep theirs.
                const double cin = arc.cost_in;
                const bool tie =
                    settled & (cin < DBL_MAX) & (kTieTolerance > std::fabs(cin + su.distance - dv));
                paths += maskedUnless(tie, su.sigma);
                parentEntry[parents] = a;
                parents += tie;
                const double c = arc.cost_out;
                const double l = dv + c;
                const bool relax = !settled & (c < DBL_MAX) & ((su.mark < reached) | (l < su.distance));
                su.mark ^= (su.mark ^ reached) & (0u - static_cast<std::uint32_t>(relax));
                su.distance = chosen(relax, l, su.distance);
                reach[reachCount] = {l, u, arc.head_degree};
                reachCount += relax;
            }
            s[vi].sigma = paths;
            // The neighbours reached closer, in the order of the scan: a dead end is reached from v
            // alone and is settled right after v, without the queue.
            for (int k = 0; k < reachCount; ++k) {
                const Reach& r = reach[k];
                if (r.degree != 1) {
                    _queue.push(r.node, r.distance, keyOf(r.distance));
                    continue;
                }
                const std::size_t ui = static_cast<std::size_t>(r.node);
                s[ui].mark = settledMark;
                delta[ui] = 0.0;
                s[ui].sigma = paths;
                parentStart[_settled] = parents;
                order[_settled++] = r.node;
                parentEntry[parents++] = first[ui];
                if (isTarget(r.node)) --targets;
            }
            if (targets == 0) break;
        }
        parentStart[_settled] = parents;
    }

    // Adds originWeight x (each node's share of the tied paths from the source to every target,
    // targetWeight(t) times per target t) to pass. The source and each path's own target gain nothing
    // from that path.
    template <class Target>
    __attribute__((noinline, noclone)) void accumulate(const SearchGraph& g, const Target& targetWeight,
                                                       double originWeight, double* pass) {
        const int* head = g._head.data();
        const bool finiteWeight = std::isfinite(originWeight);
        for (std::size_t k = _settled; k-- > 1;) {
            const std::size_t w = static_cast<std::size_t>(_order[k]);
            const double paths = _s[w].sigma;
            if (!(paths > 0.0)) continue;
            const double share = (targetWeight(static_cast<int>(w)) + _delta[w]) / paths;
            if (share != 0.0)
                for (int p = _parentStart[k]; p < _parentStart[k + 1]; ++p) {
                    const std::size_t u =
                        static_cast<std::size_t>(head[_parentEntry[static_cast<std::size_t>(p)]]);
                    _delta[u] += _s[u].sigma * share;
                }
            // Without a branch where the weight allows: adding 0 changes no pass count (none is -0).
            if (finiteWeight || _delta[w] != 0.0) pass[w] += originWeight * _delta[w];
        }
    }

    // The last settled node that targetWeight accepts (the furthest pair of the source), or -1.
    template <class Target>
    int furthestTarget(const Target& targetWeight) const {
        for (std::size_t k = _settled; k-- > 1;)
            if (targetWeight(_order[k]) > 0.0) return _order[k];
        return -1;
    }

    // Up to kShownPaths tied paths from the source to target, as edge lists from the source.
    RouteBuffer tiedPaths(const SearchGraph& g, int target) const {
        RouteBuffer out;
        const std::size_t ti = static_cast<std::size_t>(target);
        if (target == _source || _s[ti].mark != 2 * _current + 1) return out;
        // Settle positions of the settled nodes.
        std::vector<int> pos(_s.size(), 0);
        for (std::size_t k = 0; k < _settled; ++k)
            pos[static_cast<std::size_t>(_order[k])] = static_cast<int>(k);
        struct Frame {
            int pos;   // settle position of the node
            int next;  // next parent entry to follow
        };
        std::vector<Frame> stack{{pos[ti], _parentStart[static_cast<std::size_t>(pos[ti])]}};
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
            const int pu = pos[static_cast<std::size_t>(u)];
            stack.push_back({pu, _parentStart[static_cast<std::size_t>(pu)]});
        }
        return out;
    }

private:
    // `x` when `keep`, else 0, without a branch.
    static double maskedUnless(bool keep, double x) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits &= std::uint64_t(0) - static_cast<std::uint64_t>(keep);
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }
    // `a` when `first`, else `b`, without a branch.
    static double chosen(bool first, double a, double b) {
        std::uint64_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        y ^= (x ^ y) & (std::uint64_t(0) - static_cast<std::uint64_t>(first));
        std::memcpy(&b, &y, sizeof b);
        return b;
    }
    // A distance is ordered by its bit pattern (which orders non-negative doubles like their values).
    static std::uint64_t keyOf(double d) {
        std::uint64_t k;
        std::memcpy(&k, &d, sizeof k);
        return k;
    }

    // What the search keeps per node, together: the scan of a node's edges touches one place per
    // neighbour.
    struct State {
        double distance = DBL_MAX;
        double sigma = 0.0;      // number of tied shortest paths from the source
        std::uint32_t mark = 0;  // 2 x the run's number when reached in it, + 1 when settled
    };
    std::vector<State> _s;
    std::vector<double> _delta;  // share of the paths to the targets beyond the node
    std::uint32_t _current = 0;
    int _source = -1;
    SearchQueue<std::uint64_t> _queue;  // smaller distance first, then lower node number
    std::vector<int> _order;            // settled nodes, the source first (_settled of them)
    std::size_t _settled = 0;
    std::vector<int> _parentStart;  // by settle position: the node's first entry in _parentEntry
    std::vector<int> _parentEntry;  // adjacency entries leading to tie parents
    // The neighbours that the node being settled reached closer, with their new distances.
    struct Reach {
        double distance;
        int node;
        int degree;  // adjacency entries of the node
    };
    std::vector<Reach> _reach;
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

RouteBuffer edgeLists(const std::vector<Route>& routes) {
    RouteBuffer out;
    out.reserve(routes.size());
    for (const Route& r : routes) out.push_back(r._edges);
    return out;
}

// Shows a pair's routes in the route buffer, at most every 100 ms.
std::function<void(const std::vector<Route>&)> showRoutes(RoutePublisher& publisher) {
    return [&publisher](const std::vector<Route>& r) {
        if (publisher.due()) publisher.publish(edgeLists(r));
    };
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

bool Betweenness_Centrality(const BetweennessOptions& options, cNetwork& network, Progress* progress,
                            RouteBuffer& routes, QMutex& mutex, PathCache& cache,
                            const RoutesPublished& published, RouteCuts* cuts) {
    const int rank_k = options._rank_k;
    const double buffer = options._buffer;
    const bool directional = options._directional;
    const bool eval_2edgenodes = options._count_degree2;
    QElapsedTimer timer;
    timer.start();
    std::printf(
        "NetworkTool::Betweenness_Centrality(rank_k, buffer, network, progress, routes, mutex, "
        "cache, directional %d, eval_2edgenodes %d)\n",
        directional ? 1 : 0, eval_2edgenodes ? 1 : 0);
    std::printf("rank & buffer %d %g\n", rank_k, buffer);
    setProgress(progress, 0.0);
    const SearchGraph g(network, SearchCosts::Travel, progress);
    if (g.stopped()) return false;
    const std::size_t n = static_cast<std::size_t>(g.size());
    const std::vector<char> counted = countedNodes(g._nodes, options._count_degree2);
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
                // Captured by value: the search's stores cannot change them.
                auto target = [c = counted.data(), directional, s](int w) {
                    return c[static_cast<std::size_t>(w)] & (directional | (w > s)) ? 1.0 : 0.0;
                };
                const std::size_t si = static_cast<std::size_t>(s);
                t.run(g, s, directional ? after[0] - 1 : after[si + 1],
                      [target](int w) { return target(w) > 0.0; });
                t.accumulate(g, target, 1.0, partial[0]);
                if (publisher.due()) {
                    const int h = t.furthestTarget(target);
                    if (h >= 0) publisher.publish(t.tiedPaths(g, h));
                }
            });
        if (!finished) return false;
    } else {
        // Grouped by destination H: the origins F of H are the counted nodes before it (every counted
        // node but H when directional).
        std::vector<int> countedIndex;
        for (std::size_t i = 0; i < n; ++i)
            if (counted[i]) countedIndex.push_back(static_cast<int>(i));
        const long long c = static_cast<long long>(countedIndex.size());
        RouteDestinations pairs;
        pairs.count = countedIndex.size();
        pairs.pairs = directional ? c * (c - 1) : c * (c - 1) / 2;
        pairs.destination = [&](std::size_t j) { return countedIndex[j]; };
        pairs.originCount = [&](std::size_t j) { return directional ? countedIndex.size() : j; };
        pairs.origin = [&](std::size_t, std::size_t k) { return countedIndex[k]; };
        if (!runRoutePairs(g, pairs, rank_k, buffer, RouteShare::EdgeEnds, cache, mutex,
                           kPathCachePointerBudget, progress, pass, showRoutes(publisher), cuts, nullptr))
            return false;
    }
    publisher.publish({});
    writeBetweenness(g, counted, pass, timer);
    setProgress(progress, 100.0);
    return true;
}

bool Betweenness_Centrality_to(const BetweennessOptions& options, cNetwork& network, Node* destination,
                               Progress* progress, QMutex& mutex, PathCache& cache, RouteBuffer& routes,
                               const RoutesPublished& published, RouteCuts* cuts) {
    const int rank_k = options._rank_k;
    const double buffer = options._buffer;
    QElapsedTimer timer;
    timer.start();
    printHeader("NetworkTool::Betweenness_Centrality_to()", rank_k, buffer);
    setProgress(progress, 0.0);
    const SearchGraph g(network, SearchCosts::Travel, progress);
    if (g.stopped()) return false;
    const int d = destination ? g.indexOf(destination) : -1;
    if (d < 0) return !stopRequested(progress);
    const std::size_t n = static_cast<std::size_t>(g.size());
    const std::vector<char> counted = countedNodes(g._nodes, options._count_degree2);
    std::vector<double> pass = currentPassCounts(g);
    RoutePublisher publisher(routes, mutex, published);
    std::vector<char> origin(counted);
    origin[static_cast<std::size_t>(d)] = 0;

    if (options._single_path) {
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
        std::vector<int> origins;
        for (std::size_t i = 0; i < n; ++i)
            if (origin[i]) origins.push_back(static_cast<int>(i));
        RouteDestinations pairs;
        pairs.count = 1;
        pairs.pairs = static_cast<long long>(origins.size());
        pairs.destination = [d](std::size_t) { return d; };
        pairs.originCount = [&](std::size_t) { return origins.size(); };
        pairs.origin = [&](std::size_t, std::size_t k) { return origins[k]; };
        std::vector<Route> last;
        if (!runRoutePairs(g, pairs, rank_k, buffer, RouteShare::EdgeEnds, cache, mutex,
                           kPathCachePointerBudget, progress, pass, showRoutes(publisher), cuts, &last))
            return false;
        publisher.publish(edgeLists(last));
    }
    writeBetweenness(g, counted, pass, timer);
    setProgress(progress, 100.0);
    return true;
}

bool Betweenness_Centrality_from(const BetweennessOptions& options, cNetwork& network,
                                 const std::set<Node*, NodeOrder>& destinations, Node* originNode,
                                 Progress* progress, QMutex& mutex, PathCache& cache, RouteBuffer& routes,
                                 const RoutesPublished& published, RouteCuts* cuts) {
    const int rank_k = options._rank_k;
    const double buffer = options._buffer;
    QElapsedTimer timer;
    timer.start();
    printHeader("NetworkTool::Betweenness_Centrality_from()", rank_k, buffer);
    std::printf("destnodes %zu\n", destinations.size());
    setProgress(progress, 0.0);
    const SearchGraph g(network, SearchCosts::Travel, progress);
    if (g.stopped()) return false;
    const int o = originNode ? g.indexOf(originNode) : -1;
    if (o < 0) return !stopRequested(progress);
    const std::size_t n = static_cast<std::size_t>(g.size());
    const std::vector<char> counted = countedNodes(g._nodes, options._count_degree2);
    std::vector<double> pass = currentPassCounts(g);
    RoutePublisher publisher(routes, mutex, published);
    // The counted destinations other than the origin, in set order.
    std::vector<int> targets;
    for (Node* dn : destinations) {
        const int i = g.indexOf(dn);
        if (i >= 0 && i != o && counted[static_cast<std::size_t>(i)]) targets.push_back(i);
    }

    if (options._single_path) {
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
        RouteDestinations pairs;
        pairs.count = targets.size();
        pairs.pairs = static_cast<long long>(targets.size());
        pairs.destination = [&](std::size_t k) { return targets[k]; };
        pairs.originCount = [](std::size_t) { return std::size_t(1); };
        pairs.origin = [o](std::size_t, std::size_t) { return o; };
        std::vector<Route> last;
        if (!runRoutePairs(g, pairs, rank_k, buffer, RouteShare::EdgeEnds, cache, mutex,
                           kPathCachePointerBudget, progress, pass, showRoutes(publisher), cuts, &last))
            return false;
        publisher.publish(edgeLists(last));
    }
    writeBetweenness(g, counted, pass, timer);
    setProgress(progress, 100.0);
    return true;
}

bool Betweenness_Centrality(const BetweennessOptions& options, cNetwork& network, int weightIndex,
                            const ElementLayer* originLayer, const ElementLayer* destinationLayer,
                            Progress* progress, RouteBuffer& routes, QMutex& mutex, PathCache& cache,
                            const RoutesPublished& published, RouteCuts* cuts) {
    const int rank_k = options._rank_k;
    const double buffer = options._buffer;
    std::printf("void NetworkTool::Betweenness_Centrality()\n");
    std::printf("rank & buffer %d %g\n", rank_k, buffer);
    setProgress(progress, 0.0);
    const SearchGraph g(network, SearchCosts::Travel, progress);
    if (g.stopped()) return false;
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
        // Grouped by destination node, in the order the destinations first appear; a node that stands
        // for several destination elements counts its pairs as often.
        std::vector<int> distinct;
        std::vector<double> times(n, 0.0);
        for (int t : targets) {
            if (times[static_cast<std::size_t>(t)] == 0.0) distinct.push_back(t);
            times[static_cast<std::size_t>(t)] += 1.0;
        }
        RouteDestinations pairs;
        pairs.count = distinct.size();
        for (int t : distinct)
            for (int o : origins) pairs.pairs += o != t ? 1 : 0;
        pairs.destination = [&](std::size_t k) { return distinct[k]; };
        pairs.originCount = [&](std::size_t) { return origins.size(); };
        pairs.origin = [&](std::size_t, std::size_t k) { return origins[k]; };
        pairs.weight = [&](std::size_t i, std::size_t k) {
            return weights[k] * times[static_cast<std::size_t>(distinct[i])];
        };
        if (!runRoutePairs(g, pairs, rank_k, buffer, RouteShare::InnerNodes, cache, mutex,
                           kPathCachePointerBudget, progress, pass, showRoutes(publisher), cuts, nullptr))
            return false;
    }
    for (std::size_t i = 0; i < n; ++i) g._nodes[i]->_pass_count = pass[i];
    writeDisplayValues(g._nodes, std::vector<char>(n, 1), pass);
    publisher.publish({});
    setProgress(progress, 100.0);
    return true;
}

}  // namespace NetworkTool
