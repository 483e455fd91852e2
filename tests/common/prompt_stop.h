#pragma once
// Whether a stop was served promptly, judged by what the job did after the request (StopWatch): the
// worker thread spent at most `cpuBudgetMs` of CPU time before it ended, and the job's threads
// together at most that much per core. A busy or sanitized machine stretches the wall time, which
// is only reported: the record is printed either way. Use:
// EXPECT_TRUE(servedPromptly(watch.stop([&] { city.stopJob(); })));

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "common/stop_watch.h"

inline ::testing::AssertionResult servedPromptly(const StopRecord& r, double cpuBudgetMs = kStopCpuBudgetMs) {
    std::printf("stop: %s\n", r.describe().c_str());
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    if (!r.watched) return ::testing::AssertionFailure() << "the watch was made after the job began";
    if (!r.ended) return ::testing::AssertionFailure() << "the job did not end: " << r.describe();
    if (r.workerCpuMs > cpuBudgetMs)
        return ::testing::AssertionFailure()
               << "the worker went on for more than " << cpuBudgetMs << " ms of CPU time: " << r.describe();
    if (r.processCpuMs > cpuBudgetMs * cores)
        return ::testing::AssertionFailure() << "the job's threads went on for more than " << cpuBudgetMs
                                             << " ms of CPU time per core: " << r.describe();
    return ::testing::AssertionSuccess() << r.describe();
}
