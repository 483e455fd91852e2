#include "value_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "node.h"

namespace {

// An unsigned key whose order is that of the values: NaN below everything, -0 equal to 0.
std::uint64_t orderKey(double v) {
    if (std::isnan(v)) return 0;
    if (v == 0.0) v = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Negative values: all bits flipped (larger magnitudes lower); others: the sign bit set.
    return (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

}  // namespace

void sortByDisplayValue(std::vector<Node*>& nodes) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The nodes lie scattered in memory: ask for later ones while this one is read.
        if (i + 16 < nodes.size()) __builtin_prefetch(&nodes[i + 16]->_value);
        keys[i] = {orderKey(nodes[i]->_value), static_cast<std::uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end());
    std::vector<Node*> sorted(nodes.size());
    for (std::size_t i = 0; i < keys.size(); ++i) sorted[i] = nodes[keys[i].second];
    nodes.swap(sorted);
}
