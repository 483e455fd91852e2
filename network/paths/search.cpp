#include "search.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

#include "network.h"
#include "progress.h"

namespace NetworkTool {
namespace {

struct HeapEntry {
    double distance;
    std::uint64_t serial;
    Node* node;
};

// Min-heap order: smaller distance first, then creation order.
struct HeapAfter {
    bool operator()(const HeapEntry& a, const HeapEntry& b) const {
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.serial > b.serial;
    }
};

// Scratch storage reused by every search of a thread, so that a search allocates nothing once the
// buffers have grown to the network's size.
struct Scratch {
    std::vector<HeapEntry> heap;
    std::vector<Node*> order;  // reached nodes in the order they were settled
    std::vector<double> below;
    std::vector<std::pair<const Node*, int>> position;  // reached nodes by address, with their order
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

enum class Mode { Cost, Length, Toward };

// Binary-heap search from `source`. Only active nodes are entered; in Toward mode only active nodes of
// `group`, relaxing with the cost of travelling toward the frontier node. Fills s.order.
void runSearch(Node* source, Mode mode, int group, Scratch& s) {
    s.heap.clear();
    s.order.clear();
    source->_settled = false;
    s.heap.push_back({0.0, source->_serial, source});
    HeapAfter after;
    while (!s.heap.empty()) {
        std::pop_heap(s.heap.begin(), s.heap.end(), after);
        const HeapEntry top = s.heap.back();
        s.heap.pop_back();
        Node* i = top.node;
        if (i->_settled || top.distance != i->_distance) continue;
        i->_settled = true;
        s.order.push_back(i);
        const double di = i->_distance;
        // The edges of a node lie apart in memory: ask for all of them before reading the first.
        for (Edge* e : i->_connections) __builtin_prefetch(e);
        for (Edge* e : i->_connections) {
            if (!e->_active) continue;
            Node* k = e->other(i);
            if (!k || k == i || !k->_active || k->_settled) continue;
            if (mode == Mode::Toward && k->_group != group) continue;
            double w;
            if (mode == Mode::Length)
                w = e->_length;
            else if (mode == Mode::Toward)
                w = e->cost(k);
            else
                w = e->cost(i);
            if (w >= DBL_MAX) continue;
            const double l = di + w;
            if (l < k->_distance) {
                k->_distance = l;
                k->_parent = i;
                // Its edge list is read when it is settled.
                __builtin_prefetch(k->_connections.data());
                s.heap.push_back({l, k->_serial, k});
                std::push_heap(s.heap.begin(), s.heap.end(), after);
            }
        }
    }
}

void collectTieParents(const std::vector<Node*>& reached, double tolerance) {
    for (Node* i : reached) {
        if (!i->_active) continue;
        for (Edge* e : i->_connections) {
            if (!e->_active) continue;
            Node* k = e->other(i);
            if (!k || k == i) continue;
            const double gap = std::fabs(e->cost(k) + k->_distance - i->_distance);
            if (!(tolerance > gap)) continue;
            // Only nearer neighbours (or the predecessor itself) qualify, so that tie parents can never
            // form a cycle through edges cheaper than the tolerance.
            if (k->_distance < i->_distance || k == i->_parent) i->_parents.insert(k);
        }
    }
}

// Every reached node gains the number of reached nodes below it in the predecessor tree.
void countPassesBySubtree(Node* source, bool includeDegree2, Scratch& s) {
    const size_t n = s.order.size();
    s.below.assign(n, 0.0);
    s.position.clear();
    for (size_t p = 0; p < n; ++p) s.position.emplace_back(s.order[p], static_cast<int>(p));
    std::sort(s.position.begin(), s.position.end());
    // Parents are settled before their children, so a reverse pass sees every subtree complete.
    for (size_t p = n; p-- > 1;) {
        Node* parent = s.order[p]->_parent;
        if (parent == source) continue;
        auto it = std::lower_bound(s.position.begin(), s.position.end(),
                                   std::make_pair(static_cast<const Node*>(parent), -1));
        if (it != s.position.end() && it->first == parent)
            s.below[static_cast<size_t>(it->second)] += 1.0 + s.below[p];
    }
    for (size_t p = 0; p < n; ++p) {
        Node* x = s.order[p];
        if (x == source || s.below[p] == 0.0) continue;
        if (includeDegree2 || x->degree() != 2) x->_pass_count += s.below[p];
    }
}

}  // namespace

double dijkstra(Node* source, cNetwork& network, const SearchOptions& options) {
    if (!source) return DBL_MAX;
    size_t activeCount = 0;
    for (Node* n : network._nodes) {
        n->_distance = DBL_MAX;
        n->_settled = true;
        if (n->_active) {
            n->_search_root = source;
            if (!n->_parents.empty()) n->_parents.clear();
            n->_settled = false;
            ++activeCount;
        }
    }
    source->_distance = 0.0;
    source->_parent = source;
    // Also a switched-off source (it may still have an active edge) is this search's root: tie parents
    // of an earlier search left on it would lead a path walk back into this search's tie parents.
    source->_search_root = source;
    if (!source->_parents.empty()) source->_parents.clear();
    if (activeCount == 0) return 0.0;

    Scratch& s = scratch();
    runSearch(source, options._use_length ? Mode::Length : Mode::Cost, 0, s);

    if (options._collect_ties) collectTieParents(s.order, options._tie_tolerance);
    if (options._count_passes) countPassesBySubtree(source, options._passes_at_degree2, s);

    if (options._radial) {
        for (Node* j : network._nodes) {
            if (!j->_active) continue;
            if (j->_distance == DBL_MAX) {
                j->_radial_pos = j->_pos;
                continue;
            }
            const Point3d dir = normalized(j->_pos - source->_pos);
            j->_radial_pos = source->_pos + dir * j->_distance;
        }
    }

    if (!options._report_furthest) return 0.0;
    double furthest = 0.0;
    for (const Node* n : s.order)
        if (n->_active) furthest = std::max(furthest, n->_distance);
    const double norm = options._use_given_norm ? options._given_norm : furthest;
    for (Node* n : network._nodes) {
        if (!n->_active || n->_distance == DBL_MAX)
            n->_value = -1.0;
        else
            n->_value = norm > 0.0 ? n->_distance / norm : 0.0;
    }
    std::printf("most far %g m\n", furthest);
    return furthest;
}

void dijkstraTo(Node* target, cNetwork& network) {
    if (!target) return;
    const int group = target->_group;
    bool any = false;
    for (Node* n : network._nodes) {
        n->_distance = DBL_MAX;
        n->_settled = true;
        if (n->_active && n->_group == group) {
            n->_search_root = target;
            if (!n->_parents.empty()) n->_parents.clear();
            n->_settled = false;
            any = true;
        }
    }
    target->_distance = 0.0;
    target->_parent = target;
    target->_search_root = target;
    if (!target->_parents.empty()) target->_parents.clear();
    if (!any) return;
    runSearch(target, Mode::Toward, group, scratch());
}

std::vector<Edge*> tracePath(Node* node, cNetwork& network) {
    std::vector<Edge*> edges;
    if (!node || !node->_search_root || node == node->_search_root || node->_distance == DBL_MAX)
        return edges;
    Node* root = node->_search_root;
    Node* current = node;
    size_t steps = 0;
    while (current != root) {
        Node* parent = current->_parent;
        if (!parent || parent == current || ++steps > network._nodes.size()) {
            std::printf("tracePath: the predecessor chain of node %d does not reach the search root\n",
                        node->_id);
            return {};
        }
        if (Edge* e = network.findEdge(parent, current))
            edges.push_back(e);
        else
            std::printf("tracePath: no edge between nodes %d and %d\n", parent->_id, current->_id);
        current = parent;
    }
    std::reverse(edges.begin(), edges.end());
    return edges;
}

std::vector<Node*> tracePathToTarget(Node* node, cNetwork& network) {
    std::vector<Node*> nodes;
    if (!node || !node->_search_root || node == node->_search_root || node->_distance == DBL_MAX)
        return nodes;
    Node* target = node->_search_root;
    nodes.push_back(node);
    for (Node* current = node; current != target;) {
        Node* next = current->_parent;
        if (!next || next == current || nodes.size() > network._nodes.size()) {
            std::printf("tracePathToTarget: the chain of node %d does not reach the target\n", node->_id);
            return {};
        }
        nodes.push_back(next);
        current = next;
    }
    return nodes;
}

std::vector<std::vector<Node*>> traceAllNodePaths(Node* node, const Progress* progress) {
    std::vector<std::vector<Node*>> result;
    if (!node || !node->_search_root || node == node->_search_root || node->_distance == DBL_MAX)
        return result;
    std::vector<std::vector<Node*>> generation{{node}};
    bool capped = false;
    // A generation may copy up to kMaxEqualCostPaths long paths: look for a stop as it grows.
    std::size_t copies = 0;
    for (;;) {
        std::vector<std::vector<Node*>> next;
        for (const auto& path : generation) {
            if ((++copies & 255) == 0 && stopRequested(progress)) return result;
            Node* x = path.back();
            if (x == x->_search_root || x->_parents.empty()) continue;
            for (Node* q : x->_parents) {
                if (next.size() >= kMaxEqualCostPaths) {
                    capped = true;
                    break;
                }
                next.push_back(path);
                next.back().push_back(q);
            }
        }
        if (stopRequested(progress)) return result;
        if (next.empty()) break;
        generation.swap(next);
    }
    if (capped)
        std::printf(
            "traceAllNodePaths: more than %zu equal-cost paths to node %d; only the first %zu are kept\n",
            kMaxEqualCostPaths, node->_id, kMaxEqualCostPaths);
    for (auto& path : generation) std::reverse(path.begin(), path.end());
    return generation;
}

std::vector<std::vector<Edge*>> traceAllPaths(Node* node, cNetwork& network, const Progress* progress) {
    std::vector<std::vector<Edge*>> result;
    std::size_t count = 0;
    for (const auto& nodes : traceAllNodePaths(node, progress)) {
        if ((++count & 255) == 0 && stopRequested(progress)) return {};
        std::vector<Edge*> edges;
        for (size_t i = 0; i + 1 < nodes.size(); ++i) {
            if (nodes[i] == nodes[i + 1]) continue;
            if (Edge* e = network.findEdge(nodes[i], nodes[i + 1]))
                edges.push_back(e);
            else
                std::printf("traceAllPaths: no edge between nodes %d and %d\n", nodes[i]->_id,
                            nodes[i + 1]->_id);
        }
        if (!edges.empty()) result.push_back(std::move(edges));
    }
    if (stopRequested(progress)) return {};
    return result;
}

}  // namespace NetworkTool
