#pragma once

// Small hand-made and random street graphs for the search and measure tests.

#include <cfloat>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "network.h"

struct TestGraph {
    cNetwork net;
    std::vector<Node*> n;

    Node* node(double x, double z, double y = 0.0) {
        Node* p = new Node(static_cast<int>(n.size()), Point3d(x, y, z), 0);
        net._nodes.push_back(p);
        n.push_back(p);
        return p;
    }
    void nodes(int count) {
        for (int i = 0; i < count; ++i) node(i, 0);
    }
    // Edge a-b with the given directional costs (DBL_MAX blocks a direction) and length.
    Edge* edge(int a, int b, double ab, double ba, double length = -1.0) {
        Edge* e = net.addEdge(n[a], n[b], false, 0, 0.0, 0.0);
        e->_cost_ab = ab;
        e->_cost_ba = ba;
        e->_length = length >= 0.0 ? length : (ab < DBL_MAX ? ab : ba);
        return e;
    }
    Edge* edge(int a, int b, double cost) { return edge(a, b, cost, cost, cost); }
};

// A side x side street grid, node y * side + x at (spacing x, spacing y). `cost(x, y, alongX)` is
// the cost of the street from (x, y) to (x + 1, y) (alongX) or to (x, y + 1); it is asked in the
// order the streets are made, row by row, the one along x first.
inline void gridGraph(TestGraph& g, int side, double spacing,
                      const std::function<double(int x, int y, bool alongX)>& cost) {
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) g.node(spacing * x, spacing * y);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) g.edge(y * side + x, y * side + x + 1, cost(x, y, true));
            if (y + 1 < side) g.edge(y * side + x, (y + 1) * side + x, cost(x, y, false));
        }
}

// A random graph: `count` nodes, about `extra` edges besides a random spanning chain, some one-way,
// some sloped (different costs per direction), some nodes switched off. Integer costs make exact
// ties common; otherwise the costs are real and ties practically never occur.
inline void randomGraph(TestGraph& g, int count, int extra, std::uint32_t seed, bool integerCosts,
                        bool switchOff = true) {
    std::mt19937 rng(seed);
    g.nodes(count);
    auto cost = [&]() {
        if (integerCosts) return static_cast<double>(std::uniform_int_distribution<int>(1, 4)(rng));
        return std::uniform_real_distribution<double>(0.5, 10.0)(rng);
    };
    auto link = [&](int a, int b) {
        if (a == b || g.net.findEdge(g.n[a], g.n[b])) return;
        double ab = cost();
        double ba = ab;
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind < 2) {
            ba = cost();  // slope: different cost per direction
        } else if (kind == 2) {
            ba = DBL_MAX;  // one-way a -> b
        } else if (kind == 3) {
            ab = DBL_MAX;  // one-way b -> a
        }
        g.edge(a, b, ab, ba, std::min(ab, ba) < DBL_MAX ? std::min(ab, ba) : 1.0);
    };
    for (int i = 1; i < count; ++i) link(std::uniform_int_distribution<int>(0, i - 1)(rng), i);
    for (int k = 0; k < extra; ++k)
        link(std::uniform_int_distribution<int>(0, count - 1)(rng),
             std::uniform_int_distribution<int>(0, count - 1)(rng));
    if (switchOff && count > 4) {
        g.n[static_cast<size_t>(std::uniform_int_distribution<int>(1, count - 1)(rng))]->setOff();
    }
}

// All-pairs costs over the active nodes and edges, DBL_MAX for pairs without a path.
inline std::vector<std::vector<double>> floydWarshall(const TestGraph& g, bool useLength = false) {
    const size_t n = g.n.size();
    std::vector<std::vector<double>> d(n, std::vector<double>(n, DBL_MAX));
    for (size_t i = 0; i < n; ++i)
        if (g.n[i]->_active) d[i][i] = 0.0;
    for (const auto& kv : g.net._edges) {
        const Edge* e = kv.second;
        if (!e->_active || !e->_node_a->_active || !e->_node_b->_active) continue;
        const size_t a = static_cast<size_t>(e->_node_a->_id), b = static_cast<size_t>(e->_node_b->_id);
        const double ab = useLength ? e->_length : e->_cost_ab;
        const double ba = useLength ? e->_length : e->_cost_ba;
        if (ab < DBL_MAX) d[a][b] = std::min(d[a][b], ab);
        if (ba < DBL_MAX) d[b][a] = std::min(d[b][a], ba);
    }
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i) {
            if (d[i][k] == DBL_MAX) continue;
            for (size_t j = 0; j < n; ++j)
                if (d[k][j] < DBL_MAX) d[i][j] = std::min(d[i][j], d[i][k] + d[k][j]);
        }
    return d;
}
