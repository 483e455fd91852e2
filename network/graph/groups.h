#pragma once

#include <set>
#include <vector>

#include "aabox.h"
#include "creation_order.h"
#include "network.h"

// Connected groups of a network and the checks that follow a build.
namespace NetworkTool {

using NodeGroup = std::set<Node*, NodeOrder>;

// Labels the connected groups of active nodes through active edges: _group = 0, 1, ... in the order
// of each group's first node in _nodes, -1 for inactive nodes; _parent := null on every node. `groups`
// receives the nodes of each group in group-id order. Returns the last group id (0 when there is at
// most one group).
int findGroups(cNetwork& network, std::vector<NodeGroup>& groups);
// findGroups without the list of groups.
int labelGroups(cNetwork& network);
// Switches off every active node outside the largest group (the lowest id on a tie) and returns them
// in _nodes order.
std::vector<Node*> keepMajorGroup(cNetwork& network);
// True when the network has nodes and every node carries the first node's group label as it stands.
bool isAllConnectedNetwork(cNetwork& network);
// The x/z extent of all node positions (y 0) and its midpoint; a zero box at the origin for a network
// without nodes. The box's empty flag is left as it was.
void boundingBox(cNetwork& network, Point3d& centre, gmtl::AABoxd& box);

}  // namespace NetworkTool
