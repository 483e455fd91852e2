/*
 * Builds a clock-seeded RandomSource from the millisecond part of the current time.
 */
#include "random_source.h"

#include <QTime>

RandomSource RandomSource::fromClock() {
    // msec() gives 0 to 999, so at most 1000 distinct seeds can arise.
    return RandomSource(static_cast<std::uint32_t>(QTime::currentTime().msec()));
}
