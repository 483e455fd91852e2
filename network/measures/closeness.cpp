#include "closeness.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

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

const double kNoValue = std::numeric_limits<double>::quiet_NaN();

std::vector<int> indicesOf(const std::vector<char>& flags) {
    std::vector<int> out;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) out.push_back(static_cast<int>(i));
    return out;
}

// The given nodes that are active nodes of the network, in creation order, each once.
std::vector<int> originIndices(const SearchGraph& g, std::vector<Node*> nodes) {
    std::sort(nodes.begin(), nodes.end(), NodeOrder());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::vector<int> out;
    for (Node* n : nodes) {
        const int i = g.indexOf(n);
        if (i >= 0 && g._active[static_cast<size_t>(i)]) out.push_back(i);
    }
    return out;
}

// Which pairs a closeness measure gathers, and how.
struct PairRule {
    std::vector<int> seeds;                        // one search per seed
    const std::vector<int>* targets = nullptr;     // each seed's partners; null: every active node
    const std::vector<double>* weights = nullptr;  // one per seed; null: 1
    bool toward = false;                           // distances toward the seed instead of from it
    bool atSeed = false;                           // gathered into the seed's entry, not the partner's
    bool seedIsPartner = false;                    // the seed counts as its own partner (at distance 0)
    Combine combine = Combine::Sum;
    int power = 1;  // each distance raised to this power; a zero distance is left out below 1
};

// Per node, what the pairs gathered: the summed or largest (weighted) distance, and the number of
// partners that could be travelled.
struct Reach {
    std::vector<double> distance;
    std::vector<double> partners;
    long long untravelled = 0;  // pairs whose partner cannot be travelled
};

// Runs one search per seed and gathers every pair of `rule` into `reach`; false when stopped.
bool gatherPairs(const SearchGraph& g, const PairRule& rule, Progress* progress, Reach& reach) {
    const int n = g.size();
    const bool sum = rule.combine == Combine::Sum;
    const double none = sum ? 0.0 : -DBL_MAX;
    reach.distance.assign(static_cast<size_t>(n), none);
    reach.partners.assign(static_cast<size_t>(n), 0.0);
    std::atomic<long long> untravelled{0};
    const bool finished = runOrigins(
        g, static_cast<int>(rule.seeds.size()), progress,
        {{&reach.distance, none, rule.combine}, {&reach.partners, 0.0, Combine::Sum}},
        [&](SearchWorkspace& ws, int k, double* const* partial) {
            const int s = rule.seeds[static_cast<size_t>(k)];
            const double w = rule.weights ? (*rule.weights)[static_cast<size_t>(k)] : 1.0;
            ws.run(g, s, rule.toward, false, false);
            double* distance = partial[0];
            double* partners = partial[1];
            double seedDistance = none, seedPartners = 0.0;
            long long lost = 0;
            auto pair = [&](int t) {
                if (t == s && !rule.seedIsPartner) return;
                if (!ws.reached(t)) {
                    ++lost;
                    return;
                }
                double d = ws.distance(t);
                if (rule.power != 1) {
                    // pow(0, power) is 1 or infinite for a power below 1.
                    if (rule.power < 1 && d == 0.0) return;
                    d = std::pow(d, rule.power);
                }
                d *= w;
                if (rule.atSeed) {
                    seedDistance = sum ? seedDistance + d : std::max(seedDistance, d);
                    seedPartners += 1.0;
                } else {
                    distance[t] = sum ? distance[t] + d : std::max(distance[t], d);
                    partners[t] += 1.0;
                }
            };
            if (rule.targets && rule.power == 1 && w == 1.0 && !rule.seedIsPartner) {
                // The all-pairs case, written out: no power, no weight (x 1 changes no double).
                const double* dist = ws.distances();
                const std::vector<int>& targets = *rule.targets;
                if (rule.atSeed) {
                    long long partnersAtSeed = 0;
                    for (int t : targets) {
                        const double d = dist[t];
                        if (t == s) continue;
                        if (!(d < DBL_MAX)) {
                            ++lost;
                            continue;
                        }
                        seedDistance = sum ? seedDistance + d : std::max(seedDistance, d);
                        ++partnersAtSeed;
                    }
                    seedPartners = static_cast<double>(partnersAtSeed);  // a sum of ones is exact
                } else {
                    for (int t : targets) {
                        const double d = dist[t];
                        if (t == s) continue;
                        if (!(d < DBL_MAX)) {
                            ++lost;
                            continue;
                        }
                        distance[t] = sum ? distance[t] + d : std::max(distance[t], d);
                        partners[t] += 1.0;
                    }
                }
            } else if (rule.targets) {
                for (int t : *rule.targets) pair(t);
            } else {
                for (int t = 0; t < n; ++t)
                    if (g._active[static_cast<size_t>(t)]) pair(t);
            }
            if (rule.atSeed) {
                distance[s] = sum ? distance[s] + seedDistance : std::max(distance[s], seedDistance);
                partners[s] += seedPartners;
            }
            untravelled += lost;
        });
    reach.untravelled = untravelled.load();
    return finished;
}

// The closeness of every counted node: (e / d) x (r / p)^2 with d the gathered distance, r the
// partners that could be travelled and p the possible partners (`possible`). On a network where every
// pair can be travelled this is e / d. A node with possible partners of which none could be travelled
// gets 0, a node without any possible partner no value (NaN). A node whose travelled partners all lie
// at no cost (zero-cost edges) takes the top of the others' values, or e x (r / p)^2 when there is
// none.
std::vector<double> closenessValues(double e, const Reach& reach, const std::vector<char>& counted,
                                    const std::vector<double>& possible) {
    const size_t n = counted.size();
    std::vector<double> values(n, 0.0);
    std::vector<size_t> atNoCost;
    double top = -DBL_MAX;
    for (size_t i = 0; i < n; ++i) {
        if (!counted[i]) continue;
        if (!(possible[i] > 0.0)) {
            values[i] = kNoValue;
            continue;
        }
        const double r = reach.partners[i];
        if (!(r > 0.0)) continue;
        const double share = r / possible[i];
        const double v = e / reach.distance[i] * (share * share);
        if (!(reach.distance[i] > 0.0) || !std::isfinite(v)) {
            atNoCost.push_back(i);
            continue;
        }
        values[i] = v;
        top = std::max(top, v);
    }
    for (size_t i : atNoCost) {
        const double share = reach.partners[i] / possible[i];
        values[i] = top > -DBL_MAX ? top : e * (share * share);
    }
    return values;
}

// Display values over the counted nodes; a node without a value is drawn as such (negative).
void writeClosenessDisplay(const std::vector<Node*>& nodes, const std::vector<char>& counted,
                           const std::vector<double>& values) {
    writeDisplayValues(nodes, counted, values);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (counted[i] && std::isnan(values[i])) nodes[i]->_value = -1.0;
}

void reportUntravelled(const char* measure, long long pairs) {
    if (pairs > 0) std::printf("%s: %lld pair(s) cannot be travelled\n", measure, pairs);
}

// Prints the range of the gathered distances (also in km) and of the values, over the counted nodes
// that have both.
void printRange(const char* title, const std::vector<char>& counted, const Reach& reach,
                const std::vector<double>& values) {
    std::vector<char> travelled(counted.size(), 0);
    for (size_t i = 0; i < counted.size(); ++i) travelled[i] = counted[i] && reach.partners[i] > 0.0;
    double alo = 0, ahi = 0, slo = 0, shi = 0;
    if (!finiteRange(travelled, reach.distance, alo, ahi)) alo = ahi = 0.0;
    if (!finiteRange(counted, values, slo, shi)) slo = shi = 0.0;
    std::printf("%s %g ~ %g (%g ~ %g km) %g ~ %g\n", title, alo, ahi, alo / 1000.0, ahi / 1000.0, slo, shi);
}

// Mini-sum or mini-max over all counted pairs.
bool allPairs(cNetwork& network, Progress* progress, bool includeDegree2, bool toGo, bool minimax) {
    setProgress(progress, 0.0);
    const double e = network.activeEdgeCount(true);
    const SearchGraph g(network);
    const size_t n = static_cast<size_t>(g.size());
    const std::vector<char> counted = countedNodes(g._nodes, includeDegree2);
    const std::vector<int> origins = indicesOf(counted);

    PairRule rule;
    rule.seeds = origins;
    rule.targets = &origins;
    rule.atSeed = toGo;
    rule.combine = minimax ? Combine::Max : Combine::Sum;
    Reach reach;
    if (!gatherPairs(g, rule, progress, reach)) return false;

    const std::vector<double> possible(n, static_cast<double>(origins.size()) - 1.0);
    const std::vector<double> values = closenessValues(e, reach, counted, possible);
    const int slot = minimax ? (toGo ? eval_minimax_to_go : eval_minimax_to_come)
                             : (toGo ? eval_minisum_to_go : eval_minisum_to_come);
    for (size_t i = 0; i < n; ++i) {
        Node* node = g._nodes[i];
        if (minimax)
            node->_max_distance = counted[i] ? reach.distance[i] : -DBL_MAX;
        else
            node->_sum_distance = counted[i] ? reach.distance[i] : 0.0;
        if (counted[i]) setSlot(node, slot, values[i]);
    }
    writeClosenessDisplay(g._nodes, counted, values);
    reportUntravelled(minimax ? "minimax" : "closeness", reach.untravelled);
    printRange(minimax ? "minimax range" : "closeness range", counted, reach, values);
    setProgress(progress, 100.0);
    return true;
}

// The possible partners of each node among the picked nodes: all of them, the node itself excepted.
std::vector<double> pickedPartners(size_t n, const std::vector<int>& picks) {
    std::vector<double> possible(n, static_cast<double>(picks.size()));
    for (int p : picks) possible[static_cast<size_t>(p)] -= 1.0;
    return possible;
}

}  // namespace

bool MiniSum_Centrality(cNetwork& network, Progress* progress, bool includeDegree2, bool toGo) {
    return allPairs(network, progress, includeDegree2, toGo, false);
}

bool MiniMax_Centrality(cNetwork& network, Progress* progress, bool includeDegree2, bool toGo) {
    return allPairs(network, progress, includeDegree2, toGo, true);
}

bool MiniMax_Centrality_destinations(cNetwork& network, const std::vector<Node*>& nodes, Progress* progress,
                                     bool includeDegree2, bool forward) {
    setProgress(progress, 0.0);
    const double e = network.activeEdgeCount(true);
    const SearchGraph g(network);
    const size_t n = static_cast<size_t>(g.size());
    const std::vector<char> counted = countedNodes(g._nodes, includeDegree2);

    PairRule rule;
    rule.seeds = originIndices(g, nodes);
    rule.toward = !forward;
    rule.combine = Combine::Max;
    Reach reach;
    if (!gatherPairs(g, rule, progress, reach)) return false;

    const std::vector<double> values = closenessValues(e, reach, counted, pickedPartners(n, rule.seeds));
    for (size_t i = 0; i < n; ++i) {
        Node* node = g._nodes[i];
        node->_max_distance = reach.distance[i];
        if (counted[i]) setSlot(node, eval_minimax_to_go, values[i]);
    }
    writeClosenessDisplay(g._nodes, counted, values);
    reportUntravelled("minimax", reach.untravelled);
    printRange("minimax range", counted, reach, values);
    setProgress(progress, 100.0);
    return true;
}

bool MiniMax_Centrality_destinations(cNetwork& network, const std::set<Node*, NodeOrder>& nodes,
                                     Progress* progress, bool includeDegree2, bool forward) {
    return MiniMax_Centrality_destinations(network, std::vector<Node*>(nodes.begin(), nodes.end()), progress,
                                           includeDegree2, forward);
}

bool Closeness_MiniSum_Centrality(cNetwork& network, const std::vector<Node*>& originNodes,
                                  bool includeDegree2, Progress* progress, int power, bool forward) {
    const double e = network.activeEdgeCount(true);
    std::printf("Closeness_MiniSum_Centrality(network, origins, includeDegree2, progress, power, forward)\n");
    std::printf("sum_edge %g\n", e);
    std::printf("network._nodes %zu\n", network._nodes.size());
    setProgress(progress, 0.0);
    std::printf("if(origin) %d %d\n", forward ? 1 : 0, power);

    const SearchGraph g(network);
    const size_t n = static_cast<size_t>(g.size());
    const std::vector<char> counted = countedNodes(g._nodes, includeDegree2);

    PairRule rule;
    rule.seeds = originIndices(g, originNodes);
    rule.toward = !forward;
    rule.power = power;
    Reach reach;
    if (!gatherPairs(g, rule, progress, reach)) return false;

    const std::vector<double> values = closenessValues(e, reach, counted, pickedPartners(n, rule.seeds));
    const int slot = forward ? eval_minisum_to_go : eval_minisum_to_come;
    for (size_t i = 0; i < n; ++i) {
        Node* node = g._nodes[i];
        node->_sum_distance = reach.distance[i];
        if (counted[i]) setSlot(node, slot, values[i]);
    }
    reportUntravelled("closeness", reach.untravelled);
    setProgress(progress, 100.0);
    return true;
}

bool Closeness_MiniSum_Centrality(cNetwork& network, const std::set<Node*, NodeOrder>& origins,
                                  bool includeDegree2, Progress* progress, int power, bool forward) {
    return Closeness_MiniSum_Centrality(network, std::vector<Node*>(origins.begin(), origins.end()),
                                        includeDegree2, progress, power, forward);
}

bool Closeness_MiniSum_Layer(cNetwork& network, int weightIndex, const ElementLayer* origins,
                             const ElementLayer* destinations, Progress* progress) {
    setProgress(progress, 0.0);
    const SearchGraph g(network);
    const size_t n = static_cast<size_t>(g.size());
    auto weightOf = [weightIndex](const Element& el) {
        if (weightIndex < 0 || weightIndex >= el._values.size()) return 1.0;
        return el._values[weightIndex];
    };
    // The nodes of the elements of a layer that are attached to this network, and their weights.
    struct Attached {
        std::vector<int> nodes;
        std::vector<double> weights;
    };
    auto attached = [&](const ElementLayer* layer) {
        Attached out;
        if (!layer) return out;
        long long loose = 0;
        for (const Element& el : layer->elements) {
            const int i = el._nearest ? g.indexOf(el._nearest) : -1;
            if (i < 0) {
                ++loose;
                continue;
            }
            out.nodes.push_back(i);
            out.weights.push_back(weightOf(el));
        }
        if (loose > 0)
            std::printf("closeness: %lld element(s) without a nearest node were left out\n", loose);
        return out;
    };
    const Attached from = attached(origins);
    const Attached to = attached(destinations);
    const bool backward = !origins && destinations;

    PairRule rule;
    rule.seeds = backward ? to.nodes : from.nodes;
    rule.weights = backward ? &to.weights : &from.weights;
    rule.targets = origins && destinations ? &to.nodes : nullptr;
    rule.toward = backward;
    rule.seedIsPartner = true;
    Reach reach;
    if (!gatherPairs(g, rule, progress, reach)) return false;

    std::vector<char> valued(n, 0);
    for (size_t i = 0; i < n; ++i) {
        g._nodes[i]->_sum_distance = reach.distance[i];
        valued[i] = reach.partners[i] > 0.0;
    }
    writeDisplayValues(g._nodes, valued, reach.distance, true);
    reportUntravelled("closeness", reach.untravelled);
    // The search state and radial layout of the last origin stay in the nodes for the view.
    if (origins && !from.nodes.empty())
        dijkstra(g._nodes[static_cast<size_t>(from.nodes.back())], network, SearchOptions().radial().ties());
    setProgress(progress, 100.0);
    return true;
}

}  // namespace NetworkTool
