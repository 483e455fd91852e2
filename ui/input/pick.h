#pragma once

#include <array>
#include <set>
#include <vector>

#include "creation_order.h"
#include "network.h"

// Picking in the view: what lies under the cursor. A screen position is the window x, window y and
// depth that the drawing projected in the last frame; the cursor is a window point. A street is
// picked by its drawn line: the strip of window points the drawing projected (Edge::_screen_strip).

// The squared pick radius for the setting "hit_range": hitRange² computed in single precision as the
// view always has, held in an int. A range whose square does not fit an int (|hitRange| >= 46 341)
// gives the largest int, a radius that already covers any window.
int hitRangeSquared(int hitRange);

// True when the projected point is within the pick radius of the cursor:
// (x - cx)^2 + (y - cy)^2 + depth^2 < hitRange2 (strict).
bool withinPickRadius(const std::array<double, 3>& screenPos, double cx, double cy, int hitRange2);

// The squared distance the pick radius is tested against: (x - cx)^2 + (y - cy)^2 + depth^2.
double pickDistance2(const std::array<double, 3>& screenPos, double cx, double cy);

// The squared distance from the cursor to a projected line (window points joined in order): to the
// nearest point of its segments in the window plane, plus the depth there (interpolated along the
// segment) squared, as pickDistance2 measures a point. One point is measured as a point; no point is
// infinitely far.
double pickDistance2(const std::vector<std::array<double, 3>>& line, double cx, double cy);

// The pick functions below take what lies nearest to the cursor within the radius (by pickDistance2);
// of equally near ones, the earliest in the list's order.

// The hovered node: the nearest node of `nodes` within the radius whose number of active edges is not
// 2 (any number with `eval2edgenodes`); active or not does not matter. Null when none.
Node* pickHoverNode(const std::vector<Node*>& nodes, double cx, double cy, int hitRange2,
                    bool eval2edgenodes);

// Every node within the radius, in `nodes` order.
std::vector<Node*> pickNodesInRange(const std::vector<Node*>& nodes, double cx, double cy, int hitRange2);

// The edge of the map whose drawn line comes nearest to the cursor within the radius (map order among
// equals), or null: every segment of its projected strip counts, so a long or curved street is picked
// wherever the cursor lies on it. An edge whose strip was not projected counts as its projected
// midpoint (_screen_pos).
Edge* pickEdge(const EdgeMap& edges, double cx, double cy, int hitRange2);

// The node of the set nearest within the radius (set order among equals), or null.
Node* pickSetNode(const std::set<Node*, NodeOrder>& nodes, double cx, double cy, int hitRange2);
