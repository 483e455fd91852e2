#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <vector>

#include "creation_order.h"
#include "point3d.h"

class Node;
class Segment;

// A street-graph edge between two nodes, owned by its cNetwork. DBL_MAX as a directional cost means
// that direction is blocked.
// Aligned to a cache line, so that the ends, flags and costs a search reads share one.
class alignas(64) Edge {
public:
    Edge(Node* a, Node* b, bool manual, int type, const Segment& segment, double up, double down);
    Edge(const Edge&) = delete;
    Edge& operator=(const Edge&) = delete;

    // Recomputes the lengths and the directional costs from the cost points; a blocked direction
    // stays blocked. With applyOnOff, a weight above 1 switches the edge (and ends it alone kept
    // reachable) off, otherwise both ends and the edge on.
    void computeCosts(double up, double down, double weight, bool applyOnOff);
    double cost(const Node* from) const;
    Node* other(const Node* n) const;
    // The drawn point reached after travelling `distance` cost units from the end `from`.
    Point3d pointAt(double distance, const Node* from, double& overshoot) const;
    void setOff(bool cascade);
    void setOn(bool cascade);
    // Assigns the interior points to all three point lists.
    void setPoints(const std::vector<Point3d>& points);

    Node* _node_a = nullptr;
    Node* _node_b = nullptr;
    int _type = 0;
    bool _active = true;
    bool _manual = false;
    double _length = 0.0;
    double _cost_ab = 0.0;
    double _cost_ba = 0.0;
    double _flat_length = 0.0;
    double _stored_value = 0.0;
    std::vector<Point3d> _points;
    std::vector<Point3d> _cost_points;
    std::vector<Point3d> _file_points;
    std::array<double, 3> _screen_pos{{0.0, 0.0, 0.0}};
    std::vector<double> _end_values;
    // The drawn line in window points (x, y, depth), as the view last projected it for picking: the
    // first node, the interior points the view draws, the second node. Empty when not projected.
    std::vector<std::array<double, 3>> _screen_strip;

    const std::uint64_t _serial;
};
