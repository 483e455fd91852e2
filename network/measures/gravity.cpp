// The gravity measure: every node's strongest pairwise attractions and the range of all of them.
//
// A pair's force t = min(dist / 2, v_i v_j / dist² × 10^7) is small both for close nodes and for far
// ones, so a node's strongest forces lie in a ring around it whose radii follow from the weakest force
// it keeps. A grid of cells that know their nodes' box and value range gives each node its strongest
// forces from its own cell outward, skipping cells that cannot pass the weakest one found. Where two of
// them are equal, or one equals the weakest kept, the node order decides which are kept and in which
// order they are listed: the node then tries the others in that order, block by block, and skips only
// cells that cannot pass its weakest kept force, so its list comes out as when every pair is tried. The
// smallest force of all pairs is found over the cells as well, skipping those whose lower bound is not
// below a force already seen. Every node's work is its own, so the nodes run on the measure threads
// and the result does not depend on their number.

#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "network.h"
#include "node.h"
#include "origin_runner.h"
#include "progress.h"
#include "spheres.h"

namespace NetworkTool {

namespace {

constexpr double kScale = 10000000.0;
// Nodes per block of the node order, and about how many nodes share a cell of a grid.
constexpr int kBlockNodes = 2048;
constexpr int kNodesPerCell = 8;
// Relative slack of the bounds, far above the rounding of the pair formula.
constexpr double kSlack = 1e-9;

// The force node `a` receives from node `b`, a before b in the node order: the pair formula as is.
inline GravityForce pairForce(const Node* a, const Node* b) {
    const Point3d d = b->_pos - a->_pos;
    const double dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const Point3d u = dist != 0.0 ? d / dist : d;
    double t = a->_value * b->_value / (dist * dist) * kScale;
    t = std::min(dist / 2.0, t);
    return {u.x * t, u.y * t, u.z * t, t};
}

// The force node k receives from node j (j != k).
inline GravityForce forceOn(const std::vector<Node*>& nodes, int k, int j) {
    if (k < j) return pairForce(nodes[static_cast<std::size_t>(k)], nodes[static_cast<std::size_t>(j)]);
    const GravityForce f = pairForce(nodes[static_cast<std::size_t>(j)], nodes[static_cast<std::size_t>(k)]);
    return {-f.x, -f.y, -f.z, f.force};
}

inline double coord(const Point3d& p, int axis) {
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

struct Box {
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    double vmin = DBL_MAX;
    double vmax = -DBL_MAX;

    void add(const Node* n) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], coord(n->_pos, a));
            hi[a] = std::max(hi[a], coord(n->_pos, a));
        }
        vmin = std::min(vmin, n->_value);
        vmax = std::max(vmax, n->_value);
    }
    void add(const Box& o) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], o.lo[a]);
            hi[a] = std::max(hi[a], o.hi[a]);
        }
        vmin = std::min(vmin, o.vmin);
        vmax = std::max(vmax, o.vmax);
    }
    // Squared distances from p to the nearest and the farthest point of the box.
    double near2(const Point3d& p) const {
        double s = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double c = coord(p, a);
            const double g = c < lo[a] ? lo[a] - c : (c > hi[a] ? c - hi[a] : 0.0);
            s += g * g;
        }
        return s;
    }
    double far2(const Point3d& p) const {
        double s = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double c = coord(p, a);
            const double g = std::max(std::fabs(c - lo[a]), std::fabs(hi[a] - c));
            s += g * g;
        }
        return s;
    }
};

// A uniform grid over two ground axes of a range of nodes; each cell lists its nodes in node order.
struct Grid {
    int first = 0, last = 0;  // the node range [first, last)
    int axisA = 0, axisB = 1;
    double originA = 0.0, originB = 0.0, size = 1.0;
    int cols = 1, rows = 1;
    Box box;
    std::vector<Box> cells;
    std::vector<int> start;    // cells' first entries in `members`, one more than cells
    std::vector<int> members;  // node indexes
    // Squares of kTile × kTile cells with the box of their nodes.
    static constexpr int kTile = 8;
    int tileCols = 1;
    std::vector<Box> tiles;

    void build(const std::vector<Node*>& nodes, int from, int to, int perCell) {
        first = from;
        last = to;
        for (int k = from; k < to; ++k) box.add(nodes[static_cast<std::size_t>(k)]);
        // The two axes of the widest extent are the ground.
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [this](int a, int b) { return box.hi[a] - box.lo[a] > box.hi[b] - box.lo[b]; });
        axisA = order[0];
        axisB = order[1];
        const double wa = box.hi[axisA] - box.lo[axisA];
        const double wb = box.hi[axisB] - box.lo[axisB];
        const double wanted = std::max(1.0, static_cast<double>(to - from) / perCell);
        size = wa > 0.0 ? (wb > 0.0 ? std::sqrt(wa * wb / wanted) : wa / wanted) : 1.0;
        if (!(size > 0.0) || !std::isfinite(size)) size = 1.0;
        originA = box.lo[axisA];
        originB = box.lo[axisB];
        // At most a few cells per node along an axis; cells stay `size` wide.
        const double most = 4.0 * wanted + 1.0;
        if (wa / size + 1.0 > most) size = wa / (most - 1.0);
        if (wb / size + 1.0 > most) size = wb / (most - 1.0);
        cols = std::max(1, static_cast<int>(wa / size) + 1);
        rows = std::max(1, static_cast<int>(wb / size) + 1);
        if (!std::isfinite(wa) || !std::isfinite(wb)) cols = rows = 1;
        cells.assign(static_cast<std::size_t>(cols * rows), Box());
        start.assign(cells.size() + 1, 0);
        std::vector<int> cellOf(static_cast<std::size_t>(to - from));
        for (int k = from; k < to; ++k) {
            const int c = cellAt(nodes[static_cast<std::size_t>(k)]->_pos);
            cellOf[static_cast<std::size_t>(k - from)] = c;
            cells[static_cast<std::size_t>(c)].add(nodes[static_cast<std::size_t>(k)]);
            ++start[static_cast<std::size_t>(c) + 1];
        }
        for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
        members.assign(static_cast<std::size_t>(to - from), 0);
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int k = from; k < to; ++k)
            members[static_cast<std::size_t>(fill[static_cast<std::size_t>(cellOf[static_cast<std::size_t>(k - from)])]++)] = k;
        tileCols = (cols + kTile - 1) / kTile;
        tiles.assign(static_cast<std::size_t>(tileCols * ((rows + kTile - 1) / kTile)), Box());
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < cols; ++col)
                tiles[static_cast<std::size_t>(row / kTile * tileCols + col / kTile)].add(
                    cells[static_cast<std::size_t>(row * cols + col)]);
    }
    int clampIndex(double v, int count) const {
        if (!(v >= 0.0)) return 0;  // below the grid, or not a number
        if (v >= count - 1) return count - 1;
        return static_cast<int>(v);
    }
    int cellAt(const Point3d& p) const {
        return clampIndex((coord(p, axisB) - originB) / size, rows) * cols +
               clampIndex((coord(p, axisA) - originA) / size, cols);
    }
    // Calls visit(cell) for the cells that meet the square of half-width r around p on the ground.
    template <class Visit>
    void around(const Point3d& p, double r, Visit visit) const {
        int a0 = 0, a1 = cols - 1, b0 = 0, b1 = rows - 1;
        if (r < DBL_MAX / 4) {
            const double a = coord(p, axisA) - originA, b = coord(p, axisB) - originB;
            a0 = clampIndex((a - r) / size, cols);
            a1 = clampIndex((a + r) / size, cols);
            b0 = clampIndex((b - r) / size, rows);
            b1 = clampIndex((b + r) / size, rows);
        }
        for (int row = b0; row <= b1; ++row)
            for (int col = a0; col <= a1; ++col) visit(row * cols + col);
    }
};

// True when no node of `box` can give node k (at p, value v) a force above f, with f ≥ 0.
inline bool nothingAbove(const Box& box, const Point3d& p, double v, double f) {
    if (box.vmin > box.vmax) return true;  // empty
    if (0.5 * std::sqrt(box.far2(p)) * (1.0 + kSlack) <= f) return true;  // t ≤ dist / 2
    const double top = std::max(v * box.vmin, v * box.vmax);
    if (top <= 0.0) return true;  // t ≤ v_k v_j / dist² × 10^7 ≤ 0 (or t = dist / 2 = 0)
    const double n2 = box.near2(p);
    return n2 > 0.0 && top / n2 * kScale * (1.0 + kSlack) <= f;
}

// A lower bound of the forces between node k (at p, value v) and the nodes of `box`.
inline double forceBelow(const Box& box, const Point3d& p, double v) {
    if (box.vmin > box.vmax) return DBL_MAX;
    const double low = std::min(v * box.vmin, v * box.vmax);
    const double half = 0.5 * std::sqrt(box.near2(p));
    double b;
    if (low >= 0.0) {
        const double f2 = box.far2(p);
        b = f2 > 0.0 ? low / f2 * kScale : DBL_MAX;  // coincident nodes: t = dist / 2
    } else {
        const double n2 = box.near2(p);
        b = n2 > 0.0 ? low / n2 * kScale : -DBL_MAX;
    }
    if (!(b == b)) b = -DBL_MAX;
    const double lb = std::min(half, b);
    return lb - kSlack * std::fabs(lb);
}

auto weaker = [](const GravityForce& x, const GravityForce& y) { return x.force > y.force; };

// The strongest forces, kept as a min-heap on the raw force.
inline void keep(std::vector<GravityForce>& list, const GravityForce& f) {
    if (list.size() < kMaxGravityForces) {
        list.push_back(f);
        std::push_heap(list.begin(), list.end(), weaker);
    } else if (f.force > list.front().force) {
        std::pop_heap(list.begin(), list.end(), weaker);
        list.back() = f;
        std::push_heap(list.begin(), list.end(), weaker);
    }
}

// Node k's kept forces, the other nodes tried in node order; `ids` is scratch.
void strongestOf(const std::vector<Node*>& nodes, const std::vector<Grid>& blocks, int k,
                 std::vector<GravityForce>& list, std::vector<int>& ids) {
    const Node* node = nodes[static_cast<std::size_t>(k)];
    const Point3d& p = node->_pos;
    const double v = node->_value;
    for (const Grid& block : blocks) {
        int pos = block.first;
        for (; pos < block.last && list.size() < kMaxGravityForces; ++pos)
            if (pos != k) keep(list, forceOn(nodes, k, pos));
        if (pos >= block.last) continue;
        const double f = list.front().force;
        if (!(f >= 0.0)) {
            // A weakest force below zero bounds nothing: every node is tried.
            for (; pos < block.last; ++pos)
                if (pos != k) keep(list, forceOn(nodes, k, pos));
            continue;
        }
        if (nothingAbove(block.box, p, v, f)) continue;
        // A force above f needs v_k v_j / dist² × 10^7 > f: the nodes lie within this radius.
        const double top = std::max(v * block.box.vmin, v * block.box.vmax);
        const double r = f > 0.0 ? std::sqrt(top * kScale / f) * (1.0 + kSlack) : DBL_MAX;
        ids.clear();
        block.around(p, r, [&](int c) {
            const Box& cell = block.cells[static_cast<std::size_t>(c)];
            if (nothingAbove(cell, p, v, f)) return;
            const int e = block.start[static_cast<std::size_t>(c) + 1];
            for (int m = block.start[static_cast<std::size_t>(c)]; m < e; ++m) {
                const int j = block.members[static_cast<std::size_t>(m)];
                if (j >= pos && j != k) ids.push_back(j);
            }
        });
        std::sort(ids.begin(), ids.end());
        for (int j : ids) keep(list, forceOn(nodes, k, j));
    }
}

// True when every node of `box` gives node k (at p, value v) a force below f, with f ≥ 0.
inline bool allBelow(const Box& box, const Point3d& p, double v, double f) {
    if (box.vmin > box.vmax) return true;  // empty
    if (0.5 * std::sqrt(box.far2(p)) * (1.0 + kSlack) < f) return true;
    const double top = std::max(v * box.vmin, v * box.vmax);
    if (top <= 0.0) return f > 0.0;
    const double n2 = box.near2(p);
    return n2 > 0.0 && top / n2 * kScale * (1.0 + kSlack) < f;
}

// Node k's strongest forces found from its own cell outward, when they are the same however the
// other nodes are ordered: more than kMaxGravityForces other nodes, and no two forces equal among the
// strongest nor at the weakest kept one. False otherwise (node order decides then); `found` is scratch.
bool strongestNear(const std::vector<Node*>& nodes, const Grid& grid, double vmin, double vmax, int k,
                   std::vector<GravityForce>& list, std::vector<std::pair<double, int>>& found) {
    if (nodes.size() <= kMaxGravityForces + 1) return false;
    const Node* node = nodes[static_cast<std::size_t>(k)];
    const Point3d& p = node->_pos;
    const double v = node->_value;
    if (!std::isfinite(v)) return false;
    const std::size_t kept = kMaxGravityForces;
    found.clear();
    double floor = -DBL_MAX;  // the weakest kept force so far, once kMaxGravityForces are found
    bool odd = false;         // a force that is not a number
    auto cut = [&]() {
        std::nth_element(found.begin(), found.begin() + static_cast<long>(kept - 1), found.end(),
                         [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first > b.first; });
        floor = found[kept - 1].first;
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [floor](const std::pair<double, int>& e) { return e.first < floor; }),
                    found.end());
    };
    const double top = std::max(v * vmin, v * vmax);
    const int own = grid.cellAt(p);
    const int col0 = own % grid.cols, row0 = own / grid.cols;
    const int rings = std::max(grid.cols, grid.rows);
    for (int r = 0; r <= rings && !odd; ++r) {
        if (found.size() >= kept && floor >= 0.0 && r >= 2) {
            // Every node of this ring and beyond is at least (r - 1) cells away on the ground.
            if (top <= 0.0) {
                if (floor > 0.0) break;
                return false;  // the forces still to come may equal the weakest kept, 0
            }
            const double d = (r - 1) * grid.size;
            if (top * kScale / (d * d) * (1.0 + kSlack) < floor) break;
        }
        for (int row = row0 - r; row <= row0 + r; ++row) {
            if (row < 0 || row >= grid.rows) continue;
            const bool edge = row == row0 - r || row == row0 + r;
            for (int col = col0 - r; col <= col0 + r; col += edge ? 1 : 2 * std::max(r, 1)) {
                if (col < 0 || col >= grid.cols) continue;
                const int c = row * grid.cols + col;
                const Box& cell = grid.cells[static_cast<std::size_t>(c)];
                if (found.size() >= kept && floor >= 0.0 && allBelow(cell, p, v, floor)) continue;
                const int e = grid.start[static_cast<std::size_t>(c) + 1];
                for (int m = grid.start[static_cast<std::size_t>(c)]; m < e; ++m) {
                    const int j = grid.members[static_cast<std::size_t>(m)];
                    if (j == k) continue;
                    const double t = forceOn(nodes, k, j).force;
                    if (t != t) odd = true;
                    if (found.size() >= kept && t < floor) continue;
                    found.emplace_back(t, j);
                    if (found.size() >= 4 * kept) cut();
                }
            }
        }
    }
    if (odd || found.size() < kept) return false;
    cut();
    if (found.size() != kept) return false;  // forces equal to the weakest kept one
    std::sort(found.begin(), found.end(),
              [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first > b.first; });
    for (std::size_t m = 1; m < kept; ++m)
        if (found[m].first == found[m - 1].first) return false;
    list.clear();
    for (const auto& e : found) list.push_back(forceOn(nodes, k, e.second));
    std::make_heap(list.begin(), list.end(), weaker);  // as the kept forces are held
    return true;
}

// The smallest force of node k's pairs that lies below `bound`; `bound` when there is none.
double smallestOf(const std::vector<Node*>& nodes, const Grid& grid, int k, double bound) {
    const Node* node = nodes[static_cast<std::size_t>(k)];
    const Point3d& p = node->_pos;
    const double v = node->_value;
    double best = bound;
    auto scan = [&](int c) {
        const int e = grid.start[static_cast<std::size_t>(c) + 1];
        for (int m = grid.start[static_cast<std::size_t>(c)]; m < e; ++m) {
            const int j = grid.members[static_cast<std::size_t>(m)];
            if (j != k) best = std::min(best, forceOn(nodes, k, j).force);
        }
    };
    // The own cell first: its forces bound the others.
    const int own = grid.cellAt(p);
    scan(own);
    for (std::size_t t = 0; t < grid.tiles.size(); ++t) {
        if (!(forceBelow(grid.tiles[t], p, v) < best)) continue;
        const int row0 = static_cast<int>(t) / grid.tileCols * Grid::kTile;
        const int col0 = static_cast<int>(t) % grid.tileCols * Grid::kTile;
        for (int row = row0; row < std::min(grid.rows, row0 + Grid::kTile); ++row)
            for (int col = col0; col < std::min(grid.cols, col0 + Grid::kTile); ++col) {
                const int c = row * grid.cols + col;
                if (c != own && forceBelow(grid.cells[static_cast<std::size_t>(c)], p, v) < best) scan(c);
            }
    }
    return best;
}

// Runs body(k) for every node on the measure threads, each node's result its own; progress from
// `from` to `to` percent. False on a stop.
template <class Body>
bool forEachNode(int count, Progress* progress, double from, double to, Body body) {
    const int threads = std::max(1, std::min(measureThreadCount(), (count + 63) / 64));
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> stopped{false};
    std::mutex progressMutex;
    constexpr int kChunk = 16;
    auto worker = [&](int thread) {
        for (;;) {
            const int first = next.fetch_add(kChunk);
            if (first >= count || stopped.load(std::memory_order_relaxed)) return;
            const int last = std::min(count, first + kChunk);
            for (int k = first; k < last; ++k) {
                if (stopRequested(progress)) {
                    stopped.store(true);
                    return;
                }
                body(thread, k);
            }
            const int d = done.fetch_add(last - first) + (last - first);
            std::unique_lock<std::mutex> lock(progressMutex, std::try_to_lock);
            if (lock.owns_lock())
                setProgress(progress, from + (to - from) * static_cast<double>(d) / static_cast<double>(count));
        }
    };
    runWorkers(threads, worker);
    return !stopped.load() && !stopRequested(progress);
}

}  // namespace

bool gravity(cNetwork& network, int index, bool on, Progress* progress, QMutex* mutex) {
    const std::vector<Node*>& nodes = network._nodes;
    std::vector<std::vector<GravityForce>> forces(nodes.size());
    if (on && nodes.size() > 1) {
        const int count = static_cast<int>(nodes.size());
        std::vector<Grid> blocks(static_cast<std::size_t>((count + kBlockNodes - 1) / kBlockNodes));
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const int from = static_cast<int>(b) * kBlockNodes;
            blocks[b].build(nodes, from, std::min(count, from + kBlockNodes), kNodesPerCell);
        }
        if (stopRequested(progress)) return false;
        const int threads = std::max(1, measureThreadCount());
        std::vector<std::vector<int>> scratch(static_cast<std::size_t>(threads));
        // Positions and values that are not all finite leave the order of the nodes to decide.
        bool finite = true;
        for (const Node* n : nodes)
            finite = finite && std::isfinite(n->_value) && std::isfinite(n->_pos.x) && std::isfinite(n->_pos.y) &&
                     std::isfinite(n->_pos.z);
        Grid all;
        all.build(nodes, 0, count, kNodesPerCell);
        std::vector<std::vector<std::pair<double, int>>> found(static_cast<std::size_t>(threads));
        if (!forEachNode(count, progress, 0.0, 80.0, [&](int thread, int k) {
                std::vector<GravityForce>& list = forces[static_cast<std::size_t>(k)];
                if (finite && strongestNear(nodes, all, all.box.vmin, all.box.vmax, k, list,
                                  found[static_cast<std::size_t>(thread)]))
                    return;
                list.clear();
                strongestOf(nodes, blocks, k, list, scratch[static_cast<std::size_t>(thread)]);
            }))
            return false;
        // The largest force of all pairs is the strongest kept one of some node.
        double largest = -DBL_MAX;
        for (const auto& list : forces)
            for (const GravityForce& f : list) largest = std::max(largest, f.force);

        // A first bound on the smallest force: the pairs within each cell.
        std::vector<double> lowest(static_cast<std::size_t>(count), DBL_MAX);
        if (!forEachNode(count, progress, 80.0, 85.0, [&](int, int k) {
                const int c = all.cellAt(nodes[static_cast<std::size_t>(k)]->_pos);
                const int e = all.start[static_cast<std::size_t>(c) + 1];
                double best = DBL_MAX;
                for (int m = all.start[static_cast<std::size_t>(c)]; m < e; ++m) {
                    const int j = all.members[static_cast<std::size_t>(m)];
                    if (j != k) best = std::min(best, forceOn(nodes, k, j).force);
                }
                lowest[static_cast<std::size_t>(k)] = best;
            }))
            return false;
        double bound = DBL_MAX;
        for (double l : lowest) bound = std::min(bound, l);
        if (!forEachNode(count, progress, 85.0, 100.0, [&](int, int k) {
                lowest[static_cast<std::size_t>(k)] = smallestOf(nodes, all, k, bound);
            }))
            return false;
        double smallest = bound;
        for (double l : lowest) smallest = std::min(smallest, l);

        for (auto& list : forces) {
            std::sort_heap(list.begin(), list.end(), weaker);
            for (GravityForce& f : list) f.force = largest != 0.0 ? (f.force - smallest) / largest : 0.0;
        }
    }
    if (stopRequested(progress)) return false;
    {
        std::unique_ptr<QMutexLocker> lock(mutex ? new QMutexLocker(mutex) : nullptr);
        for (std::size_t k = 0; k < nodes.size(); ++k) nodes[k]->_forces.swap(forces[k]);
    }
    std::printf("NetworkTool::gravity %d\n", index);
    return true;
}

}  // namespace NetworkTool
