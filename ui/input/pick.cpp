/*
 * Measures the cursor's distance to projected points and lines and picks the nearest node, edge or
 * destination within a squared radius. A distance is the squared window distance plus the squared
 * depth, tested strictly against hitRange2. The Nearest helper replaces its candidate only when a
 * strictly nearer one arrives, so ties go to the earliest in iteration order.
 */
#include "pick.h"

#include <algorithm>
#include <climits>
#include <cmath>

int hitRangeSquared(int hitRange) {
    // Example: hit_range 10 gives 100, while 50 000 squares past INT_MAX and is clamped.
    const double squared = double(std::pow(float(hitRange), 2.0f));
    // Converting a float above INT_MAX to int is undefined: clamp before converting.
    if (!(squared < double(INT_MAX))) return INT_MAX;
    return int(squared);
}

double pickDistance2(const std::array<double, 3>& screenPos, double cx, double cy) {
    const double dx = screenPos[0] - cx;
    const double dy = screenPos[1] - cy;
    // Depth is measured from 0, so of two points at the same window position, the one with the
    // larger projected depth lies farther from the cursor.
    const double dz = screenPos[2] - 0.0;
    return dx * dx + dy * dy + dz * dz;
}

bool withinPickRadius(const std::array<double, 3>& screenPos, double cx, double cy, int hitRange2) {
    return pickDistance2(screenPos, cx, cy) < double(hitRange2);
}

double pickDistance2(const std::vector<std::array<double, 3>>& line, double cx, double cy) {
    if (line.empty()) return HUGE_VAL;
    if (line.size() == 1) return pickDistance2(line.front(), cx, cy);
    double best = HUGE_VAL;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const std::array<double, 3>& p = line[i];
        const std::array<double, 3>& q = line[i + 1];
        const double dx = q[0] - p[0], dy = q[1] - p[1];
        const double len2 = dx * dx + dy * dy;
        // t is the cursor's projection onto the segment, clamped to [0, 1]; a zero-length segment
        // is measured from its first point. Example: for the segment (0,0)-(10,0) and the cursor
        // at (4,3), t is 0.4, the nearest point is (4,0), and the distance is 9 plus the depth
        // there squared.
        double t = len2 > 0.0 ? ((cx - p[0]) * dx + (cy - p[1]) * dy) / len2 : 0.0;
        t = std::min(1.0, std::max(0.0, t));
        const std::array<double, 3> at{{p[0] + t * dx, p[1] + t * dy, p[2] + t * (q[2] - p[2])}};
        const double d2 = pickDistance2(at, cx, cy);
        if (d2 < best) best = d2;
    }
    return best;
}

namespace {

// Keeps the nearest candidate within the radius; a later one replaces it only when strictly nearer.
template <typename T>
struct Nearest {
    double cx, cy, limit;
    T* best = nullptr;
    double bestDistance2 = 0.0;
    void offer(T* item, const std::array<double, 3>& screenPos) {
        offerAt(item, pickDistance2(screenPos, cx, cy));
    }
    void offerAt(T* item, double d2) {
        // A NaN distance fails this test and is dropped.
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
    for (const auto& entry : edges) {
        const Edge* e = entry.second;
        if (e->_screen_strip.empty())
            nearest.offer(entry.second, e->_screen_pos);
        else
            nearest.offerAt(entry.second, pickDistance2(e->_screen_strip, cx, cy));
    }
    return nearest.best;
}

Node* pickSetNode(const std::set<Node*, NodeOrder>& nodes, double cx, double cy, int hitRange2) {
    Nearest<Node> nearest{cx, cy, double(hitRange2)};
    // Unlike pickHoverNode, this applies no degree filter, so any node of the set can be picked.
    for (Node* n : nodes) nearest.offer(n, n->_screen_pos);
    return nearest.best;
}
