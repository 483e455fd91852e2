#pragma once

// The k-shortest and buffered route search on a tree toward one destination shared by many origins,
// and what can cut such a search short. kShortestPaths (network_tool.h) is the same search for one
// pair.

#include <functional>
#include <vector>

#include "route.h"
#include "subtrack.h"

class cNetwork;
class Node;
class Progress;
class QMutex;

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

// What one thread keeps for its route searches, one after another: the memory of the candidates, and
// a call made after every kTickCandidates candidates of one search (to show that a long search moves).
struct KShortestWork {
    static constexpr std::size_t kTickCandidates = 4096;
    CandidatePool pool;
    std::function<void()> tick;
};

// kShortestPaths (network_tool.h) that also tells what cut it short (`outcome` optional).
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
