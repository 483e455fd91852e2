#include "trees.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <queue>
#include <unordered_map>

#include "edge.h"
#include "network.h"
#include "node.h"
#include "origin_runner.h"
#include "progress.h"
#include "search_graph.h"
#include "tree_search.h"

namespace NetworkTool {

namespace {

// Nodes or path steps between two looks for a stop.
constexpr std::size_t kStopCheck = 4096;

template <class Edges>
double totalLength(const Edges& edges) {
    double sum = 0.0;
    for (const Edge* e : edges) sum += e->_length;
    return sum;
}

// The edges of the marked entries of a search graph, in creation order (an edge whose two entries are
// marked, once).
std::vector<Edge*> markedEdges(const SearchGraph& graph, const std::vector<unsigned char>& mark) {
    std::vector<Edge*> out;
    for (std::size_t a = 0; a < mark.size(); ++a)
        if (mark[a]) out.push_back(graph._edge[a]);
    std::sort(out.begin(), out.end(), EdgeOrder());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Marks the entries of the tree path from `v` toward its search's root, up to the first node that
// carries `stamp` (its path is marked already), and stamps the nodes passed. False when stopped.
bool markPath(const SearchGraph& graph, const TreeSearch& search, int v, std::vector<std::uint32_t>& walked,
              std::uint32_t stamp, std::vector<unsigned char>& mark, std::size_t& steps,
              const Progress* progress) {
    while (walked[static_cast<std::size_t>(v)] != stamp && search.parent(v) >= 0) {
        walked[static_cast<std::size_t>(v)] = stamp;
        mark[static_cast<std::size_t>(search.parentEntry(graph, v))] = 1;
        v = search.parent(v);
        if (++steps % kStopCheck == 0 && stopRequested(progress)) return false;
    }
    return true;
}

}  // namespace

bool fullGraph(cNetwork& network, const std::set<Node*, NodeOrder>& nodes, Progress* progress,
               std::vector<Edge*>& edges) {
    setProgress(progress, 0.0);
    edges.clear();
    const std::vector<Node*> p(nodes.begin(), nodes.end());
    const int g = static_cast<int>(p.size());
    if (g < 2) return true;
    const SearchGraph graph(network, SearchCosts::Length, progress);
    if (graph.stopped()) return false;
    const int n = graph.size();
    // The position of each node of the set, and how many nodes of the set follow each one.
    std::vector<int> index(static_cast<std::size_t>(g));
    std::vector<int> rank(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < g; ++i) {
        index[static_cast<std::size_t>(i)] = graph.indexOf(p[static_cast<std::size_t>(i)]);
        if (index[static_cast<std::size_t>(i)] >= 0)
            rank[static_cast<std::size_t>(index[static_cast<std::size_t>(i)])] = i;
    }
    std::vector<int> later(static_cast<std::size_t>(g), 0);
    for (int i = g - 1; i-- > 0;)
        later[static_cast<std::size_t>(i)] =
            later[static_cast<std::size_t>(i) + 1] + (index[static_cast<std::size_t>(i) + 1] >= 0 ? 1 : 0);

    // Each source's search runs until the later nodes of the set are settled; the paths to them are
    // walked back through its tree, each entry marked once. Sources go to the threads one at a time;
    // each thread marks in an array of its own, and the union does not depend on who marked what.
    const int sources = g - 1;
    const int threads = std::max(1, std::min(measureThreadCount(), sources));
    const double pairs = static_cast<double>(g) * static_cast<double>(g - 1) / 2.0;
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    std::mutex progressMutex;
    double pairsDone = 0.0;
    std::vector<std::vector<unsigned char>> marks(static_cast<std::size_t>(threads));
    auto worker = [&](int t) {
        std::vector<unsigned char>& mark = marks[static_cast<std::size_t>(t)];
        mark.assign(graph._head.size(), 0);
        TreeSearch search(n);
        std::vector<std::uint32_t> walked(static_cast<std::size_t>(n), 0);
        std::uint32_t stamp = 0;
        std::size_t steps = 0;
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= sources || stopped.load()) return;
            const int s = index[static_cast<std::size_t>(i)];
            if (s >= 0 && later[static_cast<std::size_t>(i)] > 0) {
                if (!search.run(graph, s, rank.data(), i, later[static_cast<std::size_t>(i)], progress)) {
                    stopped.store(true);
                    return;
                }
                walked[static_cast<std::size_t>(s)] = ++stamp;
                for (int j = i + 1; j < g; ++j) {
                    const int v = index[static_cast<std::size_t>(j)];
                    if (v < 0 || !search.settled(v)) continue;
                    if (!markPath(graph, search, v, walked, stamp, mark, steps, progress)) {
                        stopped.store(true);
                        return;
                    }
                }
            }
            std::lock_guard<std::mutex> lock(progressMutex);
            if (stopRequested(progress)) {
                stopped.store(true);
                return;
            }
            pairsDone += static_cast<double>(g - 1 - i);
            setProgress(progress, 100.0 * pairsDone / pairs);
        }
    };
    runWorkers(threads, worker);
    if (stopped.load() || stopRequested(progress)) return false;
    std::vector<unsigned char>& all = marks[0];
    for (std::size_t t = 1; t < marks.size(); ++t)
        for (std::size_t k = 0; k < all.size(); ++k) all[k] |= marks[t][k];
    edges = markedEdges(graph, all);
    std::printf("Full Graph total edge len = %g\n", totalLength(edges));
    return true;
}

bool MST(cNetwork& network, const std::set<Node*, NodeOrder>& terminals, Progress* progress,
         std::vector<Edge*>& edges, std::vector<TreeJoin>* joins) {
    setProgress(progress, 0.0);
    edges.clear();
    if (joins) joins->clear();
    const std::vector<Node*> t(terminals.begin(), terminals.end());
    const std::size_t g = t.size();
    if (g < 2) return true;
    const SearchGraph graph(network, SearchCosts::Length, progress);
    if (graph.stopped()) return false;
    const int n = graph.size();

    // One search from all terminals at once: each node lies in the region of its nearest terminal.
    // The tree grows from the first terminal (switched off or not); a switched-off terminal other
    // than the first cannot be reached, and is left out.
    std::vector<int> sources;
    std::vector<std::size_t> terminalOf;  // the terminal of each region
    for (std::size_t k = 0; k < g; ++k) {
        const int v = graph.indexOf(t[k]);
        if (v < 0 || (k > 0 && !graph._active[static_cast<std::size_t>(v)])) continue;
        sources.push_back(v);
        terminalOf.push_back(k);
    }
    if (sources.empty() || terminalOf[0] != 0) return !stopRequested(progress);
    TreeSearch search(n);
    if (!search.runFromAll(graph, sources.data(), static_cast<int>(sources.size()), progress)) return false;

    // The links between neighbouring regions, one over each edge between them: a path from one
    // terminal through its region, over the edge and through the other region to the other terminal.
    // The spanning tree of these links by Prim's rule has the length of the spanning tree over all
    // pairs of terminals (Mehlhorn), and wherever that rule meets no tie it joins the same pairs.
    struct Link {
        int a, b;   // the regions
        int entry;  // the entry between the regions, from `from` (in a) to its head (in b)
        int from;
        double length;  // of the path between their terminals
    };
    std::vector<Link> links;
    std::size_t scanned = 0;
    for (const int v : search.order()) {
        if (++scanned % kStopCheck == 0 && stopRequested(progress)) return false;
        const int end = graph._first[static_cast<std::size_t>(v) + 1];
        for (int e = graph._first[static_cast<std::size_t>(v)]; e < end; ++e) {
            const int k = graph._head[static_cast<std::size_t>(e)];
            // Each edge once: from its lower end, or from the switched-off end that alone lists it.
            if (k < v && graph._active[static_cast<std::size_t>(v)]) continue;
            if (!search.settled(k) || search.region(k) == search.region(v)) continue;
            const double length = search.distance(std::min(v, k)) +
                                  graph._cost_out[static_cast<std::size_t>(e)] +
                                  search.distance(std::max(v, k));
            links.push_back({search.region(v), search.region(k), e, v, length});
        }
    }
    // The links of each region.
    const std::size_t regions = sources.size();
    std::vector<int> firstLink(regions + 1, 0);
    for (const Link& l : links) {
        ++firstLink[static_cast<std::size_t>(l.a) + 1];
        ++firstLink[static_cast<std::size_t>(l.b) + 1];
    }
    for (std::size_t r = 0; r < regions; ++r) firstLink[r + 1] += firstLink[r];
    std::vector<int> linksOf(2 * links.size());
    {
        std::vector<int> fill(firstLink.begin(), firstLink.end() - 1);
        for (std::size_t k = 0; k < links.size(); ++k) {
            linksOf[static_cast<std::size_t>(fill[static_cast<std::size_t>(links[k].a)]++)] =
                static_cast<int>(k);
            linksOf[static_cast<std::size_t>(fill[static_cast<std::size_t>(links[k].b)]++)] =
                static_cast<int>(k);
        }
    }

    // Prim's rule from the first terminal: the shortest link between the tree and a region outside,
    // the earliest joined tree terminal and then the first terminal in set order among equals (the
    // regions are numbered in set order), then the earliest made edge.
    struct Candidate {
        double length;
        int joinedAt;  // of the tree end
        int region;    // outside
        std::uint64_t serial;
        int link;
        bool operator>(const Candidate& o) const {
            if (length != o.length) return length > o.length;
            if (joinedAt != o.joinedAt) return joinedAt > o.joinedAt;
            if (region != o.region) return region > o.region;
            return serial > o.serial;
        }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> heap;
    std::vector<int> joinedAt(regions, -1);
    std::vector<int> tree;  // the links in joining order
    auto join = [&](int r) {
        const int at = static_cast<int>(tree.size());
        joinedAt[static_cast<std::size_t>(r)] = at;
        for (int k = firstLink[static_cast<std::size_t>(r)]; k < firstLink[static_cast<std::size_t>(r) + 1];
             ++k) {
            const int li = linksOf[static_cast<std::size_t>(k)];
            const Link& l = links[static_cast<std::size_t>(li)];
            const int other = l.a == r ? l.b : l.a;
            if (joinedAt[static_cast<std::size_t>(other)] < 0)
                heap.push({l.length, at, other, graph._edge[static_cast<std::size_t>(l.entry)]->_serial, li});
        }
    };
    join(0);
    while (!heap.empty()) {
        const Candidate c = heap.top();
        heap.pop();
        if (joinedAt[static_cast<std::size_t>(c.region)] >= 0) continue;
        if (stopRequested(progress)) return false;
        tree.push_back(c.link);
        join(c.region);
        setProgress(progress, 100.0 * static_cast<double>(tree.size() + 1) / static_cast<double>(g));
    }

    // Each link's path: the edge between the regions and the tree paths of its ends.
    std::vector<unsigned char> mark(graph._head.size(), 0);
    std::vector<std::uint32_t> walked(static_cast<std::size_t>(n), 0);
    std::size_t steps = 0;
    for (const int li : tree) {
        const Link& l = links[static_cast<std::size_t>(li)];
        mark[static_cast<std::size_t>(l.entry)] = 1;
        if (!markPath(graph, search, l.from, walked, 1, mark, steps, progress) ||
            !markPath(graph, search, graph._head[static_cast<std::size_t>(l.entry)], walked, 1, mark, steps,
                      progress))
            return false;
    }
    if (stopRequested(progress)) return false;
    if (joins)
        for (const int li : tree) {
            const Link& l = links[static_cast<std::size_t>(li)];
            const bool fromA =
                joinedAt[static_cast<std::size_t>(l.a)] < joinedAt[static_cast<std::size_t>(l.b)];
            joins->push_back({t[terminalOf[static_cast<std::size_t>(fromA ? l.a : l.b)]],
                              t[terminalOf[static_cast<std::size_t>(fromA ? l.b : l.a)]], l.length});
        }
    edges = markedEdges(graph, mark);
    std::printf("MST total edge len = %g\n", totalLength(edges));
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
    // Pruning: again and again the first edge in edge order that can go. A removal changes only
    // whether its ends are leaves, so the edges that can go are kept in order, and only the edges at
    // an end that became or ceased to be a leaf are looked at again.
    struct End {
        int count = 0;  // edges of the tree at the node, a loop twice
        bool selected = false;
        std::vector<Edge*> edges;
    };
    std::unordered_map<const Node*, End> at;
    for (Edge* e : s) {
        for (const Node* n : {e->_node_a, e->_node_b}) ++at[n].count;
        at[e->_node_a].edges.push_back(e);
        if (e->_node_b != e->_node_a) at[e->_node_b].edges.push_back(e);
    }
    for (auto& entry : at) entry.second.selected = selected.count(const_cast<Node*>(entry.first)) > 0;
    auto leaf = [&](const Node* n) { return at[n].count == 1; };
    auto canGo = [&](const Edge* e) {
        const Node* a = e->_node_a;
        const Node* b = e->_node_b;
        if ((at[a].selected && leaf(a)) || (at[b].selected && leaf(b))) return false;
        return leaf(a) || leaf(b);
    };
    EdgeSet going;
    for (Edge* e : s)
        if (canGo(e)) going.insert(e);
    while (!going.empty()) {
        if (stopRequested(progress)) return false;
        Edge* e = *going.begin();
        going.erase(going.begin());
        s.erase(e);
        std::printf("%zu\n", s.size());
        for (const Node* n : {e->_node_a, e->_node_b}) --at[n].count;
        for (const Node* n : {e->_node_a, e->_node_b}) {
            const End& end = at[n];
            if (end.count > 1) continue;  // was no leaf and is none
            for (Edge* f : end.edges) {
                if (!s.count(f)) continue;
                if (canGo(f))
                    going.insert(f);
                else
                    going.erase(f);
            }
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
