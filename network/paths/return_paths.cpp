#include "return_paths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>

#include "edge.h"
#include "network.h"
#include "node.h"
#include "progress.h"

namespace NetworkTool {
namespace {

// The nodes connected with the start over every edge, numbered from 0 (the start), with their
// neighbours in the order of their edges (loops left out) and a number for every edge.
struct Local {
    std::vector<Node*> nodes;
    std::vector<int> first;                 // node i's neighbours: entries first[i] .. first[i + 1] - 1
    std::vector<int> next;                  // the neighbour of each entry
    std::vector<int> edge;                  // the edge of each entry
    std::vector<std::pair<int, int>> ends;  // the two nodes of each edge
};

Local collect(Node* start) {
    Local g;
    std::unordered_map<const Node*, int> number;
    g.nodes.push_back(start);
    number.emplace(start, 0);
    for (std::size_t q = 0; q < g.nodes.size(); ++q)
        for (Edge* e : g.nodes[q]->_connections) {
            Node* v = e->other(g.nodes[q]);
            if (v && number.emplace(v, static_cast<int>(g.nodes.size())).second) g.nodes.push_back(v);
        }
    std::unordered_map<const Edge*, int> edgeNumber;
    g.first.push_back(0);
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        Node* n = g.nodes[i];
        for (Edge* e : n->_connections) {
            Node* v = e->other(n);
            if (!v || v == n) continue;
            auto it = edgeNumber.emplace(e, static_cast<int>(g.ends.size()));
            if (it.second) g.ends.emplace_back(static_cast<int>(i), number[v]);
            g.next.push_back(number[v]);
            g.edge.push_back(it.first->second);
        }
        g.first.push_back(static_cast<int>(g.next.size()));
    }
    return g;
}

// The blocks (biconnected pieces) of the graph, by a depth-first walk from node 0 without recursion:
// the block of every edge and the nodes of every block. A simple cycle lies within one block.
void findBlocks(const Local& g, std::vector<int>& blockOfEdge, std::vector<std::vector<int>>& blockNodes) {
    const std::size_t n = g.nodes.size();
    blockOfEdge.assign(g.ends.size(), -1);
    blockNodes.clear();
    if (n == 0) return;
    std::vector<int> order(n, -1), low(n, 0), edgeStack, mark(n, -1);
    struct Frame {
        int node, parentEdge, entry;
    };
    std::vector<Frame> stack{{0, -1, g.first[0]}};
    int time = 0;
    order[0] = low[0] = time++;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::size_t v = static_cast<std::size_t>(f.node);
        if (f.entry < g.first[v + 1]) {
            const std::size_t a = static_cast<std::size_t>(f.entry++);
            const int u = g.next[a];
            const int e = g.edge[a];
            if (e == f.parentEdge) continue;
            const std::size_t ui = static_cast<std::size_t>(u);
            if (order[ui] < 0) {
                edgeStack.push_back(e);
                order[ui] = low[ui] = time++;
                stack.push_back({u, e, g.first[ui]});
            } else if (order[ui] < order[v]) {
                edgeStack.push_back(e);
                low[v] = std::min(low[v], order[ui]);
            }
            continue;
        }
        const Frame done = f;
        stack.pop_back();
        if (stack.empty()) break;
        const std::size_t p = static_cast<std::size_t>(stack.back().node);
        low[p] = std::min(low[p], low[v]);
        if (low[v] >= order[p]) {
            // Everything above the edge p - v on the stack is one block.
            const int b = static_cast<int>(blockNodes.size());
            blockNodes.emplace_back();
            for (;;) {
                const int e = edgeStack.back();
                edgeStack.pop_back();
                blockOfEdge[static_cast<std::size_t>(e)] = b;
                for (int x :
                     {g.ends[static_cast<std::size_t>(e)].first, g.ends[static_cast<std::size_t>(e)].second})
                    if (mark[static_cast<std::size_t>(x)] != b) {
                        mark[static_cast<std::size_t>(x)] = b;
                        blockNodes.back().push_back(x);
                    }
                if (e == done.parentEdge) break;
            }
        }
    }
}

// Cycles of one length in the order found, each kept once with its reverse.
class CycleList {
public:
    explicit CycleList(std::size_t cap) : _cap(cap) {}
    int length() const { return _length; }
    // A cycle of `depth` edges; a longer one replaces the list.
    void add(std::vector<Node*> cycle, int depth, std::uint64_t& work) {
        if (depth < _length) return;
        if (depth > _length) {
            _length = depth;
            _kept.clear();
        }
        for (const std::vector<Node*>& k : _kept) {
            work += k.size();
            if (std::equal(k.begin(), k.end(), cycle.rbegin())) return;
        }
        if (_kept.size() < _cap) _kept.push_back(std::move(cycle));
    }
    bool full() const { return _kept.size() >= _cap; }
    std::vector<std::vector<Node*>>& kept() { return _kept; }

private:
    std::size_t _cap;
    int _length = 0;
    std::vector<std::vector<Node*>> _kept;
};

}  // namespace

std::vector<std::vector<Node*>> hamiltonianPath(cNetwork& network, Node* start, int buffer,
                                                Progress* progress, ReturnPathOutcome* outcome,
                                                std::uint64_t budget) {
    (void)network;
    ReturnPathOutcome result;
    if (outcome) *outcome = result;
    setProgress(progress, 0.0);
    if (!start) return {};
    const auto began = std::chrono::steady_clock::now();
    std::printf("from %d NetworkTool::hamiltonianPath \n", start->_id);

    const Local g = collect(start);
    const int m = static_cast<int>(g.nodes.size());
    const bool canClose = buffer >= 0 && buffer < m;
    // A path closes from depth closeDepth on, so a cycle has at least minDepth edges.
    const int closeDepth = m - buffer - 1;
    const int minDepth = std::max(closeDepth + 1, 2);
    result.shortestClosing = canClose ? minDepth + 1 : 0;
    result.connected = m;
    std::vector<int> blockOfEdge;
    std::vector<std::vector<int>> blockNodes;
    findBlocks(g, blockOfEdge, blockNodes);
    // The most edges a cycle through the start can have in each block: its number of nodes (two for a
    // lone edge, closed over itself), and where the block's nodes take two colours with every edge
    // between the colours (as in a grid of streets), twice the smaller colour, since such a cycle
    // alternates.
    std::vector<int> blockBound(blockNodes.size(), 0);
    {
        std::vector<int> colour(g.nodes.size(), -1), queue;
        for (int a = g.first[0]; a < g.first[1]; ++a) {
            const std::size_t b = static_cast<std::size_t>(
                blockOfEdge[static_cast<std::size_t>(g.edge[static_cast<std::size_t>(a)])]);
            if (blockBound[b] > 0) continue;
            int count[2] = {1, 0};
            bool twoColours = true;
            colour[0] = 0;
            queue.assign(1, 0);
            for (std::size_t q = 0; q < queue.size(); ++q) {
                const std::size_t x = static_cast<std::size_t>(queue[q]);
                for (int e = g.first[x]; e < g.first[x + 1]; ++e) {
                    if (blockOfEdge[static_cast<std::size_t>(g.edge[static_cast<std::size_t>(e)])] !=
                        static_cast<int>(b))
                        continue;
                    const std::size_t y = static_cast<std::size_t>(g.next[static_cast<std::size_t>(e)]);
                    if (colour[y] < 0) {
                        colour[y] = 1 - colour[x];
                        ++count[colour[y]];
                        queue.push_back(static_cast<int>(y));
                    } else if (colour[y] == colour[x]) {
                        twoColours = false;
                    }
                }
            }
            for (int x : queue) colour[static_cast<std::size_t>(x)] = -1;
            const int size = static_cast<int>(blockNodes[b].size());
            blockBound[b] = size <= 2 ? 2 : twoColours ? 2 * std::min(count[0], count[1]) : size;
        }
    }
    int bound = 0;
    for (int b : blockBound) bound = std::max(bound, b);

    const std::size_t n = g.nodes.size();
    std::vector<char> nextToStart(n, 0), visited(n, 0);
    for (int a = g.first[0]; a < g.first[1]; ++a)
        nextToStart[static_cast<std::size_t>(g.next[static_cast<std::size_t>(a)])] = 1;
    std::vector<int> inBlock(n, -1), seen(n, -1), queue;
    int seenMark = 0;
    CycleList cycles(kMaxReturnPathCycles);
    std::uint64_t work = 0, nextCheck = 0;
    std::uint64_t found = 0;
    bool stopped = false, ended = false;
    const int firstCount = g.first[1] - g.first[0];

    // The fewest edges a cycle must have to be of use: as many as the longest found (to list it with
    // them) while the list has room, one more once it is full, and never fewer than closing takes.
    auto needed = [&]() { return std::max(cycles.full() ? cycles.length() + 1 : cycles.length(), minDepth); };
    // How many edges a cycle through `u` (at `depth`) can still reach: the unvisited nodes of the
    // block that u reaches without visited nodes, and the edge home; 0 when none of them (u
    // included) is next to the start.
    auto reachable = [&](int u, int depth, int block) {
        ++seenMark;
        queue.assign(1, u);
        seen[static_cast<std::size_t>(u)] = seenMark;
        bool home = false;
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const std::size_t x = static_cast<std::size_t>(queue[q]);
            home = home || nextToStart[x];
            for (int a = g.first[x]; a < g.first[x + 1]; ++a) {
                ++work;
                const std::size_t y = static_cast<std::size_t>(g.next[static_cast<std::size_t>(a)]);
                if (visited[y] || seen[y] == seenMark || inBlock[y] != block) continue;
                seen[y] = seenMark;
                queue.push_back(static_cast<int>(y));
            }
        }
        return home ? depth + static_cast<int>(queue.size()) : 0;
    };
    // Keeps going while the budget lasts; false (with `ended` or `stopped` set) when the search ends.
    auto carryOn = [&](int firstDone) {
        if (work > budget) {
            result.budgetSpent = true;
            ended = true;
            return false;
        }
        if (work >= nextCheck) {
            nextCheck = work + 4096;
            if (stopRequested(progress)) {
                stopped = true;
                return false;
            }
            const double share = std::max(static_cast<double>(work) / static_cast<double>(budget),
                                          static_cast<double>(firstDone) / std::max(1, firstCount));
            setProgress(progress, 100.0 * std::min(share, 0.99));
        }
        return true;
    };

    // The path, and for each of its nodes the adjacency entries still to try (ordered, see below) in
    // `order`: entries cursor[p] .. end[p] - 1 for path node p, the ranges stacked as the path grows.
    std::vector<int> path, cursor, end, order;
    // The entries of x, the start first (closing there is tried before going on), then the neighbours
    // with the fewest ways on (unvisited neighbours in the block) first, ties in edge order: a path
    // that takes the nodes hardest to reach first closes long cycles much sooner.
    std::vector<std::pair<int, int>> keyed;
    auto pushNode = [&](int x, int block) {
        const std::size_t xi = static_cast<std::size_t>(x);
        keyed.clear();
        for (int a = g.first[xi]; a < g.first[xi + 1]; ++a) {
            const std::size_t y = static_cast<std::size_t>(g.next[static_cast<std::size_t>(a)]);
            int ways = -1;
            if (y != 0) {
                ways = 0;
                for (int b = g.first[y]; b < g.first[y + 1]; ++b) {
                    const std::size_t w = static_cast<std::size_t>(g.next[static_cast<std::size_t>(b)]);
                    ways += !visited[w] && inBlock[w] == block ? 1 : 0;
                }
                work += static_cast<std::uint64_t>(g.first[y + 1] - g.first[y]);
            }
            keyed.emplace_back(ways, a);
        }
        std::stable_sort(
            keyed.begin(), keyed.end(),
            [](const std::pair<int, int>& l, const std::pair<int, int>& r) { return l.first < r.first; });
        visited[xi] = 1;
        path.push_back(x);
        cursor.push_back(static_cast<int>(order.size()));
        for (const auto& k : keyed) order.push_back(k.second);
        end.push_back(static_cast<int>(order.size()));
    };
    visited[0] = 1;
    for (int a0 = g.first[0]; a0 < g.first[1] && !ended && !stopped && canClose; ++a0) {
        const int firstDone = a0 - g.first[0];
        const int v = g.next[static_cast<std::size_t>(a0)];
        const int block = blockOfEdge[static_cast<std::size_t>(g.edge[static_cast<std::size_t>(a0)])];
        const std::vector<int>& members = blockNodes[static_cast<std::size_t>(block)];
        if (blockBound[static_cast<std::size_t>(block)] < needed()) continue;
        for (int x : members) inBlock[static_cast<std::size_t>(x)] = block;
        if (reachable(v, 1, block) < needed()) continue;
        path.assign({0});
        cursor.assign({0});
        end.assign({0});
        order.clear();
        pushNode(v, block);
        while (path.size() > 1) {
            if (!carryOn(firstDone)) break;
            const int depth = static_cast<int>(path.size()) - 1;
            const std::size_t x = static_cast<std::size_t>(path.back());
            int& c = cursor.back();
            if (c >= end.back()) {
                visited[x] = 0;
                order.resize(static_cast<std::size_t>(end[end.size() - 2]));
                path.pop_back();
                cursor.pop_back();
                end.pop_back();
                continue;
            }
            const int u = g.next[static_cast<std::size_t>(order[static_cast<std::size_t>(c++)])];
            ++work;
            if (u == 0) {
                if (depth < closeDepth || depth + 1 < cycles.length()) continue;
                // Start, the path backwards, start: as the tree of paths reads a closing path.
                std::vector<Node*> cycle{start};
                for (std::size_t p = path.size(); p-- > 1;)
                    cycle.push_back(g.nodes[static_cast<std::size_t>(path[p])]);
                cycle.push_back(start);
                ++found;
                cycles.add(std::move(cycle), depth + 1, work);
                if (depth + 1 == m) std::printf("Hamilton path!\n");
                // The length cannot grow and the list is full: nothing left to find.
                if (cycles.length() >= bound && cycles.full()) {
                    ended = true;
                    break;
                }
                continue;
            }
            const std::size_t ui = static_cast<std::size_t>(u);
            if (visited[ui] || inBlock[ui] != block) continue;
            if (reachable(u, depth + 1, block) < needed()) continue;
            pushNode(u, block);
        }
        for (std::size_t p = 1; p < path.size(); ++p) visited[static_cast<std::size_t>(path[p])] = 0;
    }
    if (stopped || stopRequested(progress)) return {};
    result.complete = !ended;
    result.length = cycles.length() > 0 ? cycles.length() + 1 : 0;
    result.provedLongest = result.complete || (cycles.length() > 0 && cycles.length() >= bound);
    result.moreCycles = cycles.full();
    if (outcome) *outcome = result;
    std::vector<std::vector<Node*>> kept = std::move(cycles.kept());
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
            .count();
    std::printf("routes %llu\nnondup %zu\nelapsed %lld min %lld s %lld ms\n",
                static_cast<unsigned long long>(found), kept.size(), ms / 60000, (ms / 1000) % 60, ms % 1000);
    setProgress(progress, 100.0);
    return kept;
}

}  // namespace NetworkTool
