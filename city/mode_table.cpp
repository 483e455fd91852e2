/*
 * Builds at compile time one ModeFacts row per mode, placed at the mode's value, and answers
 * lookups from that table. buildModes starts every row empty with only its mode set, then fills
 * the rows through chained setters: the slot and evaluated flag a measure owns, its raw node
 * field, its status and legend texts, its CSV table, its board and its export suffix. A
 * static_assert proves each row sits at its value. modeFacts returns an empty row for any mode
 * outside the table, and exportNodeTable hands the row's table to the CSV export.
 */
#include "mode_table.h"

#include <array>

#include "evaluation_slot.h"

namespace {

using NetworkTool::CsvColumn;
using NetworkTool::CsvTable;

// A column that reads an evaluation slot; the other columns name a node field alone.
constexpr CsvColumn slotColumn(int slot) {
    return {CsvColumn::slot, slot};
}

// The node tables of the CSV export.
constexpr CsvColumn kBetweennessColumns[] = {{CsvColumn::pass_count}, slotColumn(eval_betweenness)};
// The count argument is the number of columns, matching the names after id in the header: 2 here.
constexpr CsvTable kBetweennessCsv{"id,passcount,betweenness,\n", kBetweennessColumns, 2};
constexpr CsvColumn kDegreeColumns[] = {{CsvColumn::degree}, slotColumn(eval_degree)};
constexpr CsvTable kDegreeCsv{"id,connections,degree,\n", kDegreeColumns, 2};
constexpr CsvColumn kPagerankColumns[] = {{CsvColumn::pagerank}, slotColumn(eval_pagerank)};
constexpr CsvTable kPagerankCsv{"id,PR,pagerank,\n", kPagerankColumns, 2};
constexpr CsvColumn kMinisumToComeColumns[] = {{CsvColumn::sum_distance}, slotColumn(eval_minisum_to_come)};
constexpr CsvTable kMinisumToComeCsv{"id,sum distance,minisum(to come),\n", kMinisumToComeColumns, 2};
constexpr CsvColumn kMinisumToGoColumns[] = {{CsvColumn::sum_distance}, slotColumn(eval_minisum_to_go)};
constexpr CsvTable kMinisumToGoCsv{"id,sum distance,minisum(to go),\n", kMinisumToGoColumns, 2};
constexpr CsvColumn kMinimaxToComeColumns[] = {{CsvColumn::max_distance}, slotColumn(eval_minimax_to_come)};
constexpr CsvTable kMinimaxToComeCsv{"id,furthest distance,minimax(to come),\n", kMinimaxToComeColumns, 2};
constexpr CsvColumn kMinimaxToGoColumns[] = {{CsvColumn::max_distance}, slotColumn(eval_minimax_to_go)};
constexpr CsvTable kMinimaxToGoCsv{"id,furthest,minimax(to go),\n", kMinimaxToGoColumns, 2};
constexpr CsvColumn kCostColumns[] = {{CsvColumn::distance}};
// Cost exports only the distance, with no slot column.
constexpr CsvTable kCostCsv{"id,cost,\n", kCostColumns, 1};
constexpr CsvColumn kAllColumns[] = {
    {CsvColumn::degree},       slotColumn(eval_minisum_to_come), {CsvColumn::sum_distance},
    slotColumn(eval_minisum_to_go), slotColumn(eval_minimax_to_come), slotColumn(eval_minimax_to_go),
    {CsvColumn::max_distance}, slotColumn(eval_betweenness),     slotColumn(eval_pagerank)};
// The nine header names after id follow the nine columns in order. The raw columns read the shared
// node fields as they stand at export time.
constexpr CsvTable kAllCsv{"id,degeree,minisum(to come),minisum(to come(m)),minisum(to go),minimax(to come),"
                           "minimax(to go),minimax(to go(m)),betweenness,pagerank,\n",
                           kAllColumns, 9};

// The status texts the measures share.
constexpr const char* kBetweennessText = "Betweenness Centrality %1 ~ %2 (%3 ~ %4 count(s))";
// One title and one text are shared by every betweenness row, so they stay alike.
constexpr const char* kBetweennessTitle = "Betweenness Centrality";

using Modes = std::array<ModeFacts, kModeCount>;

// Everything below runs at compile time, and each row not touched keeps its empty defaults.
constexpr Modes buildModes() {
    Modes m{};
    // The mode is set on every row before any setter, so rowsInOrder can check the placement.
    for (int i = 0; i < kModeCount; ++i) m[i].mode = i;
    const auto R = RangeText::range_and_raw;
    const auto ranged = LegendKind::ranged;
    const auto nodes = BoardTable::nodes;

    // The whole-network measures.
    m[mode_betweenness]
        .measure(eval_betweenness, eval_betweenness, evaluated_betweenness)
        .raw(NodeField::pass_count)
        .status(R, kBetweennessText)
        .legendOf(ranged, kBetweennessTitle)
        .table(&kBetweennessCsv)
        .boardOf(nodes, NodeField::pass_count)
        .exported("_betweenness", ExportText::pass_count);
    // This row has no measure, raw field or legend: it writes no slot and owns no flag, but prints
    // and exports like betweenness.
    m[mode_betweenness_single_path]
        .status(R, kBetweennessText)
        .table(&kBetweennessCsv)
        .boardOf(nodes, NodeField::pass_count)
        .exported("_betweenness", ExportText::pass_count);
    // With -1 as its flag, degree is never shown from stored values. Since its slot is its own,
    // flagsOverwrittenBy never clears another flag for it.
    m[mode_degree]
        .measure(eval_degree, eval_degree, -1)
        .raw(NodeField::degree)
        .status(R, "Degree Centrality %1 ~ %2 (%3 ~ %4)")
        .legendOf(ranged, "Degree Centrality")
        .table(&kDegreeCsv)
        .boardOf(nodes, NodeField::degree)
        .exported("_degree", ExportText::degree);
    m[mode_pagerank]
        .measure(eval_pagerank, eval_pagerank, evaluated_pagerank)
        .raw(NodeField::pagerank)
        .status(R, "Page Rank %1 ~ %2 (%3 ~ %4)")
        .legendOf(ranged, "Page Rank")
        .table(&kPagerankCsv)
        .exported("_pagerank", ExportText::pagerank);
    m[mode_minisum_to_come]
        .measure(eval_minisum_to_come, eval_minisum_to_come, evaluated_minisum_to_come)
        .raw(NodeField::sum_distance)
        .status(R, "Closeness Centrality(to come) %1 ~ %2 (%3 ~ %4 km)", 1000.0)
        .legendOf(ranged, "Closeness Centrality(to come)")
        .table(&kMinisumToComeCsv)
        .boardOf(nodes, NodeField::sum_distance)
        .exported("_minisum", ExportText::sum_km);
    m[mode_minisum_to_go]
        .measure(eval_minisum_to_go, eval_minisum_to_go, evaluated_minisum_to_go)
        .raw(NodeField::sum_distance)
        .status(R, "Closeness Centrality(to go) %1 ~ %2 (%3 ~ %4 km)", 1000.0)
        .legendOf(ranged, "Closeness Centrality(to go)")
        .table(&kMinisumToGoCsv)
        .boardOf(nodes, NodeField::sum_distance)
        .exported("_minisum", ExportText::sum_km);
    m[mode_minimax_to_come]
        .measure(eval_minimax_to_come, eval_minimax_to_come, evaluated_minimax_to_come)
        .raw(NodeField::max_distance)
        .status(R, "Mini Max(to come) %1 ~ %2 (%3 ~ %4 m)")
        .legendOf(ranged, "Mini Max(to come)")
        .table(&kMinimaxToComeCsv)
        .boardOf(nodes, NodeField::max_distance)
        .exported("_minimax", ExportText::max_km);
    m[mode_minimax_to_go]
        .measure(eval_minimax_to_go, eval_minimax_to_go, evaluated_minimax_to_go)
        .raw(NodeField::max_distance)
        .status(R, "Mini Max(to go) %1 ~ %2 (%3 ~ %4 m)")
        .legendOf(ranged, "Mini Max(to go)")
        .table(&kMinimaxToGoCsv)
        .boardOf(nodes, NodeField::max_distance)
        .exported("_minimax", ExportText::max_km);
    // The four whole-network distance measures are marked as closeness after their rows are built.
    for (int s : {mode_minisum_to_come, mode_minisum_to_go, mode_minimax_to_come, mode_minimax_to_go})
        m[s].closeness = true;

    // Spheres.
    m[mode_sphere_to_come].status(RangeText::fixed, "spheres to come");
    m[mode_spheres_layer_to_come].status(RangeText::fixed, "spheres to come");
    m[mode_sphere_to_go].status(RangeText::fixed, "spheres to go");
    m[mode_spheres_layer_to_go].status(RangeText::fixed, "spheres to go");

    // Distances from the root.
    for (int c : {mode_cost_alt, mode_cost}) {
        m[c].distanceRange = true;
        m[c].legendOf(LegendKind::distance, "distance").table(&kCostCsv).exported("_cost", ExportText::cost_minutes);
    }

    // Routes.
    m[mode_shortestpath_complex].boardOf(BoardTable::routes).exported("_cost", ExportText::cost_minutes);
    // keepsRoutes is set on the row the exported call returns, so both setters apply to the same
    // row.
    m[mode_shortestpath_complex_add].exported("_cost", ExportText::cost_minutes).keepsRoutes = true;
    m[mode_shortestpath_furthest].boardOf(BoardTable::routes);
    for (int r : {mode_shortestpath_layer_o_d, mode_shortestpath_layer_o, mode_shortestpath_layer_d})
        m[r].boardOf(BoardTable::routes);
    m[mode_shortestpath_simple].boardOf(BoardTable::routes).keepsRoutes = true;
    m[mode_return_path].keepsRoutes = true;
    m[mode_MST].boardOf(BoardTable::trees);
    m[mode_fullgraph].boardOf(BoardTable::trees);

    m[mode_parking_capacity]
        .legendOf(LegendKind::capacity, "parking capacity")
        .exported("_carparking_capacity", ExportText::whole_weight);

    // Betweenness toward the target writes the betweenness slot as the all-pairs form does: its range
    // is its own, not the one stored by the measure before it.
    m[mode_betweenness_to_destination]
        .measure(eval_betweenness, eval_betweenness, -1)
        .raw(NodeField::pass_count)
        .status(R, kBetweennessText)
        .legendOf(ranged, kBetweennessTitle)
        .table(&kBetweennessCsv)
        .boardOf(nodes, NodeField::pass_count)
        .exported("_betweenness", ExportText::pass_count);
    m[mode_betweenness_to_destination_single]
        .measure(eval_betweenness, eval_betweenness, -1)
        .raw(NodeField::pass_count)
        .status(R, kBetweennessText)
        .legendOf(ranged, kBetweennessTitle)
        .table(&kBetweennessCsv)
        .boardOf(nodes, NodeField::pass_count)
        .exported("_betweenness", ExportText::whole_pass_count);
    // Unlike the two rows above, it has -1 as its first argument and no raw field, status or
    // legend.
    m[mode_betweenness_to_destinations]
        .measure(-1, eval_betweenness, -1)
        .table(&kBetweennessCsv)
        .boardOf(nodes, NodeField::pass_count)
        .exported("_betweenness", ExportText::pass_count);

    // The closeness of picked nodes: from them in the "to go" slot, toward them in the "to come" one;
    // both directions of the mini-max in the "to go" slot.
    m[mode_minisum_from_o]
        .measure(eval_minisum_to_go, eval_minisum_to_go, -1)
        .raw(NodeField::sum_distance)
        .status(R, "Closeness Centrality(to come from %5 node(s) ) %1 ~ %2 (%3 ~ %4 km)", 1000.0)
        .legendOf(ranged, "Closeness Centrality(to come from %1 node(s) )")
        .table(&kMinisumToGoCsv)
        .boardOf(nodes, NodeField::sum_distance);
    m[mode_minisum_to_d]
        .measure(eval_minisum_to_come, eval_minisum_to_come, -1)
        .raw(NodeField::sum_distance)
        .status(R, "Closeness Centrality(to go to %5 node(s) ) %1 ~ %2 (%3 ~ %4 km)", 1000.0)
        .legendOf(ranged, "Closeness Centrality(to go to %1 node(s) )")
        .boardOf(nodes, NodeField::sum_distance);
    // This row and mode_minimax_to_go_destinations write the same slot, so either one clears
    // evaluated_minimax_to_go.
    m[mode_minimax_to_come_origins]
        .measure(eval_minimax_to_go, eval_minimax_to_go, -1)
        .raw(NodeField::max_distance)
        .status(R, "Mini Max(to come from %5 node(s)) %1 ~ %2 (%3 ~ %4 m)")
        .legendOf(ranged, "Mini Max(to come from %1 node(s))")
        .boardOf(nodes, NodeField::max_distance);
    m[mode_minimax_to_go_destinations]
        .measure(eval_minimax_to_go, eval_minimax_to_go, -1)
        .raw(NodeField::max_distance)
        .status(R, "Mini Max(to go to %5 node(s)) %1 ~ %2 (%3 ~ %4 m)")
        .legendOf(ranged, "Mini Max(to go to %1 node(s))")
        .table(&kMinimaxToGoCsv)
        .boardOf(nodes, NodeField::max_distance);
    for (int s : {mode_minisum_from_o, mode_minisum_to_d, mode_minimax_to_come_origins,
                  mode_minimax_to_go_destinations})
        m[s].closeness = true;

    // The gravity values have no slot: they are left as they are.
    m[mode_gravity].status(RangeText::range, "gravity %1 ~ %2");

    m[mode_kmeans_network].clustering("k-means (network)", "k_means (network)");
    m[mode_kmeans_euclid].clustering("k-means (euclid)", "k_means (Euclid)");
    m[mode_kmeanspp_network].clustering("k-means++ (network)", "k_means++ (network)");
    m[mode_ward_network].clustering("ward method (netowrk)", "ward method (network)");
    m[mode_ward_euclid].clustering("ward method (euclid)", "ward method (Euclid)");
    m[mode_ward_kmeans].clustering("ward method -> kmeans", "custom method (k+w)");
    // The loop relies on the clustering modes being consecutive values from mode_kmeans_network to
    // mode_ward_kmeans.
    for (int c = mode_kmeans_network; c <= mode_ward_kmeans; ++c) m[c].boardOf(BoardTable::clusters);

    // The walkers' normalised pass counts go into the betweenness slot.
    m[mode_agents].measure(-1, eval_betweenness, -1).exported("_betweenness", ExportText::pass_count).keepsRoutes =
        true;

    // The measures between element layers.
    m[mode_betweeness_layer_o_d]
        .legendOf(LegendKind::layer_count, "pass count layer origin(s) to layer destination(s)")
        .boardOf(nodes, NodeField::pass_count, NodeField::pass_count)
        .exported("_betweenness", ExportText::pass_count);
    // The three layer closeness modes share a board and an export, with sum_distance given for
    // both of the board's fields.
    for (int l : {mode_minisum_layer_o_d, mode_minisum_layer_o, mode_minisum_layer_d})
        m[l].boardOf(nodes, NodeField::sum_distance, NodeField::sum_distance).exported("_minisum", ExportText::sum_km);

    // All evaluations only sets the nine-column table, with no slot, flag or status.
    m[mode_all_evaluations].table(&kAllCsv);
    return m;
}

constexpr Modes kModes = buildModes();

// Fails the build if any row's mode differs from its index.
constexpr bool rowsInOrder() {
    for (int i = 0; i < kModeCount; ++i)
        if (kModes[i].mode != i) return false;
    return true;
}
static_assert(rowsInOrder(), "the row of a mode is at its value");

// The empty row returned for any mode outside the table.
const ModeFacts kNoMode{};

}  // namespace

const ModeFacts& modeFacts(int mode) {
    // Mode -1 or kModeCount gets kNoMode rather than an out-of-range read.
    return mode >= 0 && mode < kModeCount ? kModes[mode] : kNoMode;
}

bool exportNodeTable(QString filename, cNetwork& network, int mode, QString* why) {
    // A mode whose row set no table passes the row's default table pointer to csvExport.
    return NetworkTool::csvExport(filename, network, mode, modeFacts(mode).csv, why);
}
