// The k-shortest and buffered route search between two nodes.

#include "k_shortest.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

#include "network.h"
#include "path_cache.h"
#include "progress.h"
#include "search.h"
#include "search_graph.h"
#include "subtrack.h"

namespace NetworkTool {
namespace {

// Costs closer than this count as one distinct cost.
constexpr double kCostTolerance = 0.01;
// Routes whose cost lies within this of the cheapest are equally cheap (k = 1 without a buffer).
constexpr double kTieTolerance = 0.0001;

// Runs `change` on `routes` under `mutex` when one is given.
template <typename F>
void underLock(QMutex* mutex, F change) {
    if (mutex) {
        QMutexLocker lock(mutex);
        change();
    } else {
        change();
    }
}

}  // namespace

int countDistinctCosts(const std::set<Route>& routes, double* lastCost) {
    if (lastCost) *lastCost = routes.empty() ? 0.0 : routes.rbegin()->_cost;
    if (routes.empty()) return 0;
    int count = 1;
    double previous = routes.begin()->_cost;
    for (const Route& r : routes) {
        if (std::fabs(previous - r._cost) > kCostTolerance) {
            ++count;
            previous = r._cost;
        }
    }
    return count;
}

void kShortestRoutes(const SubtrackTree& tree, int origin, int rank_k, double buffer,
                     std::vector<Route>& routes, Progress* progress, const Progress* stop, QMutex* mutex,
                     KShortestOutcome* outcome, bool verbose, KShortestWork* work) {
    underLock(mutex, [&] { routes.clear(); });
    setProgress(progress, 0.0);
    if (outcome) *outcome = KShortestOutcome();
    if (stopRequested(stop)) return;
    SubtrackStructure structure(tree, origin, work ? &work->pool : nullptr);
    if (!structure.reachable()) return;

    // The cheapest route along the tree; every other route is a candidate, taken cheapest first.
    const Route first = structure.treeRoute();
    if (first.empty()) return;
    const double best = first._cost;
    // The routes found, in the order found; with a mutex they are shown as they come.
    std::vector<Route> found{first};
    if (mutex) underLock(mutex, [&] { routes.push_back(first); });
    if (verbose) std::printf("bestcost %g\n", best);

    const bool buffered = buffer > 0.0;
    const bool tiedOnly = !buffered && rank_k <= 1;
    // Distinct costs found so far and the first cost of the costliest of them (routes are taken
    // cheapest first, so a route either joins that cost or starts the next).
    double anchor = best;
    int distinct = 1;
    // Once the list is full, the search only looks whether a further route would have qualified.
    bool full = false;
    std::size_t taken = 0;  // candidates taken

    while (!stopRequested(stop)) {
        if (buffered && found.size() >= kMaxBufferedRoutes) {
            if (verbose) std::printf("reach maximum route amount %zu\n", kMaxBufferedRoutes);
            break;
        }
        if (!full && found.size() >= kMaxEqualCostPaths) full = true;
        double limit = 0.0;
        if (tiedOnly)
            limit = kTieTolerance;
        else if (buffered)
            limit = buffer;
        else if (distinct >= rank_k)
            limit = anchor + kCostTolerance - best;
        Route route;
        if (++taken % KShortestWork::kTickCandidates == 0 && work && work->tick) work->tick();
        PathCandidate* c = structure.nextCandidate(limit, route);
        if (!c) {
            if (structure.capped() && outcome) outcome->candidateCap = true;
            break;
        }
        if (route.empty()) continue;
        if (tiedOnly) {
            if (c->_total > kTieTolerance) continue;
        } else if (buffered) {
            if (c->_total > buffer) continue;
        } else if (distinct >= rank_k && route._cost > anchor + kCostTolerance) {
            continue;
        }
        if (full) {
            // A regular grid has countless equally cheap routes.
            if (verbose)
                std::printf("kShortestPaths: more than %zu routes; the first are kept\n", kMaxEqualCostPaths);
            if (outcome) outcome->routeCap = true;
            break;
        }
        if (buffered) {
            setProgress(progress, (route._cost - best) / buffer * 100.0);
        } else if (!tiedOnly) {
            if (route._cost - anchor > kCostTolerance) {
                ++distinct;
                anchor = route._cost;
            }
            setProgress(progress, 100.0 * distinct / (rank_k + 1));
        }
        if (mutex) underLock(mutex, [&] { routes.push_back(route); });
        found.push_back(std::move(route));
    }
    if (verbose && outcome && outcome->candidateCap)
        std::printf("k-shortest paths: %zu candidates made; the search ends\n",
                    SubtrackStructure::kMaxCandidates);

    if (!buffered && !tiedOnly) {
        // Routes beyond the k-th distinct cost (counted in route order): the list becomes the routes
        // of the k cheapest costs, in route order.
        std::vector<std::size_t> order(found.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return found[a] < found[b]; });
        std::size_t keep = 0;
        int count = 0;
        double previous = 0.0;
        for (std::size_t i : order) {
            if (count == 0 || std::fabs(previous - found[i]._cost) > kCostTolerance) {
                ++count;
                previous = found[i]._cost;
            }
            if (count > rank_k) break;
            ++keep;
        }
        if (keep < found.size()) {
            if (verbose) std::printf("too many\n");
            std::vector<Route> kept;
            kept.reserve(keep);
            for (std::size_t k = 0; k < keep; ++k) kept.push_back(std::move(found[order[k]]));
            found.swap(kept);
        }
    }
    underLock(mutex, [&] { routes.swap(found); });
    if (!stopRequested(stop)) setProgress(progress, 100.0);
}

void kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k, double buffer,
                    std::vector<Route>& routes, Progress* progress, QMutex* mutex,
                    KShortestOutcome* outcome) {
    if (outcome) *outcome = KShortestOutcome();
    if (!origin || !destination || origin == destination) {
        underLock(mutex, [&] { routes.clear(); });
        setProgress(progress, 0.0);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    const SearchGraph graph(network);
    SearchWorkspace workspace(graph.size());
    const SubtrackTree tree(graph, workspace, graph.indexOf(destination));
    const int from = graph.indexOf(origin);
    if (!tree.reaches(from)) {
        underLock(mutex, [&] { routes.clear(); });
        setProgress(progress, 0.0);
        std::printf("kShortestPaths: node %d cannot reach node %d\n", origin->_id, destination->_id);
        return;
    }
    std::printf("subtarck map generated %zu\n", tree.subtrackCount());
    std::printf("TreeNodes organized %zu\n", tree.treeSize());
    kShortestRoutes(tree, from, rank_k, buffer, routes, progress, progress, mutex, outcome, true);
    const qint64 ms = timer.elapsed();
    std::size_t count = 0;
    underLock(mutex, [&] { count = routes.size(); });
    std::printf("kshortest path found: %lld min %lld s %lld ms, %zu route(s)\n", ms / 60000, (ms / 1000) % 60,
                ms % 1000, count);
}

void kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k, double buffer,
                    std::vector<Route>& routes, Progress* progress, QMutex* mutex) {
    kShortestPaths(network, origin, destination, rank_k, buffer, routes, progress, mutex, nullptr);
}

std::vector<Route> kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k,
                                  double buffer) {
    std::vector<Route> routes;
    kShortestPaths(network, origin, destination, rank_k, buffer, routes, nullptr, nullptr, nullptr);
    return routes;
}

}  // namespace NetworkTool
