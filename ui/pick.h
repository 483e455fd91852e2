#pragma once

#include <array>
#include <set>
#include <vector>

#include "creation_order.h"
#include "network.h"

// Picking in the view: what lies under the cursor. A screen position is the window x, window y and
// depth that the drawing projected in the last frame; the cursor is a window point.

// The squared pick radius for the setting "hit_range": hitRange² computed in single precision as the
// view always has, held in an int. A range whose square does not fit an int (|hitRange| >= 46 341)
// gives the largest int, a radius that already covers any window.
int hitRangeSquared(int hitRange);

// True when the projected point is within the pick radius of the cursor:
// (x - cx)^2 + (y - cy)^2 + depth^2 < hitRange2 (strict).
bool withinPickRadius(const std::array<double, 3>& screenPos, double cx, double cy, int hitRange2);

// The hovered node: the first node of `nodes` within the radius whose number of active edges is not 2
// (any number with `eval2edgenodes`); active or not does not matter. The earliest node wins even when a
// later one is nearer. Null when none.
Node* pickHoverNode(const std::vector<Node*>& nodes, double cx, double cy, int hitRange2,
                    bool eval2edgenodes);

// Every node within the radius, in `nodes` order.
std::vector<Node*> pickNodesInRange(const std::vector<Node*>& nodes, double cx, double cy, int hitRange2);

// The first edge of the map (map order) whose projected midpoint is within the radius, or null.
Edge* pickEdge(const EdgeMap& edges, double cx, double cy, int hitRange2);

// The first node of the set (set order) within the radius, or null.
Node* pickSetNode(const std::set<Node*, NodeOrder>& nodes, double cx, double cy, int hitRange2);
