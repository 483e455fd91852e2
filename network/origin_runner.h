#pragma once

#include <functional>
#include <vector>

#include "search_graph.h"

class Progress;

namespace NetworkTool {

// Threads used by the measures that search from every origin; 0 (the default) means one per core.
void setMeasureThreadCount(int threads);
int measureThreadCount();

// How the partial results of blocks of origins are combined into the total.
enum class Combine { Sum, Max };

// Runs body(workspace, k, partial) for every origin k in [0, count) on the measure threads, each
// thread with its own SearchWorkspace. The origins are cut into blocks of a fixed size; each block
// gets a partial array (total.size() values, starting at `init`) that is combined into `total` in
// block order, so the result does not depend on the number of threads. The body may also write
// per-origin results to storage of its own (one slot per origin). Progress is written after every
// origin as the share of origins done. Returns false, leaving `total` half-combined, when a stop was
// requested.
bool runOrigins(const SearchGraph& graph, int count, Progress* progress, double init, Combine combine,
                const std::function<void(SearchWorkspace&, int, double*)>& body, std::vector<double>& total);

}  // namespace NetworkTool
