#pragma once

// The complete graph, the spanning tree and the branched tree as first built, kept as references for
// the tests: one node-field search (NetworkTool::dijkstra with lengths) per source or per joining
// step, each path read back with tracePath and its edges gathered in an ordered set, and the pruning
// by scans from the start. Slow (quadratic and more), but plainly right. The spanning tree also gives
// its joining steps: Prim's rule over the lengths of all pairs of terminals.

#include <cfloat>
#include <cstddef>
#include <set>
#include <vector>

#include "creation_order.h"
#include "edge.h"
#include "network.h"
#include "node.h"
#include "search.h"

namespace reference {

using NodeSet = std::set<Node*, NodeOrder>;

inline void lengthSearch(Node* source, cNetwork& network) {
    NetworkTool::dijkstra(source, network, NetworkTool::SearchOptions().byLength());
}

// The union of the paths from each node to every later one, in edge creation order.
inline std::vector<Edge*> fullGraph(cNetwork& network, const NodeSet& nodes) {
    std::set<Edge*, EdgeOrder> found;
    const std::vector<Node*> p(nodes.begin(), nodes.end());
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        lengthSearch(p[i], network);
        for (std::size_t j = i + 1; j < p.size(); ++j)
            for (Edge* e : NetworkTool::tracePath(p[j], network)) found.insert(e);
    }
    return {found.begin(), found.end()};
}

// Prim's rule from the first terminal over the path lengths: the pair of a tree terminal and one
// outside with the smallest length, the earliest joined tree terminal and then the first terminal in
// set order among equals; each joining step adds the edges of the path searched from the tree
// terminal. `joins` (optional) receives the pairs in joining order, `closure` the sum of their lengths.
struct Join {
    Node* from;
    Node* to;
    double length;
};
inline std::vector<Edge*> MST(cNetwork& network, const NodeSet& terminals, std::vector<Join>* joins = nullptr,
                              double* closure = nullptr) {
    const std::vector<Node*> t(terminals.begin(), terminals.end());
    const std::size_t g = t.size();
    std::set<Edge*, EdgeOrder> found;
    if (joins) joins->clear();
    if (closure) *closure = 0.0;
    if (g < 2) return {};
    // Lengths between every pair, from a search at each terminal.
    std::vector<std::vector<double>> d(g, std::vector<double>(g, DBL_MAX));
    for (std::size_t s = 0; s < g; ++s) {
        lengthSearch(t[s], network);
        for (std::size_t c = 0; c < g; ++c) d[s][c] = t[c]->_distance;
    }
    std::vector<std::size_t> tree{0};
    std::vector<char> inTree(g, 0);
    inTree[0] = 1;
    for (;;) {
        std::size_t bestU = g, bestC = g;
        for (std::size_t u : tree)
            for (std::size_t c = 0; c < g; ++c) {
                if (inTree[c] || d[u][c] == DBL_MAX) continue;
                if (bestC == g || d[u][c] < d[bestU][bestC]) bestU = u, bestC = c;
            }
        if (bestC == g) break;
        lengthSearch(t[bestU], network);
        for (Edge* e : NetworkTool::tracePath(t[bestC], network)) found.insert(e);
        if (joins) joins->push_back({t[bestU], t[bestC], d[bestU][bestC]});
        if (closure) *closure += d[bestU][bestC];
        inTree[bestC] = 1;
        tree.push_back(bestC);
        if (tree.size() == g) break;
    }
    return {found.begin(), found.end()};
}

// The complete graph of the selected nodes, the spanning tree over its nodes, then, scan after scan
// from the start, the first edge with a leaf end that is not a selected leaf removed.
inline std::vector<Edge*> branchedMST(cNetwork& network, const NodeSet& selected) {
    NodeSet ends;
    for (Edge* e : fullGraph(network, selected)) {
        ends.insert(e->_node_a);
        ends.insert(e->_node_b);
    }
    const std::vector<Edge*> tree = MST(network, ends);
    std::set<Edge*, EdgeOrder> s(tree.begin(), tree.end());
    auto leaf = [&](const Node* n) {
        int count = 0;
        for (const Edge* e : s) count += (e->_node_a == n) + (e->_node_b == n);
        return count == 1;
    };
    for (bool removed = true; removed;) {
        removed = false;
        for (auto it = s.begin(); it != s.end(); ++it) {
            Node* a = (*it)->_node_a;
            Node* b = (*it)->_node_b;
            if ((selected.count(a) && leaf(a)) || (selected.count(b) && leaf(b))) continue;
            if (!leaf(a) && !leaf(b)) continue;
            s.erase(it);
            removed = true;
            break;
        }
    }
    return {s.begin(), s.end()};
}

}  // namespace reference
