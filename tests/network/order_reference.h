#pragma once

// Reference visiting orders for the routing tests: every order of the points tried, depth first, from
// a fixed start to a fixed end (or none), with optional "must come after" constraints. With pruning,
// a branch that already costs at least the best complete order is cut (leg costs are not negative),
// which keeps 10 to 12 points quick; without it every order is summed in full.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "edge.h"
#include "graph_fixture.h"
#include "network.h"
#include "routing.h"

struct ReferenceTable {
    std::vector<double> fromStart;             // start → i
    std::vector<std::vector<double>> between;  // i → j
    std::vector<double> toEnd;                 // i → end (0 for a path that ends at its last point)
    std::vector<std::vector<int>> before;      // before[j]: points that must come before j
};

struct ReferenceOrder {
    double cost = std::numeric_limits<double>::infinity();
    std::vector<int> order;
};

inline ReferenceOrder cheapestOrderReference(const ReferenceTable& t, bool prune) {
    const int n = static_cast<int>(t.fromStart.size());
    ReferenceOrder best;
    std::vector<int> path;
    std::vector<char> used(static_cast<std::size_t>(n), 0);
    // With pruning, each point still to visit costs at least its cheapest way in.
    std::vector<double> cheapestIn(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
    for (int j = 0; j < n; ++j) {
        cheapestIn[j] = t.fromStart[j];
        for (int i = 0; i < n; ++i)
            if (i != j) cheapestIn[j] = std::min(cheapestIn[j], t.between[i][j]);
    }
    std::function<void(double)> visit = [&](double sum) {
        if (prune) {
            double bound = sum;
            for (int j = 0; j < n; ++j)
                if (!used[j]) bound += cheapestIn[j];
            if (!(bound < best.cost)) return;
        }
        if (static_cast<int>(path.size()) == n) {
            const double total = n == 0 ? 0.0 : sum + t.toEnd[path.back()];
            if (total < best.cost) {
                best.cost = total;
                best.order = path;
            }
            return;
        }
        for (int j = 0; j < n; ++j) {
            if (used[j]) continue;
            bool ready = true;
            if (!t.before.empty())
                for (int b : t.before[j]) ready = ready && used[b];
            if (!ready) continue;
            const double leg = path.empty() ? t.fromStart[j] : t.between[path.back()][j];
            used[j] = 1;
            path.push_back(j);
            visit(path.size() == 1 ? leg : sum + leg);
            path.pop_back();
            used[j] = 0;
        }
    };
    visit(0.0);
    return best;
}

// The legs between the start and the points as the routing tools cost them (evaluateRoute over the
// given leg cache): the project's own leg costs.
inline ReferenceTable referenceLegs(cNetwork& net, Node* start, const std::vector<Node*>& points,
                                    bool roundTrip, LegCache& cache) {
    auto leg = [&](Node* a, Node* b) {
        std::vector<double> legs;
        NetworkTool::evaluateRoute(net, {a, b}, cache, false, &legs);
        return legs.empty() ? 0.0 : legs[0];
    };
    ReferenceTable t;
    const std::size_t n = points.size();
    t.between.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        t.between[i].resize(n, 0.0);
        t.fromStart.push_back(leg(start, points[i]));
        t.toEnd.push_back(roundTrip ? leg(points[i], start) : 0.0);
        for (std::size_t j = 0; j < n; ++j)
            if (i != j) t.between[i][j] = leg(points[i], points[j]);
    }
    return t;
}

// A larger connected random graph, and `count` points spread over the nodes that node 0 reaches and
// that reach node 0 back.
struct PointCity : TestGraph {
    std::vector<Node*> points;
    PointCity(std::uint32_t seed, int count) {
        randomGraph(*this, 90, 120, seed, false, false);
        const auto d = floydWarshall(*this);
        std::vector<Node*> both;
        for (std::size_t i = 1; i < n.size(); ++i)
            if (d[0][i] < DBL_MAX && d[i][0] < DBL_MAX) both.push_back(n[i]);
        std::mt19937 rng(seed);
        std::shuffle(both.begin(), both.end(), rng);
        both.resize(std::min<std::size_t>(both.size(), static_cast<std::size_t>(count)));
        points = both;
    }
};
