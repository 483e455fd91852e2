/*
 * Checks, for every mode number from -1 to three past kModeCount, that the mode table (modeFacts
 * and the functions that read it) gives the same value slots, flags, status texts, legend titles,
 * CSV tables, board layout and export texts as the reference switches in the before namespace. A
 * three-node fixture gives each node different values in every field and slot, so a row that reads
 * the wrong field shows up as a different number. Each test walks the whole mode range under
 * SCOPED_TRACE and compares the table's answer with the switch's answer for that mode.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cfloat>
#include <cmath>

#include "evaluation_flags.h"
#include "evaluation_range.h"
#include "evaluation_slot.h"
#include "job_results.h"
#include "measure_raw_ranges.h"
#include "mode_table.h"
#include "network.h"
#include "network_export.h"

// Every mode's row against what the switches it replaced gave. The switches below are those switches
// as they stood, kept here as the reference.
namespace {
namespace before {

// The evaluation slot whose values a mode shows, or -1 when it shows no ranged value. Modes 26 and
// 27 read the to-go and the to-come minisum slot respectively, and 28 and 29 both read the to-go
// minimax slot.
int modeValueSlot(int mode) {
    switch (mode) {
        case 1: case 22: case 23: return eval_betweenness;
        case 3: return eval_degree;
        case 4: return eval_pagerank;
        case 5: return eval_minisum_to_come;
        case 6: return eval_minisum_to_go;
        case 7: return eval_minimax_to_come;
        case 8: return eval_minimax_to_go;
        case 26: return eval_minisum_to_go;
        case 27: return eval_minisum_to_come;
        case 28: case 29: return eval_minimax_to_go;
        default: return -1;
    }
}

// Distance modes have no value slot, yet the table must still give them a raw range (see the
// hasRawRange check).
bool isDistanceMode(int mode) { return mode == 13 || mode == 14; }

bool isClosenessMode(int mode) {
    switch (mode) {
        case 5: case 6: case 7: case 8: case 26: case 27: case 28: case 29: return true;
        default: return false;
    }
}

// Called only for modes with a value slot, so the default branch serves 7, 8, 28 and 29, which
// read the largest distance.
double rawValue(int mode, const Node* n) {
    switch (mode) {
        case 1: case 22: case 23: return n->_pass_count;
        case 3: return n->degree();
        case 4: return n->_pr;
        case 5: case 6: case 26: case 27: return n->_sum_distance;
        default: return n->_max_distance;
    }
}

// Only the six whole-network measures carry an evaluated flag. Degree and the destination-limited
// modes 26 to 29 give -1.
int flagOfMode(int mode) {
    switch (mode) {
        case 5: return evaluated_minisum_to_come;
        case 6: return evaluated_minisum_to_go;
        case 7: return evaluated_minimax_to_come;
        case 8: return evaluated_minimax_to_go;
        case 4: return evaluated_pagerank;
        case 1: return evaluated_betweenness;
        default: return -1;
    }
}

// The slot a job writes, which is not always the slot it shows. Modes 24 and 38 write the
// betweenness slot with no value slot of their own, and 27 writes the to-come minisum slot that it
// also shows.
int slotWrittenBy(int mode) {
    switch (mode) {
        case 3: return eval_degree;
        case 5: case 27: return eval_minisum_to_come;
        case 6: case 26: return eval_minisum_to_go;
        case 7: return eval_minimax_to_come;
        case 8: case 28: case 29: return eval_minimax_to_go;
        case 4: return eval_pagerank;
        case 1: case 22: case 23: case 24: case 38: return eval_betweenness;
        default: return -1;
    }
}

// The four modes whose jobs keep their routes.
bool jobKeepsRoutes(int mode) { return mode == 17 || mode == 47 || mode == 37 || mode == 38; }

// Returns the status line for a ranged measure. A NaN at either raw end counts as an unknown raw
// range, and then the bracketed raw part is dropped. When nothing was counted, only the title is
// kept, with ": no node counted" appended. Modes without a format return `current` unchanged.
QString rangeStatusText(int mode, double lowest, double highest, double rawLowest, double rawHighest,
                        int destinationCount, const QString& current, bool anyCounted) {
    // Six significant digits, e.g. 1.0 / 3.0 gives "0.333333" and 1234567 gives "1.23457e+06".
    auto g = [](double v) { return QString::number(v, 'g', 6); };
    const bool rawKnown = !std::isnan(rawLowest) && !std::isnan(rawHighest);
    // Cuts the format before " (%3", e.g. "Degree Centrality %1 ~ %2 (%3 ~ %4)" becomes "Degree
    // Centrality %1 ~ %2".
    auto withoutRaw = [](const char* format) {
        QString f(format);
        return f.left(f.indexOf(QLatin1String(" (%3")));
    };
    // Keeps the title up to " %1" and fills any %5 with the destination count. For mode 26 with 3
    // destinations this gives "Closeness Centrality(to come from 3 node(s) ): no node counted".
    auto noneCounted = [&](const char* format) {
        QString title = QString(format).section(" %1", 0, 0);
        if (title.contains("%5")) title = title.arg(destinationCount);
        return title + ": no node counted";
    };
    // The scale turns raw metres into km for closeness. Mode 5 with 0.1 ~ 0.9 and raw 12500 ~
    // 40000 gives "Closeness Centrality(to come) 0.1 ~ 0.9 (12.5 ~ 40 km)".
    auto four = [&](const char* format, double scale) {
        if (!anyCounted) return noneCounted(format);
        if (!rawKnown) return withoutRaw(format).arg(g(lowest), g(highest));
        return QString(format).arg(g(lowest), g(highest), g(rawLowest / scale), g(rawHighest / scale));
    };
    auto five = [&](const char* format, double scale) {
        if (!anyCounted) return noneCounted(format);
        // After the cut, the multi-argument arg fills the remaining placeholders in number order,
        // so the count lands in %5 after %1 and %2.
        if (!rawKnown)
            return withoutRaw(format).arg(g(lowest), g(highest), QString::number(destinationCount));
        return QString(format).arg(g(lowest), g(highest), g(rawLowest / scale), g(rawHighest / scale),
                                   QString::number(destinationCount));
    };
    switch (mode) {
        case 1: case 2: case 22: case 23:
            return four("Betweenness Centrality %1 ~ %2 (%3 ~ %4 count(s))", 1.0);
        case 3: return four("Degree Centrality %1 ~ %2 (%3 ~ %4)", 1.0);
        case 4: return four("Page Rank %1 ~ %2 (%3 ~ %4)", 1.0);
        case 5: return four("Closeness Centrality(to come) %1 ~ %2 (%3 ~ %4 km)", 1000.0);
        case 6: return four("Closeness Centrality(to go) %1 ~ %2 (%3 ~ %4 km)", 1000.0);
        case 7: return four("Mini Max(to come) %1 ~ %2 (%3 ~ %4 m)", 1.0);
        case 8: return four("Mini Max(to go) %1 ~ %2 (%3 ~ %4 m)", 1.0);
        case 9: case 11: return "spheres to come";
        case 10: case 12: return "spheres to go";
        case 26: return five("Closeness Centrality(to come from %5 node(s) ) %1 ~ %2 (%3 ~ %4 km)", 1000.0);
        case 27: return five("Closeness Centrality(to go to %5 node(s) ) %1 ~ %2 (%3 ~ %4 km)", 1000.0);
        case 28: return five("Mini Max(to come from %5 node(s)) %1 ~ %2 (%3 ~ %4 m)", 1.0);
        case 29: return five("Mini Max(to go to %5 node(s)) %1 ~ %2 (%3 ~ %4 m)", 1.0);
        // Gravity has no raw part, so a known raw range changes nothing in its text.
        case 30:
            if (!anyCounted) return noneCounted("gravity %1 ~ %2");
            return QString("gravity %1 ~ %2").arg(g(lowest), g(highest));
        default: return current;
    }
}

// The ranged legend title, with the destination count filled in for modes 26 to 29, or an empty
// string for modes without a ranged legend.
QString rangedMeasureName(int mode, int destinations) {
    switch (mode) {
        case 1: case 22: case 23: return "Betweenness Centrality";
        case 3: return "Degree Centrality";
        case 4: return "Page Rank";
        case 5: return "Closeness Centrality(to come)";
        case 6: return "Closeness Centrality(to go)";
        case 7: return "Mini Max(to come)";
        case 8: return "Mini Max(to go)";
        case 26: return QString("Closeness Centrality(to come from %1 node(s) )").arg(destinations);
        case 27: return QString("Closeness Centrality(to go to %1 node(s) )").arg(destinations);
        case 28: return QString("Mini Max(to come from %1 node(s))").arg(destinations);
        case 29: return QString("Mini Max(to go to %1 node(s))").arg(destinations);
        default: return QString();
    }
}

// The other legends: the distances, the parking capacity and the layer pass counts.
const char* otherLegendTitle(int mode) {
    // Legend titles for the modes whose legend is not a ranged measure.
    switch (mode) {
        case 13: case 14: return "distance";
        case 19: return "parking capacity";
        case 48: return "pass count layer origin(s) to layer destination(s)";
        default: return nullptr;
    }
}

// A null header means the mode has no node table, and the export for it must then fail.
const char* csvHeader(int mode) {
    switch (mode) {
        case 1: case 2: case 22: case 23: case 24: return "id,passcount,betweenness,\n";
        case 3: return "id,connections,degree,\n";
        case 4: return "id,PR,pagerank,\n";
        case 5: return "id,sum distance,minisum(to come),\n";
        case 6: case 26: return "id,sum distance,minisum(to go),\n";
        case 7: return "id,furthest distance,minimax(to come),\n";
        case 8: case 29: return "id,furthest,minimax(to go),\n";
        case 13: case 14: return "id,cost,\n";
        case 56:
            return "id,degeree,minisum(to come),minisum(to come(m)),minisum(to go),minimax(to come),"
                   "minimax(to go),minimax(to go(m)),betweenness,pagerank,\n";
        default: return nullptr;
    }
}

// A slot past the end of _evaluations reads as 0.0 instead of indexing out of range.
double slot(const Node* n, int s) {
    return s < static_cast<int>(n->_evaluations.size()) ? n->_evaluations[s] : 0.0;
}

// Each row is the id, then the mode's raw field and its slot value. Every value is followed by a
// comma, matching the trailing comma of the header.
void csvRow(QTextStream& out, const Node* n, int mode) {
    out << n->_id << ",";
    switch (mode) {
        case 1: case 2: case 22: case 23: case 24:
            out << n->_pass_count << "," << slot(n, eval_betweenness) << ",";
            break;
        case 3: out << n->degree() << "," << slot(n, eval_degree) << ","; break;
        case 4: out << n->_pr << "," << slot(n, eval_pagerank) << ","; break;
        case 5: out << n->_sum_distance << "," << slot(n, eval_minisum_to_come) << ","; break;
        case 6: case 26: out << n->_sum_distance << "," << slot(n, eval_minisum_to_go) << ","; break;
        case 7: out << n->_max_distance << "," << slot(n, eval_minimax_to_come) << ","; break;
        case 8: case 29: out << n->_max_distance << "," << slot(n, eval_minimax_to_go) << ","; break;
        // Distance modes write the cost only, with no slot column.
        case 13: case 14: out << n->_distance << ","; break;
        case 56:
            out << n->degree() << "," << slot(n, eval_minisum_to_come) << "," << n->_sum_distance << ","
                << slot(n, eval_minisum_to_go) << "," << slot(n, eval_minimax_to_come) << ","
                << slot(n, eval_minimax_to_go) << "," << n->_max_distance << "," << slot(n, eval_betweenness)
                << "," << slot(n, eval_pagerank) << ",";
            break;
        default: break;
    }
    out << "\n";
}

// The suffix added to a layer name for each mode, or an empty string for modes without one.
QString layerSuffix(int mode) {
    switch (mode) {
        case 1: case 2: case 22: case 23: case 24: case 38: case 48: return "_betweenness";
        case 3: return "_degree";
        case 4: return "_pagerank";
        case 5: case 6: case 49: case 50: case 51: return "_minisum";
        case 7: case 8: return "_minimax";
        case 13: case 14: case 16: case 17: return "_cost";
        case 19: return "_carparking_capacity";
        default: return QString();
    }
}

// Drops the fraction of a metre before converting, e.g. 12346.6 m becomes 12346 and prints as
// "12.35 km". Infinite or NaN values are passed through as they are.
QString kilometres(double metres) {
    const double whole = std::isfinite(metres) ? std::trunc(metres) : metres;
    return QString("%1 km").arg(whole / 1000.0, 0, 'f', 2);
}

// Returns the text exported for one node under a mode. Cost modes add the time at 4000 per hour,
// e.g. a cost of 1500.25 gives "1500.25 (22.5min)". Mode 23 and mode 19 truncate to whole numbers
// (13.345 gives "13"). Other modes name the node, its search root and its parent, e.g. "2 (0)[1]",
// and give an empty string when either is missing.
QString exportNodeText(const Node& n, int mode) {
    switch (mode) {
        case 1: case 2: case 22: case 24: case 38: case 48: return QString("%1").arg(n._pass_count, 0, 'f', 2);
        case 23: return QString("%1").arg(static_cast<int>(n._pass_count));
        case 3: return QString("%1").arg(n.degree());
        case 4: return QString("%1").arg(n._pr);
        case 5: case 6: case 49: case 50: case 51: return kilometres(n._sum_distance);
        case 7: case 8: return kilometres(n._max_distance);
        case 13: case 14: case 16: case 17:
            return QString("%1 (%2min)").arg(n._distance).arg(n._distance / 4000.0 * 60.0, 0, 'f', 1);
        case 19: return QString("%1").arg(static_cast<int>(n._weight));
        default:
            if (n._search_root && n._parent)
                return QString("%1 (%2)[%3]").arg(n._id).arg(n._search_root->_id).arg(n._parent->_id);
            return QString();
    }
}

// The data board: the node column (1 pass count, 2 degree, 3 sum, 4 largest distance), the element
// blocks, the tables that list the routes.
int boardColumn(int mode) {
    // Column numbers as in the comment above. 0 means the mode shows no node column.
    switch (mode) {
        case 1: case 2: case 22: case 23: case 24: case 48: return 1;
        case 3: return 2;
        case 5: case 6: case 26: case 27: case 49: case 50: case 51: return 3;
        case 7: case 8: case 28: case 29: return 4;
        default: return 0;
    }
}
// Element blocks: 48 shows pass counts (1) and 49 to 51 show sums (3).
int boardElements(int mode) {
    if (mode == 48) return 1;
    if (mode == 49 || mode == 50 || mode == 51) return 3;
    return 0;
}
bool listsRoutes(int mode) {
    switch (mode) {
        case 16: case 25: case 44: case 45: case 46: case 47: case 41: case 43: return true;
        default: return false;
    }
}
// Modes 41 and 43 list routes but belong in the tree table, not the route table.
bool routeTable(int mode) { return listsRoutes(mode) && mode != 41 && mode != 43; }
bool clusterTable(int mode) { return mode >= 31 && mode <= 36; }

QString clusteringMethod(int mode) {
    switch (mode) {
        case 31: return "k-means (network)";
        case 32: return "k-means (euclid)";
        case 33: return "k-means++ (network)";
        case 34: return "ward method (netowrk)";
        case 35: return "ward method (euclid)";
        case 36: return "ward method -> kmeans";
        default: return QString();
    }
}
// Every mode outside the named five, including 36, gets the custom label. The test compares it
// only for the clustering modes.
QString clusteringButton(int mode) {
    switch (mode) {
        case 32: return "k_means (Euclid)";
        case 31: return "k_means (network)";
        case 33: return "k_means++ (network)";
        case 34: return "ward method (network)";
        case 35: return "ward method (Euclid)";
        default: return "custom method (k+w)";
    }
}

}  // namespace before

// Maps a NodeField to the before-style column number so the two can be compared. Fields without a
// column, such as pagerank, give 0.
int fieldNumber(NodeField f) {
    switch (f) {
        case NodeField::pass_count: return 1;
        case NodeField::degree: return 2;
        case NodeField::sum_distance: return 3;
        case NodeField::max_distance: return 4;
        default: return 0;
    }
}

// Reads the node field a table row names, mirroring before::rawValue field by field.
double fieldValue(NodeField f, const Node* n) {
    switch (f) {
        case NodeField::pass_count: return n->_pass_count;
        case NodeField::degree: return n->degree();
        case NodeField::pagerank: return n->_pr;
        case NodeField::sum_distance: return n->_sum_distance;
        default: return n->_max_distance;
    }
}

// An empty string when the file cannot be opened. Since every expected table starts with its
// header, a missing file fails the comparison.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// a --- b --- c, every value of each node different.
struct ModeTableTest : ::testing::Test {
    // Nodes 0, 1 and 2 with unit spacing. Every value is offset by the node index, so each node
    // differs in every field.
    cNetwork net;
    QTemporaryDir dir;
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            Node* n = new Node(i, {double(i), 0, 0}, 0);
            n->_pass_count = 12.345 + i;
            n->_pr = 0.125 + i;
            n->_sum_distance = 12345.6 + i;
            n->_max_distance = 2345.6 + i;
            n->_distance = i == 2 ? DBL_MAX : 1500.25 * i;
            n->_weight = 7.75 + i;
            // Slot s of node i holds (s + 1) / 10 + i, e.g. slot 2 of node 1 holds 1.3, so each
            // slot and each node is told apart.
            for (int s = 0; s < 7; ++s) n->_evaluations[s] = (s + 1) / 10.0 + i;
            net._nodes.push_back(n);
        }
        net.addEdge(net._nodes[0], net._nodes[1], false, 0, 0, 0);
        net.addEdge(net._nodes[1], net._nodes[2], false, 0, 0, 0);
        // Only node 2 has a search root and a parent, so the default export text is non-empty for
        // it alone.
        net._nodes[2]->_search_root = net._nodes[0];
        net._nodes[2]->_parent = net._nodes[1];
    }
};

// Loops run from -1 to three past the table, so lookups below and beyond the known modes are
// compared with the switches' defaults as well.
constexpr int kLastTried = kModeCount + 3;

}  // namespace

// Checks each mode's slots, raw range, raw field, flags and route keeping against the reference
// switches.
TEST_F(ModeTableTest, RangesAndSlotsAsBefore) {
    for (int m = -1; m <= kLastTried; ++m) {
        SCOPED_TRACE(m);
        const ModeFacts& f = modeFacts(m);
        // Both the table's field and the free function that reads it must agree with the
        // reference.
        EXPECT_EQ(f.valueSlot, before::modeValueSlot(m));
        EXPECT_EQ(modeValueSlot(m), before::modeValueSlot(m));
        // A raw range exists exactly when the mode has a value slot or is a distance mode.
        EXPECT_EQ(f.hasRawRange(), before::modeValueSlot(m) >= 0 || before::isDistanceMode(m));
        EXPECT_EQ(modeHasRawRange(m), f.hasRawRange());
        EXPECT_EQ(f.distanceRange, before::isDistanceMode(m));
        EXPECT_EQ(f.closeness, before::isClosenessMode(m));
        // The raw field is compared only where a value slot exists, as before::rawValue has no
        // meaning otherwise.
        if (f.valueSlot >= 0) {
            for (const Node* n : net._nodes) EXPECT_EQ(fieldValue(f.rawValue, n), before::rawValue(m, n));
        }
        EXPECT_EQ(f.evaluatedFlag, before::flagOfMode(m));
        EXPECT_EQ(MeasureRawRanges::flagOfMode(m), before::flagOfMode(m));
        EXPECT_EQ(f.writtenSlot, before::slotWrittenBy(m));
        EXPECT_EQ(MeasureRawRanges::slotWrittenBy(m), before::slotWrittenBy(m));
        EXPECT_EQ(f.keepsRoutes, before::jobKeepsRoutes(m));
        EXPECT_EQ(jobKeepsRoutes(m), before::jobKeepsRoutes(m));
    }
}

// Checks each mode's status text and legend titles against the reference switches.
TEST_F(ModeTableTest, StatusTextsAndLegendTitlesAsBefore) {
    const double nan = std::nan("");
    struct Values {
        double low, high, rawLow, rawHigh;
        bool counted;
    };
    // The rows cover a known raw range, an unknown (NaN) one, a run where nothing was counted with
    // the extremes still at their start values, and magnitudes that test the six-digit formatting.
    const Values values[] = {{0.1, 0.9, 12500, 40000, true},
                             {0.1, 0.9, nan, nan, true},
                             {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, false},
                             {1.0 / 3.0, 1234567.0, 0.000012345678, 1e-7, true}};
    for (int m = -1; m <= kLastTried; ++m) {
        SCOPED_TRACE(m);
        for (const Values& v : values)
            EXPECT_EQ(rangeStatusText(m, v.low, v.high, v.rawLow, v.rawHigh, 3, "before", v.counted),
                      before::rangeStatusText(m, v.low, v.high, v.rawLow, v.rawHigh, 3, "before", v.counted));
        const ModeFacts& f = modeFacts(m);
        // Only a ranged legend's title carries a placeholder, filled here with 4 destinations.
        // Every other legend must match the reference's empty name.
        const QString ranged = f.legend == LegendKind::ranged ? QString(f.legendTitle).arg(4) : QString();
        EXPECT_EQ(ranged, before::rangedMeasureName(m, 4));
        const char* other = before::otherLegendTitle(m);
        // Titles of the other legends are checked only where the reference names one.
        if (other) {
            EXPECT_STREQ(f.legendTitle, other);
        }
        EXPECT_EQ(f.legend == LegendKind::distance, m == 13 || m == 14);
        EXPECT_EQ(f.legend == LegendKind::capacity, m == 19);
        EXPECT_EQ(f.legend == LegendKind::layer_count, m == 48);
    }
}

// Writes each mode's node table to its own file in the temporary directory and compares it byte
// for byte with the reference header and rows.
TEST_F(ModeTableTest, CsvTablesAsBefore) {
    for (int m = -1; m <= kLastTried; ++m) {
        SCOPED_TRACE(m);
        const char* header = before::csvHeader(m);
        ASSERT_EQ(modeFacts(m).csv != nullptr, header != nullptr);
        const QString path = dir.filePath(QString("%1.csv").arg(m));
        // The export must succeed exactly for the modes that have a header.
        EXPECT_EQ(exportNodeTable(path, net, m), header != nullptr);
        if (!header) continue;
        QString expected;
        QTextStream out(&expected);
        out << header;
        for (const Node* n : net._nodes) before::csvRow(out, n, m);
        out.flush();
        EXPECT_EQ(readAll(path), expected);
    }
}

// Checks each mode's board layout, layer suffix, per-node export text and clustering names against
// the reference switches.
TEST_F(ModeTableTest, BoardAndExportAsBefore) {
    for (int m = -1; m <= kLastTried; ++m) {
        SCOPED_TRACE(m);
        const ModeFacts& f = modeFacts(m);
        EXPECT_EQ(fieldNumber(f.boardColumn), before::boardColumn(m));
        // A node column is shown exactly when the board is the node table.
        EXPECT_EQ(f.board == BoardTable::nodes, before::boardColumn(m) != 0);
        EXPECT_EQ(fieldNumber(f.boardElements), before::boardElements(m));
        EXPECT_EQ(f.listsRoutes(), before::listsRoutes(m));
        EXPECT_EQ(f.board == BoardTable::routes, before::routeTable(m));
        EXPECT_EQ(f.board == BoardTable::clusters, before::clusterTable(m));
        EXPECT_EQ(f.board == BoardTable::trees, m == 41 || m == 43);
        EXPECT_EQ(evaluationLayerSuffix(m), before::layerSuffix(m));
        for (const Node* n : net._nodes) EXPECT_EQ(exportNodeText(*n, m), before::exportNodeText(*n, m));
        EXPECT_EQ(QString(f.clusterMethod), before::clusteringMethod(m));
        // The button label is compared only for the clustering modes, as the reference's default
        // applies to every other mode.
        if (before::clusterTable(m)) {
            EXPECT_EQ(QString(f.clusterButton), before::clusteringButton(m));
        }
    }
}
