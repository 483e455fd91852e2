#pragma once

// Visiting orders over a table of leg costs: the cheapest order in which to visit n points on a path
// from a fixed start to a fixed end. Exact by dynamic programming over the subsets of points
// (Held–Karp) while its table fits a fixed memory budget; above that, the greedy order improved by
// local search (segment reversal and segment moves), which never returns an order dearer than the
// one it started from. Some points may have to come after others (a supplier before its orders).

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
    std::vector<int> order;  // every point once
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

// From the start, always the cheapest next point that may come next (the first in point order on a
// tie, the first allowed one when none can be reached).
std::vector<int> greedyOrder(const OrderProblem& problem);

// Improves `order` by reversing and moving segments (first improvement, until no move helps or
// `seconds` have passed). The result is never dearer than `order`; proved is false.
OrderSearch improveOrder(const OrderProblem& problem, std::vector<int> order, double seconds,
                         Progress* progress);

}  // namespace NetworkTool
