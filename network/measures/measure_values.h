#pragma once

#include <vector>

class Node;

// Helpers shared by the node measures: counted nodes, evaluation slots and display values.
namespace NetworkTool {

// A node counts in the node measures and their ranges when it is active and its active degree is not
// 2 (a pass-through point of a street), or when includeDegree2 is set.
bool isCounted(const Node* node, bool includeDegree2);
// isCounted for each of `nodes`, 1 or 0.
std::vector<char> countedNodes(const std::vector<Node*>& nodes, bool includeDegree2);

// The value of `slot`, or 0 when the node holds fewer slots.
double slotValue(const Node* node, int slot);
// Writes `slot`, first growing a short slot list to the twelve slots.
void setSlot(Node* node, int slot, double value);

// Display values of `nodes` from `values` (one per node): over the nodes marked in `counted`,
// (v - min) / (max - min), min and max taken over the finite values. Counted nodes get 0 when every
// finite value is the same, 1 for +infinity and 0 for other non-finite values; nodes not counted
// get 0. With `invert`, counted nodes with a finite value get 1 - that share instead.
void writeDisplayValues(const std::vector<Node*>& nodes, const std::vector<char>& counted,
                        const std::vector<double>& values, bool invert = false);

// Smallest and largest finite value among the counted entries; false when there is none.
bool finiteRange(const std::vector<char>& counted, const std::vector<double>& values, double& lo, double& hi);

}  // namespace NetworkTool
