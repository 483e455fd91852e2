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

// What a dijkstra search writes beside distances and predecessors, and what it relaxes with, set by
// name: SearchOptions().furthest().radial().ties(). The default writes nothing more and relaxes with
// the directional costs.
struct SearchOptions {
    // _value := _distance / norm on reached active nodes, -1 (no value) elsewhere; the norm is the
    // furthest distance over the reached nodes unless normedBy gives one. The search returns the
    // furthest distance.
    SearchOptions& furthest(bool on = true) {
        _report_furthest = on;
        return *this;
    }
    SearchOptions& normedBy(double norm) {
        _use_given_norm = true;
        _given_norm = norm;
        return *this;
    }
    // _radial_pos := source + unit direction toward the node * its distance (unreached nodes stay at
    // their own position).
    SearchOptions& radial(bool on = true) {
        _radial = on;
        return *this;
    }
    // _parents := the neighbours K with |cost(K->I) + d(K) - d(I)| < _tie_tolerance that are nearer
    // than I or are its _parent.
    SearchOptions& ties(bool on = true) {
        _collect_ties = on;
        return *this;
    }
    // Relax with each edge's _length in both directions.
    SearchOptions& byLength(bool on = true) {
        _use_length = on;
        return *this;
    }
    // Each node gains the number of reached nodes whose predecessor chain passes through it; nodes of
    // degree 2 only while passesAtDegree2 is on (the default).
    SearchOptions& countPasses(bool on = true) {
        _count_passes = on;
        return *this;
    }
    SearchOptions& passesAtDegree2(bool on) {
        _passes_at_degree2 = on;
        return *this;
    }

    bool _report_furthest = false;
    bool _use_given_norm = false;
    double _given_norm = 1.0;
    bool _radial = false;
    bool _collect_ties = false;
    double _tie_tolerance = 0.0001;
    bool _use_length = false;
    bool _count_passes = false;
    bool _passes_at_degree2 = true;
};

// Shortest paths from `source` over the active nodes and edges, writing what `options` asks for.
// Returns the furthest distance with furthest(), else 0 (also when no node is active); DBL_MAX for a
// null source.
double dijkstra(Node* source, cNetwork& network, const SearchOptions& options = SearchOptions());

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
