#pragma once

// The NetworkTool namespace: free functions over a cNetwork. This header holds the whole-network
// resets; the searches, builders and measures have headers of their own.

class cNetwork;

namespace NetworkTool {

void clearPickFlags(cNetwork& network);
void resetPassCounts(cNetwork& network);
void setDisplayValues(cNetwork& network, bool full);
// _value := _layer_values[index] on every node that has such a value, when index is below the size
// of the first node's list.
void showNodeValues(int index, cNetwork& network);
// _value := layerValue(index) (0 where none is stored) on every node, when 0 <= index < layerCount
// (the number of element layers); otherwise nothing changes.
void showNodeValues(int index, cNetwork& network, int layerCount);

}  // namespace NetworkTool
