#pragma once

// Connecting picked nodes through the street network (complete graph, spanning tree, branched tree).
// The longest return cycles from a start node are in return_paths.h.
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

}  // namespace NetworkTool
