#pragma once

#include <map>
#include <utility>
#include <vector>

#include "creation_order.h"
#include "edge.h"
#include "node.h"

using EdgeKey = std::pair<Node*, Node*>;

// The key of the edge between a and b: the pair in creation order (earlier node first).
EdgeKey edgeKey(Node* a, Node* b);

struct EdgeKeyLess {
    bool operator()(const EdgeKey& a, const EdgeKey& b) const {
        NodeOrder less;
        if (less(a.first, b.first)) return true;
        if (less(b.first, a.first)) return false;
        return less(a.second, b.second);
    }
};

using EdgeMap = std::map<EdgeKey, Edge*, EdgeKeyLess>;

// The street graph. Owns its nodes and edges; every other holder of Node* or Edge* is invalid once
// it is cleared.
class cNetwork {
public:
    cNetwork();
    ~cNetwork();
    cNetwork(const cNetwork&) = delete;
    cNetwork& operator=(const cNetwork&) = delete;
    // Moving hands the nodes and edges over; the source is left empty.
    cNetwork(cNetwork&& o) noexcept;
    cNetwork& operator=(cNetwork&& o) noexcept;

    // Deletes every edge and node; leaves the containers, the edge-type weights and the mix weights empty.
    void clear();
    // Adds an edge between a and b unless the pair already has one (then the existing entry stays and
    // null is returned).
    Edge* addEdge(Node* a, Node* b, bool manual, int type, double up, double down);
    // The edge between a and b, or null; never inserts.
    Edge* findEdge(Node* a, Node* b) const;
    int activeEdgeCount(bool fromEdgeMap) const;
    int activeNodeCount(bool all) const;

    std::vector<Node*> _nodes;
    EdgeMap _edges;
    std::map<int, double> _edge_types;
    std::vector<double> _evaluation_weights;
    double _up_load = 0.0;
    double _down_load = 0.0;
};
