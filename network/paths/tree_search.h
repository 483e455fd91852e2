#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "search_graph.h"

class Progress;

// Per-thread state of a search on a SearchGraph that keeps its predecessor tree, for the complete
// graph and the spanning trees: from one source, or from several at once (each node then lies in the
// region of the source whose tree holds it). Arrays indexed by node, valid for the nodes of the last
// run (a stamp avoids clearing them).
//
// Nodes are settled in (distance, node) order and a neighbour takes a new predecessor only when it
// comes strictly closer, so a node's predecessor is the earliest settled neighbour that gives it its
// distance: among equally short paths the same one as the node-field search (NetworkTool::dijkstra)
// chooses, since the network's nodes are listed in creation order.
class TreeSearch {
public:
    explicit TreeSearch(int size);

    // From `source`. The nodes v with rank[v] > after are targets, and the search ends once `targets`
    // of them are settled (the nodes settled by then have their final distances and predecessors).
    // Looks for a stop every few thousand nodes; false when stopped.
    bool run(const SearchGraph& graph, int source, const int* rank, int after, int targets,
             const Progress* progress);
    // From the `count` nodes of `sources` at distance 0, the k-th source's region being k, to the
    // end. False when stopped.
    bool runFromAll(const SearchGraph& graph, const int* sources, int count, const Progress* progress);

    bool settled(int v) const { return _s[static_cast<std::size_t>(v)].mark == 2 * _current + 1; }
    double distance(int v) const { return settled(v) ? _s[static_cast<std::size_t>(v)].distance : DBL_MAX; }
    // The predecessor of a settled node; -1 for a source.
    int parent(int v) const { return _s[static_cast<std::size_t>(v)].parent; }
    // The entry of the graph that leads from the predecessor of a settled node (not a source) to it.
    int parentEntry(const SearchGraph& graph, int v) const;
    // After runFromAll: the position in `sources` of the source whose tree holds a settled node.
    int region(int v) const { return _region[static_cast<std::size_t>(v)]; }
    // The settled nodes in the order they were settled.
    const std::vector<int>& order() const { return _order; }

private:
    void start(const SearchGraph& graph);
    void addSource(int v, int region);
    template <bool Regions>
    bool search(const SearchGraph& graph, const Progress* progress, const int* rank, int after, int targets);

    // What the search keeps per node, together: a relaxation touches one place.
    struct State {
        double distance = DBL_MAX;
        std::uint32_t mark = 0;  // 2 x the run's number when reached in it, + 1 when settled
        int parent = -1;
    };
    std::vector<State> _s;
    std::vector<int> _region;  // only for searches from several sources
    std::uint32_t _current = 0;
    SearchQueue<double> _queue;
    std::vector<int> _order;
};
