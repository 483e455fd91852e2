#pragma once

// Brute-force references for the route searches: every trail between two nodes of a small graph.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "network.h"

using NodeList = std::vector<Node*>;

struct Trail {
    NodeList nodes;
    std::vector<Edge*> edges;
    double cost;
};

// Every route from `from` to `to` that uses no edge twice and reaches `to` only at its end, over the
// active nodes, active edges and open directions (loop edges left out); the cost summed in travel
// order as a Route sums it. Cheapest first.
inline std::vector<Trail> allTrails(Node* from, Node* to) {
    std::vector<Trail> out;
    NodeList path{from};
    std::vector<Edge*> edges;
    std::set<Edge*> used;
    std::function<void(Node*, double)> walk = [&](Node* x, double c) {
        if (x == to) {
            out.push_back({path, edges, c});
            return;
        }
        for (Edge* e : x->_connections) {
            if (!e->_active || used.count(e)) continue;
            Node* k = e->other(x);
            if (k == x || !k->_active) continue;
            const double w = e->cost(x);
            if (w == DBL_MAX) continue;
            used.insert(e);
            path.push_back(k);
            edges.push_back(e);
            walk(k, c + w);
            edges.pop_back();
            path.pop_back();
            used.erase(e);
        }
    };
    if (from != to && from->_active && to->_active) walk(from, 0.0);
    std::stable_sort(out.begin(), out.end(), [](const Trail& a, const Trail& b) { return a.cost < b.cost; });
    return out;
}

// The trails of the k cheapest distinct costs (costs within 0.01 of the first of a group count as one);
// with k = 1 only the equally cheap ones (within 0.0001).
inline std::vector<Trail> cheapestTrails(const std::vector<Trail>& trails, int k) {
    std::vector<Trail> out;
    int count = 0;
    double anchor = 0.0;
    for (const Trail& t : trails) {
        if (k <= 1 && !out.empty() && t.cost - out.front().cost > 0.0001) break;
        if (count == 0 || std::fabs(t.cost - anchor) > 0.01) {
            ++count;
            anchor = t.cost;
        }
        if (count > k) break;
        out.push_back(t);
    }
    return out;
}

// The trails within `buffer` above the cheapest.
inline std::vector<Trail> trailsWithin(const std::vector<Trail>& trails, double buffer) {
    std::vector<Trail> out;
    for (const Trail& t : trails)
        if (t.cost - trails.front().cost <= buffer) out.push_back(t);
    return out;
}

inline std::set<NodeList> nodeLists(const std::vector<Trail>& trails) {
    std::set<NodeList> out;
    for (const Trail& t : trails) out.insert(t.nodes);
    return out;
}

// The trails of the k cheapest distinct costs, as node lists.
inline std::set<NodeList> cheapestDistinct(const std::vector<Trail>& trails, int k) {
    return nodeLists(cheapestTrails(trails, k));
}
