#include "subtrack.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "network.h"
#include "route.h"
#include "search_graph.h"

namespace {

// True when some edge occurs twice in edges[0, count).
bool repeatsEdge(const std::vector<Edge*>& edges, std::size_t count, std::vector<Edge*>& scratch) {
    scratch.assign(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(count));
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

}  // namespace

BridgeGroups::BridgeGroups(const SearchGraph& graph) {
    const int n = graph.size();
    const std::size_t un = static_cast<std::size_t>(n);
    const int* first = graph._first.data();
    const int* head = graph._head.data();
    // Bridges by a depth-first walk (without recursion): an edge to a child is a bridge when nothing
    // below the child reaches above it by another edge.
    std::vector<int> order(un, -1), low(un, 0);
    std::vector<char> bridge(graph._head.size(), 0);
    struct Frame {
        int node;
        const Edge* via;  // the edge from the parent
        int entry;        // the adjacency entry from the parent
        int next;         // next adjacency entry to look at
    };
    std::vector<Frame> stack;
    int time = 0;
    for (int root = 0; root < n; ++root) {
        if (order[static_cast<std::size_t>(root)] >= 0) continue;
        order[static_cast<std::size_t>(root)] = low[static_cast<std::size_t>(root)] = time++;
        stack.push_back({root, nullptr, -1, first[root]});
        while (!stack.empty()) {
            Frame& f = stack.back();
            const std::size_t v = static_cast<std::size_t>(f.node);
            if (f.next < first[v + 1]) {
                const int a = f.next++;
                const std::size_t u = static_cast<std::size_t>(head[a]);
                if (graph._edge[static_cast<std::size_t>(a)] == f.via) continue;
                if (order[u] < 0) {
                    order[u] = low[u] = time++;
                    stack.push_back({head[a], graph._edge[static_cast<std::size_t>(a)], a, first[u]});
                } else {
                    low[v] = std::min(low[v], order[u]);
                }
                continue;
            }
            const Frame done = f;
            stack.pop_back();
            if (stack.empty()) break;
            const std::size_t p = static_cast<std::size_t>(stack.back().node);
            low[p] = std::min(low[p], low[v]);
            if (low[v] > order[p]) bridge[static_cast<std::size_t>(done.entry)] = 1;
        }
    }
    // Both entries of a bridge.
    std::vector<const Edge*> bridges;
    for (std::size_t a = 0; a < bridge.size(); ++a)
        if (bridge[a]) bridges.push_back(graph._edge[a]);
    std::sort(bridges.begin(), bridges.end());
    auto isBridge = [&](std::size_t a) {
        return std::binary_search(bridges.begin(), bridges.end(), graph._edge[a]);
    };
    // Groups: the nodes joined without crossing a bridge.
    _group.assign(un, -1);
    int groups = 0;
    std::vector<int> queue;
    for (int s = 0; s < n; ++s) {
        if (_group[static_cast<std::size_t>(s)] >= 0) continue;
        _group[static_cast<std::size_t>(s)] = groups;
        queue.assign(1, s);
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const std::size_t v = static_cast<std::size_t>(queue[q]);
            for (int a = first[v]; a < first[v + 1]; ++a) {
                const std::size_t u = static_cast<std::size_t>(head[a]);
                if (_group[u] >= 0 || isBridge(static_cast<std::size_t>(a))) continue;
                _group[u] = groups;
                queue.push_back(head[a]);
            }
        }
        ++groups;
    }
    // The groups joined by each bridge.
    std::vector<std::pair<int, int>> links;
    for (int v = 0; v < n; ++v)
        for (int a = first[v]; a < first[v + 1]; ++a)
            if (isBridge(static_cast<std::size_t>(a)))
                links.emplace_back(_group[static_cast<std::size_t>(v)],
                                   _group[static_cast<std::size_t>(head[a])]);
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    _first.assign(static_cast<std::size_t>(groups) + 1, 0);
    for (const auto& l : links) ++_first[static_cast<std::size_t>(l.first) + 1];
    for (std::size_t g = 0; g < static_cast<std::size_t>(groups); ++g) _first[g + 1] += _first[g];
    _neighbour.resize(links.size());
    for (std::size_t k = 0; k < links.size(); ++k) _neighbour[k] = links[k].second;
}

SubtrackTree::SubtrackTree(const SearchGraph& graph, SearchWorkspace& workspace, int destination,
                           const BridgeGroups* bridges)
    : _graph(graph) {
    const std::size_t n = static_cast<std::size_t>(graph.size());
    _distance.assign(n, DBL_MAX);
    _parent_entry.assign(n, -1);
    _heap_root.assign(n, -1);
    if (destination < 0 || destination >= graph.size()) return;
    _destination = destination;
    if (!bridges) {
        _own_bridges.reset(new BridgeGroups(graph));
        bridges = _own_bridges.get();
    }
    _bridges = bridges;
    // The tree of the groups from the destination's group: entry and exit times.
    {
        const std::size_t groups = static_cast<std::size_t>(bridges->groupCount());
        _enter.assign(groups, -1);
        _leave.assign(groups, -1);
        int time = 0;
        struct Frame {
            int group;
            const int* next;
        };
        const int root = bridges->groupOf(destination);
        std::vector<Frame> stack{{root, bridges->neighboursBegin(root)}};
        _enter[static_cast<std::size_t>(root)] = time++;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next != bridges->neighboursEnd(f.group)) {
                const int g = *f.next++;
                if (_enter[static_cast<std::size_t>(g)] >= 0) continue;
                _enter[static_cast<std::size_t>(g)] = time++;
                stack.push_back({g, bridges->neighboursBegin(g)});
                continue;
            }
            _leave[static_cast<std::size_t>(f.group)] = time++;
            stack.pop_back();
        }
    }
    // Costs toward the destination over every node that can reach it (the group labels may be stale).
    workspace.run(graph, destination, true, true);
    const std::vector<int>& order = workspace.order();
    _tree_size = order.size();
    std::vector<int> position(n, -1);
    for (std::size_t p = 0; p < order.size(); ++p) {
        const std::size_t v = static_cast<std::size_t>(order[p]);
        position[v] = static_cast<int>(p);
        _distance[v] = workspace.distance(order[p]);
    }
    const int* first = graph._first.data();
    const int* head = graph._head.data();
    const double* costOut = graph._cost_out.data();

    // The tree: each node's parent is the first neighbour, in adjacency order, that was settled before
    // it and through which its distance was reached exactly; parents settled first, so no cycle, also
    // over edges of cost 0.
    for (std::size_t p = 1; p < order.size(); ++p) {
        const std::size_t v = static_cast<std::size_t>(order[p]);
        int best = -1;
        double bestGap = DBL_MAX;
        for (int a = first[v]; a < first[v + 1]; ++a) {
            const std::size_t u = static_cast<std::size_t>(head[a]);
            const double c = costOut[a];
            if (position[u] < 0 || position[u] >= static_cast<int>(p) || c >= DBL_MAX) continue;
            const double gap = _distance[u] + c - _distance[v];
            if (gap == 0.0) {
                best = a;
                break;
            }
            // Never expected: the nearest way on, should rounding have moved the sum.
            if (std::fabs(gap) < bestGap) {
                bestGap = std::fabs(gap);
                best = a;
            }
        }
        _parent_entry[v] = best;
    }

    // The subtracks leaving each tree node other than the destination (ascending delta, equal ones in
    // adjacency order, each linked to the next costlier one), and the heaps: a node's heap is its tree
    // parent's heap with the node's cheapest subtrack added. Parents come first in the settle order.
    std::size_t own = 0;
    for (std::size_t p = 1; p < order.size(); ++p) {
        const std::size_t v = static_cast<std::size_t>(order[p]);
        own += static_cast<std::size_t>(first[v + 1] - first[v]);
    }
    _pool.reserve(own + order.size() * 8);
    std::vector<HeapEntry> list;
    for (std::size_t p = 1; p < order.size(); ++p) {
        const int v = order[p];
        const std::size_t vi = static_cast<std::size_t>(v);
        list.clear();
        for (int a = first[vi]; a < first[vi + 1]; ++a) {
            if (a == _parent_entry[vi]) continue;
            const std::size_t u = static_cast<std::size_t>(head[a]);
            const double c = costOut[a];
            if (position[u] < 0 || c >= DBL_MAX) continue;
            HeapEntry s;
            s.delta = std::max(0.0, c - (_distance[vi] - _distance[u]));
            s.entry = a;
            s.tail = v;
            s.head = head[a];
            list.push_back(s);
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const HeapEntry& x, const HeapEntry& y) { return x.delta < y.delta; });
        _subtrack_count += list.size();
        const int parentEntry = _parent_entry[vi];
        const int parentHeap = parentEntry < 0 ? -1 : _heap_root[static_cast<std::size_t>(head[parentEntry])];
        if (list.empty()) {
            _heap_root[vi] = parentHeap;
            continue;
        }
        // The costlier subtracks of v as a chain below the cheapest one.
        const int firstOwn = static_cast<int>(_pool.size());
        for (std::size_t k = 0; k < list.size(); ++k) {
            HeapEntry s = list[k];
            if (k + 1 < list.size()) s.children[2] = firstOwn + static_cast<int>(k) + 1;
            _pool.push_back(s);
        }
        _heap_root[vi] = merge(parentHeap, copyEntry(firstOwn));
    }
}

bool SubtrackTree::passable(int origin, int v) const {
    if (!_bridges) return false;
    // v's group must be on the way from the origin's group up to the root (the destination's group).
    const std::size_t g = static_cast<std::size_t>(_bridges->groupOf(v));
    const std::size_t o = static_cast<std::size_t>(_bridges->groupOf(origin));
    return _enter[g] >= 0 && _enter[o] >= 0 && _enter[g] <= _enter[o] && _leave[o] <= _leave[g];
}

bool SubtrackTree::reaches(int v) const {
    return v >= 0 && v < _graph.size() && _distance[static_cast<std::size_t>(v)] < DBL_MAX;
}

double SubtrackTree::distance(int v) const {
    return v >= 0 && v < _graph.size() ? _distance[static_cast<std::size_t>(v)] : DBL_MAX;
}

int SubtrackTree::copyEntry(int i) {
    HeapEntry c = _pool[static_cast<std::size_t>(i)];
    c.children[0] = -1;
    c.children[1] = -1;
    c.rank = 1;
    _pool.push_back(c);
    return static_cast<int>(_pool.size()) - 1;
}

// Persistent leftist-heap merge: the entries along the merge path are copied, the rest is shared.
int SubtrackTree::merge(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (_pool[static_cast<std::size_t>(b)].delta < _pool[static_cast<std::size_t>(a)].delta) std::swap(a, b);
    const HeapEntry top = _pool[static_cast<std::size_t>(a)];
    _pool.push_back(top);
    const int n = static_cast<int>(_pool.size()) - 1;
    const int right = merge(top.children[1], b);
    HeapEntry& e = _pool[static_cast<std::size_t>(n)];
    e.children[1] = right;
    auto rankOf = [this](int i) { return i < 0 ? 0 : _pool[static_cast<std::size_t>(i)].rank; };
    if (rankOf(e.children[0]) < rankOf(e.children[1])) std::swap(e.children[0], e.children[1]);
    e.rank = rankOf(e.children[1]) + 1;
    return n;
}

SubtrackStructure::SubtrackStructure(Node* origin, Node* destination, cNetwork& network)
    : _origin(origin), _destination(destination) {
    _own_graph.reset(new SearchGraph(network));
    _own_workspace.reset(new SearchWorkspace(_own_graph->size()));
    const int d = destination ? _own_graph->indexOf(destination) : -1;
    _own_tree.reset(new SubtrackTree(*_own_graph, *_own_workspace, d));
    _tree = _own_tree.get();
    start(origin ? _own_graph->indexOf(origin) : -1);
}

SubtrackStructure::SubtrackStructure(const SubtrackTree& tree, int origin) : _tree(&tree) {
    const SearchGraph& g = tree.graph();
    if (origin >= 0 && origin < g.size()) _origin = g._nodes[static_cast<std::size_t>(origin)];
    if (tree.destination() >= 0) _destination = g._nodes[static_cast<std::size_t>(tree.destination())];
    start(origin);
}

SubtrackStructure::~SubtrackStructure() = default;

void SubtrackStructure::start(int origin) {
    _origin_index = origin;
    _reachable = origin >= 0 && origin != _tree->destination() && _tree->reaches(origin);
    _best_cost = _reachable ? _tree->distance(origin) : DBL_MAX;
    if (_reachable && _tree->heap(origin) >= 0) makeCandidate(nullptr, origin, _tree->heap(origin), 0.0);
}

Route SubtrackStructure::treeRoute() const {
    if (!_reachable) return Route();
    const SearchGraph& g = _tree->graph();
    std::vector<Edge*> edges;
    for (int x = _origin_index; x != _tree->destination();) {
        const int a = _tree->parentEntry(x);
        if (a < 0) return Route();
        edges.push_back(g._edge[static_cast<std::size_t>(a)]);
        x = g._head[static_cast<std::size_t>(a)];
    }
    return Route(edges, _origin);
}

void SubtrackStructure::makeCandidate(PathCandidate* previous, int start, int subtrack, double costBefore) {
    if (_all_candidates.size() >= kMaxCandidates) {
        _capped = true;
        return;
    }
    _all_candidates.emplace_back();
    PathCandidate* c = &_all_candidates.back();
    c->_previous = previous;
    c->_start = start;
    c->_subtrack = subtrack;
    c->_cost_before = costBefore;
    c->_total = costBefore + _tree->heapEntry(subtrack).delta;
    c->_serial = _all_candidates.size();
    _open.push(c);
}

PathCandidate* SubtrackStructure::nextCandidate(double limit, Route& route) {
    route = Route();
    if (_open.empty() || _capped) return nullptr;
    PathCandidate* c = _open.top();
    if (limit > 0.0 && c->_total > limit) return nullptr;
    _open.pop();

    const SubtrackTree::HeapEntry& s = _tree->heapEntry(c->_subtrack);
    // A subtrack into a group off the way between the origin and the destination leads to no route:
    // the way back would cross a bridge twice.
    if (!_tree->passable(_origin_index, s.head)) {
        c->_closed = true;
    } else {
        std::size_t prefix = 0;
        const bool sound = candidateEdges(*c, _edges, prefix);
        c->_closed = !sound || repeatsEdge(_edges, prefix, _scratch);
        if (sound && !c->_closed && !repeatsEdge(_edges, _edges.size(), _scratch))
            route = Route(_edges, _origin);
        // After a run of candidates without a route, chains that can no longer reach the destination
        // without an edge they used are closed: where one-way streets allow few routes, they would
        // otherwise wander without end.
        if (route.empty()) {
            if (!c->_closed && ++_barren > kBarrenRun && !reachesDestination(s.head, prefix))
                c->_closed = true;
        } else {
            _barren = 0;
        }
    }

    auto within = [&](double total) { return limit <= 0.0 || total <= limit; };
    for (int h : s.children)
        if (h >= 0 && within(c->_cost_before + _tree->heapEntry(h).delta))
            makeCandidate(c->_previous, c->_start, h, c->_cost_before);
    if (!c->_closed) {
        const int next = _tree->heap(s.head);
        if (next >= 0 && within(c->_total + _tree->heapEntry(next).delta))
            makeCandidate(c, s.head, next, c->_total);
    }
    return c;
}

bool SubtrackStructure::reachesDestination(int from, std::size_t prefix) {
    const SearchGraph& g = _tree->graph();
    const std::size_t n = static_cast<std::size_t>(g.size());
    if (_seen.size() != n) {
        _seen.assign(n, 0);
        _seen_mark = 0;
    }
    if (++_seen_mark == 0) {
        std::fill(_seen.begin(), _seen.end(), 0);
        _seen_mark = 1;
    }
    _scratch.assign(_edges.begin(), _edges.begin() + static_cast<std::ptrdiff_t>(prefix));
    std::sort(_scratch.begin(), _scratch.end());
    const int destination = _tree->destination();
    _queue.assign(1, from);
    _seen[static_cast<std::size_t>(from)] = _seen_mark;
    for (std::size_t q = 0; q < _queue.size(); ++q) {
        const int v = _queue[q];
        if (v == destination) return true;
        const std::size_t vi = static_cast<std::size_t>(v);
        for (int a = g._first[vi]; a < g._first[vi + 1]; ++a) {
            const std::size_t u = static_cast<std::size_t>(g._head[static_cast<std::size_t>(a)]);
            if (_seen[u] == _seen_mark || g._cost_out[static_cast<std::size_t>(a)] >= DBL_MAX ||
                !_tree->reaches(static_cast<int>(u)) ||
                std::binary_search(_scratch.begin(), _scratch.end(), g._edge[static_cast<std::size_t>(a)]))
                continue;
            _seen[u] = _seen_mark;
            _queue.push_back(static_cast<int>(u));
        }
    }
    return false;
}

bool SubtrackStructure::candidateEdges(const PathCandidate& c, std::vector<Edge*>& edges,
                                       std::size_t& prefix) const {
    edges.clear();
    const SearchGraph& g = _tree->graph();
    const int destination = _tree->destination();
    std::vector<const PathCandidate*> chain;
    for (const PathCandidate* p = &c; p; p = p->_previous) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const PathCandidate* p = *it;
        const SubtrackTree::HeapEntry& s = _tree->heapEntry(p->_subtrack);
        // Up the tree from where this part starts to the tail of its subtrack.
        int x = p->_start;
        while (x != s.tail) {
            if (x == destination) return false;
            const int a = _tree->parentEntry(x);
            if (a < 0) return false;
            edges.push_back(g._edge[static_cast<std::size_t>(a)]);
            x = g._head[static_cast<std::size_t>(a)];
        }
        edges.push_back(g._edge[static_cast<std::size_t>(s.entry)]);
    }
    prefix = edges.size();
    for (int x = _tree->heapEntry(c._subtrack).head; x != destination;) {
        const int a = _tree->parentEntry(x);
        if (a < 0) return false;
        edges.push_back(g._edge[static_cast<std::size_t>(a)]);
        x = g._head[static_cast<std::size_t>(a)];
    }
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
    _open = decltype(_open)();
    _all_candidates.clear();
}
