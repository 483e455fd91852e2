#pragma once

// The k-shortest and buffered route search on a tree toward one destination shared by many origins,
// and what can cut such a search short. kShortestPaths (network_tool.h) is the same search for one
// pair.

#include <vector>

#include "route.h"

class cNetwork;
class Node;
class Progress;
class QMutex;
class SubtrackTree;

namespace NetworkTool {

// What ended a route search before it had every route it was asked for.
struct KShortestOutcome {
    // More routes qualified than the search keeps (kMaxEqualCostPaths): the first ones are kept.
    bool routeCap = false;
    // The candidate limit (SubtrackStructure::kMaxCandidates) ended the enumeration: further routes
    // were not looked at.
    bool candidateCap = false;
    bool cut() const { return routeCap || candidateCap; }
};

// kShortestPaths (network_tool.h) that also tells what cut it short (`outcome` optional).
void kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k, double buffer,
                    std::vector<Route>& routes, Progress* progress, QMutex* mutex, KShortestOutcome* outcome);

// The routes of kShortestPaths from `origin` (a node number of the tree's graph) to the tree's
// destination, on a tree that other origins (also on other threads) may share. Writes nothing into the
// network. `progress` (optional) receives 0..100; `stop` (optional) is checked for a stop request,
// after which the search ends early and `routes` keeps what was found so far. `mutex` (optional)
// guards every change of `routes`; `verbose` prints the search's console lines.
void kShortestRoutes(const SubtrackTree& tree, int origin, int rank_k, double buffer,
                     std::vector<Route>& routes, Progress* progress, const Progress* stop, QMutex* mutex,
                     KShortestOutcome* outcome, bool verbose = false);

}  // namespace NetworkTool
