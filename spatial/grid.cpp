/*
 * Builds the value grid over the ground plane and ties it to the node network. The constructor
 * resolves the unit, checks the box through canBuild, lays the cells row by row along x and links
 * each cell to its right, right-below and below neighbours. It also sets up both contour grids
 * over the same flattened box. The grid owns its cells and deletes them in its destructor.
 * attachNodes must run before setRadialPositions, since the radial layout reads each cell's
 * nearest node and skips a cell without one.
 */
#include "grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "grid_limits.h"
#include "nearest_index.h"
#include "network.h"
#include "node.h"

namespace {

constexpr double kContourInterval = 0.05;
constexpr double kKrigingRange = 5000.0;

}  // namespace

double Grid::autoUnit(double w) {
    if (w < 100) return 1;
    if (w < 500) return 5;
    if (w < 1000) return 10;
    if (w < 10000) return 100;
    if (w < 100000) return 1000;
    if (w < 1000000) return 5000;
    return 10000;
}

bool Grid::canBuild(const gmtl::AABoxd& bbox, double unit, QString* why) {
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    const Point3d& lo = bbox.getMin();
    const Point3d& hi = bbox.getMax();
    if (!lo.isFinite() || !hi.isFinite()) return fail("the grid's box is not finite");
    if (!(lo.x <= hi.x) || !(lo.z <= hi.z)) return fail("the grid's box has its minimum above its maximum");
    // NaN is caught before the negative test below, because NaN < 0 is false and would never pick
    // an automatic unit.
    if (std::isnan(unit)) return fail("the grid's unit is not a number");
    if (unit < 0.0) unit = autoUnit(hi.x - lo.x);
    if (!(unit > 0.0) || !std::isfinite(unit)) return fail(QString("the grid's unit %1 is not positive").arg(unit));
    int nx, nz;
    // Only x and z decide the counts; the y extent of 0 to 1 passes gridPointCounts'
    // minimum-below-maximum test whatever heights the box has.
    gmtl::AABoxd flat({lo.x, 0.0, lo.z}, {hi.x, 1.0, hi.z});
    if (!gridPointCounts(flat, unit, nx, nz))
        return fail(QString("a grid of unit %1 over %2 x %3 would have more than %4 cells")
                        .arg(unit)
                        .arg(hi.x - lo.x)
                        .arg(hi.z - lo.z)
                        .arg(kMaxGridPoints));
    return true;
}

Grid::Grid(const gmtl::AABoxd& bbox, double unit) {
    const Point3d& lo = bbox.getMin();
    const Point3d& hi = bbox.getMax();
    const double w = hi.x - lo.x;
    const double depth = hi.z - lo.z;
    if (unit < 0.0) unit = autoUnit(w);
    _unit = unit;
    _bbox = gmtl::AABoxd({lo.x, 0.0, lo.z}, {hi.x, 1.0, hi.z});
    _bbox.setEmpty(true);
    QString why;
    if (!canBuild(bbox, unit, &why)) {
        std::printf("Grid: no cells: %s\n", qPrintable(why));
        return;
    }
    const int cols = static_cast<int>(std::ceil(w / unit));
    const int rows = static_cast<int>(std::ceil(depth / unit));
    _columns = cols + 1;
    _rows = rows + 1;
    const std::size_t count = static_cast<std::size_t>(_columns) * static_cast<std::size_t>(_rows);
    _cells.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int c = static_cast<int>(i % static_cast<std::size_t>(_columns));
        const int r = static_cast<int>(i / static_cast<std::size_t>(_columns));
        const double xOffset = std::min(w, c * unit);
        const double zOffset = std::min(depth, r * unit);
        GridCell* cell = new GridCell;
        cell->_pos = Point3d(lo.x + xOffset, lo.y, lo.z + zOffset);
        cell->_draw_pos = cell->_pos;
        cell->_radial_pos = cell->_pos;
        // A box without width or depth has one column or row: its texture coordinate is 0.
        cell->_u = w > 0.0 ? xOffset / w : 0.0;
        // v is 1 at the box's minimum z and falls to 0 at its maximum.
        cell->_v = depth > 0.0 ? 1.0 - zOffset / depth : 0.0;
        _cells.push_back(cell);
    }
    // Cells in the last row or the last column keep an empty _quad, because they have no right or
    // lower neighbour.
    for (int r = 0; r + 1 < _rows; ++r)
        for (int c = 0; c + 1 < _columns; ++c) {
            const std::size_t k = static_cast<std::size_t>(r) * static_cast<std::size_t>(_columns) + static_cast<std::size_t>(c);
            const std::size_t below = k + static_cast<std::size_t>(_columns);
            _cells[k]->_quad = {_cells[k], _cells[k + 1], _cells[below + 1], _cells[below]};
        }
    // Both contour grids use the flattened box and the same unit, so their points lie over the
    // same x and z positions as the cells.
    _contour.setup(_bbox, unit, kContourInterval, kKrigingRange, 0);
    _plain_contour.setup(_bbox, unit, kContourInterval, 0);
}

Grid::~Grid() {
    for (GridCell* cell : _cells) delete cell;
}

void Grid::attachNodes(const cNetwork& network) {
    const std::vector<Node*>& nodes = network._nodes;
    std::vector<Point3d> positions;
    positions.reserve(nodes.size());
    for (const Node* n : nodes) positions.push_back(n->_pos);
    const NearestIndex index(positions);
    for (GridCell* cell : _cells) {
        const std::int64_t k = index.nearest(cell->_pos);
        // A negative answer from the index, for example with no nodes at all, leaves the cell
        // without a nearest node.
        cell->_nearest = k < 0 ? nullptr : nodes[static_cast<std::size_t>(k)];
    }
    for (GridCell* cell : _cells) {
        const Node* n = cell->_nearest;
        if (!n) continue;
        cell->_draw_pos.y = n->_pos.y;
        // The cell takes the node's height before the distance is measured, so the distance and
        // the offset have no vertical part.
        cell->_pos.y = n->_pos.y;
        cell->_node_distance = distance3d(cell->_pos, n->_pos);
        const Point3d offset = n->_pos - cell->_pos;
        cell->_node_offset[0] = offset.x;
        cell->_node_offset[1] = offset.y;
        cell->_node_offset[2] = offset.z;
    }
}

void Grid::setRadialPositions(const Point3d& root) {
    for (GridCell* cell : _cells) {
        const Node* n = cell->_nearest;
        if (!n) continue;
        if (n->_distance == DBL_MAX) {
            cell->_radial_pos = cell->_pos;
            continue;
        }
        // Example: root (0,0,0), cell (3,0,4), node path distance 10 gives (6,0,8).
        cell->_radial_pos = root + normalized(cell->_pos - root) * n->_distance;
    }
}
