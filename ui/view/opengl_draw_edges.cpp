// The network's edges: their colours, one-way heads and sections, and their lists by level of detail.
#include "opengl_draw.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "city.h"
#include "draw_rules.h"
#include "edge.h"
#include "heat_color.h"
#include "node.h"
#include "opengl_draw_parts.h"

using opengl_draw_parts::colour;
using opengl_draw_parts::edgeStrip;
using opengl_draw_parts::turnedAboutY;
using opengl_draw_parts::vertex;

namespace {

double distanceToSegment(const Point3d& p, const Point3d& a, const Point3d& b) {
    const Point3d ab = b - a, ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    double t = len2 > 0.0 ? (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / len2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    const Point3d d = ap - ab * t;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Keeps the ends of the strip and those inner points that stray more than `tolerance` from the
// line through the points kept around them (Douglas and Peucker).
void simplifyStrip(std::vector<Point3d>& strip, double tolerance) {
    const std::size_t n = strip.size();
    if (n <= 2) return;
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
    while (!spans.empty()) {
        const auto span = spans.back();
        spans.pop_back();
        double worst = -1.0;
        std::size_t at = 0;
        for (std::size_t i = span.first + 1; i < span.second; ++i) {
            const double d = distanceToSegment(strip[i], strip[span.first], strip[span.second]);
            if (!(d <= worst)) worst = d, at = i;  // a NaN distance is kept
        }
        if (at != 0 && !(worst <= tolerance)) {
            keep[at] = 1;
            spans.push_back({span.first, at});
            spans.push_back({at, span.second});
        }
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) strip[out++] = strip[i];
    strip.resize(out);
}

}  // namespace

void OpenglDraw::edgeBounds(City* city) {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    auto add = [&](const Point3d& p) {
        const double v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
    };
    for (auto& entry : city->_cnetwork._edges) {
        const Edge* e = entry.second;
        add(e->_node_a->_draw_pos);
        add(e->_node_b->_draw_pos);
        for (const Point3d& p : e->_points) add(p);
    }
    for (int i = 0; i < 3; ++i) _edge_bounds[i] = lo[i], _edge_bounds[3 + i] = hi[i];
}

int OpenglDraw::edgeDetailLevel(double pixelsPerUnit) {
    // Inner points within an eighth of a pixel of their line are left out; the tolerance of level
    // k is 2^k world units.
    if (!(pixelsPerUnit > 0.0) || !std::isfinite(pixelsPerUnit)) return kFullEdgeDetail;
    const double tolerance = 0.125 / pixelsPerUnit;
    if (!(tolerance >= 1.0)) return kFullEdgeDetail;
    return static_cast<int>(std::min(60.0, std::floor(std::log2(tolerance))));
}

void OpenglDraw::prepareEdgeList(City* city) {
    _edge_list_now = 0;
    if (!_show_edges) return;
    // The largest pixels per world unit over the corners of the edges' bounds, from the matrices
    // the list is played with; a corner at or behind the eye keeps every point.
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double m[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * modelview[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    double rowScale = 0.0;
    for (int axis = 0; axis < 2; ++axis)
        rowScale = std::max(rowScale, 0.5 * double(viewport[2 + axis]) *
                                          std::sqrt(m[axis] * m[axis] + m[4 + axis] * m[4 + axis] +
                                                    m[8 + axis] * m[8 + axis]));
    int level = kFullEdgeDetail;
    if (_edge_bounds[0] <= _edge_bounds[3]) {
        double smallestW = HUGE_VAL;
        for (int corner = 0; corner < 8; ++corner) {
            const double x = _edge_bounds[(corner & 1) ? 3 : 0], y = _edge_bounds[(corner & 2) ? 4 : 1],
                         z = _edge_bounds[(corner & 4) ? 5 : 2];
            smallestW = std::min(smallestW, m[3] * x + m[7] * y + m[11] * z + m[15]);
        }
        if (smallestW > 0.0 && _detail_by_scale) level = edgeDetailLevel(rowScale / smallestW);
    }
    _edge_level_now = level;
    for (const auto& entry : _edge_lists)
        if (entry.first == level) {
            _edge_list_now = entry.second;
            return;
        }
    // A few levels are kept, so that zooming back and forth does not compile them again.
    if (_edge_lists.size() >= 4) {
        glDeleteLists(_edge_lists.front().second, 1);
        _edge_lists.erase(_edge_lists.begin());
    }
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glPushMatrix();
    compileEdges(city, _black_background ? 1.0 : 0.0, level == kFullEdgeDetail ? 0.0 : std::ldexp(1.0, level));
    glPopMatrix();
    glEndList();
    _edge_lists.push_back({level, list});
    _edge_list_now = list;
}

void OpenglDraw::freeEdgeLists() {
    for (const auto& entry : _edge_lists) glDeleteLists(entry.second, 1);
    _edge_lists.clear();
    _edge_list_now = 0;
}

void OpenglDraw::compileEdges(City* city, double ink, double tolerance) {
    glDisable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glLineStipple(1, 0xCCCC);
    glLineWidth(static_cast<float>(_edge_width));
    const bool interior = !_animating && !_deformed;
    std::vector<Point3d> strip;

    // Base colour and the colours of the two ends in the current colour mode.
    auto colours = [&](const Edge* e, std::array<double, 4>& c1, std::array<double, 4>& c2) {
        int idx = -1;
        if (e->_type != 0)
            idx = paletteIndex(e->_type, _palette.size());
        else if (_edge_labels)
            idx = paletteIndex(e->_node_a->_group, _palette.size());
        if (idx >= 0) {
            const auto& p = _palette[idx];
            c1 = {{p[0], p[1], p[2], _edge_alpha}};
        } else if (!e->_active) {
            c1 = {{0.7, 0.7, 0.7, 0.2}};
        } else if (e->_manual) {
            c1 = {{1, 0, 0, 0.7}};
        } else {
            c1 = {{ink, ink, ink, _edge_alpha}};
        }
        double r, g, b;
        switch (_edge_color_mode) {
            case 1:
                nodeRampColour(e->_node_a->_value, r, g, b);
                c1 = {{r, g, b, _edge_alpha}};
                nodeRampColour(e->_node_b->_value, r, g, b);
                c2 = {{r, g, b, _edge_alpha}};
                return;
            case 2:
                heatColorF(edgeSlope(*e), r, g, b);
                c1 = c2 = {{r, g, b, _edge_alpha}};
                return;
            case 3:
                if (!e->_end_values.empty()) {
                    heatColorF(e->_end_values[0], r, g, b);
                    c1 = {{r, g, b, _edge_alpha}};
                }
                c2 = c1;
                if (e->_end_values.size() >= 2) {
                    heatColorF(e->_end_values[1], r, g, b);
                    c2 = {{r, g, b, _edge_alpha}};
                }
                return;
            default:
                c2 = c1;
        }
    };
    // The one-way head: at the node toward which travel is allowed.
    auto arrow = [&](const Edge* e, bool& has, Point3d& from, Point3d& to) {
        has = true;
        if (e->_cost_ab >= kBlockedCost) {
            from = interior && !e->_points.empty() ? e->_points.front() : e->_node_b->_draw_pos;
            to = e->_node_a->_draw_pos;
        } else if (e->_cost_ba >= kBlockedCost) {
            from = interior && !e->_points.empty() ? e->_points.back() : e->_node_a->_draw_pos;
            to = e->_node_b->_draw_pos;
        } else {
            has = false;
        }
    };

    if (!_show_edge_section) {
        // Runs of edges with the same stipple state share one batch of lines; an inactive (stippled)
        // edge keeps its own strip, so that the dash pattern runs along it.
        bool inRun = false, runStippled = false;
        for (auto& entry : city->_cnetwork._edges) {
            const Edge* e = entry.second;
            const bool stippled = !e->_active;
            if (!inRun || stippled != runStippled) {
                if (inRun && !runStippled) glEnd();
                if (stippled)
                    glEnable(GL_LINE_STIPPLE);
                else
                    glDisable(GL_LINE_STIPPLE);
                if (!stippled) glBegin(GL_LINES);
                inRun = true;
                runStippled = stippled;
            }
            std::array<double, 4> c1, c2;
            colours(e, c1, c2);
            edgeStrip(e, interior, strip);
            // One colour along the whole strip: its inner points may go where they are too close to
            // the line for the view to tell.
            if (tolerance > 0.0 && c1 == c2) simplifyStrip(strip, tolerance);
            const size_t last = strip.size() - 1;
            if (stippled) {
                glBegin(GL_LINE_STRIP);
                colour(c1[0], c1[1], c1[2], c1[3]);
                for (size_t i = 0; i < last; ++i) vertex(strip[i]);
                colour(c2[0], c2[1], c2[2], c2[3]);
                vertex(strip[last]);
                glEnd();
            } else {
                // The strip as separate lines; c2 arrives at the last vertex as in the strip.
                colour(c1[0], c1[1], c1[2], c1[3]);
                for (size_t i = 0; i < last; ++i) {
                    vertex(strip[i]);
                    if (i + 1 == last) colour(c2[0], c2[1], c2[2], c2[3]);
                    vertex(strip[i + 1]);
                }
            }
            bool has;
            Point3d from, to;
            arrow(e, has, from, to);
            if (has) {
                colour(c2[0], c2[1], c2[2], c2[3]);
                const Point3d v = normalized(from - to) * 10.0;
                if (stippled) glBegin(GL_LINES);
                for (double angle : {30.0, -30.0}) {
                    vertex(to);
                    vertex(to + turnedAboutY(v, angle));
                }
                if (stippled) glEnd();
            }
        }
        if (inRun && !runStippled) glEnd();
        glDisable(GL_LINE_STIPPLE);
        return;
    }

    // With sections every edge is drawn on its own, as the section changes width and stipple.
    for (auto& entry : city->_cnetwork._edges) {
        const Edge* e = entry.second;
        std::array<double, 4> c1, c2;
        colours(e, c1, c2);
        glLineWidth(static_cast<float>(_edge_width));
        if (e->_active)
            glDisable(GL_LINE_STIPPLE);
        else
            glEnable(GL_LINE_STIPPLE);
        edgeStrip(e, interior, strip);
        glBegin(GL_LINE_STRIP);
        colour(c1[0], c1[1], c1[2], c1[3]);
        for (size_t i = 0; i + 1 < strip.size(); ++i) vertex(strip[i]);
        colour(c2[0], c2[1], c2[2], c2[3]);
        vertex(strip.back());
        glEnd();
        if (e->_type == 0) {
            double base = strip.front().y;
            for (const Point3d& p : strip) base = std::min(base, p.y);
            if (strip.size() >= 2 && !(strip.back().y > strip.front().y))
                std::reverse(strip.begin(), strip.end());
            colour(0, 0, 0, 0.6);
            glLineWidth(2.0f);
            glEnable(GL_LINE_STIPPLE);
            glBegin(GL_LINE_STRIP);
            for (const Point3d& p : strip) glVertex3d(p.x, base, p.z);
            glEnd();
            glDisable(GL_LINE_STIPPLE);
            colour(c2[0], c2[1], c2[2], 0.4);
            for (size_t i = 0; i + 1 < strip.size(); ++i) {
                const Point3d& p = strip[i];
                const Point3d& q = strip[i + 1];
                glBegin(GL_POLYGON);
                vertex(p);
                vertex(q);
                glVertex3d(q.x, base, q.z);
                glVertex3d(p.x, base, p.z);
                glEnd();
            }
            glEnable(GL_LINE_STIPPLE);
            colour(0, 0, 0, 0.6);
            glBegin(GL_LINES);
            for (const Node* n : {e->_node_a, e->_node_b}) {
                vertex(n->_draw_pos);
                glVertex3d(n->_draw_pos.x, base, n->_draw_pos.z);
            }
            glEnd();
            glDisable(GL_LINE_STIPPLE);
        }
        bool has;
        Point3d from, to;
        arrow(e, has, from, to);
        if (has) drawArrowHead(from, to, 10.0, true, nullptr, nullptr);
    }
    glDisable(GL_LINE_STIPPLE);
}
