#pragma once

// The NetworkTool namespace: free functions over a cNetwork. This header holds the whole-network
// resets; the searches, builders and measures have headers of their own.

class cNetwork;

namespace NetworkTool {

void clearPickFlags(cNetwork& network);
void resetPassCounts(cNetwork& network);
void setDisplayValues(cNetwork& network, bool full);
// _value := _layer_values[index] on every node that has such a value.
void showNodeValues(int index, cNetwork& network);

}  // namespace NetworkTool
