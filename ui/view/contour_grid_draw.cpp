// The OpenGL drawing of the contour grids (spatial/contour_grid.h); only the view links it.
#include <GL/gl.h>

#include "contour_grid.h"

void ContourGrid::drawContours(double heightScale, int colourMode) const {
    glPushMatrix();
    // Colours are measured from the fixed low when one is set, else from the grid minimum; with
    // low 10 and _range 20, a contour at height 20 gets f = 0.5.
    const double low = _fixed_low ? _low : _min;
    glBegin(GL_LINES);
    for (const std::vector<Point3d>& seg : _contour_segs) {
        // Only a segment's first and last points are used, and they are drawn as one line.
        if (seg.empty()) continue;
        const Point3d& a = seg.front();
        const Point3d& b = seg.back();
        // Mode 0 sets no colour, so the lines take whatever colour is current.
        if (colourMode != 0) {
            const double f = (a.y - low) / _range;
            if (colourMode == 1) {
                double r, g, bl;
                rampColour(f, r, g, bl);
                glColor4d(r, g, bl, 1.0);
            } else {
                // Any mode other than 1 draws black, with alpha rising from 0.1 at f = 0 to 1.0 at
                // f = 1.
                glColor4d(0.0, 0.0, 0.0, 0.9 * f + 0.1);
            }
        }
        glVertex3d(a.x, a.y * heightScale, a.z);
        glVertex3d(b.x, b.y * heightScale, b.z);
    }
    glEnd();
    glPopMatrix();
}

void ContourGrid::drawSurface(double alpha, double height) const {
    const double low = _fixed_low ? _low : _min;
    const std::size_t nx = static_cast<std::size_t>(_nx);
    auto corner = [&](std::size_t k) {
        double r, g, b;
        rampColour((_data_grid[k].y - low) / _range, r, g, b);
        glColor4d(r, g, b, alpha);
        glVertex3d(_data_grid[k].x, height, _data_grid[k].z);
    };
    // Points are stored row by row, _nx to a row. Each cell is a quad of point k, its right
    // neighbour and the two points below. For example, nx 4, i 1, j 2 gives corners 6, 7, 11 and
    // 10. The quad is drawn flat at one height but coloured by each point's own height.
    for (int i = 0; i + 1 < _nz; ++i)
        for (int j = 0; j + 1 < _nx; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * nx + static_cast<std::size_t>(j);
            glBegin(GL_POLYGON);
            corner(k);
            corner(k + 1);
            corner(k + nx + 1);
            corner(k + nx);
            glEnd();
        }
}
