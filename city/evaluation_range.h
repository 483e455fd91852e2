#pragma once

#include <QString>
#include <set>

#include "creation_order.h"

class cNetwork;
class Node;

// Turning a job's measure into display values: the range of the measure over the counted nodes
// (active, and not of degree 2 unless eval2edgenodes), every counted node's _value as its position in
// that range (capped at 1 from above only), and the status text that shows the range.

// The evaluation slot that a mode's range reads, or -1 for a mode without one.
int modeValueSlot(int mode);
// The mode computes a raw range (its slot modes, and the distance modes 13 and 14).
bool modeHasRawRange(int mode);

// Computes lowest/highest (slot values) and rawLowest/rawHighest (raw values) and writes the display
// values. With hold, the values are placed in [bottom, peak] instead of the computed range. A mode
// without a slot leaves lowest/highest at (largest double, minus the largest double) and only caps
// the values at 1. Modes 13 and 14 take the raw range over reached nodes and give every unreached
// active node -1 (no value). The closeness modes (5-8, 26-29) leave out of the raw range the nodes that
// could travel with none of their partners (closeness 0, no distance), and leave out of both ranges,
// with display value -1, the nodes without any partner (closeness NaN); when nothing remains, the
// range is 0 ~ 0. The gravity mode leaves every value as it is.
void evaluationRange(int mode, const cNetwork& network, bool eval2edgenodes, double& lowest, double& highest,
                     double& rawLowest, double& rawHighest, bool hold, double bottom, double peak,
                     int gravityIndex);

// Ascending display value; NaN values sort first (a strict weak ordering for every input).
bool nodeValueLess(const Node* a, const Node* b);

// The status text of a finished job of the given mode, or `current` for a mode that has none. A raw
// range that is not known (NaN) is left out of the text. Without anyCounted (no node was counted) the
// text names the measure and says that no node was counted.
QString rangeStatusText(int mode, double lowest, double highest, double rawLowest, double rawHighest,
                        int destinationCount, const QString& current, bool anyCounted = true);

// Street length of each sphere: every picked node P gets as _weight the length of the edges whose
// two ends have P's _value, plus half the length of the edges with exactly one such end.
void sphereStreetLengths(const std::set<Node*, NodeOrder>& pickups, const cNetwork& network);
