// The street grid and the pixel checks of the route-drawing tests: a 200 x 200 window shows the world
// square x, z in [0, 200] from above, one world unit per pixel.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <cmath>
#include <cstdint>
#include <random>

#include "city.h"
#include "edge.h"
#include "network.h"
#include "node.h"

namespace route_grid {

// Whether the pixel at p is clearly red (the colour of drawn routes).
inline bool reddish(const QImage& img, QPoint p) {
    const QColor c = img.pixelColor(p);
    return c.red() > 200 && c.green() < c.red() - 60 && c.blue() < c.red() - 60;
}

// The window pixel in the middle of e.
inline QPoint middle(const Edge* e) {
    const Point3d m = (e->_node_a->_draw_pos + e->_node_b->_draw_pos) * 0.5;
    return QPoint(static_cast<int>(std::lround(m.x)), static_cast<int>(std::lround(m.z)));
}

// A 4 x 4 street grid in the city's network: node r * 4 + c at x = 25 + 50 c, z = 25 + 50 r, drawn
// where it lies; every street two-way with one cost between 40 and 90 drawn from `seed`, the streets
// of a row before those of the next.
inline void buildGrid(City& city, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> cost(40.0, 90.0);
    cNetwork& net = city._cnetwork;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            Node* n = new Node(r * 4 + c, Point3d(25 + 50 * c, 0, 25 + 50 * r), 0);
            n->_draw_pos = n->_pos;
            net._nodes.push_back(n);
        }
    city._sorted_nodes = net._nodes;
    auto link = [&](int a, int b) {
        Edge* e = net.addEdge(net._nodes[a], net._nodes[b], false, 0, 0.0, 0.0);
        e->setPoints({});
        e->_length = e->_cost_ab = e->_cost_ba = cost(rng);
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if (c + 1 < 4) link(r * 4 + c, r * 4 + c + 1);
            if (r + 1 < 4) link(r * 4 + c, (r + 1) * 4 + c);
        }
}

}  // namespace route_grid
