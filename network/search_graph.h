#pragma once

#include <cfloat>
#include <cstdint>
#include <unordered_map>
#include <vector>

class cNetwork;
class Edge;
class Node;

// A read-only snapshot of the active part of a network for measures that search from many origins:
// nodes are numbered by their position in _nodes, and each active node lists its active edges to
// active neighbours with the cost in both directions. Searches on it write nothing into the nodes.
class SearchGraph {
public:
    explicit SearchGraph(const cNetwork& network);

    int size() const { return static_cast<int>(_nodes.size()); }
    // Position of `node` in the network, or -1.
    int indexOf(const Node* node) const;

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

private:
    std::unordered_map<const Node*, int> _index;
};

// Per-thread state of one search on a SearchGraph: distances indexed by node, valid for the nodes
// reached by the last run (a stamp avoids clearing the arrays between runs).
class SearchWorkspace {
public:
    explicit SearchWorkspace(int size);

    // Binary-heap search from `source` along permitted directions. With `toward`, the distances are
    // the costs of travelling from each node to `source`, within the source's group unless
    // `anyGroup` (for callers that cannot rely on the group labels being current).
    void run(const SearchGraph& graph, int source, bool toward, bool anyGroup = false);

    bool reached(int v) const { return _stamp[v] == _current; }
    double distance(int v) const { return reached(v) ? _distance[v] : DBL_MAX; }
    // The reached nodes of the last run in the order they were settled, the source first.
    const std::vector<int>& order() const { return _order; }

private:
    struct Entry {
        double distance;
        int node;
    };
    std::vector<double> _distance;
    std::vector<std::uint32_t> _stamp;
    std::vector<std::uint32_t> _done;
    std::uint32_t _current = 0;
    std::vector<Entry> _heap;
    std::vector<int> _order;
};
