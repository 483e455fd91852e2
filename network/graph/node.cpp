/*
 * A new node takes the next creation serial, one point for all three positions and zeroed
 * evaluation slots; the methods below read or set _active flags.
 */
#include "node.h"

#include "edge.h"
#include "evaluation_slot.h"

Node::Node(int id, const Point3d& pos, int tag)
    : _serial(nextCreationSerial()),
      _id(id),
      _draw_pos(pos),
      _pos(pos),
      _radial_pos(pos),
      _tag(tag),
      _evaluations(kEvaluationSlotCount, 0.0) {}

int Node::degree() const {
    int d = 0;
    for (const Edge* e : _connections)
        if (e->_active) ++d;
    return d;
}

void Node::setOff() {
    for (Edge* e : _connections) e->_active = false;
    _active = false;
}

void Node::setOn(bool cascade) {
    if (cascade) {
        for (Edge* e : _connections) {
            if (e->_active) continue;
            Node* o = e->other(this);
            // An edge to an inactive neighbour stays off.
            if (o && o->_active) e->_active = true;
        }
    }
    _active = true;
}
