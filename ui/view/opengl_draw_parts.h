// Small helpers shared by the drawing files of OpenglDraw: vertices, colours, edge strips, head strokes.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <vector>

#include "edge.h"
#include "node.h"
#include "point3d.h"

namespace opengl_draw_parts {

constexpr float kTwoPiF = 6.2831854820251465f;  // 2 pi in single precision
constexpr float kOnePointOneF = 1.100000023841858f;

inline void vertex(const Point3d& p) {
    glVertex3d(p.x, p.y, p.z);
}

inline void colour(double r, double g, double b, double a) {
    glColor4d(r, g, b, a);
}

inline void colour(const std::array<float, 4>& c, double alpha) {
    glColor4f(c[0], c[1], c[2], static_cast<float>(alpha));
}

// One head stroke: v turned by `degrees` about the world y axis (as glRotatef(degrees, 0, 1, 0)).
inline Point3d turnedAboutY(const Point3d& v, double degrees) {
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

// The strip of an edge: its first node, the interior points unless left out, its second node.
inline void edgeStrip(const Edge* e, bool interior, std::vector<Point3d>& out) {
    out.clear();
    out.push_back(e->_node_a->_draw_pos);
    if (interior) out.insert(out.end(), e->_points.begin(), e->_points.end());
    out.push_back(e->_node_b->_draw_pos);
}

}  // namespace opengl_draw_parts
