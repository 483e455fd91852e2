#include "routing.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "network.h"
#include "node.h"
#include "path_cache.h"
#include "progress.h"
#include "search.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The annealing keeps at most this many evaluated orders.
constexpr std::size_t kMaxMemoRoutes = 4096;

std::uint32_t clockMilliseconds() { return static_cast<std::uint32_t>(QTime::currentTime().msec()); }

void publish(std::vector<Route>& routes, QMutex* mutex, std::vector<Route> value) {
    if (mutex) {
        QMutexLocker lock(mutex);
        routes = std::move(value);
    } else {
        routes = std::move(value);
    }
}

// Legs are searched with ties collected, as every other path of the routing tools.
void searchFrom(cNetwork& network, Node* from) {
    NetworkTool::dijkstra(from, network, false, false, false, 1.0, 0.0001, true, false, false, true);
}

// The leg to `to` from the state of the last search, which started at `from`.
RouteLeg legFromSearch(cNetwork& network, Node* from, Node* to) {
    RouteLeg result;
    if (to->_distance < DBL_MAX) {
        std::vector<Node*> chain;
        const std::size_t limit = network._nodes.size() + 1;
        for (Node* n = to; n && chain.size() <= limit; n = n->_parent) {
            chain.push_back(n);
            if (n == from) break;
        }
        if (!chain.empty() && chain.back() == from) {
            std::reverse(chain.begin(), chain.end());
            result.cost = to->_distance;
            result.nodes = std::move(chain);
        }
    }
    return result;
}

RouteLeg sameNodeLeg(Node* node) {
    RouteLeg result;
    result.cost = 0.0;
    result.nodes = {node};
    return result;
}

// The leg from `from` to `to`, searched once and then read from the cache.
const RouteLeg& leg(cNetwork& network, Node* from, Node* to, LegCache& cache) {
    const auto key = std::make_pair(from, to);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    RouteLeg result;
    if (from == to) {
        result = sameNodeLeg(from);
    } else {
        searchFrom(network, from);
        result = legFromSearch(network, from, to);
    }
    return cache.emplace(key, std::move(result)).first->second;
}

// Above this many points the legs of a cost table are not all kept with their node lists.
constexpr std::size_t kMaxCachedTablePoints = 200;

Route emptyRoute() {
    Route r;
    r._cost = 0.0;
    r._length = 0.0;
    return r;
}

Route infeasibleRoute() {
    Route r;
    r._cost = kInfinity;
    r._length = kInfinity;
    return r;
}

}  // namespace

bool AnnealingSchedule::valid() const {
    return std::isfinite(initialTemperature) && initialTemperature > 0.0 && std::isfinite(finalTemperature) &&
           finalTemperature > 0.0 && std::isfinite(coolingRatio) && coolingRatio > 0.0 && coolingRatio < 1.0;
}

long long AnnealingSchedule::steps() const {
    if (!valid() || initialTemperature < finalTemperature) return 0;
    // A ratio just below 1 makes the count huge: it is then worked out rather than counted.
    const double estimate = std::log(finalTemperature / initialTemperature) / std::log(coolingRatio) + 1.0;
    if (!(estimate < 1e7)) return estimate < 9e18 ? static_cast<long long>(estimate) : 9000000000000000000LL;
    long long n = 0;
    for (double t = initialTemperature; t >= finalTemperature; t *= coolingRatio) ++n;
    return n;
}

std::mt19937& randomEngine() {
    static std::mt19937 engine(clockMilliseconds());
    return engine;
}

namespace NetworkTool {

Route evaluateRoute(cNetwork& network, const std::vector<Node*>& stops, LegCache& cache, bool roundTrip,
                    std::vector<double>* legCosts) {
    if (legCosts) legCosts->clear();
    if (stops.size() < 2) return emptyRoute();
    std::vector<std::pair<Node*, Node*>> legs;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) legs.emplace_back(stops[i], stops[i + 1]);
    if (roundTrip) legs.emplace_back(stops.back(), stops.front());
    std::vector<Node*> chain;
    bool feasible = true;
    for (const auto& [from, to] : legs) {
        if (!from || !to) {
            feasible = false;
            if (legCosts) legCosts->push_back(kInfinity);
            continue;
        }
        const RouteLeg& l = leg(network, from, to, cache);
        if (legCosts) legCosts->push_back(l.cost);
        if (!l.reachable()) {
            feasible = false;
            continue;
        }
        if (!feasible) continue;
        if (chain.empty()) {
            chain = l.nodes;
        } else {
            chain.insert(chain.end(), l.nodes.begin() + 1, l.nodes.end());
        }
    }
    if (!feasible) return infeasibleRoute();
    return Route(chain, network._edges);
}

void swapAtId(std::vector<Node*>& list, int index, int direction) {
    const int n = static_cast<int>(list.size());
    if (n < 2 || index < 0 || index >= n) return;
    if (index == 0 && direction < 0) {
        std::swap(list.front(), list.back());
    } else if (index == n - 1 && direction > 0) {
        std::swap(list.back(), list.front());
    } else {
        std::swap(list[index], list[index + (direction < 0 ? -1 : 1)]);
    }
}

void randomReorder(std::vector<Node*>& list, int count, std::mt19937& engine) {
    if (count <= 0 || count > static_cast<int>(list.size())) count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i) {
        const double u = engine() / 4294967296.0;
        const int j = std::min(count - 1, static_cast<int>(count * u));
        std::swap(list[i], list[j]);
    }
}

OrderProblem legProblem(cNetwork& network, Node* from, const std::vector<Node*>& points, Node* to,
                        LegCache& cache, Progress* progress, bool* stopped) {
    const int n = static_cast<int>(points.size());
    OrderProblem problem(n);
    if (stopped) *stopped = false;
    const bool keep = points.size() <= kMaxCachedTablePoints;
    std::vector<Node*> targets(points);
    if (to) targets.push_back(to);
    for (int s = -1; s < n; ++s) {
        if (stopRequested(progress)) {
            if (stopped) *stopped = true;
            return problem;
        }
        Node* source = s < 0 ? from : points[static_cast<std::size_t>(s)];
        // The start's row has no leg to the end; every point's row has.
        const std::size_t count = s < 0 ? points.size() : targets.size();
        std::vector<double> costs(count, kInfinity);
        bool searched = false;
        for (std::size_t t = 0; t < count; ++t) {
            Node* target = targets[t];
            if (!source || !target) continue;
            const auto key = std::make_pair(source, target);
            auto found = cache.find(key);
            if (found != cache.end()) {
                costs[t] = found->second.cost;
                continue;
            }
            if (source == target) {
                costs[t] = 0.0;
                if (keep) cache.emplace(key, sameNodeLeg(source));
                continue;
            }
            if (!searched) {
                searchFrom(network, source);
                searched = true;
            }
            if (keep) {
                costs[t] = cache.emplace(key, legFromSearch(network, source, target)).first->second.cost;
            } else {
                costs[t] = target->_distance < DBL_MAX ? target->_distance : kInfinity;
            }
        }
        for (int j = 0; j < n; ++j) {
            if (s < 0) {
                problem.fromStart[j] = costs[j];
            } else {
                problem.leg(s, j) = costs[j];
            }
        }
        if (s >= 0) problem.toEnd[s] = to ? costs[points.size()] : 0.0;
        setProgress(progress, double(s + 2) / double(n + 1) * 100.0);
    }
    return problem;
}

QString nodeNames(const std::vector<Node*>& nodes, int limit) {
    QStringList names;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (static_cast<int>(i) >= limit) {
            names << QStringLiteral("…");
            break;
        }
        names << (nodes[i] ? QString("node %1").arg(nodes[i]->_id) : QStringLiteral("no node"));
    }
    return names.join(", ");
}

QString describeRouting(const RoutingResult& result) {
    QStringList parts;
    QString method;
    switch (result.search) {
        case search_every_order:
            method = "every order tried";
            break;
        case search_held_karp:
            method = "Held-Karp";
            break;
        case search_local:
            method = "greedy order improved by 2-opt/or-opt";
            break;
        case search_annealing:
            method = "by SA";
            break;
        case search_greedy:
            method = "greedy order";
            break;
        default:
            break;
    }
    if (!method.isEmpty()) parts << method + (result.provedBest ? ", proved best" : ", not proved best");
    if (!result.unreachable.empty())
        parts << QString("%1 point(s) cannot be reached: %2")
                     .arg(result.unreachable.size())
                     .arg(nodeNames(result.unreachable));
    if (!result.message.isEmpty()) parts << result.message;
    return parts.join("; ");
}

namespace {

std::vector<Node*> withStart(Node* start, const std::vector<Node*>& order) {
    std::vector<Node*> stops;
    stops.reserve(order.size() + 1);
    stops.push_back(start);
    stops.insert(stops.end(), order.begin(), order.end());
    return stops;
}

std::vector<Node*> pointsInOrder(const std::vector<Node*>& points, const std::vector<int>& order) {
    std::vector<Node*> out;
    out.reserve(order.size());
    for (int i : order) out.push_back(points[static_cast<std::size_t>(i)]);
    return out;
}

void annealing(cNetwork& network, Node* start, std::vector<Node*> order, bool roundTrip,
               const AnnealingSchedule& schedule, std::vector<Route>& routes, LegCache& cache,
               Progress* progress, QMutex* mutex, std::optional<std::uint32_t> seed, RoutingResult& result) {
    std::mt19937 engine(seed ? *seed : clockMilliseconds());
    auto unit = [&engine] { return engine() / 4294967296.0; };
    const long long total = schedule.steps();
    qDebug() << "total tryal times " << total;
    randomReorder(order, 0, seed ? engine : randomEngine());
    std::map<std::vector<Node*>, Route, NodeListOrder> memo;
    // The start order counts as seen: the result is never dearer than it.
    Route best = evaluateRoute(network, withStart(start, order), cache, roundTrip, nullptr);
    if (!routeFeasible(best)) best = infeasibleRoute();
    Route current = infeasibleRoute();
    double t = schedule.initialTemperature;
    for (long long n = 0;; ++n) {
        if (stopRequested(progress)) {
            result.stopped = true;
            return;
        }
        const double u1 = unit();
        const double u2 = unit();
        const std::vector<Node*> kept = order;
        swapAtId(order, static_cast<int>(u1 * order.size()), u2 > 0.5 ? 1 : -1);
        const std::vector<Node*> stops = withStart(start, order);
        auto found = memo.find(stops);
        if (found == memo.end()) {
            // A long schedule visits ever new orders: the memo is emptied now and then to bound memory.
            if (memo.size() >= kMaxMemoRoutes) memo.clear();
            found = memo.emplace(stops, evaluateRoute(network, stops, cache, roundTrip, nullptr)).first;
        }
        const Route& candidate = found->second;
        publish(routes, mutex, {best, candidate});
        bool accept = current._cost > candidate._cost;
        if (!accept) {
            const double delta = std::fabs(candidate._cost - current._cost);
            const double p = std::isfinite(delta) ? std::exp(-delta / t) : (current._cost == candidate._cost ? 1.0 : 0.0);
            accept = p > unit();
        }
        if (accept) {
            current = candidate;
        } else {
            order = kept;
        }
        if (best._cost > candidate._cost) best = candidate;
        setProgress(progress, total > 0 ? double(n) / double(total) * 100.0 : 100.0);
        t *= schedule.coolingRatio;
        if (t < schedule.finalTemperature) break;
    }
    result.best = best;
    result.search = search_annealing;
    result.provedBest = order.size() < 2;
    publish(routes, mutex, {best});
}

void greedy(cNetwork& network, Node* start, std::vector<Node*> remaining, bool roundTrip,
            std::vector<Route>& routes, LegCache& cache, Progress* progress, QMutex* mutex,
            RoutingResult& result) {
    const std::size_t pointCount = remaining.size();
    std::vector<Node*> visited{start};
    Node* current = start;
    Route route = emptyRoute();
    result.search = search_greedy;
    result.provedBest = pointCount < 2;
    while (!remaining.empty()) {
        if (stopRequested(progress)) {
            result.stopped = true;
            return;
        }
        NetworkTool::dijkstraSimple(current, network, false, false, false);
        auto next = remaining.end();
        for (auto it = remaining.begin(); it != remaining.end(); ++it)
            if ((*it)->_distance < DBL_MAX && (next == remaining.end() || (*it)->_distance < (*next)->_distance))
                next = it;
        if (next == remaining.end()) {
            // No remaining point can be reached from here: stop and report them.
            result.unreachable.insert(result.unreachable.end(), remaining.begin(), remaining.end());
            result.provedBest = false;
            break;
        }
        current = *next;
        remaining.erase(next);
        visited.push_back(current);
        route = evaluateRoute(network, visited, cache, false, nullptr);
        publish(routes, mutex, {route});
        setProgress(progress, double(visited.size()) / double(pointCount + 1) * 100.0);
    }
    if (roundTrip && visited.size() > 1) {
        visited.push_back(start);
        route = evaluateRoute(network, visited, cache, false, nullptr);
        if (!routeFeasible(route)) {
            visited.pop_back();
            route = evaluateRoute(network, visited, cache, false, nullptr);
            result.message = "the start cannot be reached again from the last point";
            result.provedBest = false;
        }
        publish(routes, mutex, {route});
    }
    result.best = route;
}

// Every order of up to kMaxPermutationPoints points, in lexicographic order of the points; the
// first of equally cheap orders is kept.
std::vector<int> everyOrder(const OrderProblem& problem, Progress* progress, bool& stopped) {
    std::vector<int> order(static_cast<std::size_t>(problem.size));
    for (int i = 0; i < problem.size; ++i) order[i] = i;
    double total = 1.0;
    for (int i = 2; i <= problem.size; ++i) total *= double(i);
    std::vector<int> best = order;
    double bestCost = kInfinity;
    long long m = 0;
    do {
        if (m % 1024 == 0) {
            if (stopRequested(progress)) {
                stopped = true;
                return best;
            }
            setProgress(progress, double(m) / total * 100.0);
        }
        const double cost = orderCost(problem, order);
        if (cost < bestCost) {
            bestCost = cost;
            best = order;
        }
        ++m;
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

// The permutation method: the cheapest order of the points, exact while that fits, else the greedy
// order improved by local search.
void cheapestOrder(cNetwork& network, Node* start, const std::vector<Node*>& points,
                   const OrderProblem& problem, bool roundTrip, std::vector<Route>& routes, LegCache& cache,
                   Progress* progress, QMutex* mutex, RoutingResult& result) {
    OrderSearch found;
    if (problem.size <= kMaxPermutationPoints) {
        found.order = everyOrder(problem, progress, found.stopped);
        found.cost = orderCost(problem, found.order);
        found.proved = true;
        result.search = search_every_order;
    } else if (problem.size <= kMaxExactOrderPoints) {
        found = exactOrder(problem, progress);
        result.search = search_held_karp;
    } else {
        // Local search has a time budget: about a second.
        found = improveOrder(problem, greedyOrder(problem), 1.0, progress);
        result.search = search_local;
    }
    if (found.stopped || stopRequested(progress)) {
        result.stopped = true;
        return;
    }
    if (!(found.cost < kInfinity)) {
        // Every point is reached from the start, but no order reaches them all one after another:
        // the greedy trip goes as far as it can and names the rest.
        greedy(network, start, points, roundTrip, routes, cache, progress, mutex, result);
        return;
    }
    result.provedBest = found.proved;
    result.best = evaluateRoute(network, withStart(start, pointsInOrder(points, found.order)), cache,
                                roundTrip, nullptr);
    publish(routes, mutex, {result.best});
}

}  // namespace

RoutingResult routeOrder(cNetwork& network, Node* start, const std::set<Node*, NodeOrder>& points,
                         bool roundTrip, int method, const AnnealingSchedule& schedule,
                         std::vector<Route>& routes, LegCache& cache, Progress* progress, QMutex* mutex,
                         std::optional<std::uint32_t> seed) {
    QElapsedTimer timer;
    timer.start();
    RoutingResult result;
    result.method = method;
    publish(routes, mutex, {});
    setProgress(progress, 0.0);
    if (!start) {
        result.message = "no start node";
        return result;
    }
    std::vector<Node*> list(points.begin(), points.end());
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    if (method == routing_greedy) {
        greedy(network, start, list, roundTrip, routes, cache, progress, mutex, result);
    } else if (method == routing_annealing && !schedule.valid()) {
        result.message = "invalid annealing schedule";
        return result;
    } else {
        bool stopped = false;
        const OrderProblem all =
            legProblem(network, start, list, roundTrip ? start : nullptr, cache, progress, &stopped);
        if (stopped) {
            result.stopped = true;
        } else {
            // An order is only feasible when every point can be reached: leave the others out and name them.
            std::vector<int> reached;
            for (int i = 0; i < all.size; ++i) {
                if (all.fromStart[i] < kInfinity && (!roundTrip || all.toEnd[i] < kInfinity)) {
                    reached.push_back(i);
                } else {
                    result.unreachable.push_back(list[static_cast<std::size_t>(i)]);
                }
            }
            const std::vector<Node*> kept = pointsInOrder(list, reached);
            if (method == routing_annealing) {
                annealing(network, start, kept, roundTrip, schedule, routes, cache, progress, mutex, seed,
                          result);
            } else {
                cheapestOrder(network, start, kept, restrictProblem(all, reached), roundTrip, routes, cache,
                              progress, mutex, result);
            }
        }
    }
    if (result.stopped) {
        publish(routes, mutex, {});
        return result;
    }
    const qint64 ms = timer.elapsed();
    qDebug() << "Routing path found: " << ms / 60000 << "min" << (ms / 1000) % 60 << "s" << ms % 1000 << "ms";
    return result;
}

}  // namespace NetworkTool
