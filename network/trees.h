#pragma once

// Connecting picked nodes through the street network (complete graph, spanning tree, branched tree)
// and the longest return cycles from a start node.
//
// The edge results are sets of edges in creation order, not paths; edgeSetPaths splits such a set
// into paths for the view, the tables and the agents.

#include <cstddef>
#include <set>
#include <vector>

#include "creation_order.h"

class cNetwork;
class Edge;
class Node;
class Progress;

namespace NetworkTool {

using EdgeSet = std::set<Edge*, EdgeOrder>;

// The union of the length-shortest paths between every pair of `nodes`. False when stopped (edges
// then empty).
bool fullGraph(cNetwork& network, const std::set<Node*, NodeOrder>& nodes, Progress* progress,
               std::vector<Edge*>& edges);

// A spanning tree over the terminals by Prim's rule on shortest-path lengths; each joining step adds
// the edges of the length-shortest path from the tree node to the joined terminal. Unreachable
// terminals are never joined. Fewer than two terminals give no edge.
bool MST(cNetwork& network, const std::set<Node*, NodeOrder>& terminals, Progress* progress,
         std::vector<Edge*>& edges);

// The complete graph of the selected nodes, a spanning tree over its nodes, then the leaves that were
// not selected pruned edge by edge.
bool branchedMST(cNetwork& network, const std::set<Node*, NodeOrder>& selected, Progress* progress,
                 std::vector<Edge*>& edges);

// True when `node` is an end of exactly one edge of the set (a loop counts twice).
bool isLeafNode(const EdgeSet& edges, const Node* node);

// The edge set as paths: maximal chains through nodes that touch exactly two edges of the set, each
// running between nodes where the set branches or ends; a closed ring becomes one path of its own.
std::vector<std::vector<Edge*>> edgeSetPaths(const std::vector<Edge*>& edges);

// The most tree nodes the return-path search holds (about 150 MB).
constexpr std::size_t kMaxReturnPathTreeNodes = 1000000;

// The longest cycles that leave `start` over distinct nodes and return to it, each as a node sequence
// start ... start, a cycle and its reverse kept once. Edges are taken in both directions whatever their
// state or costs; loops are skipped. A cycle may close once its length reaches M − buffer, M being
// the number of nodes connected with the start (never when buffer ≥ M). The search grows level by
// level and stops when its tree would hold more than `maxTreeNodes` nodes: `bounded` (optional) then
// becomes true and the cycles closed so far are returned.
std::vector<std::vector<Node*>> hamiltonianPath(cNetwork& network, Node* start, int buffer,
                                                Progress* progress, bool* bounded = nullptr,
                                                std::size_t maxTreeNodes = kMaxReturnPathTreeNodes);

}  // namespace NetworkTool
