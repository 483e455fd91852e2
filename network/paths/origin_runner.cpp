/*
 * Runs a per-origin body over origins [0, count) on several threads and folds per-block partial
 * arrays into shared totals in block order. A worker that finishes a block out of turn parks its
 * partials in `pending` instead of waiting. Whichever thread completes the next block in order
 * then folds every consecutive parked block. The number of parked blocks is capped at maxPending;
 * a worker waits for room before claiming a new block. Folded partial sets go to `spare` for
 * reuse. A stop sets a shared flag that ends every worker.
 */
#include "origin_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "progress.h"

namespace NetworkTool {
namespace {

std::atomic<int> g_threads{0};

constexpr int kBlock = kOriginBlock;

}  // namespace

void setMeasureThreadCount(int threads) {
    g_threads.store(std::max(0, threads));
}

int measureThreadCount() {
    const int t = g_threads.load();
    if (t > 0) return t;
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? static_cast<int>(hw) : 1;
}

bool runOrigins(const SearchGraph& graph, int count, Progress* progress,
                const std::vector<OriginTotal>& totals,
                const std::function<void(SearchWorkspace&, int, double* const*)>& body) {
    // With no origins nothing runs and the totals are untouched; the result only reports a pending
    // stop request.
    if (count <= 0) return !stopRequested(progress);
    const int blocks = (count + kBlock - 1) / kBlock;
    const int threads = std::max(1, std::min(measureThreadCount(), blocks));
    // Finished blocks wait for their turn to be folded in without holding up their thread, up to
    // this many; beyond it a thread waits before it starts another block.
    const std::size_t maxPending = static_cast<std::size_t>(2 * threads);

    using Partials = std::vector<std::vector<double>>;
    std::atomic<int> nextBlock{0};
    std::atomic<int> done{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable room;
    int mergedBlocks = 0;
    std::map<int, Partials> pending;  // finished blocks not yet folded in, by block number
    std::vector<Partials> spare;      // partial arrays to reuse

    // Sum adds element by element and Max keeps the larger value. Each partial has the size of its
    // total's values, set when the worker sized its set.
    auto fold = [&](const Partials& partials) {
        for (size_t j = 0; j < totals.size(); ++j) {
            std::vector<double>& total = *totals[j].values;
            const std::vector<double>& partial = partials[j];
            if (totals[j].combine == Combine::Sum) {
                for (size_t v = 0; v < total.size(); ++v) total[v] += partial[v];
            } else {
                for (size_t v = 0; v < total.size(); ++v) total[v] = std::max(total[v], partial[v]);
            }
        }
    };

    auto worker = [&]() {
        SearchWorkspace ws(graph.size());
        Partials partials;
        std::vector<double*> heads(totals.size());
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Waiting here, before a block is claimed, keeps the parked blocks below
                // maxPending; a stop also releases the wait. Taking a spare set saves reallocating
                // one.
                room.wait(lock, [&] { return pending.size() < maxPending || stopped.load(); });
                if (partials.empty() && !spare.empty()) {
                    partials = std::move(spare.back());
                    spare.pop_back();
                }
            }
            const int b = nextBlock.fetch_add(1);
            if (b >= blocks || stopped.load()) break;
            // The set is empty after the previous block's set was parked in pending and no spare
            // was free; a fresh set is then sized to the totals.
            if (partials.size() != totals.size()) {
                partials.resize(totals.size());
                for (size_t j = 0; j < totals.size(); ++j) partials[j].resize(totals[j].values->size());
            }
            for (size_t j = 0; j < totals.size(); ++j) {
                std::fill(partials[j].begin(), partials[j].end(), totals[j].init);
                // heads is refreshed for every block because the partial set, and so its data
                // pointers, may change between blocks.
                heads[j] = partials[j].data();
            }
            const int end = std::min(count, (b + 1) * kBlock);
            for (int k = b * kBlock; k < end; ++k) {
                if (stopRequested(progress)) {
                    stopped.store(true);
                    break;
                }
                body(ws, k, heads.data());
                const int d = done.fetch_add(1) + 1;
                setProgress(progress, 100.0 * d / count);
            }
            // The lock stays held through the folding below, so at most one thread folds into the
            // totals at a time.
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped.load()) {
                room.notify_all();
                break;
            }
            if (totals.empty()) continue;
            // Fold in every block whose turn has come, in block order.
            pending.emplace(b, std::move(partials));
            partials.clear();
            // Example: with mergedBlocks = 1 and blocks 2 and 3 parked, finishing block 1 folds
            // blocks 1, 2 and 3 and leaves mergedBlocks = 4. A gap in the block numbers ends the
            // loop.
            for (auto it = pending.begin(); it != pending.end() && it->first == mergedBlocks;
                 it = pending.begin()) {
                fold(it->second);
                spare.push_back(std::move(it->second));
                pending.erase(it);
                ++mergedBlocks;
            }
            // Parking and folding changed the size of pending, so threads waiting for room are
            // woken.
            room.notify_all();
        }
    };

    runWorkers(threads, [&](int) { worker(); });
    return !stopped.load() && !stopRequested(progress);
}

}  // namespace NetworkTool
