#pragma once

#include <cstdint>

#include "aabox.h"

// The largest number of points a value grid (and each of its contour and kriging grids) may have:
// 512 x 512. The automatic cell size keeps grids far below it; a larger grid comes only from a bad
// box or unit.
constexpr std::int64_t kMaxGridPoints = 512 * 512;

// Points per row and rows of a grid over the box's x and z extent with the given spacing:
// ceil(extent / unit) + 1 each. False, with both counts 0, when the box is not finite, its minimum
// lies above its maximum, the unit is not a positive finite number, or the grid would have more than
// kMaxGridPoints points.
bool gridPointCounts(const gmtl::AABoxd& box, double unit, int& nx, int& nz);
