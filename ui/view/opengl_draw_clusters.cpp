// Delivery missions with their suppliers, the origin and destination elements, and the clusters with
// their members.
#include "opengl_draw.h"

#include <vector>

#include "city.h"
#include "heat_color.h"
#include "node.h"
#include "opengl_draw_parts.h"

using opengl_draw_parts::colour;
using opengl_draw_parts::edgeStrip;
using opengl_draw_parts::vertex;

namespace {

// The float nearest 0.3, so the scale products stay in single precision.
constexpr float kPointThreeF = 0.30000001192092896f;

}  // namespace

void OpenglDraw::compileMissions(City* city) {
    // Fixed-size circles use _circle_scale as it is; otherwise it is shrunk by 0.3.
    const float scale = static_cast<float>(_fixed_circle_size ? _circle_scale : _circle_scale * kPointThreeF);
    for (const Mission* m : city->_missions) {
        if (!m->_node) continue;
        // Kinds not listed are drawn in black at size 15. Suppliers are green and smaller.
        double r = 0, g = 0, b = 0, size = 15;
        switch (m->_kind) {
            case Mission::supplier: g = 1; size = 10; break;
            case Mission::order: b = 1; break;
            case Mission::origin: r = 1; break;
            case Mission::hub: r = 1; g = 1; break;
            default: break;
        }
        // With _circle_scale 1 (not fixed) and _size_max_circle 3, an order gets 0.3 · 15 · 3 =
        // 13.5.
        const float w = scale * static_cast<float>(size) * static_cast<float>(_size_max_circle);
        colour(r, g, b, _node_alpha);
        // The flags 1, 0, 0 lay the disc in the x-z plane. The black outline is drawn over it at
        // the same radius.
        drawCircle(m->_node->_draw_pos, w, 12, 1, 0, 0, true);
        colour(0, 0, 0, _node_alpha);
        drawCircle(m->_node->_draw_pos, w, 12, 1, 0, 0, false);
        // The stipple is switched on only around the supplier lines, so the later lines in the
        // list stay solid. These lines are red whatever the mission's kind.
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xCCCC);
        colour(1, 0, 0, 1);
        glBegin(GL_LINES);
        for (const Mission* s : m->_suppliers) {
            // Suppliers that are null or have no node are passed over.
            if (!s || !s->_node) continue;
            vertex(m->_node->_draw_pos);
            vertex(s->_node->_draw_pos);
        }
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
}

void OpenglDraw::compileElements(City* city) {
    const float radius = static_cast<float>(
        static_cast<float>(_fixed_circle_size ? _circle_scale : _circle_scale * kPointThreeF) *
        _size_max_circle);
    // Layer 0 is the origins, drawn red, and layer 1 the destinations, drawn blue.
    const int ids[2] = {city->_origin_layer_id, city->_destination_layer_id};
    for (int layer = 0; layer < 2; ++layer) {
        const int id = ids[layer];
        // A negative id or one past the end of _generatrixpoints skips that layer.
        if (id < 0 || id >= city->_generatrixpoints.size()) continue;
        const double red = layer == 0 ? 1.0 : 0.0;
        // The list plays under the picture's vertical scale: positions go in as they are.
        for (const Element& el : city->_generatrixpoints[id].elements) {
            colour(red, 0, 1.0 - red, _node_alpha);
            drawCircle(el._pos, radius, 12, 0, 0, 1, false);
            // A line joins each element to its source position.
            glBegin(GL_LINES);
            vertex(el._pos);
            vertex(el._source_pos);
            glEnd();
            // A 3-pixel dot marks the element's own position inside its ring.
            glPointSize(3.0f);
            glBegin(GL_POINTS);
            colour(red, 0, 1.0 - red, _node_alpha);
            vertex(el._pos);
            glEnd();
        }
    }
}

// Every cluster: a filled disc at its centre in the colour of the centre's value, and lines to its
// members, along the branch routes or straight when it has none.
void OpenglDraw::compileClusters(City* city) {
    // edgeStrip is asked for interior strips only when neither animating nor deformed.
    const bool interior = !_animating && !_deformed;
    const float radius = static_cast<float>(_circle_scale * _size_max_circle * 3.0);
    // One vector is reused for the strip of every edge.
    std::vector<Point3d> strip;
    for (const Cluster& c : city->_clusters) {
        // A cluster without a centre draws nothing.
        if (!c._center) continue;
        double r, g, b;
        heatColorF(c._center->_value, r, g, b);
        colour(r, g, b, _node_alpha);
        drawCircle(c._center->_draw_pos, radius, 12, 0, 0, 1, true);
        // Member lines are one pixel wider than _edge_width and fully opaque, unlike the disc. The
        // width is restored at the end of each cluster.
        glLineWidth(static_cast<float>(_edge_width + 1));
        colour(r, g, b, 1.0);
        // A cluster without branches gets straight lines from its centre to each member node.
        if (c._no_branch) {
            glBegin(GL_LINES);
            for (const Node* n : c._nodes) {
                vertex(c._center->_draw_pos);
                vertex(n->_draw_pos);
            }
            glEnd();
        } else {
            // Each edge of each branch route is drawn as a separate line strip.
            for (const Route& route : c._branch)
                for (const Edge* e : route._edges) {
                    edgeStrip(e, interior, strip);
                    glBegin(GL_LINE_STRIP);
                    for (const Point3d& p : strip) vertex(p);
                    glEnd();
                }
        }
        glLineWidth(1.0f);
    }
}
