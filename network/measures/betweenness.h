#pragma once

#include <functional>
#include <set>
#include <vector>

#include "creation_order.h"
#include "path_cache.h"
#include "route_pairs.h"

class QMutex;
class cNetwork;
class Edge;
class Node;
class Progress;
struct ElementLayer;

// Betweenness: how many shortest routes pass through each node.
//
// For each pair the routes are either every equally cheap shortest path ("single path": a node's
// share of a pair is the number of tied paths through it over the pair's number of tied paths, so a
// node on one of n equally cheap routes gains 1/n), or the k-shortest or buffered routes of the pair,
// kept in the path cache. The routes of the pair being processed are shown in `routes` (replaced under
// `mutex` at most every 100 ms, and for the final pair); `published`, when given, is called after each
// replacement. Pass counts, evaluation slots and display values are written only when the whole
// measure has run: a stopped measure (false) changes none of them.
//
// The route modes find the pairs' routes on every measure thread (routes never depend on the thread
// count, and the counts are summed exactly); `cuts`, when given, counts the pairs whose
// routes a cap cut short.
namespace NetworkTool {

using RouteBuffer = std::vector<std::vector<Edge*>>;
using RoutesPublished = std::function<void()>;

// The path cache holds at most this many node and edge pointers in its routes; the routes of further
// pairs are found again whenever they are needed.
constexpr std::size_t kPathCachePointerBudget = std::size_t(16) << 20;

// How betweenness takes the routes of a pair and which pairs and nodes it counts, set by name:
// BetweennessOptions().routes(k, buffer).directional(true).countDegree2(false).
struct BetweennessOptions {
    // The routes of a pair: the k-shortest (rank_k > 1) or buffered (buffer > 0) routes, kept in the
    // path cache; the single path (every equally cheap shortest path) when rank_k is 1 and buffer 0.
    BetweennessOptions& routes(int rank_k, double buffer) {
        _rank_k = rank_k;
        _buffer = buffer;
        return *this;
    }
    // Toward or from one node: each pair's single path is the one of the search tree, whatever the
    // routes; without it, each pair takes the routes of kShortestPaths.
    BetweennessOptions& singlePath(bool on = true) {
        _single_path = on;
        return *this;
    }
    // Every pair both ways rather than each unordered pair once.
    BetweennessOptions& directional(bool on = true) {
        _directional = on;
        return *this;
    }
    // Nodes of degree 2 count (isCounted).
    BetweennessOptions& countDegree2(bool on = true) {
        _count_degree2 = on;
        return *this;
    }

    int _rank_k = 1;
    double _buffer = 0.0;
    bool _single_path = false;
    bool _directional = false;
    bool _count_degree2 = false;
};

// Every counted node to every other counted node (directional), or each unordered pair once, from the
// earlier node in the network's order to the later one. Single path when rank_k is 1 and buffer 0.
// Resets the pass counts; slot eval_betweenness := pass count / (N (N - 1) / 2) for counted nodes.
bool Betweenness_Centrality(const BetweennessOptions& options, cNetwork& network, Progress* progress,
                            RouteBuffer& routes, QMutex& mutex, PathCache& cache,
                            const RoutesPublished& published = {}, RouteCuts* cuts = nullptr);

// Every counted node except the destination, to the destination. The single path of each origin is
// the one of the search tree toward the destination (each interior node gains 1). Adds to the pass
// counts. `directional` has no effect: each pair is travelled from its origin to the destination.
bool Betweenness_Centrality_to(const BetweennessOptions& options, cNetwork& network, Node* destination,
                               Progress* progress, QMutex& mutex, PathCache& cache, RouteBuffer& routes,
                               const RoutesPublished& published = {}, RouteCuts* cuts = nullptr);

// The origin to each counted node of `destinations`. The single path of each destination is the one
// of the search tree from the origin. Adds to the pass counts. `directional` has no effect.
bool Betweenness_Centrality_from(const BetweennessOptions& options, cNetwork& network,
                                 const std::set<Node*, NodeOrder>& destinations, Node* origin,
                                 Progress* progress, QMutex& mutex, PathCache& cache, RouteBuffer& routes,
                                 const RoutesPublished& published = {}, RouteCuts* cuts = nullptr);

// Between element layers, each pair weighted by the origin element's value `weightIndex` (1 without
// one): both layers, the origin layer to every node, or every node to the destination layer. Elements
// without a nearest node are left out. Resets the pass counts; the display values are the pass counts
// over their range; no evaluation slot is written. Single path when rank_k is 1 and buffer 0; of
// `options` only the routes count.
bool Betweenness_Centrality(const BetweennessOptions& options, cNetwork& network, int weightIndex,
                            const ElementLayer* originLayer, const ElementLayer* destinationLayer,
                            Progress* progress, RouteBuffer& routes, QMutex& mutex, PathCache& cache,
                            const RoutesPublished& published = {}, RouteCuts* cuts = nullptr);

}  // namespace NetworkTool
