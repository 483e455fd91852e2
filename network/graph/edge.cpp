/*
 * Holds one street edge and turns its geometry into travel costs. The constructor copies the
 * segment's interior points, computes costs at weight 1 and, for a one-way segment, blocks one
 * direction with DBL_MAX. computeCosts walks node a, the cost points and node b, summing per-piece
 * directional costs and keeping any blocked direction. pointAt converts travelled cost into a
 * drawn position, and setOff/setOn switch the edge and, when cascading, its ends.
 */
#include "edge.h"

#include <cmath>
#include <cstdio>

#include "node.h"
#include "segment.h"

Edge::Edge(Node* a, Node* b, bool manual, int type, const Segment& segment, double up, double down)
    : _node_a(a), _node_b(b), _type(type), _active(true), _manual(manual), _serial(nextCreationSerial()) {
    if (!segment._interior.empty()) setPoints(segment._interior);
    // Zeroing comes first because computeCosts keeps any DBL_MAX cost as blocked and keeps any
    // nonzero length as stored.
    _length = 0.0;
    _cost_ab = 0.0;
    _cost_ba = 0.0;
    computeCosts(up, down, 1.0, false);
    // The direction follows whether the segment start equals node a's position exactly: with
    // _is_first the b-to-a direction is blocked, otherwise a-to-b, and a start elsewhere blocks
    // nothing.
    if (segment._one_way) {
        const Point3d& s = segment._start._point;
        if (a && s.x == a->_pos.x && s.y == a->_pos.y && s.z == a->_pos.z) {
            if (segment._start._is_first)
                _cost_ba = DBL_MAX;
            else
                _cost_ab = DBL_MAX;
        } else {
            std::printf("one way but from where?\n");
        }
    }
}

void Edge::setPoints(const std::vector<Point3d>& points) {
    _points = points;
    _cost_points = points;
    _file_points = points;
}

namespace {
struct PieceCost {
    double ab, ba;
};

// Directional costs of one piece that rises dy over the 3-D length w.
PieceCost directionalCost(double dy, double w, double up, double down, double weight) {
    // Climbing adds dy * up and falling adds |dy| * down; e.g. dy 2, w 10, up 3, down -1, weight 1
    // gives ab 16 and ba 8, and only the descending direction is clamped at 0.
    if (dy == 0.0) return {w * weight, w * weight};
    if (dy > 0.0) {
        double ba = (dy * down + w) * weight;
        return {(dy * up + w) * weight, ba > 0.0 ? ba : 0.0};
    }
    double ab = (w - dy * down) * weight;
    return {ab > 0.0 ? ab : 0.0, (w - dy * up) * weight};
}

double length3d(const Point3d& d) {
    double s = d.x * d.x + d.y * d.y + d.z * d.z;
    return s == 0.0 ? 0.0 : std::sqrt(s);
}

double lengthFlat(const Point3d& d) {
    double s = d.x * d.x + d.z * d.z;
    return s == 0.0 ? 0.0 : std::sqrt(s);
}

// Active edges of `end`, with `self` counted as it was before the caller began switching.
int activeEdgesWith(const Node* end, const Edge* self, bool selfActive) {
    int c = 0;
    for (const Edge* e : end->_connections) {
        // Self is counted by the caller's flag, since the first end's handling may already have
        // switched it off.
        if (e == self) {
            if (selfActive) ++c;
        } else if (e->_active) {
            ++c;
        }
    }
    return c;
}
}  // namespace

void Edge::computeCosts(double up, double down, double weight, bool applyOnOff) {
    // Read before recomputing so that a blocked direction survives new geometry.
    const bool blockedAB = _cost_ab == DBL_MAX;
    const bool blockedBA = _cost_ba == DBL_MAX;
    double ab = 0.0, ba = 0.0;
    if (!_cost_points.empty()) {
        double length = 0.0, flat = 0.0;
        Point3d prev = _node_a->_pos;
        auto add = [&](const Point3d& next) {
            Point3d d = next - prev;
            double w = length3d(d);
            PieceCost c = directionalCost(d.y, w, up, down, weight);
            length += w;
            flat += lengthFlat(d);
            ab += c.ab;
            ba += c.ba;
            prev = next;
        };
        for (const Point3d& p : _cost_points) add(p);
        // The last piece runs from the final cost point to node b, so n cost points give n + 1
        // pieces.
        add(_node_b->_pos);
        _length = length;
        _flat_length = flat;
    } else {
        // A stored length (restored from a network file) stands in for the straight distance.
        Point3d d = _node_b->_pos - _node_a->_pos;
        _flat_length = lengthFlat(d);
        // Only a zero length is recomputed; e.g. ends (0,0,0) and (3,0,4) give flat length 5 and
        // length 5.
        if (_length == 0.0) _length = length3d(d);
        PieceCost c = directionalCost(d.y, _length, up, down, weight);
        ab = c.ab;
        ba = c.ba;
    }
    if (!blockedAB) _cost_ab = ab;
    if (!blockedBA) _cost_ba = ba;

    if (applyOnOff) {
        if (weight > 1.0) {
            const bool wasActive = _active;
            // An end goes off when this edge was its only active edge, or it had none.
            for (Node* end : {_node_a, _node_b}) {
                if (activeEdgesWith(end, this, wasActive) <= 1) end->setOff();
            }
            _active = false;
        } else {
            _node_a->_active = true;
            _node_b->_active = true;
            _active = true;
        }
    }
}

double Edge::cost(const Node* from) const {
    if (from == _node_a) return _cost_ab;
    if (from == _node_b) return _cost_ba;
    return DBL_MAX;
}

Node* Edge::other(const Node* n) const {
    if (n == _node_a) return _node_b;
    if (n == _node_b) return _node_a;
    return nullptr;
}

Point3d Edge::pointAt(double distance, const Node* from, double& overshoot) const {
    const double c = cost(from);
    overshoot = distance - c;
    const Node* to = other(from);
    if (!to) return from ? from->_draw_pos : Point3d();
    // A cost of 0 (a downhill clamp) reaches the far end at once.
    if (distance >= c || c <= 0.0) return to->_draw_pos;
    const Point3d& p0 = from->_draw_pos;
    const Point3d& p1 = to->_draw_pos;
    if (_points.empty()) return p0 + (p1 - p0) * (distance / c);

    // Cost units become length units: distance 5 on cost 10 with _length 20 walks 10 along the
    // drawn points, reversed when starting from node b.
    const double d = distance * _length / c;
    std::vector<Point3d> pts;
    pts.reserve(_points.size() + 1);
    pts.push_back(p0);
    if (from == _node_a)
        pts.insert(pts.end(), _points.begin(), _points.end());
    else
        pts.insert(pts.end(), _points.rbegin(), _points.rend());
    double walked = 0.0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        double h = distance3d(pts[i], pts[i + 1]);
        if (walked + h >= d) {
            double t = h > 0.0 ? (d - walked) / h : 0.0;
            return pts[i] + (pts[i + 1] - pts[i]) * t;
        }
        walked += h;
    }
    const Point3d& last = pts.back();
    double h = distance3d(last, p1);
    double t = h > 0.0 ? (d - walked) / h : 0.0;
    return last + (p1 - last) * t;
}

void Edge::setOff(bool cascade) {
    if (cascade) {
        const bool wasActive = _active;
        for (Node* end : {_node_a, _node_b}) {
            if (end->_connections.empty()) {
                end->_active = false;
                continue;
            }
            // An end left with at most this active edge loses all its edges and goes off; an end
            // with no edges just goes off.
            if (activeEdgesWith(end, this, wasActive) <= 1) {
                for (Edge* e : end->_connections) e->_active = false;
                end->_active = false;
            }
        }
    }
    _active = false;
}

void Edge::setOn(bool cascade) {
    if (cascade) {
        // Only the ends come on; their other edges keep their state.
        _node_a->_active = true;
        _node_b->_active = true;
    }
    _active = true;
}
