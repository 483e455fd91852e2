/*
 * Computes closeness centralities of network nodes from shortest-path distances, either summed
 * (minisum) or taking the furthest (minimax). Each function builds a SearchGraph and picks its
 * origin indices, then hands one search per origin to runOrigins. Depending on the variant, each
 * search either writes a per-origin result directly or adds into a partial array that runOrigins
 * merges with Sum or Max, starting from 0 or -DBL_MAX. Results then go into the nodes'
 * _sum_distance or _max_distance, an evaluation slot and the display values. If runOrigins reports
 * it did not finish, the function returns before any node is written.
 */
#include "closeness.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "element.h"
#include "evaluation_slot.h"
#include "measure_values.h"
#include "network.h"
#include "origin_runner.h"
#include "progress.h"
#include "search.h"
#include "search_graph.h"

namespace NetworkTool {
namespace {

// Flags the nodes that take part in a measure: active nodes only, and degree-2 nodes only when
// includeDegree2 is set.
std::vector<char> countedNodes(const SearchGraph& g, bool includeDegree2) {
    std::vector<char> counted(static_cast<size_t>(g.size()), 0);
    for (int i = 0; i < g.size(); ++i) counted[i] = g._active[i] && (includeDegree2 || g._degree[i] != 2);
    return counted;
}

// Returns the positions of the set flags in ascending order, so origins follow graph index order.
std::vector<int> indicesOf(const std::vector<char>& flags) {
    std::vector<int> out;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) out.push_back(static_cast<int>(i));
    return out;
}

// The given nodes that belong to the network, in creation order, each once.
std::vector<int> originIndices(const SearchGraph& g, std::vector<Node*> nodes) {
    // std::unique only removes adjacent duplicates, so the sort must come first for each node to
    // appear once.
    std::sort(nodes.begin(), nodes.end(), NodeOrder());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::vector<int> out;
    for (Node* n : nodes) {
        const int i = g.indexOf(n);
        // A node that indexOf cannot place in the graph is dropped silently rather than reported.
        if (i >= 0) out.push_back(i);
    }
    return out;
}

// Prints nothing when every pair was reachable.
void reportSkipped(const char* measure, long long skipped) {
    if (skipped > 0)
        std::printf("%s: %lld pair(s) cannot be travelled and were left out\n", measure, skipped);
}

// Prints the finite range of the accumulated distances over counted nodes, that range again
// divided by 1000 as kilometres, and the range of the resulting values.
void printRange(const char* title, const std::vector<char>& counted, const std::vector<double>& acc,
                const std::vector<double>& slot) {
    double alo = 0, ahi = 0, slo = 0, shi = 0;
    finiteRange(counted, acc, alo, ahi);
    finiteRange(counted, slot, slo, shi);
    std::printf("%s %g ~ %g (%g ~ %g km) %g ~ %g\n", title, alo, ahi, alo / 1000.0, ahi / 1000.0, slo, shi);
}

// e / accumulated distance, 0 for a node without any reachable partner.
double closenessOf(double e, double accumulated, double partners) {
    // Example: e = 12, accumulated = 48, partners = 3 gives 0.25; partners = 0 gives 0 whatever
    // the accumulated value.
    return partners > 0.0 ? e / accumulated : 0.0;
}

}  // namespace

// Minisum closeness among the counted nodes: toGo sums distances from each node to the others,
// otherwise distances from the others to each node. The search direction is forward in both cases;
// only the node credited with the distance differs.
void MiniSum_Centrality(cNetwork& network, Progress* progress, bool includeDegree2, bool toGo) {
    setProgress(progress, 0.0);
    // The active edge count is the numerator of every closeness value, so values are comparable
    // only within one network state.
    const double e = network.activeEdgeCount(true);
    const SearchGraph g(network);
    const size_t n = static_cast<size_t>(g.size());
    const std::vector<char> counted = countedNodes(g, includeDegree2);
    const std::vector<int> origins = indicesOf(counted);
    // Atomic because the search lambda may be called for several origins at once, and all of them
    // add to this one counter.
    std::atomic<long long> skipped{0};

    // Per node: summed distance and number of reachable partners.
    std::vector<double> sum(n, 0.0), partners(n, 0.0);
    bool finished;
    // To-go: each origin writes only its own sum and partners entries, and origins are distinct,
    // so no merged accumulator is needed and an empty vector is passed.
    if (toGo) {
        std::vector<double> none;
        finished = runOrigins(
            g, static_cast<int>(origins.size()), progress, 0.0, Combine::Sum,
            [&](SearchWorkspace& ws, int k, double*) {
                const int o = origins[k];
                ws.run(g, o, false);
                double s = 0.0, c = 0.0;
                for (int t : origins) {
                    if (t == o || !ws.reached(t)) continue;
                    s += ws.distance(t);
                    c += 1.0;
                }
                sum[o] = s;
                partners[o] = c;
                // Unreached partners are the other origins minus the reached ones. Example: 5
                // origins and 3 reached gives 5 - 1 - 3 = 1 skipped pair.
                skipped += static_cast<long long>(origins.size()) - 1 - static_cast<long long>(c);
            },
            none);
    } else {
        // Layout: entries 0..n-1 hold summed distances and n..2n-1 hold partner counts, both
        // merged across workers by Combine::Sum.
        std::vector<double> total(2 * n, 0.0);
        finished = runOrigins(
            g, static_cast<int>(origins.size()), progress, 0.0, Combine::Sum,
            [&](SearchWorkspace& ws, int k, double* partial) {
                const int o = origins[k];
                ws.run(g, o, false);
                long long missed = 0;
                for (int t : origins) {
                    if (t == o) continue;
                    if (!ws.reached(t)) {
                        ++missed;
                        continue;
                    }
                    // To-come: the distance is credited to the target t, so a node's sum collects
                    // distances from every origin that reaches it.
                    partial[t] += ws.distance(t);
                    partial[n + t] += 1.0;
                }
                skipped += missed;
            },
            total);
        // Splits the merged buffer back into the sum and partners arrays that the shared write-out
        // below reads.
        std::copy(total.begin(), total.begin() + static_cast<long>(n), sum.begin());
        std::copy(total.begin() + static_cast<long>(n), total.end(), partners.begin());
    }
    // A search run that did not finish leaves every node untouched.
    if (!finished) return;

    const int slot = toGo ? eval_minisum_to_go : eval_minisum_to_come;
    std::vector<double> values(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        Node* node = g._nodes[i];
        // Uncounted nodes are reset to 0 so a stale sum from an earlier run does not remain.
        node->_sum_distance = counted[i] ? sum[i] : 0.0;
        if (!counted[i]) continue;
        values[i] = closenessOf(e, sum[i], partners[i]);
        setSlot(node, slot, values[i]);
    }
    // Uncounted nodes keep value 0 in values, and the counted flags decide which entries
    // writeDisplayValues uses.
    writeDisplayValues(g._nodes, counted, values);
    reportSkipped("closeness", skipped.load());
    printRange("closeness range", counted, sum, values);
    setProgress(progress, 100.0);
}

// Minimax closeness among counted nodes: the value is e divided by the longest reachable distance,
// to go from each node or to come into it.
void MiniMax_Centrality(cNetwork& network, Progress* progress, bool includeDegree2, bool toGo) {
    setProgress(progress, 0.0);
    const double e = network.activeEdgeCount(true);
    const SearchGraph g(network);
    const size_t n = static_cast<size_t>(g.size());
    const std::vector<char> counted = countedNodes(g, includeDegree2);
    const std::vector<int> origins = indicesOf(counted);
    std::atomic<long long> skipped{0};

    // -DBL_MAX marks "nothing reached" and is also the identity of Combine::Max, so untouched
    // entries survive merging unchanged.
    std::vector<double> furthest(n, -DBL_MAX);
    bool finished;
    if (toGo) {
        std::vector<double> none;
        finished = runOrigins(
            g, static_cast<int>(origins.size()), progress, -DBL_MAX, Combine::Max,
            [&](SearchWorkspace& ws, int k, double*) {
                const int o = origins[k];
                ws.run(g, o, false);
                double m = -DBL_MAX;
                long long missed = 0;
                for (int t : origins) {
                    if (t == o) continue;
                    if (!ws.reached(t)) {
                        ++missed;
                        continue;
                    }
                    m = std::max(m, ws.distance(t));
                }
                // If no partner is reachable, m stays -DBL_MAX, and that later yields value 0.
                furthest[o] = m;
                skipped += missed;
            },
            none);
    } else {
        finished = runOrigins(
            g, static_cast<int>(origins.size()), progress, -DBL_MAX, Combine::Max,
            [&](SearchWorkspace& ws, int k, double* partial) {
                const int o = origins[k];
                ws.run(g, o, false);
                long long missed = 0;
                for (int t : origins) {
                    if (t == o) continue;
                    if (!ws.reached(t)) {
                        ++missed;
                        continue;
                    }
                    // To-come keeps, per target, the longest distance from any origin that reaches
                    // it.
                    partial[t] = std::max(partial[t], ws.distance(t));
                }
                skipped += missed;
            },
            furthest);
    }
    if (!finished) return;

    const int slot = toGo ? eval_minimax_to_go : eval_minimax_to_come;
    std::vector<double> values(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        Node* node = g._nodes[i];
        // Uncounted nodes get the -DBL_MAX sentinel rather than 0, matching the unreached case.
        node->_max_distance = counted[i] ? furthest[i] : -DBL_MAX;
        if (!counted[i]) continue;
        // Example: e = 10 and furthest = 4 gives 2.5; a node with no reachable partner gets 0
        // instead of a division by the sentinel.
        values[i] = furthest[i] > -DBL_MAX ? e / furthest[i] : 0.0;
        setSlot(node, slot, values[i]);
    }
    writeDisplayValues(g._nodes, counted, values);
    reportSkipped("minimax", skipped.load());
    printRange("minimax range", counted, furthest, values);
    setProgress(progress, 100.0);
}

// Minimax from a chosen set of nodes: the search runs forward, or in reverse when forward is
// false, from each given node, and each active node keeps its longest distance to any of them.
void MiniMax_Centrality_destinations(cNetwork& network, const std::vector<Node*>& nodes, Progress* progress,
                                     bool includeDegree2, bool forward) {
    setProgress(progress, 0.0);
    const double e = network.activeEdgeCount(true);
    const SearchGraph g(network);
    const size_t n = static_cast<size_t>(g.size());
    const std::vector<char> counted = countedNodes(g, includeDegree2);
    const std::vector<int> origins = originIndices(g, nodes);
    std::atomic<long long> skipped{0};

    std::vector<double> furthest(n, -DBL_MAX);
    const bool finished = runOrigins(
        g, static_cast<int>(origins.size()), progress, -DBL_MAX, Combine::Max,
        [&](SearchWorkspace& ws, int k, double* partial) {
            ws.run(g, origins[k], !forward);
            long long missed = 0;
            // Targets are all active nodes, not just counted ones, so unreached active nodes of
            // degree 2 also add to the skipped count.
            for (size_t t = 0; t < n; ++t) {
                if (!g._active[t]) continue;
                if (!ws.reached(static_cast<int>(t))) {
                    ++missed;
                    continue;
                }
                partial[t] = std::max(partial[t], ws.distance(static_cast<int>(t)));
            }
            skipped += missed;
        },
        furthest);
    if (!finished) return;

    std::vector<double> values(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        Node* node = g._nodes[i];
        // _max_distance is written for every node, counted or not, while slot and display values
        // are written only for counted nodes.
        node->_max_distance = furthest[i];
        if (!counted[i]) continue;
        values[i] = furthest[i] > -DBL_MAX ? e / furthest[i] : 0.0;
        // The to-go slot is used whichever direction was searched.
        setSlot(node, eval_minimax_to_go, values[i]);
    }
    writeDisplayValues(g._nodes, counted, values);
    reportSkipped("minimax", skipped.load());
    printRange("minimax range", counted, furthest, values);
    setProgress(progress, 100.0);
}

void MiniMax_Centrality_destinations(cNetwork& network, const std::set<Node*, NodeOrder>& nodes,
                                     Progress* progress, bool includeDegree2, bool forward) {
    // The set is copied into a vector; the vector overload sorts and deduplicates again
    // regardless.
    MiniMax_Centrality_destinations(network, std::vector<Node*>(nodes.begin(), nodes.end()), progress,
                                    includeDegree2, forward);
}

// Minisum from chosen origins: each active node sums its distances raised to power from every
// origin, forward or reversed, and the counted nodes get e divided by that sum.
void Closeness_MiniSum_Centrality(cNetwork& network, const std::vector<Node*>& originNodes,
                                  bool includeDegree2, Progress* progress, int power, bool forward) {
    const double e = network.activeEdgeCount(true);
    // Diagnostic output of the call, the edge sum, the node count, direction and power.
    std::printf("Closeness_MiniSum_Centrality(network, origins, includeDegree2, progress, power, forward)\n");
    std::printf("sum_edge %g\n", e);
    std::printf("network._nodes %zu\n", network._nodes.size());
    setProgress(progress, 0.0);
    std::printf("if(origin) %d %d\n", forward ? 1 : 0, power);

    const SearchGraph g(network);
    const size_t n = static_cast<size_t>(g.size());
    const std::vector<char> counted = countedNodes(g, includeDegree2);
    const std::vector<int> origins = originIndices(g, originNodes);
    std::atomic<long long> skipped{0};

    std::vector<double> total(2 * n, 0.0);
    const bool finished = runOrigins(
        g, static_cast<int>(origins.size()), progress, 0.0, Combine::Sum,
        [&](SearchWorkspace& ws, int k, double* partial) {
            const int s = origins[k];
            ws.run(g, s, !forward);
            long long missed = 0;
            for (size_t t = 0; t < n; ++t) {
                if (!g._active[t] || static_cast<int>(t) == s) continue;
                if (!ws.reached(static_cast<int>(t))) {
                    ++missed;
                    continue;
                }
                const double d = ws.distance(static_cast<int>(t));
                // pow(0, power) is 1 or infinite for a power that is not positive.
                if (power <= 0 && d == 0.0) continue;
                // Example: with power 2, distances 3 and 4 add 9 + 16 = 25 to the target's sum and
                // 2 to its count.
                partial[t] += std::pow(d, power);
                partial[n + t] += 1.0;
            }
            skipped += missed;
        },
        total);
    if (!finished) return;

    const int slot = forward ? eval_minisum_to_go : eval_minisum_to_come;
    for (size_t i = 0; i < n; ++i) {
        Node* node = g._nodes[i];
        // Every node, counted or not, receives the sum, but this variant writes no display values
        // and prints no range.
        node->_sum_distance = total[i];
        if (counted[i]) setSlot(node, slot, closenessOf(e, total[i], total[n + i]));
    }
    reportSkipped("closeness", skipped.load());
    setProgress(progress, 100.0);
}

void Closeness_MiniSum_Centrality(cNetwork& network, const std::set<Node*, NodeOrder>& origins,
                                  bool includeDegree2, Progress* progress, int power, bool forward) {
    Closeness_MiniSum_Centrality(network, std::vector<Node*>(origins.begin(), origins.end()), includeDegree2,
                                 progress, power, forward);
}

// Weighted minisum between element layers: each element counts at its nearest node with its
// weight, and each node sums weight times distance over the searches that reach it.
void Closeness_MiniSum_Layer(cNetwork& network, int weightIndex, const ElementLayer* origins,
                             const ElementLayer* destinations, Progress* progress) {
    setProgress(progress, 0.0);
    const SearchGraph g(network);
    const size_t n = static_cast<size_t>(g.size());
    // Falls back to weight 1 when weightIndex is negative or beyond the element's values.
    auto weightOf = [weightIndex](const Element& el) {
        if (weightIndex < 0 || weightIndex >= el._values.size()) return 1.0;
        return el._values[weightIndex];
    };
    // The elements of a layer that are attached to a node of this network: (node, weight).
    auto attached = [&](const ElementLayer* layer) {
        std::vector<std::pair<int, double>> out;
        if (!layer) return out;
        long long loose = 0;
        for (const Element& el : layer->elements) {
            // Elements without a nearest node, or whose node is not in the graph, get index -1 and
            // are counted as loose.
            const int i = el._nearest ? g.indexOf(el._nearest) : -1;
            if (i < 0) {
                ++loose;
                continue;
            }
            out.emplace_back(i, weightOf(el));
        }
        if (loose > 0)
            std::printf("closeness: %lld element(s) without a nearest node were left out\n", loose);
        return out;
    };
    const auto from = attached(origins);
    const auto to = attached(destinations);
    // With only destinations, the searches start at the destinations and run in reverse; with only
    // origins, they run forward. With neither, seeds is empty and no search runs.
    const bool backward = !origins && destinations;
    const auto& seeds = backward ? to : from;
    std::atomic<long long> skipped{0};

    // Per node: weighted sum and number of contributions.
    std::vector<double> total(2 * n, 0.0);
    const bool finished = runOrigins(
        g, static_cast<int>(seeds.size()), progress, 0.0, Combine::Sum,
        [&](SearchWorkspace& ws, int k, double* partial) {
            const int s = seeds[k].first;
            const double w = seeds[k].second;
            ws.run(g, s, backward);
            long long missed = 0;
            // With both layers, only destination nodes collect sums; a node holding several
            // destination elements is credited once per element.
            if (origins && destinations) {
                for (const auto& d : to) {
                    if (!ws.reached(d.first)) {
                        ++missed;
                        continue;
                    }
                    // The distance is scaled by the seed's weight. Example: weight 2 and distance
                    // 5 add 10.
                    partial[d.first] += w * ws.distance(d.first);
                    partial[n + d.first] += 1.0;
                }
            } else {
                for (size_t t = 0; t < n; ++t) {
                    if (!ws.reached(static_cast<int>(t))) {
                        // Unreached inactive nodes are not reported as skipped pairs.
                        if (g._active[t]) ++missed;
                        continue;
                    }
                    partial[t] += w * ws.distance(static_cast<int>(t));
                    partial[n + t] += 1.0;
                }
            }
            skipped += missed;
        },
        total);
    if (!finished) return;

    std::vector<char> valued(n, 0);
    // The displayed value is the raw weighted sum, not a ratio to the edge count as in the other
    // measures.
    std::vector<double> sums(total.begin(), total.begin() + static_cast<long>(n));
    for (size_t i = 0; i < n; ++i) {
        g._nodes[i]->_sum_distance = sums[i];
        // A node is given a display value only if at least one search reached it, so a sum of 0
        // from a zero distance still counts.
        valued[i] = total[n + i] > 0.0;
    }
    writeDisplayValues(g._nodes, valued, sums, true);
    reportSkipped("closeness", skipped.load());
    // The search state and radial layout of the last origin stay in the nodes for the view.
    if (origins && destinations && !from.empty())
        dijkstra(g._nodes[static_cast<size_t>(from.back().first)], network, false, true, false, 1.0, 0.0001,
                 true, false, false, true);
    setProgress(progress, 100.0);
}

}  // namespace NetworkTool
