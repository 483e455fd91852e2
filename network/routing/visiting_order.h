#pragma once

// Visiting orders over a table of leg costs: the cheapest order in which to visit n points on a path
// from a fixed start to a fixed end. Exact by dynamic programming over the subsets of points
// (Held–Karp) while its table fits a fixed memory budget; above that, the greedy order improved by
// local search (segment reversal and segment moves), which never returns an order dearer than the
// one it started from. Some points may have to come after others (a supplier before its orders).
//
// One-way streets can make legs impossible. Leg costs are shortest-path costs, so reaching is
// transitive: the points fall into groups whose points reach one another, and a trip that travels
// every leg visits whole groups along a chain, each group reaching the next (TripGroups). Which
// points one trip can serve, and why the others cannot be served with them, follows from that.

#include <cstddef>
#include <vector>

class Progress;

struct OrderProblem {
    int size = 0;                          // points 0 … size − 1
    std::vector<double> fromStart;         // the leg start → i (+infinity when it cannot be travelled)
    std::vector<double> toEnd;             // the leg i → end; all 0 when the path ends at its last point
    std::vector<double> between;           // size × size: the leg i → j at [i × size + j]
    std::vector<std::vector<int>> before;  // before[j]: the points that must be visited before j

    // A problem of `n` points with every leg +infinity, nothing to come back to and no constraint.
    explicit OrderProblem(int n = 0);
    double leg(int i, int j) const { return between[static_cast<std::size_t>(i) * size + j]; }
    double& leg(int i, int j) { return between[static_cast<std::size_t>(i) * size + j]; }
    bool constrained() const;
};

struct OrderSearch {
    std::vector<int> order;  // every point once (exactTrip: the points of the trip, each once)
    double cost = 0.0;       // orderCost of the order
    bool proved = false;     // no other order is cheaper
    bool stopped = false;    // a stop was requested: the order is not complete
};

namespace NetworkTool {

// The memory the exact search may take; the largest point count whose table fits it.
constexpr std::size_t kExactOrderMemory = std::size_t(64) << 20;
constexpr int exactOrderLimit() {
    int n = 1;
    // A table entry holds a cost (8 bytes) and the previous point (1 byte) per subset and last point.
    while (n < 24 && (std::size_t(1) << (n + 1)) * std::size_t(n + 1) * 9 <= kExactOrderMemory) ++n;
    return n;
}
constexpr int kMaxExactOrderPoints = exactOrderLimit();

// At most this many of the largest sets of points that one trip can serve are searched each.
constexpr int kMaxTripSets = 16;

// start → order[0] → … → order[n−1] → end, summed in that order; +infinity when a leg is.
double orderCost(const OrderProblem& problem, const std::vector<int>& order);

// The problem over the points `keep` (in that order; point i of the result is keep[i]). Constraints
// on points left out are dropped.
OrderProblem restrictProblem(const OrderProblem& problem, const std::vector<int>& keep);

// Every point once, and each after the points it must follow.
bool orderAllowed(const OrderProblem& problem, const std::vector<int>& order);

// The cheapest allowed order (Held–Karp), for at most kMaxExactOrderPoints points. When no order
// avoids an untravelled leg, the cost is +infinity. Checks for a stop between subsets.
OrderSearch exactOrder(const OrderProblem& problem, Progress* progress);

// Among all sets of points and all their orders that travel every leg (and reach the end, when there
// is one), the ones with the most points, and of those the cheapest (Held–Karp over every subset), for
// at most kMaxExactOrderPoints points. A point whose constraints cannot be met is never visited.
// Infinite costs are never compared: an order through an untravelled leg is not a trip.
OrderSearch exactTrip(const OrderProblem& problem, Progress* progress);

// From the start, always the cheapest next point that may come next (the first in point order on a
// tie, the first allowed one when none can be reached).
std::vector<int> greedyOrder(const OrderProblem& problem);

// Improves `order` by reversing and moving segments (first improvement, until no move helps or
// `seconds` have passed). The result is never dearer than `order`; proved is false.
OrderSearch improveOrder(const OrderProblem& problem, std::vector<int> order, double seconds,
                         Progress* progress);

}  // namespace NetworkTool

// How untravelled legs split the points of a problem (see the top of this file).
struct TripGroups {
    // Per point: its group, or −1 when no trip can take it (the start does not reach it, or it does
    // not reach the end). Groups are numbered so that a group reaches only groups of higher numbers.
    std::vector<int> group;
    int count = 0;
    // reaches[a × count + b]: the points of group a reach those of group b (a ≠ b).
    std::vector<char> reaches;
    std::vector<std::vector<int>> members;  // the points of each group, in point order

    bool groupReaches(int a, int b) const { return reaches[static_cast<std::size_t>(a) * count + b] != 0; }
    // No point of another group can be reached from the group.
    bool isSink(int g) const;
};

// A set of points that one trip can serve whole (its groups along a chain), in point order.
struct TripSet {
    std::vector<int> points;
    int weight = 0;  // the sum of the points' weights
};

struct TripSets {
    std::vector<TripSet> sets;  // heaviest first
    bool complete = true;       // every set of the asked kind is listed
};

namespace NetworkTool {

TripGroups tripGroups(const OrderProblem& problem);

// The sets of points that one trip can serve with every leg travelled and that no further point can
// join (chains of groups from a group that no other group reaches to one that reaches none), heaviest
// first by `weight` (per point; every point weighs 1 when it is empty), at most `limit` of them. With
// largestOnly, only the heaviest sets. No usable point: one empty set.
TripSets maximalTrips(const TripGroups& groups, const std::vector<int>& weight, bool largestOnly, int limit);

// `problem` restricted to the points of `set` (as restrictProblem), with each point to come after
// the points of the group before its own on the chain: the orders it allows travel every leg.
OrderProblem chainProblem(const OrderProblem& problem, const TripGroups& groups, const std::vector<int>& set);

}  // namespace NetworkTool
