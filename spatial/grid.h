#pragma once

#include <QImage>
#include <QString>
#include <vector>

#include "aabox.h"
#include "contour_grid.h"
#include "point3d.h"

class Node;
class cNetwork;

// One point of the value grid: its positions (drawn, working, radial layout, with the roles of the
// node's members of those names), its nearest node, and the texture coordinates of the ground picture.
class GridCell {
public:
    Point3d _draw_pos;
    Point3d _pos;
    Point3d _radial_pos;
    Node* _nearest = nullptr;
    double _node_distance = 0.0;
    double _node_offset[3] = {0.0, 0.0, 0.0};
    // Empty, or the four corners of the cell's square: itself, right (x + unit), right and below
    // (x + unit, z + unit), below (z + unit).
    std::vector<GridCell*> _quad;
    double _u = 0.0;
    double _v = 0.0;
};

// The value grid over the ground plane: cells that carry the ground picture and follow the heights
// of their nearest nodes, and the two contour grids of the node values.
class Grid {
public:
    // The cells over the box's x and z extent; a negative unit is chosen from the box width (unit()).
    // Build only over a box and unit that canBuild accepts; any other gives a grid without cells.
    Grid(const gmtl::AABoxd& bbox, double unit);
    ~Grid();
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    // The cell size for a box of width w: 1 below 100, 5 below 500, 10 below 1000, 100 below 10000,
    // 1000 below 100000, 5000 below 1000000, else 10000.
    static double autoUnit(double width);
    // Whether a grid over the box with this unit (negative: automatic) can be built: a finite box with
    // its minimum at or below its maximum, a positive unit, and at most kMaxGridPoints cells. When not,
    // why says so.
    static bool canBuild(const gmtl::AABoxd& bbox, double unit, QString* why = nullptr);

    // Links every cell to its nearest node (3-D distance, all nodes, the first of equals) and moves
    // the cell to that node's height.
    void attachNodes(const cNetwork& network);
    // Radial layout around the root: every cell with a nearest node goes to root + unit(cell - root)
    // times the nearest node's path distance; a cell whose node was not reached stays at its position.
    void setRadialPositions(const Point3d& root);

    int columns() const { return _columns; }
    int rows() const { return _rows; }

    std::vector<GridCell*> _cells;
    gmtl::AABoxd _bbox;
    double _unit = 0.0;
    QImage _image;
    KrigingContourGrid _contour;
    ContourGrid _plain_contour;

private:
    int _columns = 0;  // cells per row
    int _rows = 0;     // rows of cells
};
