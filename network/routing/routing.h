#pragma once

// Visiting-order routing: the order in which to visit a set of points from a start node, and the
// network route through them in that order. Leg costs are kept in a leg cache of their own; a leg
// that cannot be travelled costs +infinity and makes every order that uses it infeasible.

#include <QMutex>
#include <QString>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "creation_order.h"
#include "route.h"
#include "visiting_order.h"

class cNetwork;
class Node;
class Progress;

// One leg between two stops: its cost (+infinity when the end cannot be reached) and its nodes from
// the start to the end ({from} for a leg to the same node, empty when unreachable).
struct RouteLeg {
    double cost = std::numeric_limits<double>::infinity();
    std::vector<Node*> nodes;
    bool reachable() const { return cost < std::numeric_limits<double>::infinity(); }
};

struct NodePairOrder {
    bool operator()(const std::pair<Node*, Node*>& a, const std::pair<Node*, Node*>& b) const {
        NodeOrder less;
        if (less(a.first, b.first)) return true;
        if (less(b.first, a.first)) return false;
        return less(a.second, b.second);
    }
};

// Legs found so far, keyed by {from, to}. Emptied whenever costs, weights or on/off states change.
using LegCache = std::map<std::pair<Node*, Node*>, RouteLeg, NodePairOrder>;

// The cooling schedule of the annealing search.
struct AnnealingSchedule {
    double initialTemperature = 1000.0;
    double finalTemperature = 0.01;
    double coolingRatio = 0.99;
    // A finite positive start, a positive final temperature and a ratio strictly between 0 and 1.
    bool valid() const;
    // The number of temperatures T0, T0 r, T0 r², … not below the final one (0 when T0 is below it).
    long long steps() const;
};

// The process-wide engine of the random start orders, seeded once from the clock's milliseconds.
std::mt19937& randomEngine();

namespace NetworkTool {

// The permutation method tries every order up to this many points; above it the same optimum comes
// from Held–Karp (up to kMaxExactOrderPoints), and above that from local search started from the
// greedy order.
constexpr int kMaxPermutationPoints = 9;

enum RoutingMethod { routing_permutations = 0, routing_annealing = 1, routing_greedy = 2 };

// What found the order.
enum RoutingSearch {
    search_none = 0,
    search_every_order,  // every order tried
    search_held_karp,    // dynamic programming over subsets of points
    search_local,        // the greedy order improved by segment reversals and moves
    search_annealing,    // "by SA"
    search_greedy,       // "by PRIM", or a trip cut short where the rest cannot be reached
};

// The route through `stops` in order (and back to the first with roundTrip). Fewer than two stops give
// an empty route of cost 0. When a leg cannot be travelled the result is infeasible: no nodes and
// _cost +infinity. Leg costs (+infinity for unreachable legs) go to legCosts when given.
Route evaluateRoute(cNetwork& network, const std::vector<Node*>& stops, LegCache& cache, bool roundTrip,
                    std::vector<double>* legCosts);

// True when `route` came from evaluateRoute with every leg reachable.
inline bool routeFeasible(const Route& route) {
    return route._cost < std::numeric_limits<double>::infinity();
}

// Swaps list[index] with its neighbour in `direction` (+1 or −1), wrapping at both ends.
void swapAtId(std::vector<Node*>& list, int index, int direction);

// Shuffles the first `count` entries (0: the whole list): entry i swaps with entry int(count × u).
void randomReorder(std::vector<Node*>& list, int count, std::mt19937& engine);
inline void randomReorder(std::vector<Node*>& list, int count) { randomReorder(list, count, randomEngine()); }

// Why a trip leaves a point (or a mission) out.
enum LeftOutReason {
    left_unreached = 0,  // the base cannot reach it
    left_no_return,      // the base cannot be reached from it (round trips)
    left_dead_end,       // nothing can be reached from it, and the trip ends at another such point
    left_off_trip,       // one-way streets: no trip serves it together with the points it serves
    left_no_supplier,    // an order whose supplier the trip cannot visit before it
};

struct RoutingResult {
    Route best;                             // the route published last (empty when nothing was found)
    std::vector<Node*> leftOut;             // points the route leaves out, in point order
    std::vector<LeftOutReason> leftOutWhy;  // why, entry by entry
    bool stopped = false;                   // the search was stopped: nothing was published
    int method = 0;                         // the method asked for
    int search = search_none;               // what found the order (RoutingSearch)
    bool provedBest = false;  // no trip serves more of the points, and none of as many is cheaper
    QString message;          // why the result is not a full visiting route, empty otherwise
};

// "Held-Karp, proved best", "local search from the greedy order, not proved best", … followed by the
// points left out and why, and any other message: the tail of the routing status text.
QString describeRouting(const RoutingResult& result);

// "node 12, node 40" (at most `limit` names, then "…").
QString nodeNames(const std::vector<Node*>& nodes, int limit = 6);

// "2 point(s) left out, cannot be reached from the base: node 5, node 7; 1 point(s) left out,
// nothing can be reached from them: node 9": the entries by reason (in the order of the reasons),
// at most six names each. `noun` comes before "left out" ("point(s)", or empty).
QString leftOutText(const std::vector<QString>& names, const std::vector<LeftOutReason>& why,
                    const QString& noun);

// The leg costs between `from`, the points and `to` (null: the path ends at its last point), with
// one search per leg start that the cache cannot serve. The legs go into the cache as well unless
// there are so many points that their node lists would take too much memory. `stopped` is set when
// a stop was requested; the problem is then incomplete.
OrderProblem legProblem(cNetwork& network, Node* from, const std::vector<Node*>& points, Node* to,
                        LegCache& cache, Progress* progress, bool* stopped);

// Finds a visiting order of `points` from `start` and publishes its route into `routes` (under the
// mutex when given). Where one-way streets keep some points off every trip that serves the others,
// the route serves as many points as one trip can (a round trip only those that can return to the
// start) and names the others with the reason. `seed` fixes the annealing draws; without it they are seeded
// from the clock.
RoutingResult routeOrder(cNetwork& network, Node* start, const std::set<Node*, NodeOrder>& points,
                         bool roundTrip, int method, const AnnealingSchedule& schedule,
                         std::vector<Route>& routes, LegCache& cache, Progress* progress, QMutex* mutex,
                         std::optional<std::uint32_t> seed = std::nullopt);

}  // namespace NetworkTool
