#pragma once

#include <vector>

class Edge;
class Node;
class SubtrackNode;

// One permitted direction of an active edge that leaves the shortest-path tree toward a destination,
// with its detour cost (used by the k-shortest path search).
struct Subtrack {
    double _delta = 0.0;
    Edge* _edge = nullptr;
    Node* _tail = nullptr;
    Node* _head = nullptr;
    SubtrackNode* _owner = nullptr;
    std::vector<Subtrack*> _heap_children;
};

inline bool subtrackLess(const Subtrack& a, const Subtrack& b) {
    return a._delta < b._delta;
}
