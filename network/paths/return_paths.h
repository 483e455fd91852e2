#pragma once

// The longest return cycles from a start node: paths that leave the start over distinct nodes and come
// back to it. A cycle through every node connected with the start is a Hamiltonian cycle.

#include <cstddef>
#include <cstdint>
#include <vector>

class cNetwork;
class Node;
class Progress;

namespace NetworkTool {

// The work the search may do (edges looked at), a few seconds; then it ends with the longest cycles
// found so far.
constexpr std::uint64_t kReturnPathBudget = 2000000000;
// At most this many of the longest cycles are kept (the first found).
constexpr std::size_t kMaxReturnPathCycles = 10;

// How the search ended.
struct ReturnPathOutcome {
    // Every path from the start was looked at (or passed over as unable to beat the longest found):
    // the returned cycles are longest, and no cycle at all means that none can close.
    bool complete = false;
    // No cycle can be longer than the returned ones: the search was complete, or their length reached
    // the most a cycle through the start can have (every node of its largest biconnected piece, or of
    // a piece whose streets join two alternating sets of nodes, as in a grid, twice the smaller set).
    bool provedLongest = false;
    // The work budget ended the search.
    bool budgetSpent = false;
    // Nodes of each returned cycle, the start counted at both ends (0 without a cycle).
    int length = 0;
    // As many cycles are kept as may be: more equally long ones may exist (once the list is full the
    // search looks only for longer ones).
    bool moreCycles = false;
    // The fewest nodes a cycle must have to close (the start counted twice); 0 when none can close.
    int shortestClosing = 0;
    // The number of nodes connected with the start (the start included).
    int connected = 0;
};

// The longest cycles that leave `start` over distinct nodes and return to it, each as a node sequence
// start ... start, a cycle and its reverse kept once, at most kMaxReturnPathCycles of them in the order
// found. Edges are taken in both directions whatever their state or costs; loops are skipped. A cycle
// may close once its length reaches M - buffer, M being the number of nodes connected with the start
// (never when buffer >= M); two nodes close over their one edge. The search runs depth first within
// `budget` units of work and keeps the longest cycles found; `outcome` (optional) tells whether they
// are proved longest. A stop request ends it at once with no cycle.
std::vector<std::vector<Node*>> hamiltonianPath(cNetwork& network, Node* start, int buffer,
                                                Progress* progress, ReturnPathOutcome* outcome = nullptr,
                                                std::uint64_t budget = kReturnPathBudget);

}  // namespace NetworkTool
