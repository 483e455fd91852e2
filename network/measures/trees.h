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

// The union of the length-shortest paths between every pair of `nodes`: one search from each node
// (on the measure threads), walked back from the later nodes of the set. False when stopped (edges
// then empty).
bool fullGraph(cNetwork& network, const std::set<Node*, NodeOrder>& nodes, Progress* progress,
               std::vector<Edge*>& edges);

// One joining step of the spanning tree: `to` joined to the tree at `from` by a path of `length`.
struct TreeJoin {
    Node* from;
    Node* to;
    double length;
};

// A spanning tree over the terminals by Prim's rule on shortest-path lengths, from the first terminal;
// each joining step adds the edges of a length-shortest path from the tree terminal to the joined
// one. Built from one search from all terminals and the links between their regions, so its joining
// steps add up to the length of Prim's tree over all pairs, and they are the same steps wherever
// Prim's rule meets no tie. Unreachable terminals are never joined. Fewer than two terminals give no
// edge. `joins` (optional) receives the joining steps in order. False when stopped (edges then empty).
bool MST(cNetwork& network, const std::set<Node*, NodeOrder>& terminals, Progress* progress,
         std::vector<Edge*>& edges, std::vector<TreeJoin>* joins = nullptr);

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
