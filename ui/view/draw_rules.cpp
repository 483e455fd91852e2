/*
 * Pure functions of their arguments with no shared state, so the drawing code can apply them to
 * each node or edge in any order.
 */
#include "draw_rules.h"

#include <algorithm>
#include <cmath>

#include "edge.h"
#include "heat_color.h"

bool nodeShownByFilter(double value, double filter) {
    // A filter of 0.5 shows values in (0.475, 0.5].
    return filter == 1.0 || (filter - 0.025 < value && value <= filter);
}

bool nodeDrawnByRank(int i, int count, int topN, bool shownByFilter) {
    if (!shownByFilter) return false;
    if (topN == 0) return true;
    // Counts from the top: with 200 nodes and topN 102, i > 98 keeps indices 99 to 199, which is
    // 101 nodes.
    if (topN > 99) return i > count - topN;
    // With 10 nodes and topN 3, only i == 7 is drawn, the third highest.
    if (topN >= 1) return i == count - topN;
    return false;  // a negative rank shows nothing
}

void nodeRampColour(double value, double& r, double& g, double& b) {
    if (value < 0.0) {
        r = g = b = 0.0;
        return;
    }
    heatColorF(value, r, g, b);
}

double nodeDiscRadius(double value, double circleScale, bool fixedSize) {
    if (fixedSize) return circleScale;
    const double t = std::isfinite(value) ? std::max(value, 0.0) : 0.0;
    // The float 0.3 widened to double is not exactly 0.3, so value 0 with scale 2 gives about 0.6.
    return (t + static_cast<double>(0.3f)) * circleScale;
}

int paletteIndex(long long id, std::size_t paletteSize) {
    if (id < 0 || paletteSize == 0) return -1;
    // With a palette of 17 entries, id 20 maps to entry 3.
    return static_cast<int>(static_cast<unsigned long long>(id) % paletteSize);
}

double edgeSlope(const Edge& e) {
    double cost = -1.0;
    if (e._cost_ab < kBlockedCost) cost = e._cost_ab;
    // Takes the larger of the open directions; if both are blocked, cost stays -1 and the slope is
    // 0.
    if (e._cost_ba < kBlockedCost) cost = std::max(cost, e._cost_ba);
    if (cost < 0.0 || !(e._length > 0.0)) return 0.0;
    // Cost 13 over length 10 gives (1.3 - 1) / 0.3 = 1.
    return (cost / e._length - 1.0) / 0.3;
}

float forceLineWidth(double magnitude) {
    const float w = static_cast<float>(magnitude * 5.0);
    return std::isfinite(w) && w >= 1.0f ? w : 1.0f;
}
