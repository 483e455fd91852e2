#include "route_pairs.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "k_shortest.h"
#include "origin_runner.h"
#include "progress.h"
#include "search_graph.h"
#include "subtrack.h"

namespace NetworkTool {
namespace {

// The pairs are taken in parts of at most this many origins of one destination, so that a destination
// with many origins is shared out between the threads.
constexpr std::size_t kOriginsPerPart = 128;

// Pass counts are summed exactly, as integers in units of 2^-64 of the largest pair weight (rounded
// up to a power of two), so that the order in which the threads add their pairs cannot change a single
// bit of the result. A share that is not a finite number (an element value of "nan" or "inf") is
// summed apart: such sums come out the same in any order.
using Exact = __int128;

// The unit of the exact sums: 2^64 per the largest finite pair weight, rounded up to a power of two,
// so that every share fits and so do the sums of billions of them; weights far below 1 keep as many
// digits as weights near 1 (only the largest power of two a double holds bounds the unit).
double exactUnit(const RouteDestinations& destinations) {
    double largest = destinations.weight ? 0.0 : 1.0;
    if (destinations.weight)
        for (std::size_t i = 0; i < destinations.count; ++i)
            for (std::size_t k = 0, n = destinations.originCount(i); k < n; ++k) {
                const double w = std::fabs(destinations.weight(i, k));
                if (std::isfinite(w)) largest = std::max(largest, w);
            }
    if (largest == 0.0) return std::ldexp(1.0, 64);
    int exponent = 0;
    std::frexp(largest, &exponent);  // largest < 2^exponent
    return std::ldexp(1.0, std::min(64 - exponent, std::numeric_limits<double>::max_exponent - 1));
}

// What one run shares between its threads.
class PairRun {
public:
    PairRun(const SearchGraph& graph, int rank_k, double buffer, RouteShare share, const PathCache& cache,
            std::size_t cacheBudget, Progress* progress, long long totalPairs,
            const std::function<void(const std::vector<Route>&)>& shown, double unit)
        : _graph(graph),
          _k(rank_k),
          _buffer(buffer),
          _share(share),
          _cache(cache),
          _budget(cacheBudget),
          _progress(progress),
          _total(totalPairs),
          _shown(shown),
          _unit(unit) {
        std::size_t used = 0;
        for (const auto& entry : _cache) used += routePointers(entry.second) + entry.first.size();
        _used.store(used);
        _index.reserve(static_cast<std::size_t>(graph.size()));
        for (int i = 0; i < graph.size(); ++i) _index.emplace(graph._nodes[static_cast<std::size_t>(i)], i);
    }

    bool stopped() const { return stopRequested(_progress); }

    // The routes of (origin, destination) on the destination's tree, added to `pass` with `weight`
    // (shares that are not finite numbers to `odd`): the cached ones, or those found into `found`.
    // Null when a stop came first.
    const std::vector<Route>* addPair(const SubtrackTree& tree, int origin, double weight, Exact* pass,
                                      double* odd, std::vector<Route>& found) {
        if (stopped()) return nullptr;
        const int destination = tree.destination();
        Node* o = _graph._nodes[static_cast<std::size_t>(origin)];
        Node* d = _graph._nodes[static_cast<std::size_t>(destination)];
        const std::vector<Route>* routes = &found;
        auto cached = _cache.find(std::vector<Node*>{o, d});
        if (cached != _cache.end()) {
            routes = &cached->second;
        } else {
            KShortestOutcome outcome;
            kShortestRoutes(tree, origin, _k, _buffer, found, nullptr, _progress, nullptr, &outcome);
            if (stopped()) return nullptr;
            if (outcome.routeCap) _routeCap.fetch_add(1);
            if (outcome.candidateCap) _candidateCap.fetch_add(1);
            if (!outcome.cut()) keep(o, d, found);
        }
        add(*routes, o, d, weight, pass, odd);
        if (_shown) _shown(*routes);
        const long long done = _done.fetch_add(1) + 1;
        if (_total > 0) setProgressSteps(_progress, static_cast<double>(done), static_cast<double>(_total));
        return routes;
    }

    // Stores the new entries in the cache.
    void store(PathCache& cache, QMutex& lock) {
        QMutexLocker locked(&lock);
        for (auto& entry : _kept) cache.emplace(std::move(entry.first), std::move(entry.second));
        _kept.clear();
    }

    RouteCuts cuts() const { return {_routeCap.load(), _candidateCap.load()}; }

private:
    void keep(Node* o, Node* d, const std::vector<Route>& routes) {
        const std::size_t size = routePointers(routes) + 2;
        std::size_t used = _used.load();
        do {
            if (used + size > _budget) return;
        } while (!_used.compare_exchange_weak(used, used + size));
        std::pair<std::vector<Node*>, std::vector<Route>> entry(std::vector<Node*>{o, d}, routes);
        std::lock_guard<std::mutex> lock(_keptLock);
        _kept.push_back(std::move(entry));
    }

    int indexOf(const Node* n) const {
        auto it = _index.find(n);
        return it == _index.end() ? -1 : it->second;
    }

    void add(const std::vector<Route>& routes, const Node* o, const Node* d, double weight, Exact* pass,
             double* odd) const {
        if (routes.empty()) return;
        const double w = weight / static_cast<double>(routes.size());
        const double v = _share == RouteShare::EdgeEnds ? 0.5 * w : w;
        const bool finite = std::isfinite(v);
        const Exact share = finite ? static_cast<Exact>(v * _unit) : 0;
        auto gain = [&](const Node* n) {
            const int i = indexOf(n);
            if (i < 0) return;
            if (finite)
                pass[i] += share;
            else
                odd[i] += v;
        };
        if (_share == RouteShare::EdgeEnds) {
            for (const Route& r : routes)
                for (const Edge* e : r._edges)
                    for (const Node* end : {e->_node_a, e->_node_b})
                        if (end != o && end != d) gain(end);
        } else {
            for (const Route& r : routes)
                for (std::size_t p = 1; p + 1 < r._nodes.size(); ++p) gain(r._nodes[p]);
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
    const double _unit;
    std::unordered_map<const Node*, int> _index;
    std::atomic<std::size_t> _used{0};
    std::atomic<long long> _done{0};
    std::atomic<long long> _routeCap{0};
    std::atomic<long long> _candidateCap{0};
    std::mutex _keptLock;
    std::vector<std::pair<std::vector<Node*>, std::vector<Route>>> _kept;
};

}  // namespace

std::size_t routePointers(const std::vector<Route>& routes) {
    std::size_t n = 0;
    for (const Route& r : routes) n += r._nodes.size() + r._edges.size() + 2;
    return n;
}

bool runRoutePairs(const SearchGraph& graph, const RouteDestinations& destinations, int rank_k, double buffer,
                   RouteShare share, PathCache& cache, QMutex& cacheLock, std::size_t cacheBudget,
                   Progress* progress, std::vector<double>& pass,
                   const std::function<void(const std::vector<Route>&)>& shown, RouteCuts* cuts,
                   std::vector<Route>* lastRoutes) {
    if (lastRoutes) lastRoutes->clear();
    if (cuts) *cuts = RouteCuts();
    // The parts: destination, first origin, end of its origins.
    struct Part {
        std::size_t destination, from, to;
    };
    std::vector<Part> parts;
    for (std::size_t i = 0; i < destinations.count; ++i) {
        const std::size_t n = destinations.originCount(i);
        for (std::size_t from = 0; from < n; from += kOriginsPerPart)
            parts.push_back({i, from, std::min(n, from + kOriginsPerPart)});
    }
    // The last pair in order, whose routes stay shown.
    std::size_t lastDestination = destinations.count, lastOrigin = 0;
    if (lastRoutes)
        for (std::size_t p = parts.size(); p-- > 0 && lastDestination == destinations.count;) {
            const Part& part = parts[p];
            const int d = destinations.destination(part.destination);
            for (std::size_t k = part.to; k-- > part.from;)
                if (destinations.origin(part.destination, k) != d) {
                    lastDestination = part.destination;
                    lastOrigin = k;
                    break;
                }
        }

    const double unit = exactUnit(destinations);
    PairRun run(graph, rank_k, buffer, share, cache, cacheBudget, progress, destinations.pairs, shown, unit);
    const BridgeGroups bridges(graph);
    const std::size_t n = static_cast<std::size_t>(graph.size());
    std::atomic<std::size_t> nextPart{0};
    std::mutex sumLock;
    std::vector<Exact> total(n, 0);
    std::vector<double> totalOdd(n, 0.0);

    // One thread: takes the next part until none is left, keeping the tree of the destination it
    // worked on last (consecutive parts mostly share their destination), and adds its exact sums to
    // the total at the end.
    auto worker = [&]() {
        SearchWorkspace ws(graph.size());
        std::unique_ptr<SubtrackTree> tree;
        std::size_t treeOf = destinations.count;
        std::vector<Exact> sum(n, 0);
        std::vector<double> odd(n, 0.0);
        std::vector<Route> found;
        for (;;) {
            const std::size_t p = nextPart.fetch_add(1);
            if (p >= parts.size() || run.stopped()) break;
            const Part& part = parts[p];
            const int d = destinations.destination(part.destination);
            if (!tree || treeOf != part.destination) {
                tree.reset();
                tree.reset(new SubtrackTree(graph, ws, d, &bridges));
                treeOf = part.destination;
            }
            for (std::size_t k = part.from; k < part.to; ++k) {
                const int o = destinations.origin(part.destination, k);
                if (o == d) continue;
                const double w = destinations.weight ? destinations.weight(part.destination, k) : 1.0;
                found.clear();
                const std::vector<Route>* routes = run.addPair(*tree, o, w, sum.data(), odd.data(), found);
                if (!routes) return;
                // Only one thread meets the last pair.
                if (lastRoutes && part.destination == lastDestination && k == lastOrigin)
                    *lastRoutes = *routes;
            }
        }
        std::lock_guard<std::mutex> lock(sumLock);
        for (std::size_t i = 0; i < n; ++i) {
            total[i] += sum[i];
            totalOdd[i] += odd[i];
        }
    };
    const std::size_t threads =
        std::max<std::size_t>(1, std::min(parts.size(), static_cast<std::size_t>(measureThreadCount())));
    if (threads == 1) {
        worker();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
        for (std::thread& t : pool) t.join();
    }
    if (cuts) *cuts = run.cuts();
    if (run.stopped()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (total[i] != 0 || totalOdd[i] != 0.0)
            pass[i] += static_cast<double>(total[i]) / unit + totalOdd[i];
    setProgress(progress, 100.0);
    run.store(cache, cacheLock);
    return true;
}

}  // namespace NetworkTool
