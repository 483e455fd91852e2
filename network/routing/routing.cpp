/*
 * Plans the order in which a trip from a start node visits a set of network nodes, and reports it
 * as text. Leg costs come from shortest-path searches whose results are kept per ordered node pair
 * in a LegCache, so each leg is searched once. legProblem turns them into a cost table, and
 * tripGroups uses that table to find the points no trip can take and the groups whose order
 * one-way streets fix. routeOrder then runs one of five searches: greedy, annealing, every
 * permutation, exactTrip or local search. Each search replaces the shared route vector as it goes,
 * under the mutex when one is given, and routeOrder ends by giving a reason for every point left
 * out.
 */
#include "routing.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

#include "network.h"
#include "node.h"
#include "path_cache.h"
#include "progress.h"
#include "search.h"

namespace {

// Unreachable legs and infeasible routes carry this value, and costs are tested with `< kInfinity`
// so they never enter a sum that is compared.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The annealing keeps at most this many evaluated orders.
constexpr std::size_t kMaxMemoRoutes = 4096;

// Only the millisecond field of the current time is used, so the seed is always in 0..999.
std::uint32_t clockMilliseconds() { return static_cast<std::uint32_t>(QTime::currentTime().msec()); }

void publish(std::vector<Route>& routes, QMutex* mutex, std::vector<Route> value) {
    // With a mutex, a reader that holds the same mutex never sees the vector while it is being
    // replaced.
    if (mutex) {
        QMutexLocker lock(mutex);
        routes = std::move(value);
    } else {
        routes = std::move(value);
    }
}

// Legs are searched with ties collected, as every other path of the routing tools.
void searchFrom(cNetwork& network, Node* from) {
    // The search leaves _distance and _parent set in the network's nodes, and legFromSearch reads
    // them afterwards, so no other search may run between the two calls.
    NetworkTool::dijkstra(from, network, NetworkTool::SearchOptions().ties());
}

// The leg to `to` from the state of the last search, which started at `from`.
RouteLeg legFromSearch(cNetwork& network, Node* from, Node* to) {
    RouteLeg result;
    if (to->_distance < DBL_MAX) {
        std::vector<Node*> chain;
        // Bounds the parent walk to the node count plus one, so a parent cycle cannot loop
        // forever.
        const std::size_t limit = network._nodes.size() + 1;
        for (Node* n = to; n && chain.size() <= limit; n = n->_parent) {
            chain.push_back(n);
            if (n == from) break;
        }
        // The chain counts as a leg only if the walk reached `from`. Otherwise a default RouteLeg
        // is returned. Example: to→x→from gives the chain [to, x, from], which is reversed to
        // [from, x, to].
        if (!chain.empty() && chain.back() == from) {
            std::reverse(chain.begin(), chain.end());
            result.cost = to->_distance;
            result.nodes = std::move(chain);
        }
    }
    return result;
}

// A leg from a node to itself costs 0 and needs no search.
RouteLeg sameNodeLeg(Node* node) {
    RouteLeg result;
    result.cost = 0.0;
    result.nodes = {node};
    return result;
}

// The leg from `from` to `to`, searched once and then read from the cache.
const RouteLeg& leg(cNetwork& network, Node* from, Node* to, LegCache& cache) {
    // Keys are ordered pairs, so A→B and B→A are searched and cached separately, as one-way
    // streets need.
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
    // Unreachable results are stored as well, so a failed search is not repeated.
    return cache.emplace(key, std::move(result)).first->second;
}

// Above this many points the legs of a cost table are not all kept with their node lists.
constexpr std::size_t kMaxCachedTablePoints = 200;

// Used when there are fewer than two stops, so there is no leg to travel.
Route emptyRoute() {
    Route r;
    r._cost = 0.0;
    r._length = 0.0;
    return r;
}

// Infinite cost and length, so any feasible route compares cheaper.
Route infeasibleRoute() {
    Route r;
    r._cost = kInfinity;
    r._length = kInfinity;
    return r;
}

}  // namespace

bool AnnealingSchedule::valid() const {
    // Requires finite positive temperatures and a ratio strictly between 0 and 1, so the cooling
    // loop always ends.
    return std::isfinite(initialTemperature) && initialTemperature > 0.0 && std::isfinite(finalTemperature) &&
           finalTemperature > 0.0 && std::isfinite(coolingRatio) && coolingRatio > 0.0 && coolingRatio < 1.0;
}

long long AnnealingSchedule::steps() const {
    if (!valid() || initialTemperature < finalTemperature) return 0;
    // A ratio just below 1 makes the count huge: it is then worked out rather than counted.
    const double estimate = std::log(finalTemperature / initialTemperature) / std::log(coolingRatio) + 1.0;
    // Large estimates are truncated rather than counted, and capped at 9e18 so they fit a long
    // long.
    if (!(estimate < 1e7)) return estimate < 9e18 ? static_cast<long long>(estimate) : 9000000000000000000LL;
    long long n = 0;
    for (double t = initialTemperature; t >= finalTemperature; t *= coolingRatio) ++n;
    return n;
}

std::mt19937& randomEngine() {
    // One engine shared by every unseeded run, seeded once on its first use.
    static std::mt19937 engine(clockMilliseconds());
    return engine;
}

namespace NetworkTool {

Route evaluateRoute(cNetwork& network, const std::vector<Node*>& stops, LegCache& cache, bool roundTrip,
                    std::vector<double>* legCosts) {
    // legCosts gets one entry per leg, including infinite entries after the route has become
    // infeasible, so its entries stay aligned with the legs. Example: stops [A,B,C] as a round
    // trip give A→B, B→C and C→A, which is three entries.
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
        // After the first infeasible leg, the chain stops growing, but costs are still recorded.
        if (!feasible) continue;
        if (chain.empty()) {
            chain = l.nodes;
        } else {
            // The first node of each leg is the last node of the chain, so it is skipped to avoid
            // a duplicate.
            chain.insert(chain.end(), l.nodes.begin() + 1, l.nodes.end());
        }
    }
    if (!feasible) return infeasibleRoute();
    return Route(chain, network._edges);
}

void swapAtId(std::vector<Node*>& list, int index, int direction) {
    const int n = static_cast<int>(list.size());
    // With fewer than two entries or an index out of range, the list is left as it is.
    if (n < 2 || index < 0 || index >= n) return;
    // At the two ends, a step outward wraps round by swapping the first and last entries.
    if (index == 0 && direction < 0) {
        std::swap(list.front(), list.back());
    } else if (index == n - 1 && direction > 0) {
        std::swap(list.back(), list.front());
    } else {
        std::swap(list[index], list[index + (direction < 0 ? -1 : 1)]);
    }
}

void randomReorder(std::vector<Node*>& list, int count, std::mt19937& engine) {
    // A count of zero, a negative count or one larger than the list means the whole list.
    if (count <= 0 || count > static_cast<int>(list.size())) count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i) {
        // engine() is at most 2^32−1, so u is in [0,1). The min still keeps j below count.
        const double u = engine() / 4294967296.0;
        const int j = std::min(count - 1, static_cast<int>(count * u));
        std::swap(list[i], list[j]);
    }
}

OrderProblem legProblem(cNetwork& network, Node* from, const std::vector<Node*>& points, Node* to,
                        LegCache& cache, Progress* progress, bool* stopped) {
    // Row -1 is the start: its costs to the points go to fromStart. Row s gives leg(s,j) and
    // toEnd[s]. Each row runs at most one search, and only if some target is not already cached.
    const int n = static_cast<int>(points.size());
    OrderProblem problem(n);
    if (stopped) *stopped = false;
    // Above 200 points, the legs with their node lists are not stored in the cache. Their costs
    // are read straight from the search, which bounds memory.
    const bool keep = points.size() <= kMaxCachedTablePoints;
    std::vector<Node*> targets(points);
    if (to) targets.push_back(to);
    for (int s = -1; s < n; ++s) {
        if (stopRequested(progress)) {
            if (stopped) *stopped = true;
            // On a stop, the table returned is only partly filled, and *stopped tells the caller.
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
            // The search runs lazily, at the first uncached target that differs from the source,
            // and serves every later target of the row.
            if (!searched) {
                searchFrom(network, source);
                searched = true;
            }
            if (keep) {
                costs[t] = cache.emplace(key, legFromSearch(network, source, target)).first->second.cost;
            } else {
                // A node still at DBL_MAX was not reached, so its cost is infinite.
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
        // The last target is `to`. Without one, the trip may end anywhere, so every point's cost
        // to the end is 0.
        if (s >= 0) problem.toEnd[s] = to ? costs[points.size()] : 0.0;
        // Example with n=3: the start row gives 25% and the last point's row gives 100%.
        setProgress(progress, double(s + 2) / double(n + 1) * 100.0);
    }
    return problem;
}

QString nodeNames(const std::vector<Node*>& nodes, int limit) {
    QStringList names;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Lists at most `limit` names, then "…". A null entry reads "no node".
        if (static_cast<int>(i) >= limit) {
            names << QStringLiteral("…");
            break;
        }
        names << (nodes[i] ? QString("node %1").arg(nodes[i]->_id) : QStringLiteral("no node"));
    }
    return names.join(", ");
}

QString leftOutText(const std::vector<QString>& names, const std::vector<LeftOutReason>& why,
                    const QString& noun) {
    // Indexed by the reason's value, so these five texts follow the enum order from left_unreached
    // to left_no_supplier.
    static const char* const reasons[] = {
        "cannot be reached from the base",
        "cannot return to the base",
        "nothing can be reached from them",
        "one-way streets keep them off the trip",
        "their supplier cannot be visited before them",
    };
    QStringList parts;
    for (int reason = left_unreached; reason <= left_no_supplier; ++reason) {
        QStringList listed;
        int count = 0;
        // Only entries present in both names and why are read.
        for (std::size_t i = 0; i < names.size() && i < why.size(); ++i) {
            if (why[i] != reason) continue;
            // At most six names per reason, then "…". Example: 8 unreachable points give "8
            // point(s) left out, cannot be reached from the base: " followed by six names and "…".
            if (++count <= 6) {
                listed << names[i];
            } else if (count == 7) {
                listed << QStringLiteral("…");
            }
        }
        if (count == 0) continue;
        parts << QString("%1 %2left out, %3: %4")
                     .arg(count)
                     .arg(noun.isEmpty() ? QString() : noun + " ")
                     .arg(reasons[reason])
                     .arg(listed.join(", "));
    }
    return parts.join("; ");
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
    // A search value not listed above adds no method part. The other parts are still joined with
    // "; ".
    if (!method.isEmpty()) parts << method + (result.provedBest ? ", proved best" : ", not proved best");
    if (!result.leftOut.empty()) {
        std::vector<QString> names;
        for (Node* n : result.leftOut) names.push_back(nodeNames({n}));
        parts << leftOutText(names, result.leftOutWhy, QStringLiteral("point(s)"));
    }
    if (!result.message.isEmpty()) parts << result.message;
    return parts.join("; ");
}

namespace {

std::vector<Node*> withStart(Node* start, const std::vector<Node*>& order) {
    std::vector<Node*> stops;
    stops.reserve(order.size() + 1);
    // evaluateRoute reads the first stop as the start, so it comes before the ordered points.
    stops.push_back(start);
    stops.insert(stops.end(), order.begin(), order.end());
    return stops;
}

std::vector<Node*> pointsInOrder(const std::vector<Node*>& points, const std::vector<int>& order) {
    std::vector<Node*> out;
    out.reserve(order.size());
    // Turns indices into nodes. The indices must be valid for `points`.
    for (int i : order) out.push_back(points[static_cast<std::size_t>(i)]);
    return out;
}

// `order` as indices of the whole problem, from indices into `set`.
std::vector<int> throughSet(const std::vector<int>& set, const std::vector<int>& order) {
    // Example: set [2,5,7] with order [1,0,2] gives [5,2,7].
    std::vector<int> out;
    out.reserve(order.size());
    for (int i : order) out.push_back(set[static_cast<std::size_t>(i)]);
    return out;
}

// Of the largest sets of points one trip can serve, the one whose greedy order is cheapest (the first
// on a tie), with that order in indices of the whole problem.
struct GreedyTrip {
    // Indices of the chosen set, empty when maximalTrips returns no set.
    std::vector<int> set;
    std::vector<int> order;
    bool proved = false;  // every largest set has at most one point, so the cheapest of them is best
};

GreedyTrip cheapestGreedyTrip(const OrderProblem& all, const TripGroups& groups) {
    const TripSets sets = maximalTrips(groups, {}, true, kMaxTripSets);
    GreedyTrip trip;
    double cheapest = kInfinity;
    bool first = true;
    // The proof needs the enumeration of sets to be complete, and every set to have at most one
    // point.
    trip.proved = sets.complete;
    for (const TripSet& set : sets.sets) {
        trip.proved = trip.proved && set.points.size() <= 1;
        const OrderProblem problem = chainProblem(all, groups, set.points);
        const std::vector<int> order = greedyOrder(problem);
        const double cost = orderCost(problem, order);
        // A strict `<` keeps the first of equal costs.
        if (first || cost < cheapest) {
            first = false;
            cheapest = cost;
            trip.set = set.points;
            trip.order = throughSet(set.points, order);
        }
    }
    return trip;
}

// The groups of the stops in `order` rise along it (so every leg can be travelled).
bool groupsRise(const std::vector<Node*>& order, const std::map<Node*, int, NodeOrder>& groupOf) {
    // Every node in `order` must have an entry in groupOf, since at() is used.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (groupOf.at(order[i - 1]) > groupOf.at(order[i])) return false;
    return true;
}

void annealing(cNetwork& network, Node* start, std::vector<Node*> order,
               const std::map<Node*, int, NodeOrder>& groupOf, bool roundTrip,
               const AnnealingSchedule& schedule, std::vector<Route>& routes, LegCache& cache,
               Progress* progress, QMutex* mutex, std::optional<std::uint32_t> seed, RoutingResult& result) {
    // With a seed, the shuffle below uses this engine too, so the whole run repeats exactly.
    // Without one, it uses the shared engine.
    std::mt19937 engine(seed ? *seed : clockMilliseconds());
    auto unit = [&engine] { return engine() / 4294967296.0; };
    const long long total = schedule.steps();
    qDebug() << "total tryal times " << total;
    randomReorder(order, 0, seed ? engine : randomEngine());
    // Where one-way streets fix the order of groups of points, the walk keeps them in that order:
    // every order it evaluates travels every leg.
    bool oneGroup = true;
    // With an empty groupOf this stays true, and no sort is done.
    for (const auto& entry : groupOf) oneGroup = oneGroup && entry.second == groupOf.begin()->second;
    // The stable sort keeps the shuffled order within each group and makes the groups rise along
    // the list, so the first order can travel every leg.
    if (!oneGroup)
        std::stable_sort(order.begin(), order.end(),
                         [&](Node* a, Node* b) { return groupOf.at(a) < groupOf.at(b); });
    std::map<std::vector<Node*>, Route, NodeListOrder> memo;
    // The start order counts as seen: the result is never dearer than it.
    Route best = evaluateRoute(network, withStart(start, order), cache, roundTrip, nullptr);
    if (!routeFeasible(best)) best = infeasibleRoute();
    // Because current starts infinite, the first finite candidate always passes the `>` test and
    // is accepted.
    Route current = infeasibleRoute();
    double t = schedule.initialTemperature;
    // The temperature is multiplied by the ratio after each step, and the loop ends once it drops
    // below final. So one step runs even when steps() is 0, and progress then shows 100.
    for (long long n = 0;; ++n) {
        if (stopRequested(progress)) {
            result.stopped = true;
            // A stop leaves result.best unset. routeOrder then publishes an empty route list.
            return;
        }
        const double u1 = unit();
        const double u2 = unit();
        const std::vector<Node*> kept = order;
        // u1 < 1, so the index is always in range. The wrap at the ends of swapAtId can move a
        // point from one end of the list to the other.
        swapAtId(order, static_cast<int>(u1 * order.size()), u2 > 0.5 ? 1 : -1);
        if (oneGroup || groupsRise(order, groupOf)) {
            const std::vector<Node*> stops = withStart(start, order);
            auto found = memo.find(stops);
            if (found == memo.end()) {
                // A long schedule visits ever new orders: the memo is emptied now and then to bound memory.
                if (memo.size() >= kMaxMemoRoutes) memo.clear();
                found = memo.emplace(stops, evaluateRoute(network, stops, cache, roundTrip, nullptr)).first;
            }
            const Route& candidate = found->second;
            // Publishes both the best route so far and the current candidate, so a viewer can show
            // them together.
            publish(routes, mutex, {best, candidate});
            bool accept = current._cost > candidate._cost;
            if (!accept) {
                const double delta = std::fabs(candidate._cost - current._cost);
                // Worse candidates are accepted with probability exp(-delta/t). Example: delta 10
                // gives about 0.905 at t=100 and about 4.5e-5 at t=1.
                const double p = std::isfinite(delta) ? std::exp(-delta / t)
                                                      : (current._cost == candidate._cost ? 1.0 : 0.0);
                accept = p > unit();
            }
            if (accept) {
                current = candidate;
            } else {
                order = kept;
            }
            // The best is tracked apart from acceptance, so a rejected move can still become the
            // best.
            if (best._cost > candidate._cost) best = candidate;
        } else {
            order = kept;  // the swap would cross a one-way step between groups
        }
        setProgress(progress, total > 0 ? double(n) / double(total) * 100.0 : 100.0);
        t *= schedule.coolingRatio;
        if (t < schedule.finalTemperature) break;
    }
    result.best = best;
    result.search = search_annealing;
    publish(routes, mutex, {best});
}

// The greedy trip, published point by point as it grows, back to the start at the end of a round trip.
void greedy(cNetwork& network, Node* start, const std::vector<Node*>& order, bool roundTrip,
            std::vector<Route>& routes, LegCache& cache, Progress* progress, QMutex* mutex,
            RoutingResult& result) {
    // Each step evaluates the whole prefix again from the cache. The closing leg is added
    // explicitly instead of through roundTrip.
    std::vector<Node*> visited{start};
    Route route = emptyRoute();
    result.search = search_greedy;
    for (Node* next : order) {
        if (stopRequested(progress)) {
            result.stopped = true;
            return;
        }
        visited.push_back(next);
        route = evaluateRoute(network, visited, cache, false, nullptr);
        publish(routes, mutex, {route});
        setProgress(progress, double(visited.size()) / double(order.size() + 1) * 100.0);
    }
    // A trip with no points stays at the start.
    if (roundTrip && visited.size() > 1) {
        visited.push_back(start);
        route = evaluateRoute(network, visited, cache, false, nullptr);
    }
    publish(routes, mutex, {route});
    result.best = route;
}

// Every order of up to kMaxPermutationPoints points, in lexicographic order of the points. An order
// counts as far as its legs can be travelled: the most points first, then the least cost (only
// finite costs are compared), the first of equals kept. Returns the points of the trip in order.
std::vector<int> everyOrder(const OrderProblem& problem, Progress* progress, bool& stopped) {
    // Starting from 0..n-1 in sorted order lets next_permutation visit all n! orders. total is n!
    // as a double and is only used for progress.
    const int n = problem.size;
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[i] = i;
    double total = 1.0;
    for (int i = 2; i <= n; ++i) total *= double(i);
    std::vector<int> best;
    int bestCount = 0;
    double bestCost = kInfinity;
    long long m = 0;
    do {
        // Checks for a stop every 1024 orders. On a stop, the best trip so far is returned.
        if (m % 1024 == 0) {
            if (stopRequested(progress)) {
                stopped = true;
                return best;
            }
            setProgress(progress, double(m) / double(total) * 100.0);
        }
        ++m;
        // The longest part of the order whose legs can be travelled and whose last point reaches the end.
        double sum = 0.0;
        int count = 0;
        double cost = kInfinity;
        int trip = 0;
        for (int k = 0; k < n; ++k) {
            const double leg = k == 0 ? problem.fromStart[order[0]] : problem.leg(order[k - 1], order[k]);
            // A leg that cannot be travelled ends the prefix. The trip is the longest part whose
            // end leg is finite. Example: fromStart[a]=1, a→b infinite and toEnd[a]=2 give a trip
            // of 1 point costing 3.
            if (!(leg < kInfinity)) break;
            sum += leg;
            ++count;
            const double end = sum + problem.toEnd[order[k]];
            if (end < kInfinity) {
                trip = count;
                cost = end;
            }
        }
        // A trip of 0 points is never kept, so the result is empty when no point can be reached
        // and returned from.
        if (trip == 0 || trip < bestCount) continue;
        if (trip > bestCount || cost < bestCost) {
            bestCount = trip;
            bestCost = cost;
            best.assign(order.begin(), order.begin() + trip);
        }
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

// The permutation method: of the trips that serve the most points, the cheapest; exact while that
// fits, else the greedy order of each largest set improved by local search.
OrderSearch cheapestTrip(const OrderProblem& all, const TripGroups& groups, const std::vector<int>& usable,
                         Progress* progress, RoutingResult& result) {
    // The size of the restricted problem picks the tier: every order up to kMaxPermutationPoints,
    // exactTrip up to kMaxExactOrderPoints, and local search above that. In the local tier,
    // found.proved stays at its default.
    OrderSearch found;
    const OrderProblem problem = restrictProblem(all, usable);
    if (problem.size <= kMaxPermutationPoints) {
        found.order = everyOrder(problem, progress, found.stopped);
        found.proved = true;
        result.search = search_every_order;
    } else if (problem.size <= kMaxExactOrderPoints) {
        found = exactTrip(problem, progress);
        result.search = search_held_karp;
    } else {
        const TripSets sets = maximalTrips(groups, {}, true, kMaxTripSets);
        result.search = search_local;
        bool first = true;
        for (const TripSet& set : sets.sets) {
            // Local search has a time budget: about a second in all.
            const OrderProblem chain = chainProblem(all, groups, set.points);
            const OrderSearch improved =
                improveOrder(chain, greedyOrder(chain), 1.0 / double(sets.sets.size()), progress);
            if (improved.stopped || stopRequested(progress)) {
                found.stopped = true;
                return found;
            }
            if (first || improved.cost < found.cost) {
                first = false;
                found.cost = improved.cost;
                found.order = throughSet(set.points, improved.order);
            }
        }
        return found;  // already in indices of the whole problem
    }
    // The first two tiers index into the restricted problem, so their orders are mapped back
    // through `usable`.
    found.order = throughSet(usable, found.order);
    return found;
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
    // Clears the shared routes first, so a viewer never shows the previous run's routes.
    publish(routes, mutex, {});
    setProgress(progress, 0.0);
    if (!start) {
        result.message = "no start node";
        return result;
    }
    if (method == routing_annealing && !schedule.valid()) {
        result.message = "invalid annealing schedule";
        return result;
    }
    std::vector<Node*> list(points.begin(), points.end());
    // Null nodes are removed before the table is built, so list indices and problem indices match.
    // They follow the set's NodeOrder.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    bool stopped = false;
    const OrderProblem all =
        legProblem(network, start, list, roundTrip ? start : nullptr, cache, progress, &stopped);
    if (stopped) {
        result.stopped = true;
        publish(routes, mutex, {});
        return result;
    }
    // One-way streets: the points no trip can take, and the groups that fix the order of the rest.
    const TripGroups groups = tripGroups(all);
    std::vector<int> usable;
    // Points with a negative group are not usable. They can only be left out.
    for (int i = 0; i < all.size; ++i)
        if (groups.group[i] >= 0) usable.push_back(i);
    std::vector<int> trip;
    if (method == routing_greedy || method == routing_annealing) {
        const GreedyTrip chosen = cheapestGreedyTrip(all, groups);
        trip = chosen.set;
        if (method == routing_greedy) {
            greedy(network, start, pointsInOrder(list, chosen.order), roundTrip, routes, cache, progress,
                   mutex, result);
        } else {
            std::map<Node*, int, NodeOrder> groupOf;
            for (int p : chosen.set)
                groupOf[list[static_cast<std::size_t>(p)]] = groups.group[static_cast<std::size_t>(p)];
            annealing(network, start, pointsInOrder(list, chosen.set), groupOf, roundTrip, schedule, routes,
                      cache, progress, mutex, seed, result);
        }
        // For greedy and annealing, the result is proved best only in the case that
        // cheapestGreedyTrip proves.
        result.provedBest = chosen.proved;
    } else {
        const OrderSearch found = cheapestTrip(all, groups, usable, progress, result);
        // A stop requested after the search ended is also treated as stopped, and nothing is
        // published except the empty list.
        if (found.stopped || stopRequested(progress)) {
            result.stopped = true;
        } else {
            trip = found.order;
            result.provedBest = found.proved;
            result.best = evaluateRoute(network, withStart(start, pointsInOrder(list, trip)), cache,
                                        roundTrip, nullptr);
            publish(routes, mutex, {result.best});
        }
    }
    if (result.stopped) {
        publish(routes, mutex, {});
        return result;
    }
    // Name every point left out, and why.
    std::vector<char> onTrip(list.size(), 0);
    for (int p : trip) onTrip[static_cast<std::size_t>(p)] = 1;
    for (int i = 0; i < all.size; ++i) {
        if (onTrip[static_cast<std::size_t>(i)]) continue;
        const int g = groups.group[static_cast<std::size_t>(i)];
        LeftOutReason why = left_off_trip;
        // The reasons are checked in this order. A point that cannot be reached from the start is
        // reported as unreachable, whatever its group.
        if (!(all.fromStart[i] < kInfinity)) {
            why = left_unreached;
        } else if (g < 0) {
            why = left_no_return;
        } else if (groups.isSink(g) && groups.members[static_cast<std::size_t>(g)].size() == 1) {
            why = left_dead_end;
        }
        result.leftOut.push_back(list[static_cast<std::size_t>(i)]);
        result.leftOutWhy.push_back(why);
    }
    const qint64 ms = timer.elapsed();
    // The elapsed time is split into minutes, seconds and milliseconds for the debug log.
    qDebug() << "Routing path found: " << ms / 60000 << "min" << (ms / 1000) % 60 << "s" << ms % 1000 << "ms";
    return result;
}

}  // namespace NetworkTool
