/*
 * Builds, for each node, at most NetworkTool::kMaxGravityForces forces, sorted strongest first and
 * rescaled by the smallest and largest pair force of the whole network. sameForces then requires
 * each node's stored _forces to match these exactly and reports the first node and force that
 * differ.
 */
#pragma once
// The gravity measure as it was first written: every pair of nodes in node order, each node keeping
// its strongest forces in a min-heap. The reference of the faster code, which must give the same
// lists, forces and order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "gravity_force.h"
#include "network.h"
#include "node.h"
#include "spheres.h"

inline std::vector<std::vector<GravityForce>> gravityReference(const cNetwork& network) {
    const std::vector<Node*>& nodes = network._nodes;
    std::vector<std::vector<GravityForce>> forces(nodes.size());
    // With fewer than two nodes there are no pairs, and every list stays empty.
    if (nodes.size() < 2) return forces;
    // Used as the heap's ordering, this puts the weakest kept force at the front, ready to be
    // evicted.
    auto weaker = [](const GravityForce& x, const GravityForce& y) { return x.force > y.force; };
    auto keep = [&](std::vector<GravityForce>& list, const GravityForce& f) {
        if (list.size() < NetworkTool::kMaxGravityForces) {
            list.push_back(f);
            std::push_heap(list.begin(), list.end(), weaker);
        } else if (f.force > list.front().force) {
            std::pop_heap(list.begin(), list.end(), weaker);
            list.back() = f;
            std::push_heap(list.begin(), list.end(), weaker);
        }
    };
    // These bounds cover every pair, including forces no list keeps.
    double smallest = DBL_MAX, largest = -DBL_MAX;
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
        const Node* a = nodes[i];
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            const Node* b = nodes[j];
            const Point3d d = b->_pos - a->_pos;
            const double dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Nodes at the same place get a zero direction, since d is the zero vector.
            const Point3d u = dist != 0.0 ? d / dist : d;
            double t = a->_value * b->_value / (dist * dist) * 10000000.0;
            // The force is capped at half the distance: values 2 and 3 at distance 10 give 6 / 100
            // * 1e7 = 600000, capped to 5.
            t = std::min(dist / 2.0, t);
            smallest = std::min(smallest, t);
            largest = std::max(largest, t);
            keep(forces[i], {u.x * t, u.y * t, u.z * t, t});
            // Each pair adds its force to both nodes, pointing toward the other node.
            keep(forces[j], {-u.x * t, -u.y * t, -u.z * t, t});
        }
    }
    for (auto& list : forces) {
        std::sort_heap(list.begin(), list.end(), weaker);
        // Each force is divided by largest, not by the range: with smallest 1 and largest 5, a
        // force of 5 becomes 0.8.
        for (GravityForce& f : list) f.force = largest != 0.0 ? (f.force - smallest) / largest : 0.0;
    }
    return forces;
}

// The nodes' forces equal the reference's, element by element (NaN equal to NaN).
inline ::testing::AssertionResult sameForces(const cNetwork& network,
                                             const std::vector<std::vector<GravityForce>>& expected) {
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (std::size_t k = 0; k < network._nodes.size(); ++k) {
        const std::vector<GravityForce>& got = network._nodes[k]->_forces;
        if (got.size() != expected[k].size())
            return ::testing::AssertionFailure() << "node " << k << ": " << got.size() << " forces, expected "
                                                 << expected[k].size();
        for (std::size_t m = 0; m < got.size(); ++m) {
            const GravityForce& g = got[m];
            const GravityForce& e = expected[k][m];
            if (!same(g.x, e.x) || !same(g.y, e.y) || !same(g.z, e.z) || !same(g.force, e.force))
                return ::testing::AssertionFailure()
                       << "node " << k << " force " << m << ": (" << g.x << ", " << g.y << ", " << g.z << ", "
                       << g.force << "), expected (" << e.x << ", " << e.y << ", " << e.z << ", " << e.force << ")";
        }
    }
    return ::testing::AssertionSuccess();
}
