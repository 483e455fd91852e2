/*
 * Lists paths from an origin to a destination by the extra cost they add over the shortest one.
 * The constructor builds the tree toward the destination from the distances and parents left by
 * dijkstraTo, turns each other usable edge into a subtrack carrying its extra cost, and gives each
 * tree node a persistent leftist heap of the subtracks on its way down. A path is a chain of
 * PathCandidate records, each adding one subtrack; nextCandidate takes one from _open, makes its
 * Route and queues its successors. After release no candidate may be used.
 */
#include "subtrack.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "network.h"
#include "route.h"
#include "search.h"
#include "tree_node.h"

namespace {

int rankOf(const Subtrack* s) {
    return s ? s->_rank : 0;
}

// True when some edge occurs twice in edges[0, count).
bool repeatsEdge(const std::vector<Edge*>& edges, std::size_t count, std::vector<Edge*>& scratch) {
    scratch.assign(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(count));
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

}  // namespace

SubtrackStructure::SubtrackStructure(Node* origin, Node* destination, cNetwork& network)
    : _origin(origin), _destination(destination) {
    if (!origin || !destination) return;
    NetworkTool::dijkstraTo(destination, network);
    _best_cost = origin->_distance;

    // The tree toward the destination, level by level. Only nodes that the search reached join it;
    // a node joins once, over the edge to its _parent, never over a loop edge.
    _subtrack_node_of.reserve(network._nodes.size());
    _tree_nodes.reserve(network._nodes.size());
    _tree_root = new TreeNode(nullptr, destination, 0);
    _tree_nodes.push_back(_tree_root);
    _subtrack_nodes.emplace_back();
    SubtrackNode* rootNode = &_subtrack_nodes.back();
    rootNode->_tree_node = _tree_root;
    _subtrack_node_of.emplace(destination, rootNode);
    // Indexed loop because children are appended while iterating; the vector is the breadth-first
    // queue.
    for (std::size_t i = 0; i < _tree_nodes.size(); ++i) {
        TreeNode* t = _tree_nodes[i];
        SubtrackNode* up = _subtrack_node_of[t->_node];
        for (Edge* e : t->_node->_connections) {
            if (!e->_active) continue;
            Node* v = e->other(t->_node);
            // A neighbour joins only when its _parent is this node; among parallel edges the first
            // active one becomes its _up_edge.
            if (!v || v == t->_node || !v->_active || v->_distance == DBL_MAX || v->_parent != t->_node)
                continue;
            if (_subtrack_node_of.count(v)) continue;
            TreeNode* c = t->addChild(v);
            _tree_nodes.push_back(c);
            _subtrack_nodes.emplace_back();
            SubtrackNode* sn = &_subtrack_nodes.back();
            sn->_tree_node = c;
            sn->_up = up;
            sn->_up_edge = e;
            _subtrack_node_of.emplace(v, sn);
        }
    }

    // The subtracks leaving each tree node other than the destination (ascending _delta, kept in the
    // tree node), and the heaps: a node's heap is its tree parent's heap with the node's cheapest
    // subtrack added; the node's costlier subtracks hang below that one in a chain.
    for (std::size_t i = 1; i < _tree_nodes.size(); ++i) {
        TreeNode* t = _tree_nodes[i];
        Node* u = t->_node;
        SubtrackNode* sn = _subtrack_node_of[u];
        std::vector<Subtrack>& own = t->_own_subtracks;
        own.reserve(u->_connections.size());
        for (Edge* e : u->_connections) {
            // Only the node's own tree edge is skipped; a parallel edge to the same parent still
            // becomes a subtrack.
            if (!e->_active || e == sn->_up_edge) continue;
            Node* v = e->other(u);
            if (!v || v == u) continue;
            auto it = _subtrack_node_of.find(v);
            // Neighbours outside the tree cannot reach the destination, so no subtrack leads to
            // them.
            if (it == _subtrack_node_of.end()) continue;
            const double cost = e->cost(u);
            if (cost >= DBL_MAX) continue;
            Subtrack s;
            // The extra cost of leaving u by e and then following the tree: u at 10, v at 7, cost
            // 5 gives 5 − 3 = 2.
            s._delta = std::max(0.0, cost - (u->_distance - v->_distance));
            s._edge = e;
            s._tail = u;
            s._head = v;
            own.push_back(s);
        }
        // Ascending _delta, equal ones in edge order (the lists are short).
        for (std::size_t k = 1; k < own.size(); ++k)
            for (std::size_t j = k; j > 0 && subtrackLess(own[j], own[j - 1]); --j) std::swap(own[j], own[j - 1]);
        // Only the cheapest subtrack enters the heap; slot 2 chains each to the next costlier one,
        // and copySubtrack keeps that slot.
        for (std::size_t k = 0; k + 1 < own.size(); ++k) own[k]._heap_children[2] = &own[k + 1];
        _subtrack_count += own.size();
        // The merge copies only its path, so the parent's heap stays intact; a node without
        // subtracks shares its parent's heap.
        sn->_heap = own.empty() ? sn->_up->_heap : merge(sn->_up->_heap, copySubtrack(own.front()));
    }
    auto it = _subtrack_node_of.find(origin);
    if (it != _subtrack_node_of.end() && origin != destination) _origin_subtrack_node = it->second;
    std::printf("subtarck map generated %zu\n", _subtrack_count);
    std::printf("TreeNodes organized %zu\n", _tree_nodes.size());
    std::printf("subtracknodes generated %zu\n", _subtrack_nodes.size() - (_origin_subtrack_node ? 1 : 0));

    // The first candidate is the root of the origin's heap, its total that root's _delta.
    if (_origin_subtrack_node && _origin_subtrack_node->_heap)
        makeCandidate(nullptr, _origin_subtrack_node, _origin_subtrack_node->_heap, 0.0);
}

SubtrackStructure::~SubtrackStructure() {
    if (!_released) release();
}

Subtrack* SubtrackStructure::copySubtrack(const Subtrack& s) {
    _heap_pool.push_back(s);
    Subtrack* c = &_heap_pool.back();
    c->_heap_children[0] = nullptr;
    c->_heap_children[1] = nullptr;
    c->_rank = 1;
    return c;
}

// Persistent leftist-heap merge: the nodes along the merge path are copied, the rest is shared.
Subtrack* SubtrackStructure::merge(Subtrack* a, Subtrack* b) {
    if (!a) return b;
    if (!b) return a;
    if (b->_delta < a->_delta) std::swap(a, b);
    _heap_pool.push_back(*a);
    Subtrack* n = &_heap_pool.back();
    n->_heap_children[1] = merge(a->_heap_children[1], b);
    if (rankOf(n->_heap_children[0]) < rankOf(n->_heap_children[1]))
        std::swap(n->_heap_children[0], n->_heap_children[1]);
    // Rank is the right spine's length; keeping the higher rank on the left keeps the merge
    // recursion short.
    n->_rank = rankOf(n->_heap_children[1]) + 1;
    return n;
}

void SubtrackStructure::makeCandidate(PathCandidate* previous, SubtrackNode* node, Subtrack* subtrack,
                                      double costBefore) {
    // Past kMaxCandidates nothing more is queued, and _capped makes nextCandidate return nullptr
    // from then on, even with candidates still open.
    if (_all_candidates.size() >= kMaxCandidates) {
        if (!_capped)
            std::printf("k-shortest paths: %zu candidates made; no further candidate is made\n",
                        kMaxCandidates);
        _capped = true;
        return;
    }
    _all_candidates.emplace_back();
    PathCandidate* c = &_all_candidates.back();
    c->_previous = previous;
    c->_subtrack_node = node;
    c->_subtrack = subtrack;
    c->_cost_before = costBefore;
    c->_total = costBefore + subtrack->_delta;
    c->_serial = _all_candidates.size();
    _open.push(c);
}

PathCandidate* SubtrackStructure::nextCandidate(double limit, Route& route) {
    route = Route();
    if (_open.empty() || _capped) return nullptr;
    PathCandidate* c = _open.top();
    // A limit of 0 or less means none; a top over the limit stays queued.
    if (limit > 0.0 && c->_total > limit) return nullptr;
    _open.pop();

    std::vector<Edge*> edges;
    std::size_t prefix = 0;
    std::vector<Edge*> scratch;
    const bool sound = candidateEdges(*c, edges, prefix);
    // The prefix runs through this candidate's last subtrack; if it repeats an edge every
    // extension would too, so the candidate is closed and not extended.
    c->_closed = !sound || repeatsEdge(edges, prefix, scratch);
    // A path whose repeat lies only in the closing tree edges gets no Route but is still extended.
    if (sound && !c->_closed && !repeatsEdge(edges, edges.size(), scratch)) route = Route(edges, _origin);

    auto within = [&](double total) { return limit <= 0.0 || total <= limit; };
    // Siblings replace the last subtrack by each heap child, the slot-2 chain included, at the
    // same cost before it.
    for (Subtrack* h : c->_subtrack->_heap_children)
        if (h && within(c->_cost_before + h->_delta))
            makeCandidate(c->_previous, c->_subtrack_node, h, c->_cost_before);
    if (!c->_closed) {
        // Extension continues from the subtrack's head with that node's heap, counting this
        // candidate's total as the cost before.
        auto it = _subtrack_node_of.find(c->_subtrack->_head);
        if (it != _subtrack_node_of.end() && it->second->_heap && within(c->_total + it->second->_heap->_delta))
            makeCandidate(c, it->second, it->second->_heap, c->_total);
    }
    return c;
}

bool SubtrackStructure::candidateEdges(const PathCandidate& c, std::vector<Edge*>& edges,
                                       std::size_t& prefix) const {
    edges.clear();
    std::vector<const PathCandidate*> chain;
    for (const PathCandidate* p = &c; p; p = p->_previous) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const PathCandidate* p = *it;
        // Up the tree from where this part starts to the tail of its subtrack.
        const SubtrackNode* sn = p->_subtrack_node;
        // Each part climbs from where it starts to its subtrack's tail; running out of tree means
        // the candidate is not a path.
        while (sn && sn->_tree_node->_node != p->_subtrack->_tail) {
            edges.push_back(sn->_up_edge);
            sn = sn->_up;
        }
        if (!sn) return false;
        edges.push_back(p->_subtrack->_edge);
    }
    prefix = edges.size();
    auto it = _subtrack_node_of.find(c._subtrack->_head);
    if (it == _subtrack_node_of.end()) return false;
    // After the last subtrack the tree leads from its head to the destination.
    for (const SubtrackNode* sn = it->second; sn->_up; sn = sn->_up) edges.push_back(sn->_up_edge);
    return true;
}

std::vector<Node*> SubtrackStructure::candidateNodes(const PathCandidate& c) const {
    std::vector<Edge*> edges;
    std::size_t prefix = 0;
    if (!candidateEdges(c, edges, prefix)) return {};
    double cost = 0.0;
    return Route::traceNodes(edges, cost, _origin);
}

Route SubtrackStructure::makeRoute(const PathCandidate& c) const {
    std::vector<Edge*> edges;
    std::size_t prefix = 0;
    if (!candidateEdges(c, edges, prefix)) return Route();
    return Route(edges, _origin);
}

void SubtrackStructure::release() {
    std::printf("SubtrackStructure::release() \n");
    // Candidates go before the pools they point into; _released stops the destructor from
    // releasing again.
    _open = decltype(_open)();
    _all_candidates.clear();
    _subtrack_node_of.clear();
    _origin_subtrack_node = nullptr;
    _subtrack_nodes.clear();
    _heap_pool.clear();
    _tree_nodes.clear();
    delete _tree_root;
    _tree_root = nullptr;
    _released = true;
}
