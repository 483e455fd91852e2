#pragma once

#include <QString>

class cNetwork;

namespace NetworkTool {

// True when the evaluation mode has a CSV table (csvExport writes nothing for other modes).
bool csvModeSupported(int mode);

// Writes the node values of the measure shown in evaluation mode `mode`: one header line, then one
// row per node in order, every value followed by a comma. A mode without a table, or a file that
// cannot be written whole, writes nothing (an existing file is left as it was) and returns false with
// the reason in `why`.
bool csvExport(QString filename, cNetwork& network, int mode, QString* why = nullptr);

// Prints the mean edge length per edge type (types 0 to 479 always, plus any other type present).
void dumpEdgeList(cNetwork& network);

// Prints the mean length of the active edges per type and returns that of type 0 (NaN without such
// edges). Both counts are cleared to 0.
double averageEdgeLength(cNetwork& network, int& nodeCount, int& edgeCount);

}  // namespace NetworkTool
