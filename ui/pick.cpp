/*
 * Runs the hit tests of the view. Each test compares the squared distance from the cursor to a
 * projected screen position, depth included, with the squared radius that hitRangeSquared derives
 * from the range setting. The node, edge and set searches walk their container in order and return
 * the first hit, so among overlapping items the order decides, not the distance. pickNodesInRange
 * collects every hit instead.
 */
#include "pick.h"

#include <climits>
#include <cmath>

int hitRangeSquared(int hitRange) {
    // The square is taken in single precision: a range of 10 gives 100.
    const double squared = double(std::pow(float(hitRange), 2.0f));
    // Converting a float above INT_MAX to int is undefined: clamp before converting.
    if (!(squared < double(INT_MAX))) return INT_MAX;
    return int(squared);
}

bool withinPickRadius(const std::array<double, 3>& screenPos, double cx, double cy, int hitRange2) {
    const double dx = screenPos[0] - cx;
    const double dy = screenPos[1] - cy;
    // The cursor lies at depth 0, so the depth adds its own square: a point at depth 0.5 adds
    // 0.25.
    const double dz = screenPos[2] - 0.0;
    return dx * dx + dy * dy + dz * dz < double(hitRange2);
}

Node* pickHoverNode(const std::vector<Node*>& nodes, double cx, double cy, int hitRange2,
                    bool eval2edgenodes) {
    for (Node* n : nodes) {
        if (!withinPickRadius(n->_screen_pos, cx, cy, hitRange2)) continue;
        // Nodes with degree 2 are skipped, so a later node within the radius can win.
        if (!eval2edgenodes && n->degree() == 2) continue;
        return n;
    }
    return nullptr;
}

std::vector<Node*> pickNodesInRange(const std::vector<Node*>& nodes, double cx, double cy, int hitRange2) {
    std::vector<Node*> found;
    for (Node* n : nodes)
        if (withinPickRadius(n->_screen_pos, cx, cy, hitRange2)) found.push_back(n);
    return found;
}

Edge* pickEdge(const EdgeMap& edges, double cx, double cy, int hitRange2) {
    for (const auto& entry : edges)
        if (withinPickRadius(entry.second->_screen_pos, cx, cy, hitRange2)) return entry.second;
    return nullptr;
}

Node* pickSetNode(const std::set<Node*, NodeOrder>& nodes, double cx, double cy, int hitRange2) {
    for (Node* n : nodes)
        if (withinPickRadius(n->_screen_pos, cx, cy, hitRange2)) return n;
    return nullptr;
}
