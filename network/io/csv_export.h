#pragma once

#include <QString>

class cNetwork;

namespace NetworkTool {

// One column of a node table: a raw node value, or the value in an evaluation slot.
struct CsvColumn {
    enum Value { pass_count, degree, pagerank, sum_distance, max_distance, distance, slot };
    Value value;
    int slotIndex = -1;  // the evaluation slot of a `slot` column
};

// The node table of a measure: its header line (ending in a newline) and, after the node id, its
// columns.
struct CsvTable {
    const char* header;
    const CsvColumn* columns;
    int count;
};

// Writes the node values of the measure shown in evaluation mode `mode` as `table` lays them out: the
// header line, then one row per node in order, every value followed by a comma. A null table (a mode
// without one), or a file that cannot be written whole, writes nothing (an existing file is left as it
// was) and returns false with the reason in `why`.
bool csvExport(QString filename, cNetwork& network, int mode, const CsvTable* table, QString* why = nullptr);

// Prints the mean edge length per edge type (types 0 to 479 always, plus any other type present).
void dumpEdgeList(cNetwork& network);

// Prints the mean length of the active edges per type and returns that of type 0 (NaN without such
// edges). Both counts are cleared to 0.
double averageEdgeLength(cNetwork& network, int& nodeCount, int& edgeCount);

}  // namespace NetworkTool
