/*
 * Checks sortByDisplayValue in two ways. A fixed set of special values must come out in a
 * written-out order. 5000 random values must match a stable sort by nodeValueLess. Together these
 * pin down where NaN goes and that equal values keep their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "evaluation_range.h"
#include "node.h"
#include "value_order.h"

namespace {

// Owns the nodes; list holds the raw pointers that get reordered. Each node's id is its insertion
// index, so ids() reads the sorted order back.
struct Nodes {
    std::vector<std::unique_ptr<Node>> owned;
    std::vector<Node*> list;
    void add(double value) {
        owned.push_back(std::make_unique<Node>(static_cast<int>(owned.size()), Point3d(0, 0, 0), 0));
        owned.back()->_value = value;
        list.push_back(owned.back().get());
    }
};

// The positions (ids) of the sorted nodes.
std::vector<int> ids(const std::vector<Node*>& nodes) {
    std::vector<int> out;
    for (const Node* n : nodes) out.push_back(n->_id);
    return out;
}

}  // namespace

TEST(ValueOrder, NaNFirstThenAscendingWithEqualValuesInTheirOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    Nodes n;
    // id:     0    1     2    3     4      5     6    7     8    9
    for (double v : {0.5, nan, -0.0, 0.0, -inf, inf, nan, -2.0, 0.5, DBL_MAX}) n.add(v);
    sortByDisplayValue(n.list);
    // -0 and 0 are equal values and keep their order, as do the two NaN and the two 0.5.
    EXPECT_EQ(ids(n.list), (std::vector<int>{1, 6, 4, 7, 2, 3, 0, 8, 9, 5}));
    EXPECT_TRUE(std::is_sorted(n.list.begin(), n.list.end(), nodeValueLess));
}

TEST(ValueOrder, AgreesWithTheNodeOrderOnManyValues) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, 40);
    Nodes n;
    for (int i = 0; i < 5000; ++i) {
        // A k of 0 gives NaN, 1 the smallest subnormal, and 2 to 40 give -4.5 up to 5 in quarter
        // steps, so each value appears about 120 times.
        const int k = pick(rng);
        // Many ties, a few NaN, negative and subnormal values.
        n.add(k == 0 ? std::nan("") : k == 1 ? 4.9e-324 : (k - 20) * 0.25);
    }
    std::vector<Node*> expected = n.list;
    std::stable_sort(expected.begin(), expected.end(), nodeValueLess);
    sortByDisplayValue(n.list);
    EXPECT_EQ(ids(n.list), ids(expected));
    // An empty list must be accepted and stay empty.
    std::vector<Node*> none;
    sortByDisplayValue(none);
    EXPECT_TRUE(none.empty());
}
