#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class cNetwork;
class Edge;
class Node;
class Progress;
class Route;
class SearchGraph;
class SearchWorkspace;

// One permitted direction of an active edge that leaves the shortest-path tree toward a destination,
// taken from its tail to its head, with its detour cost (kept in the TreeNode lists).
struct Subtrack {
    // Cost of the direction tail -> head minus (distance(tail) - distance(head)); never negative.
    double _delta = 0.0;
    Edge* _edge = nullptr;
    Node* _tail = nullptr;
    Node* _head = nullptr;
    std::array<Subtrack*, 3> _heap_children{{nullptr, nullptr, nullptr}};
    int _rank = 1;
};

inline bool subtrackLess(const Subtrack& a, const Subtrack& b) {
    return a._delta < b._delta;
}

// The bridges of a SearchGraph (active edges whose removal parts the nodes they join, directions
// ignored) and the groups of nodes they part (two-edge-connected groups). A route that uses no edge
// twice crosses exactly the bridges between its origin's and its destination's group, once each, so it
// never enters a group off that way. Built once per graph and only read.
class BridgeGroups {
public:
    explicit BridgeGroups(const SearchGraph& graph);

    int groupOf(int v) const { return _group[static_cast<std::size_t>(v)]; }
    int groupCount() const { return static_cast<int>(_first.size()) - 1; }
    // The groups joined to group g by a bridge.
    const int* neighboursBegin(int g) const {
        return _neighbour.data() + _first[static_cast<std::size_t>(g)];
    }
    const int* neighboursEnd(int g) const {
        return _neighbour.data() + _first[static_cast<std::size_t>(g) + 1];
    }

private:
    std::vector<int> _group;
    std::vector<int> _first;
    std::vector<int> _neighbour;
};

// The support of the k-shortest path search toward one destination, shared by every origin: the
// shortest-path tree toward the destination over a SearchGraph, the subtracks (permitted directions of
// active edges off the tree, with their detour costs) and, for every tree node, a heap of the
// subtracks that leave its tree path. Every route from an origin that reaches the destination only at
// its end is one chain of subtracks.
//
// Only nodes that can reach the destination join the tree; loop edges, inactive edges and blocked
// directions give no subtrack. Built once, then only read: origins on several threads may share it.
// Writes nothing into the network.
class SubtrackTree {
public:
    // An element of the heaps: a subtrack with its heap children (two of a leftist heap, and the next
    // costlier subtrack that leaves the same tail), as indices into the tree's pool; -1 for none.
    struct HeapEntry {
        double delta = 0.0;
        int entry = -1;  // adjacency entry of the SearchGraph, from the tail to the head
        int tail = -1;
        int head = -1;
        std::array<int, 3> children{{-1, -1, -1}};
        int rank = 1;
    };

    // Searches toward `destination` (a node number of `graph`) with `workspace` and builds the tree,
    // the subtracks and the heaps. `bridges` (of the same graph; found here when null) tell which
    // groups a route can pass. The graph (and the bridges) must outlive the tree.
    SubtrackTree(const SearchGraph& graph, SearchWorkspace& workspace, int destination,
                 const BridgeGroups* bridges = nullptr);
    // A tree without a destination, to build() later.
    explicit SubtrackTree(const SearchGraph& graph, const BridgeGroups* bridges = nullptr);
    ~SubtrackTree();
    SubtrackTree(const SubtrackTree&) = delete;
    SubtrackTree& operator=(const SubtrackTree&) = delete;

    // Builds the tree toward `destination` anew, in the memory of the tree built before. A stop
    // requested through `stop` (optional) ends it early: false, and the tree is not complete().
    // `tick` (optional) is called now and then while it runs.
    bool build(SearchWorkspace& workspace, int destination, const Progress* stop = nullptr,
               const std::function<void()>& tick = {});
    // Built to its end (a tree that a stop cut short must not be used).
    bool complete() const { return _complete; }

    const SearchGraph& graph() const { return _graph; }
    int destination() const { return _destination; }
    // True when node v can travel to the destination (the destination itself included).
    bool reaches(int v) const;
    // Cost of travelling from v to the destination; DBL_MAX when it cannot.
    double distance(int v) const;
    // The adjacency entry from v to its tree parent (the next node toward the destination); -1 at the
    // destination and for nodes outside the tree.
    int parentEntry(int v) const { return _parent_entry[static_cast<std::size_t>(v)]; }
    // Root of v's heap (an index for heapEntry), -1 when no subtrack leaves v's tree path.
    int heap(int v) const { return _heap_root[static_cast<std::size_t>(v)]; }
    const HeapEntry& heapEntry(int i) const { return _pool[static_cast<std::size_t>(i)]; }
    std::size_t subtrackCount() const { return _subtrack_count; }
    std::size_t treeSize() const { return _tree_size; }
    // True when a route from `origin` that uses no edge twice can pass node v: v's group lies on the
    // way of bridges from the origin's group to the destination's.
    bool passable(int origin, int v) const;

    // The shortest-path tree as a walk from the destination. A node's number of tree edges to the
    // destination; -1 outside the tree.
    int depth(int v) const { return _depth[static_cast<std::size_t>(v)]; }
    // True when node a lies on v's tree path to the destination (v itself included); both in the tree.
    bool onTreePath(int a, int v) const {
        const std::size_t ai = static_cast<std::size_t>(a), vi = static_cast<std::size_t>(v);
        return _tree_enter[ai] <= _tree_enter[vi] && _tree_enter[vi] <= _tree_last[ai];
    }
    // The node at depth d of v's tree path (0 <= d <= depth(v)).
    int treeAncestor(int v, int d) const;
    // True when adjacency entry `entry` (from its tail to `head`) is the edge of head's tree parent entry,
    // i.e. it travels a tree edge away from the destination.
    bool downTree(int entry, int head) const;

private:
    int copyEntry(int i);
    int merge(int a, int b);

    const SearchGraph& _graph;
    int _destination = -1;
    std::vector<double> _distance;
    std::vector<int> _parent_entry;
    std::vector<int> _heap_root;
    std::vector<HeapEntry> _pool;
    // The groups of the bridges as a tree rooted at the destination's group: its own bridges when none
    // were given, each group's entry and exit times of a walk through that tree (-1: not joined).
    std::unique_ptr<BridgeGroups> _own_bridges;
    const BridgeGroups* _bridges = nullptr;
    std::vector<int> _enter;
    std::vector<int> _leave;
    // The walk of the shortest-path tree from the destination: each node's entry time and the last entry
    // time in its subtree, its depth, and for each depth the entry times of its nodes in ascending
    // order (`_at_depth` from `_depth_first[d]`) with the node of each entry time.
    std::vector<int> _tree_enter;
    std::vector<int> _tree_last;
    std::vector<int> _depth;
    std::vector<int> _depth_first;
    std::vector<int> _at_depth;
    std::vector<int> _node_at;
    std::size_t _subtrack_count = 0;
    std::size_t _tree_size = 0;
    bool _complete = false;
    // Scratch of build().
    std::vector<int> _position;
    std::vector<int> _child_first;
    std::vector<int> _child;
    std::vector<std::pair<int, int>> _walk;
    std::vector<HeapEntry> _list;
};

// One route above the cheapest, written as a chain of subtracks: the route follows the tree from the
// origin (or from the head of the previous subtrack) to the tail of `_subtrack`, crosses it, and so on;
// after the last subtrack it follows the tree to the destination.
struct PathCandidate {
    // The candidate of the earlier part of the chain; null for a chain of one subtrack.
    PathCandidate* _previous = nullptr;
    // The node where this part of the chain starts (the origin or the previous subtrack's head), whose
    // heap holds `_subtrack`.
    int _start = -1;
    // The subtrack: an index for SubtrackTree::heapEntry.
    int _subtrack = -1;
    // Sum of the deltas of the earlier subtracks of the chain.
    double _cost_before = 0.0;
    // _cost_before plus the delta of `_subtrack`: the route's cost above the cheapest.
    double _total = 0.0;
    // Order of making; breaks ties of _total so that the enumeration repeats from run to run.
    std::uint64_t _serial = 0;
    // The last node of this part's tree path before the tail of `_subtrack` (-1 when the part starts
    // at the tail): the part's tree edges are the parent edges of the nodes from `_start` up to it.
    // Known once the candidate is taken.
    int _below_tail = -1;
    // The route up to the head of `_subtrack` uses an edge twice: no chain continues after it.
    bool _closed = false;

    // Ascending _total, equal totals in the order of making.
    bool operator<(const PathCandidate& o) const {
        if (_total != o._total) return _total < o._total;
        return _serial < o._serial;
    }
};

// Where one search after another keeps its candidates and its scratch (one per thread), so that a
// search allocates nothing per candidate. A search forgets the candidates of the one before; what a
// search far beyond the ordinary needed is returned when the next one starts. One search at a time.
class CandidatePool {
public:
    CandidatePool() = default;
    CandidatePool(const CandidatePool&) = delete;
    CandidatePool& operator=(const CandidatePool&) = delete;

    // Candidates made since the last clear.
    std::size_t size() const { return _size; }
    // Forgets every candidate, keeping the memory of at most kKeptCandidates of them.
    void clear();
    // Memory held, in bytes (candidates and scratch).
    std::size_t bytes() const;

    // Candidates whose memory a pool keeps between searches.
    static constexpr std::size_t kKeptCandidates = std::size_t(1) << 18;

private:
    friend class SubtrackStructure;
    static constexpr std::size_t kChunk = 4096;

    PathCandidate* make();

    std::vector<std::unique_ptr<PathCandidate[]>> _chunks;
    std::size_t _size = 0;
    // The candidates made and not taken, as a four-way heap (cheapest on top) of their order keys:
    // the total, and the serial, which is the candidate's place in the pool plus one.
    struct Open {
        double total;
        std::uint32_t serial;
        bool operator<(const Open& o) const { return total != o.total ? total < o.total : serial < o.serial; }
    };
    void pushOpen(const Open& e);
    // Removes the top of the heap.
    void popOpen();
    PathCandidate* candidate(std::uint32_t serial) {
        return &_chunks[(serial - 1) / kChunk][(serial - 1) % kChunk];
    }
    std::vector<Open> _open;
    // Scratch of the route of a candidate and of the reach check.
    std::vector<Edge*> _edges;
    std::vector<Edge*> _crossed;
    std::vector<std::uint32_t> _mark;
    std::uint32_t _mark_current = 0;
    std::vector<int> _stack;
};

// The routes from one origin to the destination of a SubtrackTree, cheapest first: the tree route,
// then the candidates (chains of subtracks) in ascending cost, equal costs in the order of making.
// Every route that uses no edge twice and reaches the destination only at its end comes exactly once.
class SubtrackStructure {
public:
    // At most this many candidates are made for one pair; the enumeration then ends, so that a pair
    // with few acceptable routes cannot grow candidates without end.
    static constexpr std::size_t kMaxCandidates = 500000;
    static_assert(kMaxCandidates < 0xffffffffu, "a candidate's serial is kept in 32 bits");

    // A structure with a tree of its own (a snapshot of the network's active part; the network must
    // not change while it lives). Writes nothing into the network.
    SubtrackStructure(Node* origin, Node* destination, cNetwork& network);
    // Origin `origin` (a node number of the tree's graph) on a shared tree, which must outlive this.
    // The candidates live in `pool` (cleared here; it must outlive this), or in a pool of its own.
    SubtrackStructure(const SubtrackTree& tree, int origin, CandidatePool* pool = nullptr);
    ~SubtrackStructure();
    SubtrackStructure(const SubtrackStructure&) = delete;
    SubtrackStructure& operator=(const SubtrackStructure&) = delete;

    // The origin differs from the destination and can reach it.
    bool reachable() const { return _reachable; }
    // The cheapest route, along the tree; empty when not reachable.
    Route treeRoute() const;

    // Takes the cheapest candidate not taken yet, when its _total is at most `limit` (0: no limit);
    // null when none is left, when the cheapest exceeds the limit or when the candidate limit is
    // reached. `route` receives the candidate's route, or an empty route when that route uses an edge
    // twice. Makes the candidates that follow from the taken one: its heap children (same start, one
    // other subtrack) and, unless it is closed, the chain continued from its head.
    PathCandidate* nextCandidate(double limit, Route& route);

    // The node sequence of a candidate: origin ... tail1, head1 ... tail2, ..., headm ... destination.
    std::vector<Node*> candidateNodes(const PathCandidate& c) const;
    // The candidate's route (cost, length, edges in travel order).
    Route makeRoute(const PathCandidate& c) const;

    // Frees every candidate (the destructor does it as well).
    void release();

    // Candidates made so far.
    std::size_t candidatesMade() const { return _pool->size(); }
    // The candidate limit was reached: routes beyond it were not looked at.
    bool capped() const { return _capped; }

    double _best_cost = 0.0;
    Node* _origin = nullptr;
    Node* _destination = nullptr;

private:
    void start(int origin);
    // The edges of the candidate's route; `prefix` receives the number of them up to the head of the
    // last subtrack. False when the chain does not follow the tree (never for a sound tree).
    bool candidateEdges(const PathCandidate& c, std::vector<Edge*>& edges, std::size_t& prefix) const;
    void makeCandidate(PathCandidate* previous, int start, int subtrack, double costBefore);
    // Sets c._below_tail; false when the tail of c's subtrack is not on the tree path of its start
    // (never for a sound tree).
    bool placeOnTree(PathCandidate& c) const;
    // True when the route of c up to the head of its subtrack uses an edge twice, given that the
    // chain before c does not.
    bool partRepeats(const PathCandidate& c) const;
    // True when the tree path from node v to the destination uses an edge of c's route up to the
    // head of c's subtrack (v the head: c's route uses an edge twice).
    bool treePathMeetsChain(const PathCandidate& c, int v) const;
    // True when the destination can be reached from the head of c's subtrack along permitted
    // directions without an edge of c's route up to that head.
    bool reachesDestination(const PathCandidate& c);

    // Candidates in a row without a route before the reach of each further one is checked.
    static constexpr int kBarrenRun = 64;

    std::unique_ptr<SearchGraph> _own_graph;
    std::unique_ptr<SearchWorkspace> _own_workspace;
    std::unique_ptr<SubtrackTree> _own_tree;
    std::unique_ptr<CandidatePool> _own_pool;
    const SubtrackTree* _tree = nullptr;
    CandidatePool* _pool = nullptr;
    int _origin_index = -1;
    bool _reachable = false;
    int _barren = 0;
    bool _capped = false;
};
