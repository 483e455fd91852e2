#pragma once

class cNetwork;

namespace NetworkTool {

// Slot 0 and _value := (degree - smallest) / (largest - smallest) over the active nodes with edges
// (0 for every node when all degrees are equal); 0 for the other nodes.
void degreeCentrality(cNetwork& network);

// _value := the weighted mix of the normalised evaluation slots of the counted nodes, rescaled to
// [0, 1]; nodes not counted get 0.
void mixEvaluations(cNetwork& network, bool includeDegree2);

}  // namespace NetworkTool
