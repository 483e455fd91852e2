#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "point3d.h"

class Node;

// Finds the node that a segment end belongs to while a network is built. Two points are one node
// when x, z and y each differ by less than 1e-6 (pointNear); the point inserted first for a node fixes
// its position. A hash grid over the inserted points answers each query from the few cells around it,
// so the answer does not depend on the order of a sort.
class PointIndex {
public:
    // The node of the earliest inserted point near p, or null.
    Node* find(const Point3d& p) const;
    // Registers p as the position of node. Call it only when find(p) is null.
    void insert(const Point3d& p, Node* node);
    void reserve(std::size_t count);

    struct Cell {
        std::int64_t x, y, z;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const;
    };

private:
    struct Entry {
        Point3d point;
        Node* node;
        std::int32_t next;  // the previous entry of the same cell, -1 at the end of the chain
    };
    std::vector<Entry> _entries;
    std::unordered_map<Cell, std::int32_t, CellHash> _heads;  // latest entry of each cell
};

// The grid cell of coordinate v for cells of the given size; non-decreasing in v. Beyond 2^62 cells the
// numbers count doubles instead of cells, so that huge coordinates neither overflow nor share one cell.
std::int64_t gridCell(double v, double cellSize);
