#pragma once

#include "csv_export.h"
#include "eval_mode.h"

// The facts of every evaluation mode, one row per mode: which slot its range reads and which it
// writes, its raw range, its status text and legend, its CSV table, what the data board and the
// exported model show for it, and the names of the clusterings. Whatever needs a fact of a mode reads
// it here by name; a new measure is a new row.

// A node value that a mode's range, board or export reads.
enum class NodeField { none, pass_count, degree, pagerank, sum_distance, max_distance };

// How the status line shows the range of a finished job.
enum class RangeText {
    none,           // the job writes its own status
    fixed,          // the text as it stands ("spheres to come")
    range,          // "%1 ~ %2": the slot range only
    range_and_raw,  // "%1 ~ %2 (%3 ~ %4 ...)": the slot range and the raw range over rawScale; "%5"
                    // is the number of picked nodes
};

// The colour legend of a mode's node values.
enum class LegendKind {
    none,
    ranged,      // the slot values placed in the stored range
    distance,    // distances from the root over the furthest one reached
    capacity,    // the range the parking capacity job leaves as its status
    layer_count  // pass counts between the smallest and the largest count
};

// What the data board lists for a mode (besides the routes on screen).
enum class BoardTable {
    none,
    nodes,     // one value of every node (boardColumn), with the element layers' nearest nodes
               // (boardElements) for the layer measures
    routes,    // the routes with their nodes
    clusters,  // the cluster centres
    trees      // edges, nodes and length of every tree
};

// The text the exported model writes at a node.
enum class ExportText {
    tree,              // "id (root)[parent]" of a node that a search reached
    pass_count,        // two decimals
    whole_pass_count,  // the integer part
    degree,
    pagerank,
    sum_km,            // "x.xx km" of whole metres
    max_km,
    cost_minutes,      // "cost (minutes at 4 km/h)"
    whole_weight       // the integer part of the node weight (parking capacity)
};

struct ModeFacts {
    int mode = mode_none;
    // Range and raw range.
    int valueSlot = -1;              // the evaluation slot the range reads, or -1
    int writtenSlot = -1;            // the slot the job writes in every node, or -1
    int evaluatedFlag = -1;          // the evaluated flag that shows the measure again, or -1
    NodeField rawValue = NodeField::none;  // the raw value of a slot mode's raw range
    bool distanceRange = false;      // the range runs over the distances of the reached nodes
    bool closeness = false;          // a node without partners has no value
    // Status line and legend.
    RangeText rangeKind = RangeText::none;
    const char* rangeText = nullptr;  // the status format
    double rawScale = 1.0;            // the raw range is shown divided by this
    LegendKind legend = LegendKind::none;
    const char* legendTitle = nullptr;  // "%1" is the number of picked nodes
    // Tables.
    const NetworkTool::CsvTable* csv = nullptr;  // the node table written by the CSV export, or null
    BoardTable board = BoardTable::none;
    NodeField boardColumn = NodeField::none;
    NodeField boardElements = NodeField::none;
    bool keepsRoutes = false;  // the job adds to the routes on screen instead of clearing them
    // Exported model.
    const char* layerSuffix = nullptr;  // the evaluation layer's name ends in it
    ExportText exportText = ExportText::tree;
    // Clustering.
    const char* clusterMethod = nullptr;  // as the status names it
    const char* clusterButton = nullptr;  // the text of the button that starts it

    // The mode computes a raw range (its slot modes, and the distance modes).
    constexpr bool hasRawRange() const { return valueSlot >= 0 || distanceRange; }
    // The board's table of the mode lists every route already.
    constexpr bool listsRoutes() const { return board == BoardTable::routes || board == BoardTable::trees; }

    // Setters for building the table, one row at a time.
    constexpr ModeFacts& measure(int read, int written, int flag) {
        valueSlot = read;
        writtenSlot = written;
        evaluatedFlag = flag;
        return *this;
    }
    constexpr ModeFacts& raw(NodeField field) {
        rawValue = field;
        return *this;
    }
    constexpr ModeFacts& status(RangeText kind, const char* text, double scale = 1.0) {
        rangeKind = kind;
        rangeText = text;
        rawScale = scale;
        return *this;
    }
    constexpr ModeFacts& legendOf(LegendKind kind, const char* title) {
        legend = kind;
        legendTitle = title;
        return *this;
    }
    constexpr ModeFacts& table(const NetworkTool::CsvTable* t) {
        csv = t;
        return *this;
    }
    constexpr ModeFacts& boardOf(BoardTable t, NodeField column = NodeField::none,
                                 NodeField elements = NodeField::none) {
        board = t;
        boardColumn = column;
        boardElements = elements;
        return *this;
    }
    constexpr ModeFacts& exported(const char* suffix, ExportText text) {
        layerSuffix = suffix;
        exportText = text;
        return *this;
    }
    constexpr ModeFacts& clustering(const char* method, const char* button) {
        clusterMethod = method;
        clusterButton = button;
        return *this;
    }
};

// The modes 0 to kModeCount - 1 have a row (value 15 names no mode and has an empty one).
constexpr int kModeCount = mode_all_evaluations + 1;

// The row of `mode`; an empty row for a value outside the table.
const ModeFacts& modeFacts(int mode);

class cNetwork;

// Writes the CSV node table of `mode` (NetworkTool::csvExport with the mode's table): false, with
// nothing written, for a mode without one.
bool exportNodeTable(QString filename, cNetwork& network, int mode, QString* why = nullptr);
