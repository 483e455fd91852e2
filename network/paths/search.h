#pragma once

#include <cstddef>
#include <vector>

class cNetwork;
class Edge;
class Node;
class Progress;

// The single-source search over the street graph and the readers of its result. A search leaves its
// result in the nodes (_distance, _parent, _parents, _search_root, _settled and optionally
// _radial_pos, _value, _pass_count) and overwrites the previous search's state.
namespace NetworkTool {

// At most this many equal-cost paths are enumerated for one destination.
constexpr std::size_t kMaxEqualCostPaths = 10000;

// Shortest paths from `source` over the active nodes and edges. Returns the furthest distance with
// reportFurthest, else 0 (also when no node is active); DBL_MAX for a null source.
//  - reportFurthest: _value := _distance / norm on reached active nodes, -1 (no value) elsewhere;
//    the furthest distance is taken over the reached nodes.
//  - radial: _radial_pos := source + unit direction toward the node * its distance (unreached
//    nodes stay at their own position).
//  - collectTies: _parents := the neighbours K with |cost(K->I) + d(K) - d(I)| < tieTolerance that
//    are nearer than I or are its _parent.
//  - useLength: relax with each edge's _length in both directions.
//  - countPasses: each node gains the number of reached nodes whose predecessor chain passes through
//    it (degree-2 nodes only with includeDegree2).
double dijkstra(Node* source, cNetwork& network, bool reportFurthest, bool radial, bool useGivenNorm,
                double givenNorm, double tieTolerance, bool collectTies, bool useLength, bool countPasses,
                bool includeDegree2);

double dijkstraSimple(Node* source, cNetwork& network, bool reportFurthest, bool radial, bool useLength);

// Costs of travelling from every node of the target's group to `target`; _parent points to the next
// node on the way. Requires current group labels.
void dijkstraTo(Node* target, cNetwork& network);

// The edges of the predecessor path from the search source to `node`, source end first; empty for the
// source itself, for unreached nodes and for a broken predecessor chain.
std::vector<Edge*> tracePath(Node* node, cNetwork& network);

// After dijkstraTo: the nodes of the path from `node` along _parent to the search's target, `node`
// first; empty for the target itself, for unreached nodes and for a broken chain.
std::vector<Node*> tracePathToTarget(Node* node, cNetwork& network);

// The equal-cost node sequences from the source to `node` through _parents (those with the most
// edges), source first; empty for the source and for unreached nodes. At most kMaxEqualCostPaths.
// With a progress whose stop is requested, the enumeration ends early and returns nothing.
std::vector<std::vector<Node*>> traceAllNodePaths(Node* node, const Progress* progress = nullptr);

// traceAllNodePaths turned into edge lists; sequences without an edge are left out. Nothing when
// stopped.
std::vector<std::vector<Edge*>> traceAllPaths(Node* node, cNetwork& network,
                                              const Progress* progress = nullptr);

}  // namespace NetworkTool
