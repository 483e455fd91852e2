// The k-shortest and buffered route search between two nodes.

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "network.h"
#include "network_tool.h"
#include "path_cache.h"
#include "progress.h"
#include "search.h"
#include "subtrack.h"

namespace NetworkTool {
namespace {

// Costs closer than this count as one distinct cost.
constexpr double kCostTolerance = 0.01;

// Runs `change` on `routes` under `mutex` when one is given.
template <typename F>
void underLock(QMutex* mutex, F change) {
    // Without a mutex the change runs directly, so the caller alone must own `routes` then.
    if (mutex) {
        QMutexLocker lock(mutex);
        change();
    } else {
        change();
    }
}

}  // namespace

int countDistinctCosts(const std::set<Route>& routes, double* lastCost) {
    // The last route in set order gives the cost; an empty set gives 0.0.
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

void kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k, double buffer,
                    std::vector<Route>& routes, Progress* progress, QMutex* mutex) {
    // The caller's list is emptied even when the search returns at once below.
    underLock(mutex, [&] { routes.clear(); });
    setProgress(progress, 0.0);
    if (!origin || !destination || origin == destination) return;
    QElapsedTimer timer;
    timer.start();

    // The equally cheapest routes.
    dijkstra(origin, network, false, false, false, 1.0, 0.0001, true, false, false, true);
    // The search leaves the cheapest cost on the destination node; DBL_MAX means it was never
    // reached.
    const double best = destination->_distance;
    if (best == DBL_MAX) {
        std::printf("kShortestPaths: node %d cannot reach node %d\n", origin->_id, destination->_id);
        return;
    }
    std::set<Route> found;
    std::set<std::vector<Node*>, NodeListOrder> seen;
    std::vector<Route> tied;
    for (const std::vector<Edge*>& edges : traceAllPaths(destination, network, progress)) {
        Route r(edges, origin);
        // Paths that come out empty, reuse an edge or repeat a node sequence already taken are
        // dropped; `seen` later also filters the candidates of the loop.
        if (r.empty() || r.repeatedEdgeCount() > 0 || !seen.insert(r._nodes).second) continue;
        found.insert(r);
        tied.push_back(std::move(r));
    }
    // The tied routes go out under one lock, so a reader sees all of them or none.
    underLock(mutex, [&] { routes.insert(routes.end(), tied.begin(), tied.end()); });
    if (stopRequested(progress)) return;
    const bool buffered = buffer > 0.0;
    // With no buffer and k of 1, the equally cheapest routes are the whole answer.
    if (!buffered && rank_k <= 1) {
        setProgress(progress, 100.0);
        return;
    }

    SubtrackStructure structure(origin, destination, network);
    std::printf("bestcost %g\n", best);
    // Distinct costs found so far and the first cost of the costliest of them (routes are taken
    // cheapest first, so a route either joins that cost or starts the next).
    double anchor = 0.0;
    int distinct = 0;
    for (const Route& r : found) {
        if (distinct == 0 || std::fabs(anchor - r._cost) > kCostTolerance) {
            ++distinct;
            anchor = r._cost;
        }
    }

    while (!stopRequested(progress)) {
        if (buffered && found.size() >= kMaxBufferedRoutes) {
            std::printf("reach maximum route amount %zu\n", kMaxBufferedRoutes);
            break;
        }
        if (found.size() >= kMaxEqualCostPaths) {
            // A regular grid has countless equally cheap routes.
            std::printf("kShortestPaths: %zu routes found; the search ends\n", kMaxEqualCostPaths);
            break;
        }
        // Once k distinct costs are known, the limit is the extra cost over the best that still
        // ties the k-th cost: best 10 and anchor 12 give 12 + 0.01 - 10 = 2.01.
        double limit = 0.0;
        if (buffered)
            limit = buffer;
        else if (distinct >= rank_k)
            limit = anchor + kCostTolerance - best;
        Route route;
        PathCandidate* c = structure.nextCandidate(limit, route);
        if (!c) break;
        if (route.empty() || !seen.insert(route._nodes).second) continue;
        if (buffered) {
            if (c->_total > buffer) continue;
            setProgress(progress, (route._cost - best) / buffer * 100.0);
        } else {
            // A route costlier than the k-th cost cannot enter the result.
            if (distinct >= rank_k && route._cost > anchor + kCostTolerance) continue;
            if (distinct == 0 || route._cost - anchor > kCostTolerance) {
                ++distinct;
                anchor = route._cost;
            }
            // Progress counts the distinct costs against k + 1: with k = 3 and 2 costs found it
            // reads 50.
            setProgress(progress, 100.0 * distinct / (rank_k + 1));
        }
        found.insert(route);
        underLock(mutex, [&] { routes.push_back(route); });
    }
    structure.release();
    const qint64 ms = timer.elapsed();
    std::printf("kshortest path found: %lld min %lld s %lld ms, %zu route(s)\n", ms / 60000, (ms / 1000) % 60,
                ms % 1000, found.size());

    // The set may hold more than k distinct costs; only the first k groups are kept.
    if (!buffered && countDistinctCosts(found, nullptr) > rank_k) {
        // Routes beyond the k-th distinct cost: the list becomes the routes of the k cheapest costs,
        // in order.
        std::printf("too many\n");
        std::vector<Route> kept;
        int count = 0;
        double previous = 0.0;
        for (const Route& r : found) {
            if (count == 0 || std::fabs(previous - r._cost) > kCostTolerance) {
                ++count;
                previous = r._cost;
            }
            if (count > rank_k) break;
            kept.push_back(r);
        }
        // The swap replaces the published list in one step under the lock.
        underLock(mutex, [&] { routes.swap(kept); });
    }
    // A stopped search keeps the progress where it stood.
    if (!stopRequested(progress)) setProgress(progress, 100.0);
}

// Runs without progress and without a lock, returning the routes by value.
std::vector<Route> kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k,
                                  double buffer) {
    std::vector<Route> routes;
    kShortestPaths(network, origin, destination, rank_k, buffer, routes, nullptr, nullptr);
    return routes;
}

}  // namespace NetworkTool
