// What lies under the network: the spatial tool's obstacles, rays and values, the map picture and the
// grid on the ground, the contours and the value surfaces.
#include "opengl_draw.h"

#include <QOpenGLTexture>
#include <vector>

#include "city.h"
#include "grid.h"
#include "heat_color.h"
#include "opengl_draw_parts.h"

#if __has_include("spatial_tool_base.h")
#include "spatial_tool_base.h"
// The macro is defined only when the spatial tool's header can be included; without it
// compileSpatialTool does nothing but mark its arguments used.
#define ORLAQUIN_HAS_SPATIAL_TOOL 1
#endif

using opengl_draw_parts::colour;
using opengl_draw_parts::vertex;

// Draws the tool's obstacle faces only when _show_obstacles is set, then its rays, hit points and
// evaluated points, each kind as one batch.
void OpenglDraw::compileSpatialTool(City* city, double ink) {
#ifdef ORLAQUIN_HAS_SPATIAL_TOOL
    const SpatialToolBase* tool = city->_spatial_tool;
    if (!tool) return;
    if (_show_obstacles) {
        glBegin(GL_TRIANGLES);
        // Obstacles get a blue channel a tenth above the ink, at a fixed alpha of 0.3.
        colour(ink, ink, ink + 0.1, 0.3);
        for (const Triangle& t : tool->_faces)
            for (const Point3d& p : t._points) vertex(p);
        glEnd();
    }
    glBegin(GL_LINES);
    colour(ink, ink, ink, _node_alpha);
    for (const std::vector<Point3d>& line : tool->_rayLines)
        for (size_t i = 0; i + 1 < line.size(); i += 2) {
            vertex(line[i]);
            vertex(line[i + 1]);
        }
    glEnd();
    // Hit points are a fixed 3 pixels across, whatever _point_size is.
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    colour(0, 0, 0, 0.4);
    for (const Point3d& p : tool->_hitPoints) vertex(p);
    glEnd();
    glPointSize(static_cast<float>(_point_size));
    glBegin(GL_POINTS);
    for (const EvPoint& ev : tool->_evpoints) {
        double r, g, b;
        heatColorF(ev._value, r, g, b);
        colour(r, g, b, _node_alpha);
        vertex(ev._pos);
    }
    glEnd();
    // The point size is left at 1 here, not put back to _point_size.
    glPointSize(1.0f);
#else
    (void)city;
    (void)ink;
#endif
}

void OpenglDraw::compileGround(City* city, double ink) {
    const Grid* grid = city->_grid;
    if (!grid) return;
    // With _grid_3d off, every corner's height is multiplied by 0, which lays the grid flat on y =
    // 0.
    const double lift = _grid_3d ? 1.0 : 0.0;
    auto corners = [&](const GridCell* cell, bool textured) {
        for (const GridCell* corner : cell->_quad) {
            // The texture coordinate is set before its vertex, because glTexCoord applies to the
            // glVertex that follows it.
            if (textured) glTexCoord2d(corner->_u, corner->_v);
            glVertex3d(corner->_draw_pos.x, corner->_draw_pos.y * lift, corner->_draw_pos.z);
        }
    };
    if (_opac_map > 0.0) {
        applyMapTexture();  // the frame is drawn with this widget's context current
        glEnable(GL_TEXTURE_2D);
        // Without a map texture, the cells are still drawn, as plain white polygons at _opac_map
        // alpha.
        if (_map_texture) _map_texture->bind();
        colour(1.0, 1.0, 1.0, _opac_map);
        for (const GridCell* cell : grid->_cells) {
            // Cells with no corner quad are skipped, here and in the outlines below.
            if (cell->_quad.empty()) continue;
            glBegin(GL_POLYGON);
            corners(cell, true);
            glEnd();
        }
        if (_map_texture) glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    if (_grid_alpha > 0.0) {
        colour(ink, ink, ink, _grid_alpha);
        for (const GridCell* cell : grid->_cells) {
            if (cell->_quad.empty()) continue;
            glBegin(GL_LINE_LOOP);
            corners(cell, false);
            glEnd();
        }
    }
}

void OpenglDraw::compileContours(City* city) {
    const Grid* grid = city->_grid;
    if (!grid) return;
    // The width is 2 while the city is running and 1 otherwise, and the surfaces drawn below keep
    // whichever was set.
    glLineWidth(2.0f);
    if (!city->isRunning()) {
        glLineWidth(1.0f);
        // A mode's contours are drawn only while its own surface is hidden, so a surface and its
        // contours never show together.
        if (city->_eval_mode == mode_kriging_contour && !_show_kriging_surface)
            grid->_contour.drawContours(5.0, 1);
        if (city->_eval_mode == mode_contour && !_show_grid_surface) grid->_plain_contour.drawContours(1.0, 1);
    }
    if (_show_kriging_surface) grid->_contour.drawSurface(1.0, 0.0);
    if (_show_grid_surface) grid->_plain_contour.drawSurface(0.5, 0.0);
}
