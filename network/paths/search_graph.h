#pragma once

#include <cfloat>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "search_queue.h"

class cNetwork;
class Edge;
class Node;
class Progress;

// What a SearchGraph's entries cost.
enum class SearchCosts {
    Travel,  // each edge's directional costs (one-way blocks and weights included)
    Length,  // each edge's _length in both directions; a switched-off node also lists its active
             // edges to active neighbours, and since no entry leads to it, only a search from it
             // enters it (as the node-field search with lengths does)
};

// A read-only snapshot of the active part of a network for measures that search from many origins:
// nodes are numbered by their position in _nodes, and each active node lists its active edges to
// active neighbours with the cost in both directions. Searches on it write nothing into the nodes.
class SearchGraph {
public:
    // With `progress`, the building looks for a stop every few thousand nodes; a graph whose building
    // was stopped (stopped()) is incomplete and must not be searched.
    explicit SearchGraph(const cNetwork& network, SearchCosts costs = SearchCosts::Travel,
                         const Progress* progress = nullptr);

    int size() const { return static_cast<int>(_nodes.size()); }
    // Position of `node` in the network, or -1.
    int indexOf(const Node* node) const;
    bool stopped() const { return _stopped; }

    std::vector<Node*> _nodes;
    std::vector<unsigned char> _active;
    std::vector<int> _group;
    std::vector<int> _degree;  // active degree, a loop counted twice
    // Adjacency of node i: entries _first[i] .. _first[i + 1] - 1.
    std::vector<int> _first;
    std::vector<int> _head;
    std::vector<Edge*> _edge;       // the edge of each entry
    std::vector<double> _cost_out;  // travel from node i to _head
    std::vector<double> _cost_in;   // travel from _head to node i
    // The same entries packed together for the searches, which read all of them for each entry.
    struct Arc {
        double cost_out;
        double cost_in;
        int head;
        int head_degree;  // number of entries of _head
    };
    std::vector<Arc> _arcs;
    // The bucket ring of the search queue that suits these costs (SearchQueue::reset); no ring (0)
    // when some cost is negative or the costs span too wide a range.
    double _bucket_scale = 0.0;
    std::size_t _bucket_count = 0;
    bool _negative_cost = false;  // some cost is negative (or not a number)

private:
    // An upper bound of the cost of one step of SearchWorkspace's walks: an entry, or a street walked
    // from end to end (or once round a ring of inner nodes).
    double longestWalk() const;

    std::unordered_map<const Node*, int> _index;
    bool _stopped = false;
};

// Per-thread state of one search on a SearchGraph: distances indexed by node, valid for the last run.
class SearchWorkspace {
public:
    explicit SearchWorkspace(int size);

    // Dijkstra search from `source` along permitted directions, settling nodes in (distance, node)
    // order. With `toward`, the distances are the costs of travelling from each node to `source`,
    // within the source's group unless `anyGroup` (for callers that cannot rely on the group labels
    // being current). Without `settleOrder` the caller needs the distances alone, and order() stays
    // empty: the search then passes along streets without waiting at their inner nodes (see search()),
    // with the same distances to the last bit.
    void run(const SearchGraph& graph, int source, bool toward, bool anyGroup = false,
             bool settleOrder = true);

    bool reached(int v) const { return _distance[static_cast<std::size_t>(v)] < DBL_MAX; }
    // DBL_MAX for a node that the last run did not reach.
    double distance(int v) const { return _distance[static_cast<std::size_t>(v)]; }
    // All distances, indexed by node.
    const double* distances() const { return _distance.data(); }
    // The reached nodes of the last run in the order they were settled, the source first.
    const std::vector<int>& order() const { return _order; }

private:
    template <bool Toward, bool OneGroup>
    void search(const SearchGraph& graph, int source);
    template <bool Toward, bool OneGroup>
    void searchDistances(const SearchGraph& graph, int source);

    std::vector<double> _distance;
    std::vector<std::uint32_t> _done;  // settled in the run of this number
    std::uint32_t _current = 0;
    SearchQueue<double> _queue;
    std::vector<int> _order;
};
