#pragma once

#include <QString>
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "creation_order.h"
#include "gravity_force.h"
#include "point3d.h"

class Edge;

// A street-graph node, owned by its cNetwork.
// Aligned to a cache line, so that the search fields at its start share one.
class alignas(64) Node {
public:
    Node(int id, const Point3d& pos, int tag);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Number of active incident edges; a loop counts twice.
    int degree() const;
    // Every incident edge off, then the node.
    void setOff();
    // With cascade, every incident edge that is off and whose other end is on goes on; then the node.
    void setOn(bool cascade);
    // The value of element layer `layer` (0 when none was stored), and storing one.
    double layerValue(std::size_t layer) const {
        return layer < _layer_values.size() ? _layer_values[layer] : 0.0;
    }
    void setLayerValue(std::size_t layer, double value) {
        if (layer >= _layer_values.size()) _layer_values.resize(layer + 1, 0.0);
        _layer_values[layer] = value;
    }

    // The fields every search reads and writes come first and fill one cache line, so that a
    // search over a large network touches as little memory per node as it can.
    std::vector<Edge*> _connections;
    double _distance = DBL_MAX;
    Node* _parent = nullptr;
    Node* _search_root = nullptr;
    // Creation order; see NodeOrder.
    const std::uint64_t _serial;
    bool _active = true;
    bool _settled = false;
    int _id = 0;
    std::set<Node*, NodeOrder> _parents;
    int _group = 0;
    Point3d _draw_pos;
    Point3d _pos;
    Point3d _radial_pos;
    int _tag = 0;
    std::vector<QString> _texts;
    bool _selected = false;
    std::array<double, 3> _screen_pos{{0.0, 0.0, 0.0}};
    double _value = 0.0;
    double _weight = 0.0;
    double _sum_distance = 0.0;
    double _max_distance = 0.0;
    double _pass_count = 0.0;
    // Values per element layer, stored only up to the last layer that was given one: layerValue()
    // reads 0 beyond the list, so a load does not fill nodes x layers zeros.
    std::vector<double> _layer_values;
    std::vector<double> _labels;
    std::vector<Edge*> _path;
    std::vector<double> _evaluations;
    std::vector<GravityForce> _forces;
    double _pr = 0.0;
    double _pr_next = 0.0;
    double _latitude = 0.0;
    double _longitude = 0.0;
};
