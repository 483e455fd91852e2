#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <queue>
#include <unordered_map>
#include <vector>

class cNetwork;
class Edge;
class Node;
class Route;
class TreeNode;
struct SubtrackNode;

// One permitted direction of an active edge that leaves the shortest-path tree toward a destination,
// taken from its tail to its head, with its detour cost (used by the k-shortest path search).
struct Subtrack {
    // Cost of the direction tail -> head minus (distance(tail) - distance(head)); never negative.
    double _delta = 0.0;
    Edge* _edge = nullptr;
    Node* _tail = nullptr;
    Node* _head = nullptr;
    // In a heap: the subtracks below this one, none of them cheaper (null where there is none): the
    // two children of the heap and the next costlier subtrack that leaves the same tail.
    std::array<Subtrack*, 3> _heap_children{{nullptr, nullptr, nullptr}};
    // Length of the rightmost path of the heap below (a leftist heap).
    int _rank = 1;
};

inline bool subtrackLess(const Subtrack& a, const Subtrack& b) {
    return a._delta < b._delta;
}

// The heap of one tree node: every subtrack that leaves a node on the tree path from it to the
// destination. Shares the lower part of its heap with the heap of its tree parent.
struct SubtrackNode {
    TreeNode* _tree_node = nullptr;
    // Root of the heap; null when no subtrack leaves the tree path.
    Subtrack* _heap = nullptr;
    // The tree parent's SubtrackNode and the edge toward it (null at the destination).
    SubtrackNode* _up = nullptr;
    Edge* _up_edge = nullptr;
};

// One route above the cheapest, written as a chain of subtracks: the route follows the tree from the
// origin (or from the head of the previous subtrack) to the tail of `_subtrack`, crosses it, and so on;
// after the last subtrack it follows the tree to the destination.
struct PathCandidate {
    // The candidate of the earlier part of the chain; null for a chain of one subtrack.
    PathCandidate* _previous = nullptr;
    // The SubtrackNode whose heap holds `_subtrack` (that of the node where this part of the chain starts).
    SubtrackNode* _subtrack_node = nullptr;
    Subtrack* _subtrack = nullptr;
    // Sum of the _delta of the earlier subtracks of the chain.
    double _cost_before = 0.0;
    // _cost_before plus the _delta of `_subtrack`: the route's cost above the cheapest.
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

// The support of the k-shortest path search for one origin and one destination: the shortest-path tree
// toward the destination, the subtracks leaving it, and for every tree node the heap of the subtracks
// that leave its tree path. Every route from the origin that reaches the destination only at its end
// is one chain of subtracks; the candidates are taken cheapest first.
//
// Only nodes that can reach the destination join the tree; loop edges, inactive edges and blocked
// directions give no subtrack. The network must not change while the structure lives.
class SubtrackStructure {
public:
    // At most this many candidates are made for one pair; the enumeration then ends (with a console
    // line), so that a pair with few acceptable routes cannot grow candidates without end.
    static constexpr std::size_t kMaxCandidates = 500000;

    // Searches toward the destination (overwriting the nodes' search state) and builds the tree, the
    // subtracks and the heaps.
    SubtrackStructure(Node* origin, Node* destination, cNetwork& network);
    ~SubtrackStructure();
    SubtrackStructure(const SubtrackStructure&) = delete;
    SubtrackStructure& operator=(const SubtrackStructure&) = delete;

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

    // Frees every candidate, heap and tree node; prints "SubtrackStructure::release() ". The
    // destructor calls it when it was not called before.
    void release();

    bool capped() const { return _capped; }

    double _best_cost = 0.0;
    Node* _origin = nullptr;
    Node* _destination = nullptr;
    TreeNode* _tree_root = nullptr;
    std::vector<TreeNode*> _tree_nodes;
    std::unordered_map<const Node*, SubtrackNode*> _subtrack_node_of;
    SubtrackNode* _origin_subtrack_node = nullptr;
    std::size_t _subtrack_count = 0;

private:
    struct CandidateAfter {
        bool operator()(const PathCandidate* a, const PathCandidate* b) const { return *b < *a; }
    };

    // The edges of the candidate's route; `prefix` receives the number of them up to the head of the
    // last subtrack. False when the chain does not follow the tree (never for a sound structure).
    bool candidateEdges(const PathCandidate& c, std::vector<Edge*>& edges, std::size_t& prefix) const;
    Subtrack* copySubtrack(const Subtrack& s);
    Subtrack* merge(Subtrack* a, Subtrack* b);
    void makeCandidate(PathCandidate* previous, SubtrackNode* node, Subtrack* subtrack, double costBefore);

    std::deque<SubtrackNode> _subtrack_nodes;
    std::deque<Subtrack> _heap_pool;
    std::deque<PathCandidate> _all_candidates;
    std::priority_queue<PathCandidate*, std::vector<PathCandidate*>, CandidateAfter> _open;
    bool _released = false;
    bool _capped = false;
};
