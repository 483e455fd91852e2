/*
 * Runs a per-origin body over origins [0, count) on several threads and combines per-block partial
 * arrays into shared totals. Workers claim blocks of kBlock origins through an atomic counter,
 * each worker with its own SearchWorkspace and partial arrays. After finishing a block, a worker
 * waits under the mutex until every earlier block is merged, then folds its partials in by sum or
 * max, so sums are grouped the same way for any thread count. A stop request sets a shared flag
 * that ends every worker and makes the call return false.
 */
#include "origin_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "progress.h"

namespace NetworkTool {
namespace {

std::atomic<int> g_threads{0};

// Origins per block: fixed, so that sums are grouped the same way for every thread count.
constexpr int kBlock = 16;

}  // namespace

void setMeasureThreadCount(int threads) {
    // Negative requests are clamped to 0, which selects one thread per core.
    g_threads.store(std::max(0, threads));
}

int measureThreadCount() {
    const int t = g_threads.load();
    if (t > 0) return t;
    const unsigned hw = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0 when the count is unknown; one thread is used then.
    return hw > 0 ? static_cast<int>(hw) : 1;
}

bool runOrigins(const SearchGraph& graph, int count, Progress* progress,
                const std::vector<OriginTotal>& totals,
                const std::function<void(SearchWorkspace&, int, double* const*)>& body) {
    if (count <= 0) return !stopRequested(progress);
    const int blocks = (count + kBlock - 1) / kBlock;
    // There are never more threads than blocks: count = 40 gives (40 + 15) / 16 = 3 blocks, so at
    // most 3 threads even on 8 cores.
    const int threads = std::max(1, std::min(measureThreadCount(), blocks));

    std::atomic<int> nextBlock{0};
    std::atomic<int> done{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable merged;
    int mergedBlocks = 0;

    auto worker = [&]() {
        SearchWorkspace ws(graph.size());
        std::vector<std::vector<double>> partials(totals.size());
        std::vector<double*> heads(totals.size());
        for (size_t j = 0; j < totals.size(); ++j) {
            partials[j].resize(totals[j].values->size());
            heads[j] = partials[j].data();
        }
        for (;;) {
            const int b = nextBlock.fetch_add(1);
            if (b >= blocks || stopped.load()) break;
            for (size_t j = 0; j < totals.size(); ++j)
                std::fill(partials[j].begin(), partials[j].end(), totals[j].init);
            const int end = std::min(count, (b + 1) * kBlock);
            for (int k = b * kBlock; k < end; ++k) {
                if (stopRequested(progress)) {
                    stopped.store(true);
                    break;
                }
                body(ws, k, heads.data());
                const int d = done.fetch_add(1) + 1;
                // d counts origins finished by all threads together, so the 20th of 40 reports 50
                // whichever thread ran it.
                setProgress(progress, 100.0 * d / count);
            }
            if (totals.empty()) {
                if (stopped.load()) break;
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex);
            // Blocks are claimed in rising order, so the wait for block b depends only on lower
            // blocks held by other running threads. The stop flag also releases the wait.
            merged.wait(lock, [&] { return mergedBlocks == b || stopped.load(); });
            if (stopped.load()) {
                // Wakes the threads parked in the wait above, so they see the stop and leave.
                merged.notify_all();
                break;
            }
            for (size_t j = 0; j < totals.size(); ++j) {
                std::vector<double>& total = *totals[j].values;
                const std::vector<double>& partial = partials[j];
                if (totals[j].combine == Combine::Sum) {
                    for (size_t v = 0; v < total.size(); ++v) total[v] += partial[v];
                } else {
                    for (size_t v = 0; v < total.size(); ++v) total[v] = std::max(total[v], partial[v]);
                }
            }
            ++mergedBlocks;
            merged.notify_all();
        }
    };

    if (threads == 1) {
        worker();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(static_cast<size_t>(threads));
        for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
        for (auto& th : pool) th.join();
    }
    // False when a worker saw a stop, or when one was requested after the last origin.
    return !stopped.load() && !stopRequested(progress);
}

}  // namespace NetworkTool
