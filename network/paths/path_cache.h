#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include "creation_order.h"
#include "route.h"

// Node lists compared element by element in creation order (a prefix before the longer list), so that
// maps keyed by them iterate the same way in every run.
struct NodeListOrder {
    bool operator()(const std::vector<Node*>& a, const std::vector<Node*>& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), NodeOrder());
    }
};

// The path cache: the routes found between a pair of nodes, keyed by [from, to]. Its routes point
// into the network and must be emptied with it.
using PathCache = std::map<std::vector<Node*>, std::vector<Route>, NodeListOrder>;
