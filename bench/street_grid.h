#pragma once
// The street grid the search benchmarks share.

#include <cfloat>
#include <random>
#include <vector>

#include "edge.h"
#include "network.h"
#include "node.h"

// A side x side street grid with slightly irregular block lengths (so that routes rarely tie) and a
// few one-way streets; costs are the lengths.
inline void buildGrid(cNetwork& net, int side, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::uniform_int_distribution<int> oneWay(0, 19);
    std::vector<Node*> nodes;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            Node* n = new Node(r * side + c,
                               Point3d(c * 50.0 + jitter(rng) * 50, 0, r * 50.0 + jitter(rng) * 50), 0);
            net._nodes.push_back(n);
            nodes.push_back(n);
        }
    auto link = [&](Node* a, Node* b) {
        Edge* e = net.addEdge(a, b, false, 0, 0.0, 0.0);
        if (oneWay(rng) == 0) e->_cost_ba = DBL_MAX;
    };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) link(nodes[r * side + c], nodes[r * side + c + 1]);
            if (r + 1 < side) link(nodes[r * side + c], nodes[(r + 1) * side + c]);
        }
}
