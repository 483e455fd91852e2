#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "search_graph.h"

class Progress;

namespace NetworkTool {

// Threads used by the measures that search from every origin; 0 (the default) means one per core.
void setMeasureThreadCount(int threads);
int measureThreadCount();

// Runs worker(t) for every t in [0, threads), each on a thread of its own, and returns when all have
// ended; a single worker runs on the calling thread.
template <class Worker>
void runWorkers(int threads, const Worker& worker) {
    if (threads == 1) {
        worker(0);
        return;
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker, t);
    for (std::thread& th : pool) th.join();
}

// Origins per block (see runOrigins): fixed, so that sums are grouped the same way for every thread
// count.
constexpr int kOriginBlock = 16;

// How the partial results of blocks of origins are combined into the total.
enum class Combine { Sum, Max };

// A result array that the blocks of origins fold into: each block works on a partial array of the
// same size, starting at `init`, that is folded into `values` by `combine`.
struct OriginTotal {
    std::vector<double>* values;
    double init;
    Combine combine;
};

// Runs body(workspace, k, partials) for every origin k in [0, count) on the measure threads, each
// thread with its own SearchWorkspace; partials[j] is the block's partial array of totals[j]. The
// origins are cut into blocks of a fixed size whose partial arrays are folded into the totals in block
// order, so the result does not depend on the number of threads. Progress is written after every
// origin as the share of origins done. Returns false, leaving the totals half-combined, when a stop
// was requested.
bool runOrigins(const SearchGraph& graph, int count, Progress* progress,
                const std::vector<OriginTotal>& totals,
                const std::function<void(SearchWorkspace&, int, double* const*)>& body);

}  // namespace NetworkTool
