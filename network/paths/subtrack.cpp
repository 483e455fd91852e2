#include "subtrack.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "network.h"
#include "route.h"
#include "progress.h"
#include "search_graph.h"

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
    : SubtrackTree(graph, bridges) {
    build(workspace, destination);
}

SubtrackTree::SubtrackTree(const SearchGraph& graph, const BridgeGroups* bridges) : _graph(graph) {
    if (!bridges) {
        _own_bridges.reset(new BridgeGroups(graph));
        bridges = _own_bridges.get();
    }
    _bridges = bridges;
}

SubtrackTree::~SubtrackTree() = default;

bool SubtrackTree::build(SearchWorkspace& workspace, int destination, const Progress* stop,
                         const std::function<void()>& tick) {
    const SearchGraph& graph = _graph;
    const std::size_t n = static_cast<std::size_t>(graph.size());
    _complete = false;
    _destination = -1;
    _subtrack_count = 0;
    _tree_size = 0;
    _pool.clear();
    _distance.assign(n, DBL_MAX);
    _parent_entry.assign(n, -1);
    _heap_root.assign(n, -1);
    _depth.assign(n, -1);
    _tree_enter.assign(n, -1);
    _tree_last.assign(n, -1);
    _node_at.clear();
    _at_depth.clear();
    _depth_first.assign(1, 0);
    if (destination < 0 || destination >= graph.size()) {
        _complete = true;
        return true;
    }
    _destination = destination;
    // Every 4096 nodes of each pass looks for a stop (and ticks).
    auto stopped = [stop, &tick](std::size_t p) {
        if ((p & 4095) != 0) return false;
        if (tick) tick();
        return stopRequested(stop);
    };
    const BridgeGroups* bridges = _bridges;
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
    if (stopRequested(stop)) return false;
    const std::vector<int>& order = workspace.order();
    _tree_size = order.size();
    std::vector<int>& position = _position;
    position.assign(n, -1);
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
        if (stopped(p)) return false;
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

    // The walk of the tree from the destination (without recursion): entry times, the last entry time
    // below each node, depths; then the nodes of each depth in order of entry.
    {
        std::vector<int>& childFirst = _child_first;
        std::vector<int>& child = _child;
        childFirst.assign(n + 1, 0);
        child.resize(order.size());
        for (std::size_t p = 1; p < order.size(); ++p) {
            const int a = _parent_entry[static_cast<std::size_t>(order[p])];
            if (a >= 0) ++childFirst[static_cast<std::size_t>(head[a]) + 1];
        }
        for (std::size_t v = 0; v < n; ++v) childFirst[v + 1] += childFirst[v];
        // Children in settle order; `position` is free again and holds each node's next slot.
        for (std::size_t v = 0; v < n; ++v) position[v] = childFirst[v];
        for (std::size_t p = 1; p < order.size(); ++p) {
            const int a = _parent_entry[static_cast<std::size_t>(order[p])];
            if (a >= 0) child[static_cast<std::size_t>(position[static_cast<std::size_t>(head[a])]++)] = order[p];
        }
        _node_at.reserve(order.size());
        std::vector<std::pair<int, int>>& stack = _walk;  // node, next child
        stack.clear();
        _tree_enter[static_cast<std::size_t>(destination)] = 0;
        _depth[static_cast<std::size_t>(destination)] = 0;
        _node_at.push_back(destination);
        stack.emplace_back(destination, childFirst[static_cast<std::size_t>(destination)]);
        int deepest = 0;
        while (!stack.empty()) {
            const std::size_t v = static_cast<std::size_t>(stack.back().first);
            if (stack.back().second < childFirst[v + 1]) {
                const int c = child[static_cast<std::size_t>(stack.back().second++)];
                const std::size_t ci = static_cast<std::size_t>(c);
                _tree_enter[ci] = static_cast<int>(_node_at.size());
                _depth[ci] = _depth[v] + 1;
                deepest = std::max(deepest, _depth[ci]);
                _node_at.push_back(c);
                stack.emplace_back(c, childFirst[ci]);
                if (stopped(_node_at.size())) return false;
                continue;
            }
            _tree_last[v] = static_cast<int>(_node_at.size()) - 1;
            stack.pop_back();
        }
        _depth_first.assign(static_cast<std::size_t>(deepest) + 2, 0);
        for (int v : _node_at) ++_depth_first[static_cast<std::size_t>(_depth[static_cast<std::size_t>(v)]) + 1];
        for (std::size_t d = 0; d + 1 < _depth_first.size(); ++d) _depth_first[d + 1] += _depth_first[d];
        _at_depth.resize(_node_at.size());
        std::vector<int>& next = _child_first;  // free again: the next slot of each depth
        next.assign(_depth_first.begin(), _depth_first.end() - 1);
        for (std::size_t t = 0; t < _node_at.size(); ++t) {
            const std::size_t d = static_cast<std::size_t>(_depth[static_cast<std::size_t>(_node_at[t])]);
            _at_depth[static_cast<std::size_t>(next[d]++)] = static_cast<int>(t);
        }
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
    std::vector<HeapEntry>& list = _list;
    for (std::size_t p = 1; p < order.size(); ++p) {
        if (stopped(p)) return false;
        const int v = order[p];
        const std::size_t vi = static_cast<std::size_t>(v);
        list.clear();
        for (int a = first[vi]; a < first[vi + 1]; ++a) {
            if (a == _parent_entry[vi]) continue;
            const std::size_t u = static_cast<std::size_t>(head[a]);
            const double c = costOut[a];
            if (_distance[u] == DBL_MAX || c >= DBL_MAX) continue;  // u cannot reach the destination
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
    _complete = true;
    return true;
}

bool SubtrackTree::passable(int origin, int v) const {
    if (!_bridges) return false;
    // v's group must be on the way from the origin's group up to the root (the destination's group).
    const std::size_t g = static_cast<std::size_t>(_bridges->groupOf(v));
    const std::size_t o = static_cast<std::size_t>(_bridges->groupOf(origin));
    return _enter[g] >= 0 && _enter[o] >= 0 && _enter[g] <= _enter[o] && _leave[o] <= _leave[g];
}

int SubtrackTree::treeAncestor(int v, int d) const {
    // The ancestor is the node of depth d entered last before v.
    const int* begin = _at_depth.data() + _depth_first[static_cast<std::size_t>(d)];
    const int* end = _at_depth.data() + _depth_first[static_cast<std::size_t>(d) + 1];
    const int* it = std::upper_bound(begin, end, _tree_enter[static_cast<std::size_t>(v)]);
    return _node_at[static_cast<std::size_t>(*(it - 1))];
}

bool SubtrackTree::downTree(int entry, int head) const {
    const int p = _parent_entry[static_cast<std::size_t>(head)];
    return p >= 0 && _graph._edge[static_cast<std::size_t>(p)] == _graph._edge[static_cast<std::size_t>(entry)];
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

void CandidatePool::clear() {
    _size = 0;
    if (_chunks.size() > kKeptCandidates / kChunk) _chunks.resize(kKeptCandidates / kChunk);
    _open.clear();
    if (_open.capacity() > kKeptCandidates) std::vector<Open>().swap(_open);
}

std::size_t CandidatePool::bytes() const {
    return _chunks.size() * kChunk * sizeof(PathCandidate) + _open.capacity() * sizeof(Open) +
           (_edges.capacity() + _crossed.capacity()) * sizeof(Edge*) +
           _mark.capacity() * sizeof(std::uint32_t) + _stack.capacity() * sizeof(int);
}

void CandidatePool::pushOpen(const Open& e) {
    std::size_t i = _open.size();
    _open.push_back(e);
    Open* h = _open.data();
    while (i > 0) {
        const std::size_t parent = (i - 1) / 4;
        if (!(e < h[parent])) break;
        h[i] = h[parent];
        i = parent;
    }
    h[i] = e;
}

void CandidatePool::popOpen() {
    const Open last = _open.back();
    _open.pop_back();
    const std::size_t n = _open.size();
    if (n == 0) return;
    Open* h = _open.data();
    std::size_t i = 0;
    for (;;) {
        const std::size_t first = 4 * i + 1;
        if (first >= n) break;
        std::size_t best = first;
        const std::size_t end = std::min(first + 4, n);
        for (std::size_t c = first + 1; c < end; ++c)
            if (h[c] < h[best]) best = c;
        if (!(h[best] < last)) break;
        h[i] = h[best];
        i = best;
    }
    h[i] = last;
}

PathCandidate* CandidatePool::make() {
    if (_size == _chunks.size() * kChunk) _chunks.emplace_back(new PathCandidate[kChunk]);
    PathCandidate* c = &_chunks[_size / kChunk][_size % kChunk];
    ++_size;
    *c = PathCandidate();
    return c;
}

SubtrackStructure::SubtrackStructure(Node* origin, Node* destination, cNetwork& network)
    : _origin(origin), _destination(destination) {
    _own_graph.reset(new SearchGraph(network));
    _own_workspace.reset(new SearchWorkspace(_own_graph->size()));
    const int d = destination ? _own_graph->indexOf(destination) : -1;
    _own_tree.reset(new SubtrackTree(*_own_graph, *_own_workspace, d));
    _tree = _own_tree.get();
    _own_pool.reset(new CandidatePool);
    _pool = _own_pool.get();
    start(origin ? _own_graph->indexOf(origin) : -1);
}

SubtrackStructure::SubtrackStructure(const SubtrackTree& tree, int origin, CandidatePool* pool)
    : _tree(&tree), _pool(pool) {
    if (!_pool) {
        _own_pool.reset(new CandidatePool);
        _pool = _own_pool.get();
    }
    const SearchGraph& g = tree.graph();
    if (origin >= 0 && origin < g.size()) _origin = g._nodes[static_cast<std::size_t>(origin)];
    if (tree.destination() >= 0) _destination = g._nodes[static_cast<std::size_t>(tree.destination())];
    start(origin);
}

SubtrackStructure::~SubtrackStructure() {
    release();
}

void SubtrackStructure::start(int origin) {
    _pool->clear();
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
    return Route::withoutRepeats(edges, _origin);  // a tree path
}

void SubtrackStructure::makeCandidate(PathCandidate* previous, int start, int subtrack, double costBefore) {
    if (_pool->size() >= kMaxCandidates) {
        _capped = true;
        return;
    }
    PathCandidate* c = _pool->make();
    c->_previous = previous;
    c->_start = start;
    c->_subtrack = subtrack;
    c->_cost_before = costBefore;
    c->_total = costBefore + _tree->heapEntry(subtrack).delta;
    c->_serial = _pool->size();
    _pool->pushOpen({c->_total, static_cast<std::uint32_t>(c->_serial)});
}

PathCandidate* SubtrackStructure::nextCandidate(double limit, Route& route) {
    route = Route();
    if (_pool->_open.empty() || _capped) return nullptr;
    const CandidatePool::Open top = _pool->_open.front();
    if (limit > 0.0 && top.total > limit) return nullptr;
    _pool->popOpen();
    PathCandidate* c = _pool->candidate(top.serial);

    const SubtrackTree::HeapEntry& s = _tree->heapEntry(c->_subtrack);
    // A subtrack into a group off the way between the origin and the destination leads to no route:
    // the way back would cross a bridge twice.
    if (!_tree->passable(_origin_index, s.head)) {
        c->_closed = true;
    } else {
        // The chain before c uses no edge twice (a closed candidate is not continued): only c's own
        // part and the tree path after it are checked against it.
        c->_closed = !placeOnTree(*c) || partRepeats(*c);
        if (!c->_closed && !treePathMeetsChain(*c, s.head)) {
            std::size_t prefix = 0;
            if (candidateEdges(*c, _pool->_edges, prefix))
                route = Route::withoutRepeats(_pool->_edges, _origin);
        }
        // After a run of candidates without a route, chains that can no longer reach the destination
        // without an edge they used are closed: where one-way streets allow few routes, they would
        // otherwise wander without end.
        if (route.empty()) {
            if (!c->_closed && ++_barren > kBarrenRun && !reachesDestination(*c)) c->_closed = true;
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

namespace {

// One part of a chain as the repeated-edge checks see it: the parent edges of the tree nodes from
// `start` up to `top` (none when top is -1), then the subtrack's edge, which is the parent edge of
// `down` when it travels a tree edge away from the destination (else down is -1).
struct ChainPart {
    int start, top, down;
    const Edge* edge;
};

ChainPart partOf(const SubtrackTree& tree, const PathCandidate& c) {
    const SubtrackTree::HeapEntry& s = tree.heapEntry(c._subtrack);
    return {c._start, c._below_tail, tree.downTree(s.entry, s.head) ? s.head : -1,
            tree.graph()._edge[static_cast<std::size_t>(s.entry)]};
}

// The parent edge of tree node w is one of the part's tree edges.
bool inPart(const SubtrackTree& tree, int w, const ChainPart& p) {
    return p.top >= 0 && tree.onTreePath(w, p.start) && tree.onTreePath(p.top, w);
}

// The tree edges of two parts meet: two paths up the tree share an edge when the higher end of the one
// whose higher end is deeper lies on the other.
bool treeEdgesMeet(const SubtrackTree& tree, const ChainPart& a, const ChainPart& b) {
    if (a.top < 0 || b.top < 0) return false;
    return tree.depth(a.top) >= tree.depth(b.top) ? inPart(tree, a.top, b) : inPart(tree, b.top, a);
}

}  // namespace

bool SubtrackStructure::placeOnTree(PathCandidate& c) const {
    const SubtrackTree::HeapEntry& s = _tree->heapEntry(c._subtrack);
    c._below_tail = -1;
    if (_tree->depth(c._start) < 0 || _tree->depth(s.tail) < 0 || _tree->depth(s.head) < 0) return false;
    if (c._start == s.tail) return true;
    if (!_tree->onTreePath(s.tail, c._start)) return false;
    c._below_tail = _tree->treeAncestor(c._start, _tree->depth(s.tail) + 1);
    return true;
}

bool SubtrackStructure::partRepeats(const PathCandidate& c) const {
    const ChainPart p = partOf(*_tree, c);
    // Back over the tree edge the part came up by.
    if (p.down >= 0 && inPart(*_tree, p.down, p)) return true;
    for (const PathCandidate* q = c._previous; q; q = q->_previous) {
        const ChainPart o = partOf(*_tree, *q);
        if (o.edge == p.edge || treeEdgesMeet(*_tree, p, o)) return true;
        if (p.down >= 0 && inPart(*_tree, p.down, o)) return true;
        if (o.down >= 0 && inPart(*_tree, o.down, p)) return true;
    }
    return false;
}

bool SubtrackStructure::treePathMeetsChain(const PathCandidate& c, int v) const {
    // The tree path from v up to the destination consists of the parent edges of v's tree path but
    // the destination.
    for (const PathCandidate* q = &c; q; q = q->_previous) {
        const ChainPart o = partOf(*_tree, *q);
        if (o.top >= 0 && _tree->onTreePath(o.top, v)) return true;
        if (o.down >= 0 && _tree->onTreePath(o.down, v)) return true;
    }
    return false;
}

bool SubtrackStructure::reachesDestination(const PathCandidate& c) {
    const SearchGraph& g = _tree->graph();
    CandidatePool& p = *_pool;
    const std::size_t n = static_cast<std::size_t>(g.size());
    // Two marks per check in one array: the nodes whose parent edge the chain uses, and the nodes seen.
    if (p._mark.size() != 2 * n || p._mark_current >= 0xfffffff0u) {
        p._mark.assign(2 * n, 0);
        p._mark_current = 0;
    }
    const std::uint32_t mark = ++p._mark_current;
    std::uint32_t* used = p._mark.data();
    std::uint32_t* seen = p._mark.data() + n;
    p._crossed.clear();
    for (const PathCandidate* q = &c; q; q = q->_previous) {
        p._crossed.push_back(g._edge[static_cast<std::size_t>(_tree->heapEntry(q->_subtrack).entry)]);
        if (q->_below_tail < 0) continue;
        for (int x = q->_start;; x = g._head[static_cast<std::size_t>(_tree->parentEntry(x))]) {
            used[static_cast<std::size_t>(x)] = mark;
            if (x == q->_below_tail) break;
        }
    }
    std::sort(p._crossed.begin(), p._crossed.end());
    // The edge of entry a, from v to u, is one of the chain's.
    auto usedEdge = [&](int a, int v, int u) {
        const Edge* e = g._edge[static_cast<std::size_t>(a)];
        const int pv = _tree->parentEntry(v), pu = _tree->parentEntry(u);
        if (pv >= 0 && g._edge[static_cast<std::size_t>(pv)] == e && used[static_cast<std::size_t>(v)] == mark)
            return true;
        if (pu >= 0 && g._edge[static_cast<std::size_t>(pu)] == e && used[static_cast<std::size_t>(u)] == mark)
            return true;
        return std::binary_search(p._crossed.begin(), p._crossed.end(), e);
    };
    const int destination = _tree->destination();
    const int from = _tree->heapEntry(c._subtrack).head;
    // Depth first, the way toward the destination along the tree tried first. A node whose own tree
    // path uses no edge of the chain leads on to the destination.
    p._stack.assign(1, from);
    seen[static_cast<std::size_t>(from)] = mark;
    // Reaches node u over entry a from v: true when the destination is then reachable for sure.
    auto visit = [&](int v, int a) {
        const int u = g._head[static_cast<std::size_t>(a)];
        const std::size_t ui = static_cast<std::size_t>(u);
        if (seen[ui] == mark || g._cost_out[static_cast<std::size_t>(a)] >= DBL_MAX || !_tree->reaches(u) ||
            usedEdge(a, v, u))
            return false;
        seen[ui] = mark;
        if (u == destination || !treePathMeetsChain(c, u)) return true;
        p._stack.push_back(u);
        return false;
    };
    while (!p._stack.empty()) {
        const int v = p._stack.back();
        p._stack.pop_back();
        if (v == destination) return true;
        const std::size_t vi = static_cast<std::size_t>(v);
        const int up = _tree->parentEntry(v);
        for (int a = g._first[vi]; a < g._first[vi + 1]; ++a)
            if (a != up && visit(v, a)) return true;
        if (up >= 0 && visit(v, up)) return true;
    }
    return false;
}

bool SubtrackStructure::candidateEdges(const PathCandidate& c, std::vector<Edge*>& edges,
                                       std::size_t& prefix) const {
    edges.clear();
    const SearchGraph& g = _tree->graph();
    const int destination = _tree->destination();
    // The parts from the last to the first, each reversed; the whole list reversed at the end.
    for (const PathCandidate* p = &c; p; p = p->_previous) {
        const SubtrackTree::HeapEntry& s = _tree->heapEntry(p->_subtrack);
        edges.push_back(g._edge[static_cast<std::size_t>(s.entry)]);
        // Up the tree from where this part starts to the tail of its subtrack.
        const std::size_t from = edges.size();
        int x = p->_start;
        while (x != s.tail) {
            if (x == destination) return false;
            const int a = _tree->parentEntry(x);
            if (a < 0) return false;
            edges.push_back(g._edge[static_cast<std::size_t>(a)]);
            x = g._head[static_cast<std::size_t>(a)];
        }
        std::reverse(edges.begin() + static_cast<std::ptrdiff_t>(from), edges.end());
    }
    std::reverse(edges.begin(), edges.end());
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
    if (_pool) _pool->clear();
}
