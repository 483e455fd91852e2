// Routes and isochrones: the routes found, lifted one above the other, the rings of their root and target,
// and the distance rings around the root in the deformed view.
#include "opengl_draw.h"

#include <vector>

#include "city.h"
#include "edge.h"
#include "heat_color.h"
#include "node.h"
#include "opengl_draw_parts.h"

using opengl_draw_parts::colour;
using opengl_draw_parts::edgeStrip;
using opengl_draw_parts::kOnePointOneF;

void OpenglDraw::compileRoutes(City* city) {
    glLineWidth(6.0f);
    const size_t n = city->_routes.size();
    // One route, or none, gives alpha 0.6; more routes fade toward 0.3, e.g. two give 0.7/2+0.3 =
    // 0.65 and seven give 0.4.
    const double alpha = n < 2 ? 0.6 : 0.7 / double(n) + 0.3;
    // edgeStrip is asked for the interior shape only when the view is neither animating nor
    // deformed.
    const bool interior = !_animating && !_deformed;
    const bool missions = city->_eval_mode == mode_routing_missions;
    std::vector<Point3d> strip;
    // Each consecutive pair of strip points becomes its own GL_LINES segment, raised by lift on y.
    auto edge = [&](const Edge* e, double lift) {
        edgeStrip(e, interior, strip);
        for (size_t i = 0; i + 1 < strip.size(); ++i) {
            glVertex3d(strip[i].x, strip[i].y + lift, strip[i].z);
            glVertex3d(strip[i + 1].x, strip[i + 1].y + lift, strip[i + 1].z);
        }
    };
    glBegin(GL_LINES);
    colour(1, 0, 0, alpha);
    int k = 0;
    // Routes are walked from last to first while k counts up, so the last route lies at lift 0 and
    // each earlier one 10 units higher.
    for (auto it = city->_routes.rbegin(); it != city->_routes.rend(); ++it, ++k) {
        const std::vector<Edge*>& edges = it->_edges;
        for (size_t i = 0; i < edges.size(); ++i) {
            if (missions) {
                double r, g, b;
                // Along a mission route the heat value falls from 1 at the first edge; with 4
                // edges it runs 1, 0.75, 0.5, 0.25.
                heatColorF(1.0 - double(i) / double(edges.size()), r, g, b);
                colour(r, g, b, alpha);
            }
            edge(edges[i], 10.0 * k);
        }
    }
    // Betweenness routes continue k above the routes, one level each, in whatever colour was last
    // set.
    for (const std::vector<Edge*>& edges : city->_betweenness_routes) {
        for (const Edge* e : edges) edge(e, 10.0 * k);
        ++k;
    }
    glEnd();
    const float ring =
        static_cast<float>(static_cast<float>(_circle_scale * kOnePointOneF) * _size_max_circle);
    if (city->_root_node) {
        glLineWidth(4.0f);
        colour(1, 0, 0, 0.6);
        drawCircle(city->_root_node->_draw_pos, ring, 12, 0, 0, 1, false);
    }
    if (city->_target_node) {
        glLineWidth(4.0f);
        colour(0, 0, 1, 0.6);
        drawCircle(city->_target_node->_draw_pos, ring, 12, 0, 0, 1, false);
    }
    // Width goes back to 1 so later drawing is not thickened.
    glLineWidth(1.0f);
}

void OpenglDraw::compileIsochrones(City* city, double ink) {
    if (!_deformed || !city->_root_node) return;
    glLineWidth(1.0f);
    colour(ink, ink, ink, 0.6);
    // Twelve rings at radii 0, 333.3, 666.7 and so on, up to about 3666.7.
    for (int i = 0; i < 12; ++i)
        drawCircle(city->_root_node->_draw_pos, static_cast<float>(i * 333.33333333333337), 120, 0, 0, 1,
                   false);
}
