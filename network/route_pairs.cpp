/*
 * Spreads a set of (origin, destination) demands over the network's nodes, adding each pair's
 * weight to `pass`, shared evenly among that pair's k shortest routes. The routes come from a
 * PathCache or from kShortestRoutes on the destination's SubtrackTree. PairRun holds what the
 * threads share: the node index map, counters for progress and cut searches, and newly found
 * routes that are kept under a memory budget. store writes those routes into the cache only after
 * a run that was not stopped.
 */
#include "route_pairs.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "k_shortest.h"
#include "origin_runner.h"
#include "progress.h"
#include "search_graph.h"
#include "subtrack.h"

namespace NetworkTool {
namespace {

// Fewer destinations than this run one after another, each with its origins spread over the threads;
// more run side by side, each on one thread with all its origins. Fixed, so that the order of the
// sums does not depend on the number of threads.
constexpr std::size_t kDestinationsSideBySide = 32;

// What one run shares between its threads.
class PairRun {
public:
    PairRun(const SearchGraph& graph, int rank_k, double buffer, RouteShare share, const PathCache& cache,
            std::size_t cacheBudget, Progress* progress, long long totalPairs,
            const std::function<void(const std::vector<Route>&)>& shown)
        : _graph(graph),
          _k(rank_k),
          _buffer(buffer),
          _share(share),
          _cache(cache),
          _budget(cacheBudget),
          _progress(progress),
          _total(totalPairs),
          _shown(shown) {
        // The budget counts what the cache already holds, measured the same way keep measures a
        // new entry: routePointers plus the two-node key.
        std::size_t used = 0;
        for (const auto& entry : _cache) used += routePointers(entry.second) + entry.first.size();
        _used.store(used);
        _index.reserve(static_cast<std::size_t>(graph.size()));
        // Maps each network node to its graph index, so add can find a route's nodes in `pass`.
        for (int i = 0; i < graph.size(); ++i) _index.emplace(graph._nodes[static_cast<std::size_t>(i)], i);
    }

    bool stopped() const { return stopRequested(_progress); }

    // The routes of (origin, destination) on the destination's tree, added to `pass` with `weight`:
    // the cached ones, or those found into `found`. Null when a stop came first.
    const std::vector<Route>* addPair(const SubtrackTree& tree, int origin, double weight, double* pass,
                                      std::vector<Route>& found) {
        if (stopped()) return nullptr;
        const int destination = tree.destination();
        Node* o = _graph._nodes[static_cast<std::size_t>(origin)];
        Node* d = _graph._nodes[static_cast<std::size_t>(destination)];
        const std::vector<Route>* routes = &found;
        // The cache key is the two-node vector {origin, destination}, the same form that keep
        // stores.
        auto cached = _cache.find(std::vector<Node*>{o, d});
        if (cached != _cache.end()) {
            routes = &cached->second;
        } else {
            KShortestOutcome outcome;
            kShortestRoutes(tree, origin, _k, _buffer, found, nullptr, _progress, nullptr, &outcome);
            if (stopped()) return nullptr;
            if (outcome.routeCap) _routeCap.fetch_add(1);
            if (outcome.candidateCap) _candidateCap.fetch_add(1);
            // Searches cut short by a route or candidate cap are still counted in `pass` but are
            // never cached.
            if (!outcome.cut()) keep(o, d, found);
        }
        add(*routes, o, d, weight, pass);
        if (_shown) _shown(*routes);
        const long long done = _done.fetch_add(1) + 1;
        // Progress is published only on every 16th finished pair, as a share of _total.
        if (_total > 0 && (done & 15) == 0) setProgress(_progress, 100.0 * static_cast<double>(done) / _total);
        return routes;
    }

    // Stores the new entries in the cache.
    void store(PathCache& cache, QMutex& lock) {
        QMutexLocker locked(&lock);
        for (auto& entry : _kept) cache.emplace(std::move(entry.first), std::move(entry.second));
        _kept.clear();
    }

    RouteCuts cuts() const { return {_routeCap.load(), _candidateCap.load()}; }
    long long done() const { return _done.load(); }

private:
    void keep(Node* o, Node* d, const std::vector<Route>& routes) {
        // Example: one route with 4 nodes and 3 edges costs 4+3+2 = 9, plus 2 for the key, so 11.
        const std::size_t size = routePointers(routes) + 2;
        std::size_t used = _used.load();
        // Reserves the size in _used only while the total stays within _budget; a failed exchange
        // reloads `used` and checks the budget again, so concurrent keeps never jointly exceed it.
        do {
            if (used + size > _budget) return;
        } while (!_used.compare_exchange_weak(used, used + size));
        std::lock_guard<std::mutex> lock(_keptLock);
        _kept.emplace_back(std::vector<Node*>{o, d}, routes);
    }

    int indexOf(const Node* n) const {
        auto it = _index.find(n);
        return it == _index.end() ? -1 : it->second;
    }

    void add(const std::vector<Route>& routes, const Node* o, const Node* d, double weight, double* pass) const {
        if (routes.empty()) return;
        // Each route gets an equal share: weight 3 over 2 routes gives 1.5 per route.
        const double w = weight / static_cast<double>(routes.size());
        // With EdgeEnds, each end of each edge that is neither origin nor destination gets half a
        // share, so an inner node lying between two edges of a route gets a full share.
        if (_share == RouteShare::EdgeEnds) {
            for (const Route& r : routes)
                for (const Edge* e : r._edges)
                    for (const Node* end : {e->_node_a, e->_node_b}) {
                        if (end == o || end == d) continue;
                        const int i = indexOf(end);
                        if (i >= 0) pass[i] += 0.5 * w;
                    }
        } else {
            for (const Route& r : routes)
                for (std::size_t p = 1; p + 1 < r._nodes.size(); ++p) {
                    const int i = indexOf(r._nodes[p]);
                    if (i >= 0) pass[i] += w;
                }
        }
    }

    const SearchGraph& _graph;
    const int _k;
    const double _buffer;
    const RouteShare _share;
    const PathCache& _cache;
    const std::size_t _budget;
    Progress* const _progress;
    const long long _total;
    const std::function<void(const std::vector<Route>&)>& _shown;
    std::unordered_map<const Node*, int> _index;
    std::atomic<std::size_t> _used{0};
    std::atomic<long long> _done{0};
    std::atomic<long long> _routeCap{0};
    std::atomic<long long> _candidateCap{0};
    std::mutex _keptLock;
    std::vector<std::pair<std::vector<Node*>, std::vector<Route>>> _kept;
};

}  // namespace

// A size in pointers: for each route, its nodes plus its edges plus 2.
std::size_t routePointers(const std::vector<Route>& routes) {
    std::size_t n = 0;
    for (const Route& r : routes) n += r._nodes.size() + r._edges.size() + 2;
    return n;
}

bool runRoutePairs(const SearchGraph& graph, const RouteDestinations& destinations, int rank_k,
                   double buffer, RouteShare share, PathCache& cache, QMutex& cacheLock, std::size_t cacheBudget,
                   Progress* progress, std::vector<double>& pass,
                   const std::function<void(const std::vector<Route>&)>& shown, RouteCuts* cuts,
                   std::vector<Route>* lastRoutes) {
    if (lastRoutes) lastRoutes->clear();
    if (cuts) *cuts = RouteCuts();
    // The last pair in order, whose routes stay shown.
    std::size_t lastDestination = destinations.count;
    std::size_t lastOrigin = 0;
    if (lastRoutes) {
        std::vector<int> origins;
        std::vector<double> weights;
        for (std::size_t i = destinations.count; i-- > 0 && lastDestination == destinations.count;) {
            const int d = destinations.at(i, origins, weights);
            for (std::size_t k = origins.size(); k-- > 0;)
                if (origins[k] != d) {
                    lastDestination = i;
                    lastOrigin = k;
                    break;
                }
        }
    }

    PairRun run(graph, rank_k, buffer, share, cache, cacheBudget, progress, destinations.pairs, shown);
    // The runner is told of a stop through a progress of its own: its percentage is not the pairs'.
    Progress runner;
    // Adds pair k (origin o, `weight`) of destination i; false when stopped (the runner then hears of it).
    auto addPair = [&](const SubtrackTree& tree, std::size_t i, std::size_t k, int o, double weight,
                       std::vector<Route>& found, double* partial) {
        // An origin equal to its destination is skipped: it adds nothing and is not counted as
        // done.
        if (o == tree.destination()) return true;
        found.clear();
        const std::vector<Route>* routes = run.addPair(tree, o, weight, partial, found);
        if (!routes) {
            runner.requestStop();
            return false;
        }
        // Only one thread meets the last pair.
        if (lastRoutes && i == lastDestination && k == lastOrigin) *lastRoutes = *routes;
        return true;
    };
    auto weightOf = [](const std::vector<double>& weights, std::size_t k) {
        return weights.empty() ? 1.0 : weights[k];
    };
    // A single total: every partial array handed to the tasks belongs to `pass`, and they are
    // combined by Combine::Sum.
    const std::vector<OriginTotal> totals{{&pass, 0.0, Combine::Sum}};

    // Many destinations: one task per destination, and each task builds its tree in its thread's
    // workspace and walks all its origins in order.
    if (destinations.count >= kDestinationsSideBySide) {
        runOrigins(graph, static_cast<int>(destinations.count), &runner, totals,
                   [&](SearchWorkspace& ws, int at, double* const* partial) {
                       if (run.stopped()) {
                           runner.requestStop();
                           return;
                       }
                       const std::size_t i = static_cast<std::size_t>(at);
                       std::vector<int> origins;
                       std::vector<double> weights;
                       const int d = destinations.at(i, origins, weights);
                       // A destination with no origins builds no tree.
                       if (origins.empty()) return;
                       const SubtrackTree tree(graph, ws, d);
                       std::vector<Route> found;
                       for (std::size_t k = 0; k < origins.size(); ++k)
                           if (!addPair(tree, i, k, origins[k], weightOf(weights, k), found, partial[0])) return;
                   });
    } else {
        // Few destinations: one workspace on this thread builds each tree, and only that
        // destination's origins are spread over runOrigins.
        SearchWorkspace ws(graph.size());
        std::vector<int> origins;
        std::vector<double> weights;
        // run.stopped() also covers a runner stop, since addPair requests one only after it has
        // seen run.stopped().
        for (std::size_t i = 0; i < destinations.count && !run.stopped(); ++i) {
            const int d = destinations.at(i, origins, weights);
            if (origins.empty()) continue;
            const SubtrackTree tree(graph, ws, d);
            runOrigins(graph, static_cast<int>(origins.size()), &runner, totals,
                       [&](SearchWorkspace&, int at, double* const* partial) {
                           const std::size_t k = static_cast<std::size_t>(at);
                           std::vector<Route> found;
                           addPair(tree, i, k, origins[k], weightOf(weights, k), found, partial[0]);
                       });
        }
    }
    if (cuts) *cuts = run.cuts();
    // On a stop, the cuts are still reported, but progress is not set to 100 and nothing found in
    // this run reaches the cache.
    if (run.stopped() || runner.stopRequested()) return false;
    setProgress(progress, 100.0);
    run.store(cache, cacheLock);
    return true;
}

}  // namespace NetworkTool
