#pragma once

class cNetwork;

namespace NetworkTool {

// Start state of PageRank: _pr 1 on active nodes (0 elsewhere), _pr_next, slot 5 and _value 0, and
// _sum_distance := the summed cost of leaving the node along each active edge.
void pageRankReset(cNetwork& network);

// One PageRank step with damping 0.85 over the active edges in both directions; slot 5 and _value
// := the normalised rank of each active node (0 for all when every rank is equal).
void pageRankStep(cNetwork& network);

}  // namespace NetworkTool
