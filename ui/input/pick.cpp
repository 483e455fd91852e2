#include "pick.h"

#include <climits>
#include <cmath>

int hitRangeSquared(int hitRange) {
    const double squared = double(std::pow(float(hitRange), 2.0f));
    // Converting a float above INT_MAX to int is undefined: clamp before converting.
    if (!(squared < double(INT_MAX))) return INT_MAX;
    return int(squared);
}

double pickDistance2(const std::array<double, 3>& screenPos, double cx, double cy) {
    const double dx = screenPos[0] - cx;
    const double dy = screenPos[1] - cy;
    const double dz = screenPos[2] - 0.0;
    return dx * dx + dy * dy + dz * dz;
}

bool withinPickRadius(const std::array<double, 3>& screenPos, double cx, double cy, int hitRange2) {
    return pickDistance2(screenPos, cx, cy) < double(hitRange2);
}

namespace {

// Keeps the nearest candidate within the radius; a later one replaces it only when strictly nearer.
template <typename T>
struct Nearest {
    double cx, cy, limit;
    T* best = nullptr;
    double bestDistance2 = 0.0;
    void offer(T* item, const std::array<double, 3>& screenPos) {
        const double d2 = pickDistance2(screenPos, cx, cy);
        if (!(d2 < limit)) return;
        if (best && !(d2 < bestDistance2)) return;
        best = item;
        bestDistance2 = d2;
    }
};

}  // namespace

Node* pickHoverNode(const std::vector<Node*>& nodes, double cx, double cy, int hitRange2,
                    bool eval2edgenodes) {
    Nearest<Node> nearest{cx, cy, double(hitRange2)};
    for (Node* n : nodes) {
        if (!withinPickRadius(n->_screen_pos, cx, cy, hitRange2)) continue;
        if (!eval2edgenodes && n->degree() == 2) continue;
        nearest.offer(n, n->_screen_pos);
    }
    return nearest.best;
}

std::vector<Node*> pickNodesInRange(const std::vector<Node*>& nodes, double cx, double cy, int hitRange2) {
    std::vector<Node*> found;
    for (Node* n : nodes)
        if (withinPickRadius(n->_screen_pos, cx, cy, hitRange2)) found.push_back(n);
    return found;
}

Edge* pickEdge(const EdgeMap& edges, double cx, double cy, int hitRange2) {
    Nearest<Edge> nearest{cx, cy, double(hitRange2)};
    for (const auto& entry : edges) nearest.offer(entry.second, entry.second->_screen_pos);
    return nearest.best;
}

Node* pickSetNode(const std::set<Node*, NodeOrder>& nodes, double cx, double cy, int hitRange2) {
    Nearest<Node> nearest{cx, cy, double(hitRange2)};
    for (Node* n : nodes) nearest.offer(n, n->_screen_pos);
    return nearest.best;
}
