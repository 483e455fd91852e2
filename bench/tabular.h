#pragma once

// The table of a benchmark program: its registered benchmarks run with their counters as columns.

#include <benchmark/benchmark.h>

#include <vector>

// Runs the registered benchmarks with their counters as columns: one table, a row per benchmark.
inline void runTabular(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char tabular[] = "--benchmark_counters_tabular=true";
    args.insert(args.begin() + 1, tabular);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
