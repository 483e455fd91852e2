// Agents and gravity forces, and the circle and arrow primitives the other drawings use.
#include "opengl_draw.h"

#include <cmath>

#include "agent.h"
#include "city.h"
#include "draw_rules.h"
#include "heat_color.h"
#include "node.h"
#include "opengl_draw_parts.h"

using opengl_draw_parts::colour;
using opengl_draw_parts::kTwoPiF;
using opengl_draw_parts::turnedAboutY;
using opengl_draw_parts::vertex;

// Each gravity force of each node becomes an arrow from the node's drawn position to that position
// plus the force vector. The start colour is transparent black and the end colour is the heat
// colour of the force at alpha _flow_factor, so each line fades in toward its tip.
void OpenglDraw::compileForces(City* city) {
    const float start[4] = {0, 0, 0, 0};
    for (const Node* n : city->_cnetwork._nodes)
        for (const GravityForce& f : n->_forces) {
            const Point3d to = n->_draw_pos + Point3d(f.x, f.y, f.z);
            if (!to.isFinite()) continue;  // no direction to draw
            double r, g, b;
            heatColorF(f.force, r, g, b);
            const float end[4] = {float(r), float(g), float(b), float(_flow_factor)};
            // The width follows the force, so it is set again for every arrow.
            glLineWidth(forceLineWidth(f.force));
            drawArrow(n->_draw_pos, to, 0.20000000298023224f, start, end);
        }
    // Restored so the parts compiled after this into the same list are not drawn with the last
    // force's width.
    glLineWidth(1.0f);
}

void OpenglDraw::compileAgents(City* city, double ink) {
    // Leaving here with no agents also keeps the division below from dividing by zero.
    if (city->_agents.empty()) return;
    // The more agents there are, the fainter each destination line: 4 agents give 1/4 + 0.1 =
    // 0.35.
    const float alpha = 1.0f / static_cast<float>(city->_agents.size()) + 0.1f;
    const float radius = static_cast<float>(_circle_scale * _size_max_circle * 1.1);
    for (const Agent* a : city->_agents) {
        const Point3d at = a->_position + a->_offset;
        colour(ink, ink, ink, 1.0);
        drawCircle(at, radius, 12, 0, 0, 1, false);
        // An agent with no destination is drawn as its ring only.
        if (!a->_destination) continue;
        colour(0.0, 0.0, 1.0, alpha);
        glBegin(GL_LINES);
        vertex(at);
        vertex(a->_destination->_draw_pos);
        glEnd();
    }
}

// ---------------------------------------------------------------------------------------------
// Primitives

void OpenglDraw::drawCircle(Point3d centre, float r, int n, int a, int b, int c, bool filled) {
    // The translation is applied to the vertices (in single precision, as glTranslatef would), so
    // that a list of many circles holds no matrix changes.
    const float cx = float(centre.x), cy = float(centre.y), cz = float(centre.z);
    // The n vertices sit at angles i·2π/n, so n = 4 gives 0°, 90°, 180° and 270°. The first of a,
    // b, c that equals 1 picks the plane: a gives x-z with the sine on x, b gives x-y, and c gives
    // x-z with the cosine on x. If none is 1, no vertex is sent.
    glBegin(filled ? GL_POLYGON : GL_LINE_LOOP);
    for (int i = 0; i < n; ++i) {
        const float angle = static_cast<float>(i) * kTwoPiF / static_cast<float>(n);
        const float s = std::sin(angle) * r, co = std::cos(angle) * r;
        if (a == 1)
            glVertex3f(cx + s, cy, cz + co);
        else if (b == 1)
            glVertex3f(cx + co, cy + s, cz);
        else if (c == 1)
            glVertex3f(cx + co, cy, cz + s);
    }
    glEnd();
}

// The head's two strokes run from b back toward a, turned ±30° about the Y axis, with a length of
// scale times the shaft. At a scale of 0.2, a 10-unit shaft gets 2-unit strokes. A null colour
// keeps the current one.
void OpenglDraw::drawArrow(Point3d a, Point3d b, float scale, const float* colourA, const float* colourB) {
    glBegin(GL_LINES);
    if (colourA) glColor4fv(colourA);
    vertex(a);
    if (colourB) glColor4fv(colourB);
    vertex(b);
    const Point3d v = (a - b) * static_cast<double>(scale);
    for (double angle : {30.0, -30.0}) {
        vertex(b);
        vertex(b + turnedAboutY(v, angle));
    }
    glEnd();
}

// Unlike drawArrow, the strokes have a fixed length whatever the distance from a to b. headOnly
// leaves out the shaft.
void OpenglDraw::drawArrowHead(Point3d a, Point3d b, double length, bool headOnly, const float* colourA,
                               const float* colourB) {
    glBegin(GL_LINES);
    if (!headOnly) {
        if (colourA) glColor4fv(colourA);
        vertex(a);
        if (colourB) glColor4fv(colourB);
        vertex(b);
    }
    const Point3d v = normalized(a - b) * length;
    for (double angle : {30.0, -30.0}) {
        vertex(b);
        vertex(b + turnedAboutY(v, angle));
    }
    glEnd();
}
