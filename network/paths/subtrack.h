#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <vector>

class cNetwork;
class Edge;
class Node;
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
    std::size_t _subtrack_count = 0;
    std::size_t _tree_size = 0;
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
    // The route up to the head of `_subtrack` uses an edge twice: no chain continues after it.
    bool _closed = false;
    // Order of making; breaks ties of _total so that the enumeration repeats from run to run.
    std::uint64_t _serial = 0;

    // Ascending _total, equal totals in the order of making.
    bool operator<(const PathCandidate& o) const {
        if (_total != o._total) return _total < o._total;
        return _serial < o._serial;
    }
};

// The routes from one origin to the destination of a SubtrackTree, cheapest first: the tree route,
// then the candidates (chains of subtracks) in ascending cost, equal costs in the order of making.
// Every route that uses no edge twice and reaches the destination only at its end comes exactly once.
class SubtrackStructure {
public:
    // At most this many candidates are made for one pair; the enumeration then ends, so that a pair
    // with few acceptable routes cannot grow candidates without end.
    static constexpr std::size_t kMaxCandidates = 500000;

    // A structure with a tree of its own (a snapshot of the network's active part; the network must
    // not change while it lives). Writes nothing into the network.
    SubtrackStructure(Node* origin, Node* destination, cNetwork& network);
    // Origin `origin` (a node number of the tree's graph) on a shared tree, which must outlive this.
    SubtrackStructure(const SubtrackTree& tree, int origin);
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

    // The candidate limit was reached: routes beyond it were not looked at.
    bool capped() const { return _capped; }

    double _best_cost = 0.0;
    Node* _origin = nullptr;
    Node* _destination = nullptr;

private:
    struct CandidateAfter {
        bool operator()(const PathCandidate* a, const PathCandidate* b) const { return *b < *a; }
    };

    void start(int origin);
    // The edges of the candidate's route; `prefix` receives the number of them up to the head of the
    // last subtrack. False when the chain does not follow the tree (never for a sound tree).
    bool candidateEdges(const PathCandidate& c, std::vector<Edge*>& edges, std::size_t& prefix) const;
    void makeCandidate(PathCandidate* previous, int start, int subtrack, double costBefore);
    // True when the destination can be reached from node `from` without the first `prefix` edges of
    // _edges, along permitted directions.
    bool reachesDestination(int from, std::size_t prefix);

    // Candidates in a row without a route before the reach of each further one is checked.
    static constexpr int kBarrenRun = 64;

    std::unique_ptr<SearchGraph> _own_graph;
    std::unique_ptr<SearchWorkspace> _own_workspace;
    std::unique_ptr<SubtrackTree> _own_tree;
    const SubtrackTree* _tree = nullptr;
    int _origin_index = -1;
    bool _reachable = false;
    std::deque<PathCandidate> _all_candidates;
    std::priority_queue<PathCandidate*, std::vector<PathCandidate*>, CandidateAfter> _open;
    std::vector<Edge*> _edges;    // scratch
    std::vector<Edge*> _scratch;  // scratch
    std::vector<std::uint32_t> _seen;
    std::uint32_t _seen_mark = 0;
    std::vector<int> _queue;
    int _barren = 0;
    bool _capped = false;
};
