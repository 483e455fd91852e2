#pragma once

// The NetworkTool namespace: free functions over a cNetwork. This header holds the whole-network
// resets and the k-shortest path search; the other searches, builders and measures have headers of
// their own.

#include <cstddef>
#include <set>
#include <vector>

#include "route.h"

class cNetwork;
class Node;
class Progress;
class QMutex;

namespace NetworkTool {

void clearPickFlags(cNetwork& network);
void resetPassCounts(cNetwork& network);
void setDisplayValues(cNetwork& network, bool full);
// _value := _layer_values[index] on every node that has such a value, when index is below the size
// of the first node's list.
void showNodeValues(int index, cNetwork& network);
// _value := layerValue(index) (0 where none is stored) on every node, when 0 <= index < layerCount
// (the number of element layers); otherwise nothing changes.
void showNodeValues(int index, cNetwork& network, int layerCount);

// The buffered route search ends when it has found this many routes.
constexpr std::size_t kMaxBufferedRoutes = 300;

// The cheapest routes from `origin` to `destination` and the routes above them, appended to `routes`
// (which is emptied first) cheapest first, the equally cheapest ones leading:
//  - buffer > 0: every route whose cost lies within `buffer` above the cheapest (rank_k is ignored),
//    at most kMaxBufferedRoutes of them;
//  - otherwise rank_k > 1: the routes whose costs are among the rank_k cheapest distinct costs
//    (costs within 0.01 of each other count as one), at most kMaxEqualCostPaths (search.h) of them;
//  - otherwise only the equally cheapest routes.
// A route never uses an edge twice (it may pass a node twice), reaches the destination only at its
// end, and appears once; equally cheap routes all appear, whatever their numbers of edges. An
// unreachable destination, or a destination equal to the origin, yields no route. Every change of
// `routes` is made while holding `mutex` when one is given (the view may draw the list while the
// search runs); the mutex is not held while searching.
// `progress` (optional) receives 0..100; after a stop request the search ends early and `routes`
// keeps what was found so far. Writes nothing into the nodes: the search runs on a snapshot of the
// network. k_shortest.h tells what cut a search short.
void kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k, double buffer,
                    std::vector<Route>& routes, Progress* progress, QMutex* mutex);
// The same without progress and lock, returning the routes.
std::vector<Route> kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k,
                                  double buffer);

// Number of distinct costs of an ordered route set: walking it in order, a route counts when its cost
// differs by more than 0.01 from the previous counted cost (the first route always counts).
// `lastCost` (optional) receives the cost of the last route, 0 for an empty set.
int countDistinctCosts(const std::set<Route>& routes, double* lastCost);

}  // namespace NetworkTool
