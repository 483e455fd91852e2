#pragma once

#include <cstddef>

class Edge;

// The rules of what the network drawing shows and in which colour, free of OpenGL.

// Half of DBL_MAX: a directional cost at or above it means that direction is blocked.
constexpr double kBlockedCost = 8.988465674311579e307;

// The node value window: everything when filter is exactly 1, otherwise filter - 0.025 < value <= filter.
bool nodeShownByFilter(double value, double filter);

// The rank rule over the nodes sorted ascending by value (index i of count): topN 0 draws every node
// the filter shows; above 99 the topN - 1 highest; 1 to 99 exactly the topN-th highest.
bool nodeDrawnByRank(int i, int count, int topN, bool shownByFilter);

// The node ramp: the heat colour of values from 0 up (NaN included), black for negative values.
void nodeRampColour(double value, double& r, double& g, double& b);

// Disc radius factor of a node: circleScale when the size is fixed, else (value + 0.3) x circleScale
// with negative and non-finite values taken as 0 (so marked nodes stay visible).
double nodeDiscRadius(double value, double circleScale, bool fixedSize);

// The palette entry of a type or group id: ids past the end wrap around, negative ids have none (-1).
int paletteIndex(long long id, std::size_t paletteSize);

// The slope measure of an edge for the slope colour mode: (larger open direction cost / length - 1)
// / 0.3. A blocked direction does not count; 0 when no direction is open or the length is not positive.
double edgeSlope(const Edge& e);

// Line width of a force arrow: magnitude x 5, at least 1 (also for NaN and infinite magnitudes).
float forceLineWidth(double magnitude);
