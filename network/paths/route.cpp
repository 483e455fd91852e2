/*
 * Builds routes from an edge list or from a node list, deriving the other list and the directional
 * cost by walking one element at a time. finish() then sets the ends, sums the edge lengths and
 * flags repeated edges. Also reports the first obstacle to travelling a route, and orders routes
 * by cost and then by nodes.
 */
#include "route.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

Route::Route(const std::vector<Edge*>& edges, Node* start) {
    if (edges.empty()) return;
    _nodes = traceNodes(edges, _cost, start);
    _edges = edges;
    finish();
}

Route::Route(const std::vector<Node*>& nodes, const EdgeMap& edgeMap) {
    if (nodes.empty()) return;
    _nodes = nodes;
    _edges = traceEdges(nodes, edgeMap, _cost);
    finish();
}

Route Route::withoutRepeats(const std::vector<Edge*>& edges, Node* start) {
    Route r;
    if (edges.empty()) return r;
    r._nodes = traceNodes(edges, r._cost, start);
    r._edges = edges;
    r.finish(false);
    return r;
}

void Route::finish(bool check) {
    if (!_nodes.empty()) {
        _first = _nodes.front();
        _last = _nodes.back();
    }
    _length = 0.0;
    for (const Edge* e : _edges) _length += e->_length;
    if (check) checkRepeatedEdges();
}

std::vector<Node*> Route::traceNodes(const std::vector<Edge*>& edges, double& cost, Node* start) {
    cost = 0.0;
    std::vector<Node*> nodes;
    if (edges.empty()) return nodes;
    const Edge* e0 = edges[0];
    // A start that is not an end of the first edge, null included, is replaced. For example, with
    // edges A-B then B-C, the first edge's _node_b (B) touches the second edge, so the route
    // starts at A.
    if (start != e0->_node_a && start != e0->_node_b) {
        if (edges.size() == 1) {
            // The direction a search can have taken: a blocked direction is never travelled.
            const bool onlyBackward = e0->_cost_ab >= DBL_MAX && e0->_cost_ba < DBL_MAX;
            start = onlyBackward ? e0->_node_b : e0->_node_a;
        } else {
            const Edge* e1 = edges[1];
            start = (e0->_node_b == e1->_node_a || e0->_node_b == e1->_node_b) ? e0->_node_a : e0->_node_b;
        }
    }
    nodes.reserve(edges.size() + 1);
    nodes.push_back(start);
    Node* current = start;
    for (const Edge* e : edges) {
        Node* next = e->other(current);
        // The walk stops at the first edge that does not touch the current node; the nodes and
        // cost then cover only the edges walked so far.
        if (!next) {
            std::printf("route: edge list is not connected; the route ends after %zu edge(s)\n",
                        nodes.size() - 1);
            break;
        }
        cost += e->cost(current);
        nodes.push_back(next);
        current = next;
    }
    return nodes;
}

std::vector<Edge*> Route::traceEdges(const std::vector<Node*>& nodes, const EdgeMap& edgeMap, double& cost) {
    cost = 0.0;
    std::vector<Edge*> edges;
    if (nodes.size() < 2) return edges;
    edges.reserve(nodes.size() - 1);
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        Node* p = nodes[i];
        Node* q = nodes[i + 1];
        // A node repeated back to back has no edge to itself, so the pair adds nothing.
        if (p == q) continue;
        auto it = edgeMap.find(edgeKey(p, q));
        if (it == edgeMap.end()) {
            std::printf("route: no edge between nodes %d and %d; skipped\n", p ? p->_id : -1,
                        q ? q->_id : -1);
            continue;
        }
        edges.push_back(it->second);
        cost += it->second->cost(p);
    }
    return edges;
}

void Route::checkRepeatedEdges() {
    _repeated = repeatedEdgeCount() > 0;
}

int Route::repeatedEdgeCount() const {
    std::vector<Edge*> sorted = _edges;
    // Duplicates are counted as the list size minus the number of distinct edges. For example, X,
    // Y, X has two distinct edges, giving 3 - 2 = 1.
    std::sort(sorted.begin(), sorted.end(), EdgeOrder());
    auto last = std::unique(sorted.begin(), sorted.end());
    return static_cast<int>(_edges.size() - static_cast<size_t>(last - sorted.begin()));
}

QString Route::whyNotTravelled() const {
    const Node* at = _first;
    if (!at) return QString();
    if (!at->_active) return QString("node %1 is switched off").arg(at->_id);
    for (const Edge* e : _edges) {
        const Node* next = e->other(at);
        if (!next) break;  // not a connected list: nothing more to follow
        if (!e->_active)
            return QString("the street from node %1 to node %2 is switched off").arg(at->_id).arg(next->_id);
        // Written as a negated < so that a NaN cost is reported as well as DBL_MAX.
        if (!(e->cost(at) < DBL_MAX))
            return QString("the street from node %1 to node %2 is one-way the other way")
                .arg(at->_id)
                .arg(next->_id);
        if (!next->_active) return QString("node %1 is switched off").arg(next->_id);
        at = next;
    }
    return QString();
}

bool Route::operator<(const Route& o) const {
    if (_cost < o._cost) return true;
    if (o._cost < _cost) return false;
    NodeOrder less;
    const size_t n = std::min(_nodes.size(), o._nodes.size());
    for (size_t i = 0; i < n; ++i) {
        if (_nodes[i] == o._nodes[i]) continue;
        return less(_nodes[i], o._nodes[i]);
    }
    // With equal costs and one node list a prefix of the other, the shorter list sorts first.
    return _nodes.size() < o._nodes.size();
}
