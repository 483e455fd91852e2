#include "route_pairs.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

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
// A stop is looked for between destinations (the unit is of no use then).
double exactUnit(const RouteDestinations& destinations, const Progress* stop) {
    double largest = destinations.weight ? 0.0 : 1.0;
    if (destinations.weight)
        for (std::size_t i = 0; i < destinations.count && !stopRequested(stop); ++i)
            for (std::size_t k = 0, n = destinations.originCount(i); k < n; ++k) {
                const double w = std::fabs(destinations.weight(i, k));
                if (std::isfinite(w)) largest = std::max(largest, w);
            }
    if (largest == 0.0) return std::ldexp(1.0, 64);
    int exponent = 0;
    std::frexp(largest, &exponent);  // largest < 2^exponent
    return std::ldexp(1.0, std::min(64 - exponent, std::numeric_limits<double>::max_exponent - 1));
}

// The trees of the destinations being worked on, shared by the threads that work on them: the first
// thread that needs a destination's tree builds it while the others wait for it, and the tree is put
// aside when no thread works on its destination any more, to be built anew for another destination in
// the same memory. So a destination's tree is built once, however many threads share its origins, and
// at most two trees per thread are kept.
class TreeShelf {
public:
    TreeShelf(const SearchGraph& graph, const BridgeGroups& bridges, std::size_t threads, const Progress* stop)
        : _graph(graph), _bridges(bridges), _spares(threads), _stop(stop) {}

    // The tree toward node `destination` (numbered `key` in the run), built with `workspace` when no
    // other thread has built it or is building it; null when a stop cut its building short. Give it
    // back with put(key).
    const SubtrackTree* take(std::size_t key, int destination, SearchWorkspace& workspace,
                             const std::function<void()>& tick) {
        std::unique_lock<std::mutex> lock(_lock);
        Slot& slot = _slots[key];
        ++slot.users;
        if (slot.tree || slot.building) {
            _ready.wait(lock, [&] { return slot.tree != nullptr; });
            return slot.tree->complete() ? slot.tree.get() : nullptr;
        }
        slot.building = true;
        std::unique_ptr<SubtrackTree> tree;
        if (!_spare.empty()) {
            tree = std::move(_spare.back());
            _spare.pop_back();
        }
        lock.unlock();
        if (!tree) tree.reset(new SubtrackTree(_graph, &_bridges));
        tree->build(workspace, destination, _stop, tick);
        lock.lock();
        slot.tree = std::move(tree);
        _ready.notify_all();
        return slot.tree->complete() ? slot.tree.get() : nullptr;
    }

    void put(std::size_t key) {
        std::unique_ptr<SubtrackTree> freed;  // freed outside the lock
        std::lock_guard<std::mutex> lock(_lock);
        auto it = _slots.find(key);
        if (it == _slots.end() || --it->second.users > 0) return;
        if (_spare.size() < _spares)
            _spare.push_back(std::move(it->second.tree));
        else
            freed = std::move(it->second.tree);
        _slots.erase(it);
    }

private:
    struct Slot {
        std::unique_ptr<SubtrackTree> tree;
        int users = 0;
        bool building = false;
    };
    const SearchGraph& _graph;
    const BridgeGroups& _bridges;
    const std::size_t _spares;
    const Progress* const _stop;
    std::mutex _lock;
    std::condition_variable _ready;
    std::map<std::size_t, Slot> _slots;
    std::vector<std::unique_ptr<SubtrackTree>> _spare;
};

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
    }

    bool stopped() const { return stopRequested(_progress); }

    // What each thread keeps from pair to pair: the route search's memory, its routes, and how much
    // of the thread's current pair the progress counts already (in units, below one pair).
    struct Scratch {
        KShortestWork work;
        std::vector<Route> found;
        std::vector<Node*> key{nullptr, nullptr};
        std::vector<int> nodes;
        long long credit = 0;
    };

    // A unit of progress within the thread's current pair (while a tree is built or a long search
    // runs), up to one unit less than a pair.
    void tick(Scratch& scratch) {
        if (scratch.credit + 1 >= kUnitsPerPair) return;
        ++scratch.credit;
        showProgress(_units.fetch_add(1) + 1);
    }

    // The routes of (origin, destination) on the destination's tree, added to `pass` with `weight`
    // (shares that are not finite numbers to `odd`): the cached ones, or those found into
    // scratch.found. Null when a stop came first.
    const std::vector<Route>* addPair(const SubtrackTree& tree, int origin, double weight, Exact* pass,
                                      double* odd, Scratch& scratch) {
        if (stopped()) return nullptr;
        const int destination = tree.destination();
        Node* o = _graph._nodes[static_cast<std::size_t>(origin)];
        Node* d = _graph._nodes[static_cast<std::size_t>(destination)];
        const std::vector<Route>* routes = &scratch.found;
        scratch.found.clear();
        auto cached = _cache.end();
        if (!_cache.empty()) {
            scratch.key[0] = o;
            scratch.key[1] = d;
            cached = _cache.find(scratch.key);
        }
        if (cached != _cache.end()) {
            routes = &cached->second;
        } else {
            KShortestOutcome outcome;
            kShortestRoutes(tree, origin, _k, _buffer, scratch.found, nullptr, _progress, nullptr, &outcome,
                            false, &scratch.work);
            if (stopped()) return nullptr;
            if (outcome.routeCap) _routeCap.fetch_add(1);
            if (outcome.candidateCap) _candidateCap.fetch_add(1);
            if (!outcome.cut()) keep(o, d, scratch.found);
        }
        add(*routes, origin, destination, weight, pass, odd, scratch.nodes);
        if (_shown) _shown(*routes);
        // The rest of the pair's units.
        const long long rest = kUnitsPerPair - scratch.credit;
        scratch.credit = 0;
        showProgress(_units.fetch_add(rest) + rest);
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
    // Progress is counted in units of 1/kUnitsPerPair of a pair, so that it moves within a pair.
    static constexpr long long kUnitsPerPair = 1024;

    void showProgress(long long units) {
        if (_total > 0)
            setProgressSteps(_progress,
                             std::min(static_cast<double>(units) / static_cast<double>(kUnitsPerPair),
                                      static_cast<double>(_total)),
                             static_cast<double>(_total));
    }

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

    // The number of the node a route reaches over edge e from node v, -1 when e does not leave v.
    int across(int v, const Edge* e) const {
        const std::size_t vi = static_cast<std::size_t>(v);
        for (int a = _graph._first[vi]; a < _graph._first[vi + 1]; ++a)
            if (_graph._edge[static_cast<std::size_t>(a)] == e) return _graph._head[static_cast<std::size_t>(a)];
        return -1;
    }

    // Adds a pair's routes to the pass counts: with EdgeEnds, each end of each route edge that is not
    // an end of the pair gains w / (2 n), so that a node inside a route gains that share from both
    // route edges at it; with InnerNodes, each node of a route but its first and last gains w / n.
    void add(const std::vector<Route>& routes, int o, int d, double weight, Exact* pass, double* odd,
             std::vector<int>& nodes) const {
        if (routes.empty()) return;
        const double w = weight / static_cast<double>(routes.size());
        const bool edgeEnds = _share == RouteShare::EdgeEnds;
        const double v = edgeEnds ? 0.5 * w : w;
        const bool finite = std::isfinite(v);
        const Exact share = finite ? static_cast<Exact>(v * _unit) : 0;
        auto gain = [&](int i) {
            if (finite)
                pass[i] += share;
            else
                odd[i] += v;
        };
        for (const Route& r : routes) {
            if (alongGraph(r, o, nodes)) {
                for (std::size_t p = 1; p + 1 < nodes.size(); ++p) {
                    const int i = nodes[p];
                    if (!edgeEnds) {
                        gain(i);
                    } else if (i != o && i != d) {
                        gain(i);
                        gain(i);
                    }
                }
                continue;
            }
            // A route that does not run along the graph from the origin (kept in the cache by another
            // search): node by node.
            auto gainNode = [&](const Node* n) {
                const int i = _graph.indexOf(n);
                if (i >= 0) gain(i);
            };
            if (edgeEnds) {
                const Node* on = _graph._nodes[static_cast<std::size_t>(o)];
                const Node* dn = _graph._nodes[static_cast<std::size_t>(d)];
                for (const Edge* e : r._edges)
                    for (const Node* end : {e->_node_a, e->_node_b})
                        if (end != on && end != dn) gainNode(end);
            } else {
                for (std::size_t p = 1; p + 1 < r._nodes.size(); ++p) gainNode(r._nodes[p]);
            }
        }
    }

    // The node numbers of a route that runs from node o along adjacency entries of the graph.
    bool alongGraph(const Route& r, int o, std::vector<int>& nodes) const {
        nodes.assign(1, o);
        int at = o;
        for (const Edge* e : r._edges) {
            const std::size_t vi = static_cast<std::size_t>(at);
            int next = -1;
            for (int a = _graph._first[vi]; a < _graph._first[vi + 1]; ++a)
                if (_graph._edge[static_cast<std::size_t>(a)] == e) {
                    next = _graph._head[static_cast<std::size_t>(a)];
                    break;
                }
            if (next < 0) return false;
            nodes.push_back(next);
            at = next;
        }
        return true;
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
    std::atomic<std::size_t> _used{0};
    std::atomic<long long> _units{0};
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
    // The parts, numbered over the destinations in order: destination i has parts firstPart[i] to
    // firstPart[i + 1] - 1, each of up to kOriginsPerPart of its origins.
    std::vector<std::size_t> firstPart(destinations.count + 1, 0);
    for (std::size_t i = 0; i < destinations.count; ++i) {
        if (stopRequested(progress)) return false;
        const std::size_t n = destinations.originCount(i);
        firstPart[i + 1] = firstPart[i] + (n + kOriginsPerPart - 1) / kOriginsPerPart;
    }
    const std::size_t partCount = firstPart.back();
    // The last pair in order, whose routes stay shown.
    std::size_t lastDestination = destinations.count, lastOrigin = 0;
    if (lastRoutes)
        for (std::size_t i = destinations.count; i-- > 0 && lastDestination == destinations.count;) {
            const int d = destinations.destination(i);
            for (std::size_t k = destinations.originCount(i); k-- > 0;)
                if (destinations.origin(i, k) != d) {
                    lastDestination = i;
                    lastOrigin = k;
                    break;
                }
        }

    const double unit = exactUnit(destinations, progress);
    if (stopRequested(progress)) return false;
    PairRun run(graph, rank_k, buffer, share, cache, cacheBudget, progress, destinations.pairs, shown, unit);
    const std::size_t threads =
        std::max<std::size_t>(1, std::min(partCount, static_cast<std::size_t>(measureThreadCount())));
    const BridgeGroups bridges(graph);
    if (stopRequested(progress)) return false;
    TreeShelf trees(graph, bridges, threads, progress);
    const std::size_t n = static_cast<std::size_t>(graph.size());
    std::atomic<std::size_t> nextPart{0};
    std::mutex sumLock;
    std::vector<Exact> total(n, 0);
    std::vector<double> totalOdd(n, 0.0);

    // One thread: takes the next part until none is left, on the tree of its destination (shared with
    // the other threads on the same destination), and adds its exact sums to the total at the end.
    auto worker = [&]() {
        SearchWorkspace ws(graph.size());
        PairRun::Scratch scratch;
        scratch.work.tick = [&run, &scratch] { run.tick(scratch); };
        std::vector<Exact> sum(n, 0);
        std::vector<double> odd(n, 0.0);
        const SubtrackTree* tree = nullptr;
        std::size_t treeOf = destinations.count;
        bool finished = true;
        for (;;) {
            const std::size_t p = nextPart.fetch_add(1);
            if (p >= partCount || run.stopped()) break;
            // The destination of part p and its origins.
            const std::size_t i = static_cast<std::size_t>(
                std::upper_bound(firstPart.begin(), firstPart.end(), p) - firstPart.begin() - 1);
            const std::size_t from = (p - firstPart[i]) * kOriginsPerPart;
            const std::size_t to = std::min(destinations.originCount(i), from + kOriginsPerPart);
            const int d = destinations.destination(i);
            if (treeOf != i) {
                if (treeOf != destinations.count) trees.put(treeOf);
                tree = trees.take(i, d, ws, scratch.work.tick);
                treeOf = i;
                if (!tree) {
                    finished = false;  // stopped
                    break;
                }
            }
            for (std::size_t k = from; k < to; ++k) {
                const int o = destinations.origin(i, k);
                if (o == d) continue;
                const double w = destinations.weight ? destinations.weight(i, k) : 1.0;
                const std::vector<Route>* routes = run.addPair(*tree, o, w, sum.data(), odd.data(), scratch);
                if (!routes) {
                    finished = false;
                    break;
                }
                // Only one thread meets the last pair.
                if (lastRoutes && i == lastDestination && k == lastOrigin) *lastRoutes = *routes;
            }
            if (!finished) break;
        }
        if (treeOf != destinations.count) trees.put(treeOf);
        if (!finished || run.stopped()) return;
        std::lock_guard<std::mutex> lock(sumLock);
        for (std::size_t v = 0; v < n; ++v) {
            total[v] += sum[v];
            totalOdd[v] += odd[v];
        }
    };
    runWorkers(static_cast<int>(threads), [&](int) { worker(); });
    if (cuts) *cuts = run.cuts();
    if (run.stopped()) return false;
    for (std::size_t v = 0; v < n; ++v)
        if (total[v] != 0 || totalOdd[v] != 0.0)
            pass[v] += static_cast<double>(total[v]) / unit + totalOdd[v];
    setProgress(progress, 100.0);
    run.store(cache, cacheLock);
    return true;
}

}  // namespace NetworkTool
