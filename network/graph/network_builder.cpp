#include "network_builder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "geo_transform.h"
#include "groups.h"
#include "point_index.h"

namespace NetworkTool {
namespace {

using Clock = std::chrono::steady_clock;

// Prints `what` and the time since `start` as minutes:seconds:milliseconds.
void printElapsed(const char* what, Clock::time_point start) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("%s %lld:%lld:%lld\n", what, ms / 60000, (ms / 1000) % 60, ms % 1000);
    std::fflush(stdout);
}

bool isFiniteSegment(const Segment& s) {
    if (!s._start._point.isFinite() || !s._end._point.isFinite()) return false;
    for (const Point3d& p : s._interior)
        if (!p.isFinite()) return false;
    return true;
}

void reportNonFinite(std::size_t dropped) {
    if (dropped) std::printf("dropped %zu segment(s) with NaN or infinite coordinates\n", dropped);
}

// Segment ends by grid cell, for the snapping of fineSegments. An entry is 2 * segment index + 0 for
// the start, + 1 for the end. Entries are added when an end moves into another cell and never removed:
// readers test the current positions, so a stale entry costs a test and nothing more.
class EndGrid {
public:
    explicit EndGrid(double tolerance) : _cell(2.0 * tolerance), _reach(tolerance * 1.001) {}

    PointIndex::Cell cellOf(const Point3d& p) const {
        return {gridCell(p.x, _cell), gridCell(p.y, _cell), gridCell(p.z, _cell)};
    }
    void add(const Point3d& p, std::uint32_t entry) { _cells[cellOf(p)].push_back(entry); }
    void moved(const Point3d& from, const Point3d& to, std::uint32_t entry) {
        if (!(cellOf(from) == cellOf(to))) add(to, entry);
    }
    // Appends the entries of every cell that may hold a point closer than the tolerance to p.
    void near(const Point3d& p, std::vector<std::uint32_t>& out) const {
        const auto x0 = gridCell(p.x - _reach, _cell), x1 = gridCell(p.x + _reach, _cell);
        const auto y0 = gridCell(p.y - _reach, _cell), y1 = gridCell(p.y + _reach, _cell);
        const auto z0 = gridCell(p.z - _reach, _cell), z1 = gridCell(p.z + _reach, _cell);
        for (auto x = x0; x <= x1; ++x)
            for (auto y = y0; y <= y1; ++y)
                for (auto z = z0; z <= z1; ++z) {
                    auto it = _cells.find(PointIndex::Cell{x, y, z});
                    if (it != _cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
                }
    }

private:
    double _cell;
    double _reach;
    std::unordered_map<PointIndex::Cell, std::vector<std::uint32_t>, PointIndex::CellHash> _cells;
};

// Builds the network; with `geo`, nodes and edge points are projected, loops are left out, and a
// segment with a point that does not transform is left out (counted in `report`).
cNetwork build(const std::vector<Segment>& segments, Progress* progress, GeoTransform* geo,
               GeoBuildReport* report) {
    const auto started = Clock::now();
    std::printf("generateNetwork %zu\n", segments.size());
    std::fflush(stdout);
    cNetwork net;
    PointIndex index;
    index.reserve(segments.size() + 1);
    int n = 0;
    std::size_t nonFinite = 0;
    std::size_t untransformed = 0;

    // The node of point p (the untransformed point is the key), created at `pos`.
    auto nodeFor = [&](const Point3d& p, const Point3d& pos) -> Node* {
        if (Node* node = index.find(p)) return node;
        Node* node = new Node(n++, pos, 0);
        net._nodes.push_back(node);
        node->_pr = 0.0;
        node->_pr_next = 0.0;
        node->_latitude = geo ? -p.z : 0.0;
        node->_longitude = geo ? p.x : 0.0;
        index.insert(p, node);
        return node;
    };
    // The segment with every point projected; false when one does not transform.
    Segment projected;
    auto project = [&](const Segment& s) {
        projected._start = s._start;
        projected._end = s._end;
        projected._type = s._type;
        projected._one_way = s._one_way;
        projected._interior.resize(s._interior.size());
        if (!geo->apply(s._start._point, projected._start._point) ||
            !geo->apply(s._end._point, projected._end._point))
            return false;
        for (std::size_t i = 0; i < s._interior.size(); ++i)
            if (!geo->apply(s._interior[i], projected._interior[i])) return false;
        return true;
    };

    const std::size_t count = segments.size();
    for (std::size_t k = 0; k < count; ++k) {
        if ((k & 1023) == 0) {
            if (stopRequested(progress)) {
                std::printf("generateNetwork stopped\n");
                return cNetwork();
            }
            setProgress(progress, 100.0 * static_cast<double>(k) / static_cast<double>(count));
        }
        const Segment& s = segments[k];
        if (!isFiniteSegment(s)) {
            ++nonFinite;
            continue;
        }
        if (geo && !project(s)) {
            if (untransformed++ == 0 && report) report->firstProblem = geo->error();
            continue;
        }
        const Segment& placed = geo ? projected : s;
        Node* a = nodeFor(s._start._point, placed._start._point);
        Node* b = nodeFor(s._end._point, placed._end._point);
        if (geo && a == b) continue;

        const EdgeKey key = edgeKey(a, b);
        auto it = net._edges.lower_bound(key);
        if (it == net._edges.end() || net._edges.key_comp()(key, it->first)) {
            Edge* e = new Edge(a, b, false, s._type, placed, 0.0, 0.0);
            net._edges.emplace_hint(it, key, e);
            a->_connections.push_back(e);
            b->_connections.push_back(e);
            if (geo && e->_length < 0.01) {
                std::printf("zero len edge!! %d %d\n", a->_id, b->_id);
                std::printf("zero len edge len %g\n", e->_length);
            }
        } else if (it->second->_type < s._type) {
            // A parallel segment of a larger type takes the edge over: its points, its type, and the
            // length and costs of its geometry (a blocked direction stays blocked).
            Edge* e = it->second;
            std::vector<Point3d> points = placed._interior;
            if (a != e->_node_a) std::reverse(points.begin(), points.end());
            e->setPoints(points);
            e->_type = s._type;
            e->_length = 0.0;
            e->computeCosts(0.0, 0.0, 1.0, false);
        }
    }
    setProgress(progress, 100.0);
    reportNonFinite(nonFinite);
    if (untransformed) {
        std::printf("left out %zu segment(s) with a point that does not transform (the first: %s)\n",
                    untransformed, report ? report->firstProblem.c_str() : geo->error().c_str());
        if (report) report->untransformedSegments = untransformed;
    }
    const int last = labelGroups(net);
    std::printf("labelGroups %d\n", last);
    std::printf("cnetwork._nodes %zu\n", net._nodes.size());
    std::printf("cnetwork._edges %zu\n", net._edges.size());
    printElapsed("gen network", started);
    return net;
}

}  // namespace

int fineSegments(std::vector<Segment>& segments, double tolerance, Progress* progress, bool verbose) {
    const auto started = Clock::now();
    if (!(tolerance > 0.0)) {  // 0 (also a negative or NaN setting): nothing is snapped
        setProgress(progress, 100.0);
        return static_cast<int>(segments.size());
    }
    if (verbose) std::printf("fining segment(s) tolerance=%g\n", tolerance);
    const double tol2 = tolerance * tolerance;
    const std::size_t onEntry = segments.size();

    std::vector<Segment> work;
    work.reserve(onEntry);
    std::size_t nonFinite = 0;
    for (const Segment& s : segments) {
        if (!isFiniteSegment(s)) {
            ++nonFinite;
        } else if (!(s.endDistanceSquared() < tol2)) {
            work.push_back(s);
        }
    }
    reportNonFinite(nonFinite);

    int snaps = 0;
    if (work.size() >= 2) {
        std::stable_sort(work.begin(), work.end());
        EndGrid grid(tolerance);
        for (std::uint32_t j = 0; j < work.size(); ++j) {
            grid.add(work[j]._start._point, 2 * j);
            grid.add(work[j]._end._point, 2 * j + 1);
        }
        std::vector<std::uint32_t> near;
        for (std::size_t i = 0; i + 1 < work.size(); ++i) {
            if ((i & 255) == 0 && stopRequested(progress)) {
                std::printf("fineSegments stopped\n");
                return 0;
            }
            const Point3d si = work[i]._start._point;
            const Point3d ei = work[i]._end._point;
            near.clear();
            grid.near(si, near);
            grid.near(ei, near);
            for (std::uint32_t& entry : near) entry /= 2;  // segment indices
            std::sort(near.begin(), near.end());
            near.erase(std::unique(near.begin(), near.end()), near.end());

            for (std::uint32_t j : near) {
                if (j <= i) continue;
                Segment& s = work[j];
                // Each end of j on its own, the start first: onto i's start, else onto i's end. The end
                // never takes the point the start sits on, which would fold j into a loop.
                for (int which = 0; which < 2; ++which) {
                    Point3d& p = which == 0 ? s._start._point : s._end._point;
                    const Point3d* target = nullptr;
                    for (const Point3d* t : {&si, &ei}) {
                        if (which == 1 && *t == s._start._point) continue;
                        if (powDistanceSquared(p, *t) < tol2) {
                            target = t;
                            break;
                        }
                    }
                    if (!target) continue;
                    const Point3d from = p;
                    p = *target;
                    grid.moved(from, p, 2 * j + which);
                    ++snaps;
                    if (verbose && snaps % 100 == 0) std::printf(".");
                }
            }
            setProgress(progress, static_cast<double>(i) / (2.0 * static_cast<double>(onEntry)) * 100.0);
        }
        if (verbose) std::printf("\n");
    }
    segments = std::move(work);
    printElapsed("fine segs", started);
    return snaps;
}

cNetwork generateNetwork(std::vector<Segment>& segments, Progress* progress) {
    return build(segments, progress, nullptr, nullptr);
}

cNetwork generateNetwork(std::vector<Segment> segments, Progress* progress, int epsg, GeoBuildReport* report) {
    GeoTransform geo(epsg);
    if (!geo.isValid()) {
        std::printf("generateNetwork: %s; no network is built\n", geo.error().c_str());
        std::fflush(stdout);
        if (report) report->failure = geo.error();
        return cNetwork();
    }
    cNetwork net = build(segments, progress, &geo, report);
    segments.clear();
    return net;
}

std::vector<Point3d> resamplePolyline(std::vector<Point3d> points, double step) {
    if (points.size() < 2 || !(step > 0.0)) return points;
    std::vector<Point3d> out;
    double next = 0.0;
    double walked = 0.0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const Point3d d = points[k + 1] - points[k];
        const double h = distance3d(points[k], points[k + 1]);
        const Point3d direction = h > 0.0 ? d / h : d;
        if (k > 0) out.push_back(points[k]);
        walked += h;
        while (walked > next) {
            out.push_back(points[k] + direction * (next - (walked - h)));
            next += step;
        }
    }
    // Coincident (or NaN) points give no sample at all.
    if (out.empty() || out.back() != points.back()) out.push_back(points.back());
    return out;
}

std::size_t splitPieceLimit(std::size_t modelPoints) {
    const std::size_t perPoint =
        modelPoints > kMaxSplitPieces / kSplitPiecesPerPoint ? kMaxSplitPieces : modelPoints * kSplitPiecesPerPoint;
    return std::min(kMaxSplitPieces, std::max(kSplitPiecesAlwaysAllowed, perPoint));
}

double splitPieceCount(const Segment& segment, double pieceLength) {
    const double length = segment.length();
    if (!(pieceLength > 0.0) || !(pieceLength < length)) return 1.0;
    return std::floor(length / pieceLength) + 1.0;
}

namespace {
std::vector<Segment> whole(Segment segment) {
    std::vector<Segment> out;
    out.push_back(std::move(segment));
    return out;
}
}  // namespace

std::vector<Segment> splitSegment(Segment segment, double pieceLength) {
    const double length = segment.length();
    if (!(pieceLength < length)) {
        std::printf("too short\n");
        return whole(std::move(segment));
    }
    // A piece length of 0 or less, or one that would cut the segment into millions of pieces, is a
    // bad setting: the segment stays whole.
    constexpr double kMaxPieces = 1e6;
    if (!(pieceLength > 0.0) || length / pieceLength > kMaxPieces) {
        std::printf("split segment: piece length %g is not usable, the segment stays whole\n", pieceLength);
        return whole(std::move(segment));
    }

    const std::vector<Point3d> samples = resamplePolyline(segment.allPoints(), pieceLength);
    std::vector<std::vector<Point3d>> pieces;
    std::vector<Point3d> current;
    double run = 0.0;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        current.push_back(samples[i]);
        run += distance3d(samples[i], samples[i + 1]);
        // A piece ends once it is within 0.1 of the piece length. A vertex close before a sample can
        // end a piece early; the next piece then passes the window and ends at its first sample.
        if (run > 0.0 && run > pieceLength - 0.1) {
            current.push_back(samples[i + 1]);
            pieces.push_back(std::move(current));
            current.clear();
            run = 0.0;
        }
    }
    if (pieces.empty()) return whole(std::move(segment));
    if (pieces.back().back() != samples.back()) {
        // The remainder, with the vertices it passes.
        current.push_back(samples.back());
        pieces.push_back(std::move(current));
    }

    const bool drawnBackward = !segment._start._is_first;
    std::vector<Segment> out;
    out.reserve(pieces.size());
    for (std::vector<Point3d>& piece : pieces) {
        if (drawnBackward) std::reverse(piece.begin(), piece.end());
        out.emplace_back(piece, segment._type, segment._one_way);
    }
    return out;
}

}  // namespace NetworkTool
