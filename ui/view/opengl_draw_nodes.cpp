// The network's nodes: their discs (kept in a buffer, only those in the view drawn), dots, the rings of a
// connect and the picked pickups and destinations.
#include "opengl_draw.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "city.h"
#include "draw_rules.h"
#include "node.h"
#include "opengl_draw_parts.h"

using opengl_draw_parts::colour;
using opengl_draw_parts::kOnePointOneF;
using opengl_draw_parts::kTwoPiF;
using opengl_draw_parts::vertex;

namespace {

// x-z offset of vertex j of an n-gon of radius r, in single precision as the circle routines use.
inline void ringOffset(int j, int n, float r, float& ox, float& oz) {
    const float angle = static_cast<float>(j) * kTwoPiF / static_cast<float>(n);
    ox = std::cos(angle) * r;
    oz = std::sin(angle) * r;
}

// A node disc is kept as three polygons of its radius r: the 12-gon, and a hexagon and a square of
// the same area as the 12-gon (radii r x sqrt(A12 / A6) and r x sqrt(A12 / A4)), drawn instead of
// the 12-gon when the disc is so small on screen that they cover the same samples to within a
// fraction of a pixel. Their vertices follow one another in the disc buffer.
constexpr int kDiscSides[3] = {12, 6, 4};
constexpr int kDiscFirst[3] = {0, 12, 18};
constexpr int kDiscVertices = 22;
constexpr float kHexagonRadius = 1.0745699318f;  // sqrt(3 / (3 sqrt(3) / 2))
constexpr float kSquareRadius = 1.2247448714f;   // sqrt(3 / 2)

}  // namespace

int OpenglDraw::discSides(double pixelRadius) {
    // The square strays up to 0.225 r from the circle, the hexagon up to 0.075 r: each is used
    // while that stays within an eighth of a pixel (half the spacing of the four samples).
    if (!(pixelRadius >= 0.0)) return 12;
    if (pixelRadius <= 0.125 / 0.225) return 4;
    if (pixelRadius <= 0.125 / 0.075) return 6;
    return 12;
}

void OpenglDraw::drawDiscs() {
    _culled_discs = 0;
    const std::size_t discs = _disc_bounds.size() / 4;
    if (discs == 0) return;
    if (_disc_buffer_stale && _disc_vertices.size() != discs * kDiscVertices * 3) return;  // nothing to upload
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) return;
    QOpenGLFunctions* f = ctx->functions();

    // The view's clip planes (from projection x model-view, as the list is played): a disc whose
    // bounding sphere lies wholly outside one of them puts no sample in the window.
    GLdouble modelview[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    double m[16];  // column-major
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * modelview[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    auto row = [&](int r, int c) { return m[c * 4 + r]; };
    double planes[4][4];  // left, right, bottom, top: row3 +- row0, row3 +- row1
    for (int i = 0; i < 4; ++i) {
        const int axis = i / 2;
        const double sign = (i % 2 == 0) ? 1.0 : -1.0;
        double len = 0.0;
        for (int c = 0; c < 4; ++c) planes[i][c] = row(3, c) + sign * row(axis, c);
        for (int c = 0; c < 3; ++c) len += planes[i][c] * planes[i][c];
        len = std::sqrt(len);
        // Normalised, so that the plane's value at a point is its distance; with a slack of one part
        // in a thousand of the sphere, a disc at the border is never left out.
        for (int c = 0; c < 4; ++c) planes[i][c] = len > 0.0 ? planes[i][c] / len : 0.0;
    }
    // Pixels per world unit at a disc: the larger of the window's half-width and half-height times
    // the length of the x and y rows, over the disc's w.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    double rowScale = 0.0;
    for (int axis = 0; axis < 2; ++axis) {
        const double half = 0.5 * double(viewport[2 + axis]);
        rowScale = std::max(rowScale, half * std::sqrt(row(axis, 0) * row(axis, 0) + row(axis, 1) * row(axis, 1) +
                                                       row(axis, 2) * row(axis, 2)));
    }
    _disc_sides_drawn = {};
    _disc_indices.clear();
    _disc_indices.reserve(discs * 30);
    for (std::size_t d = 0; d < discs; ++d) {
        const float* b = &_disc_bounds[d * 4];
        bool outside = false;
        for (const auto& p : planes) {
            const double v = p[0] * b[0] + p[1] * b[1] + p[2] * b[2] + p[3];
            if (std::isfinite(v) && v < -(double(b[3]) * double(kSquareRadius) * 1.001 + 1e-9)) {
                outside = true;
                break;
            }
        }
        if (outside) {
            ++_culled_discs;
            continue;
        }
        int level = 0;
        if (_detail_by_scale) {
            const double w = row(3, 0) * b[0] + row(3, 1) * b[1] + row(3, 2) * b[2] + row(3, 3);
            if (w > 0.0) {
                const int sides = discSides(double(b[3]) * rowScale / w);
                level = sides == 4 ? 2 : sides == 6 ? 1 : 0;
            }
        }
        ++_disc_sides_drawn[level];
        // The polygon as the fan of triangles (0, j, j + 1).
        const GLuint base = static_cast<GLuint>(d * kDiscVertices + kDiscFirst[level]);
        const GLuint sides = static_cast<GLuint>(kDiscSides[level]);
        for (GLuint j = 1; j + 1 < sides; ++j) _disc_indices.insert(_disc_indices.end(), {base, base + j, base + j + 1});
    }
    if (_disc_indices.empty()) return;

    if (_disc_buffer == 0) f->glGenBuffers(1, &_disc_buffer);
    f->glBindBuffer(GL_ARRAY_BUFFER, _disc_buffer);
    if (_disc_buffer_stale) {
        // Uploaded once per compile; the buffer keeps the only copy.
        const GLsizeiptr vertexBytes = GLsizeiptr(_disc_vertices.size() * sizeof(float));
        const GLsizeiptr colourBytes = GLsizeiptr(_disc_colours.size() * sizeof(float));
        f->glBufferData(GL_ARRAY_BUFFER, vertexBytes + colourBytes, nullptr, GL_STATIC_DRAW);
        f->glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, _disc_vertices.data());
        f->glBufferSubData(GL_ARRAY_BUFFER, vertexBytes, colourBytes, _disc_colours.data());
        _disc_colour_offset = std::size_t(vertexBytes);
        std::vector<float>().swap(_disc_vertices);
        std::vector<float>().swap(_disc_colours);
        _disc_buffer_stale = false;
    }
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glColorPointer(4, GL_FLOAT, 0, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(_disc_colour_offset)));
    glDrawElements(GL_TRIANGLES, GLsizei(_disc_indices.size()), GL_UNSIGNED_INT, _disc_indices.data());
    glPopClientAttrib();
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void OpenglDraw::freeDiscs() {
    if (_disc_buffer != 0) {
        if (QOpenGLContext* ctx = QOpenGLContext::currentContext()) ctx->functions()->glDeleteBuffers(1, &_disc_buffer);
        _disc_buffer = 0;
    }
    // The vertices went with the buffer: no discs until the next compile.
    _disc_bounds.clear();
    _disc_vertices.clear();
    _disc_colours.clear();
    _disc_buffer_stale = true;
    _force_compile = true;
}

void OpenglDraw::compileNodes(City* city, double ink) {
    glPointSize(static_cast<float>(_point_size));
    const std::vector<Node*>& sorted = city->_sorted_nodes;
    const int count = static_cast<int>(sorted.size());
    _disc_vertices.clear();
    _disc_colours.clear();
    _disc_bounds.clear();
    _disc_buffer_stale = true;
    // Dots go into the list as one batch of points. Discs go into the disc arrays, each as a fan of
    // triangles of the 12-gon (the same picture as one polygon per node) and its two stand-ins.
    if (_nodes_as_dots) glBegin(GL_POINTS);
    float ox[12], oz[12];
    for (int i = 0; i < count; ++i) {
        const Node* n = sorted[i];
        if (!n->_active || (!city->_eval_2edgenodes && n->degree() == 2)) continue;
        const double t = n->_value;
        if (!nodeDrawnByRank(i, count, _top_n, nodeShownByFilter(t, _value_filter))) continue;
        double r, g, b, a;
        if (_heat_colors) {
            nodeRampColour(t, r, g, b);
            a = _node_alpha;
        } else {
            r = g = b = ink;
            a = t;
        }
        if (_nodes_as_dots) {
            colour(r, g, b, a);
            vertex(n->_draw_pos);
            continue;
        }
        const float k = static_cast<float>(
            static_cast<float>(nodeDiscRadius(t, _circle_scale, _fixed_circle_size)) * _size_max_circle);
        const float cx = float(n->_draw_pos.x), cy = float(n->_draw_pos.y), cz = float(n->_draw_pos.z);
        const float rgba[4] = {float(r), float(g), float(b), float(a)};
        for (int level = 0; level < 3; ++level) {
            const int sides = kDiscSides[level];
            const float radius = level == 0 ? k : k * (level == 1 ? kHexagonRadius : kSquareRadius);
            for (int j = 0; j < sides; ++j) ringOffset(j, sides, radius, ox[j], oz[j]);
            for (int j = 0; j < sides; ++j) {
                _disc_vertices.insert(_disc_vertices.end(), {cx + ox[j], cy, cz + oz[j]});
                _disc_colours.insert(_disc_colours.end(), rgba, rgba + 4);
            }
        }
        _disc_bounds.insert(_disc_bounds.end(), {cx, cy, cz, std::abs(k)});
    }
    if (_nodes_as_dots) glEnd();
}

// Rings around the first node of a connect.
void OpenglDraw::compileNodeRings(City* city) {
    const float ring =
        static_cast<float>(static_cast<float>(_circle_scale * kOnePointOneF) * _size_max_circle);
    for (const Node* n : city->_sorted_nodes) {
        if (!n->_selected) continue;
        glLineWidth(3.0f);
        colour(0, 0, 1, 0.6);
        drawCircle(n->_draw_pos, ring, 12, 0, 0, 1, false);
        glLineWidth(1.0f);
    }
}

void OpenglDraw::compilePicks(City* city) {
    glLineWidth(2.0f);
    const float r = static_cast<float>(static_cast<float>(_circle_scale * 1.5) * _size_max_circle);
    for (const Node* n : city->_network_pickups) {
        colour(1, 0, 0, 1);
        drawCircle(n->_draw_pos, r, 12, 0, 0, 1, false);
    }
    for (const Node* n : city->_network_destinations) {
        colour(0, 0, 1, 1);
        drawCircle(n->_draw_pos, r, 12, 0, 0, 1, false);
    }
    for (const Node* n : city->_trace_destinations) {
        colour(1, 0, 0, 1);
        drawCircle(n->_draw_pos, r, 12, 0, 0, 1, false);
    }
}
