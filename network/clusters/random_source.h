#pragma once

#include <cstdint>
#include <random>

// A seedable source of random integers for the clustering draws. A fixed seed repeats every draw;
// fromClock() seeds from the milliseconds of the current time, as the interactive jobs do.
class RandomSource {
public:
    explicit RandomSource(std::uint32_t seed) : _engine(seed) {}
    static RandomSource fromClock();

    // A draw in 0 .. max().
    std::uint32_t next() { return static_cast<std::uint32_t>(_engine()); }
    static constexpr std::uint32_t max() { return 0xFFFFFFFFu; }
    // A draw in [0, 1): next() scaled by max() + 1.
    double unit() { return next() / (static_cast<double>(max()) + 1.0); }
    // A draw in 0 .. n − 1 (n ≥ 1): next() modulo n.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::mt19937 _engine;
};
