#include "trees.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <map>

#include "edge.h"
#include "network.h"
#include "node.h"
#include "progress.h"
#include "search.h"

namespace NetworkTool {

namespace {

// Length-shortest search: tie tolerance 0.01, no equal-cost predecessors, degree-2 nodes included.
void lengthSearch(Node* source, cNetwork& network) {
    dijkstra(source, network, false, false, false, 1.0, 0.01, false, true, false, true);
}

double totalLength(const EdgeSet& edges) {
    double sum = 0.0;
    for (const Edge* e : edges) sum += e->_length;
    return sum;
}

}  // namespace

bool fullGraph(cNetwork& network, const std::set<Node*, NodeOrder>& nodes, Progress* progress,
               std::vector<Edge*>& edges) {
    setProgress(progress, 0.0);
    edges.clear();
    EdgeSet found;
    const std::vector<Node*> p(nodes.begin(), nodes.end());
    const std::size_t g = p.size();
    if (g < 2) return true;
    const double pairs = static_cast<double>(g) * static_cast<double>(g - 1) / 2.0;
    std::size_t k = 0;
    for (std::size_t i = 0; i + 1 < g; ++i) {
        if (stopRequested(progress)) return false;
        lengthSearch(p[i], network);
        for (std::size_t j = i + 1; j < g; ++j, ++k) {
            for (Edge* e : tracePath(p[j], network)) found.insert(e);
            setProgress(progress, 100.0 * static_cast<double>(k) / pairs);
        }
    }
    edges.assign(found.begin(), found.end());
    std::printf("Full Graph total edge len = %g\n", totalLength(found));
    return true;
}

bool MST(cNetwork& network, const std::set<Node*, NodeOrder>& terminals, Progress* progress,
         std::vector<Edge*>& edges) {
    setProgress(progress, 0.0);
    edges.clear();
    const std::vector<Node*> t(terminals.begin(), terminals.end());
    const std::size_t g = t.size();
    if (g < 2) return true;
    EdgeSet found;
    // Prim's rule with a key per terminal outside the tree: its shortest length to a tree node, the
    // tree node (by joining position) and its position among the terminals break ties, so that the
    // pair chosen is the first in (tree joining order, terminal order) among the shortest.
    std::vector<double> key(g, DBL_MAX);
    std::vector<std::size_t> keyFrom(g, 0);
    std::vector<std::size_t> joinedAt(g, 0);
    std::vector<char> inTree(g, 0);
    // Keys from the newly joined terminal: one search, lengths being the same both ways.
    auto updateKeys = [&](std::size_t joined) {
        lengthSearch(t[joined], network);
        for (std::size_t c = 0; c < g; ++c) {
            if (inTree[c]) continue;
            const double d = t[c]->_distance;
            if (d < key[c]) {
                key[c] = d;
                keyFrom[c] = joined;
            }
        }
    };
    inTree[0] = 1;
    std::size_t treeSize = 1;
    updateKeys(0);
    while (treeSize < g) {
        if (stopRequested(progress)) return false;
        std::size_t best = g;
        for (std::size_t c = 0; c < g; ++c) {
            if (inTree[c] || key[c] == DBL_MAX) continue;
            if (best == g || key[c] < key[best] ||
                (key[c] == key[best] && joinedAt[keyFrom[c]] < joinedAt[keyFrom[best]]))
                best = c;
        }
        if (best == g) break;  // the rest cannot be reached
        lengthSearch(t[keyFrom[best]], network);
        for (Edge* e : tracePath(t[best], network)) found.insert(e);
        inTree[best] = 1;
        joinedAt[best] = treeSize++;
        setProgress(progress, 100.0 * static_cast<double>(treeSize) / static_cast<double>(g));
        if (treeSize < g) updateKeys(best);
    }
    if (stopRequested(progress)) return false;
    edges.assign(found.begin(), found.end());
    std::printf("MST total edge len = %g\n", totalLength(found));
    return true;
}

bool isLeafNode(const EdgeSet& edges, const Node* node) {
    int count = 0;
    for (const Edge* e : edges) {
        if (e->_node_a == node) ++count;
        if (e->_node_b == node) ++count;
    }
    return count == 1;
}

bool branchedMST(cNetwork& network, const std::set<Node*, NodeOrder>& selected, Progress* progress,
                 std::vector<Edge*>& edges) {
    setProgress(progress, 0.0);
    edges.clear();
    std::vector<Edge*> complete;
    if (!fullGraph(network, selected, progress, complete)) return false;
    std::set<Node*, NodeOrder> ends;
    for (Edge* e : complete) {
        ends.insert(e->_node_a);
        ends.insert(e->_node_b);
    }
    std::vector<Edge*> tree;
    if (!MST(network, ends, progress, tree)) return false;
    EdgeSet s(tree.begin(), tree.end());
    // Pruning: the end counts of the tree kept current, instead of recounting every edge per test.
    std::map<const Node*, int> endCount;
    for (const Edge* e : s) {
        ++endCount[e->_node_a];
        ++endCount[e->_node_b];
    }
    auto leaf = [&](const Node* n) { return endCount[n] == 1; };
    for (bool removed = true; removed;) {
        removed = false;
        for (auto it = s.begin(); it != s.end(); ++it) {
            Node* a = (*it)->_node_a;
            Node* b = (*it)->_node_b;
            if ((selected.count(a) && leaf(a)) || (selected.count(b) && leaf(b))) continue;
            if (!leaf(a) && !leaf(b)) continue;
            --endCount[a];
            --endCount[b];
            s.erase(it);
            std::printf("%zu\n", s.size());
            removed = true;
            break;
        }
    }
    edges.assign(s.begin(), s.end());
    std::printf("MST total edge len = %g\n", totalLength(s));
    return true;
}

std::vector<std::vector<Edge*>> edgeSetPaths(const std::vector<Edge*>& edges) {
    std::map<const Node*, std::vector<Edge*>> at;
    for (Edge* e : edges) {
        at[e->_node_a].push_back(e);
        if (e->_node_b != e->_node_a) at[e->_node_b].push_back(e);
    }
    std::set<const Edge*> used;
    std::vector<std::vector<Edge*>> paths;
    // Follows the chain from `from` over `first` while the next node touches exactly two edges.
    auto walk = [&](const Node* from, Edge* first) {
        std::vector<Edge*> path;
        Edge* e = first;
        const Node* n = from;
        while (e && !used.count(e)) {
            used.insert(e);
            path.push_back(e);
            n = e->other(n);
            const std::vector<Edge*>& next = at[n];
            Edge* cont = nullptr;
            if (next.size() == 2) cont = next[0] == e ? next[1] : next[0];
            e = cont;
        }
        paths.push_back(path);
    };
    // Chains start where the set branches or ends, in edge order.
    for (Edge* e : edges) {
        for (const Node* end : {static_cast<const Node*>(e->_node_a), static_cast<const Node*>(e->_node_b)}) {
            if (used.count(e)) break;
            if (at[end].size() != 2) walk(end, e);
        }
    }
    // What is left are closed rings.
    for (Edge* e : edges)
        if (!used.count(e)) walk(e->_node_a, e);
    return paths;
}

}  // namespace NetworkTool
