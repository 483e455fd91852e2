/*
 * Attaches an element to its closest node by a linear scan, measuring in 3-D only when the element
 * has a nonzero height, then copies that node's height.
 */
#include "element.h"

#include <cfloat>

#include "node.h"

Element::Element() = default;

Element::Element(const Point3d& pos, const QString& name) : _name(name), _pos(pos), _source_pos(pos) {}

Node* Element::attachToNearestNode(const std::vector<Node*>& nodes) {
    Node* best = nullptr;
    double bestDistance = DBL_MAX;
    const bool useHeight = _pos.y != 0.0;
    for (Node* n : nodes) {
        double d = useHeight ? distance3d(_pos, n->_pos) : distance2d(_pos, n->_pos);
        if (d < bestDistance || (!best && d == bestDistance)) {
            bestDistance = d;
            best = n;
        }
    }
    _nearest = best;
    if (best) _pos.y = best->_pos.y;
    return best;
}
