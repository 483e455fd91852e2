#pragma once

// The k-shortest and buffered route search: for one pair, and on a tree toward one destination
// shared by many origins; and what can cut such a search short.

#include <cstddef>
#include <functional>
#include <set>
#include <vector>

#include "route.h"
#include "subtrack.h"

class cNetwork;
class Node;
class Progress;
class QMutex;

namespace NetworkTool {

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
// network. The overload with an outcome (below) also tells what cut the search short.
void kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k, double buffer,
                    std::vector<Route>& routes, Progress* progress, QMutex* mutex);
// The same without progress and lock, returning the routes.
std::vector<Route> kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k,
                                  double buffer);

// Number of distinct costs of an ordered route set: walking it in order, a route counts when its cost
// differs by more than 0.01 from the previous counted cost (the first route always counts).
// `lastCost` (optional) receives the cost of the last route, 0 for an empty set.
int countDistinctCosts(const std::set<Route>& routes, double* lastCost);

// What ended a route search before it had every route it was asked for.
struct KShortestOutcome {
    // More routes qualified than the search keeps (kMaxEqualCostPaths): the first ones are kept.
    bool routeCap = false;
    // The candidate limit (SubtrackStructure::kMaxCandidates) ended the enumeration: further routes
    // were not looked at.
    bool candidateCap = false;
    bool cut() const { return routeCap || candidateCap; }
};

// What one thread keeps for its route searches, one after another: the memory of the candidates, and
// a call made after every kTickCandidates candidates of one search (to show that a long search moves).
struct KShortestWork {
    static constexpr std::size_t kTickCandidates = 4096;
    CandidatePool pool;
    std::function<void()> tick;
};

// kShortestPaths that also tells what cut it short (`outcome` optional).
void kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k, double buffer,
                    std::vector<Route>& routes, Progress* progress, QMutex* mutex, KShortestOutcome* outcome);

// The routes of kShortestPaths from `origin` (a node number of the tree's graph) to the tree's
// destination, on a tree that other origins (also on other threads) may share. Writes nothing into the
// network. `progress` (optional) receives 0..100; `stop` (optional) is checked for a stop request
// before each candidate, after which the search ends early and `routes` keeps what was found so far.
// `mutex` (optional) guards every change of `routes`; `verbose` prints the search's console lines.
// `work` (optional; one search at a time) holds the candidates and is told of a long search.
void kShortestRoutes(const SubtrackTree& tree, int origin, int rank_k, double buffer,
                     std::vector<Route>& routes, Progress* progress, const Progress* stop, QMutex* mutex,
                     KShortestOutcome* outcome, bool verbose = false, KShortestWork* work = nullptr);

}  // namespace NetworkTool
