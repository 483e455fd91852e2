/*
 * Owns the street graph: nodes in a vector and edges in a map keyed by the node pair in creation
 * order, so each unordered pair holds at most one edge. The destructor and move assignment run
 * clear before taking over contents, and addEdge links each new edge into both nodes' connection
 * lists.
 */
#include "network.h"

#include "evaluation_slot.h"
#include "segment.h"

EdgeKey edgeKey(Node* a, Node* b) {
    // Ordering the pair makes (a, b) and (b, a) the same key.
    if (NodeOrder()(b, a)) return {b, a};
    return {a, b};
}

cNetwork::cNetwork() : _evaluation_weights(kEvaluationSlotCount, 0.0) {}

cNetwork::~cNetwork() {
    clear();
}

cNetwork::cNetwork(cNetwork&& o) noexcept
    : _nodes(std::move(o._nodes)),
      _edges(std::move(o._edges)),
      _edge_types(std::move(o._edge_types)),
      _evaluation_weights(std::move(o._evaluation_weights)),
      _up_load(o._up_load),
      _down_load(o._down_load) {
    // The source is cleared explicitly so its destructor deletes nothing now owned here.
    o._nodes.clear();
    o._edges.clear();
    o._edge_types.clear();
    o._evaluation_weights.clear();
}

cNetwork& cNetwork::operator=(cNetwork&& o) noexcept {
    if (this != &o) {
        clear();
        _nodes = std::move(o._nodes);
        _edges = std::move(o._edges);
        _edge_types = std::move(o._edge_types);
        _evaluation_weights = std::move(o._evaluation_weights);
        _up_load = o._up_load;
        _down_load = o._down_load;
        o._nodes.clear();
        o._edges.clear();
        o._edge_types.clear();
        o._evaluation_weights.clear();
    }
    return *this;
}

void cNetwork::clear() {
    for (auto& kv : _edges) delete kv.second;
    _edges.clear();
    for (Node* n : _nodes) delete n;
    _nodes.clear();
    _edge_types.clear();
    // The weights vector is emptied too, so a cleared network no longer has its twelve evaluation
    // slots.
    _evaluation_weights.clear();
}

Edge* cNetwork::addEdge(Node* a, Node* b, bool manual, int type, double up, double down) {
    if (!a || !b) return nullptr;
    EdgeKey key = edgeKey(a, b);
    if (_edges.count(key)) return nullptr;
    Segment s;
    Edge* e = new Edge(a, b, manual, type, s, up, down);
    a->_connections.push_back(e);
    b->_connections.push_back(e);
    _edges.emplace(key, e);
    return e;
}

Edge* cNetwork::findEdge(Node* a, Node* b) const {
    auto it = _edges.find(edgeKey(a, b));
    return it == _edges.end() ? nullptr : it->second;
}

int cNetwork::activeEdgeCount(bool fromEdgeMap) const {
    if (fromEdgeMap) {
        int c = 0;
        for (const auto& kv : _edges)
            if (kv.second->_active) ++c;
        return c;
    }
    int sum = 0;
    for (const Node* n : _nodes) {
        if (!n->_active) continue;
        int d = n->degree();
        // Nodes whose degree() is 2 are left out: for degrees 1, 2, 1 along a chain the sum 2
        // halves to 1.
        if (d != 2) sum += d;
    }
    return sum / 2;
}

int cNetwork::activeNodeCount(bool all) const {
    int c = 0;
    for (const Node* n : _nodes) {
        if (!n->_active) continue;
        if (all || n->degree() != 2) ++c;
    }
    return c;
}
