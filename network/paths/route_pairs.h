#pragma once

// The route modes of betweenness (k > 1 or a buffer): the k-shortest or buffered routes of many
// origin/destination pairs, found on every measure thread and summed into pass counts exactly (in
// fixed point), so that the counts are the same, bit for bit, for any number of threads.

#include <functional>
#include <vector>

#include "path_cache.h"

class Progress;
class QMutex;
class SearchGraph;

namespace NetworkTool {

// The pairs of a run, grouped by destination (node numbers of the SearchGraph): `count` destinations;
// destination(i) is the node of destination i, originCount(i) the number of its origins, origin(i, k)
// its k-th origin and weight(i, k) that pair's weight (1 for every pair when not given). `pairs` is
// the number of pairs with origin != destination over every destination (for the progress).
struct RouteDestinations {
    std::size_t count = 0;
    std::function<int(std::size_t)> destination;
    std::function<std::size_t(std::size_t)> originCount;
    std::function<int(std::size_t, std::size_t)> origin;
    std::function<double(std::size_t, std::size_t)> weight;
    long long pairs = 0;
};

// How a pair's n routes add to the pass counts, w being the pair's weight:
//  - EdgeEnds: each end of each route edge that is neither end of the pair gains w / (2 n);
//  - InnerNodes: each node of each route but its first and last gains w / n.
enum class RouteShare { EdgeEnds, InnerNodes };

// Pairs whose routes a cap cut short (KShortestOutcome), counted over a run.
struct RouteCuts {
    long long routeCap = 0;
    long long candidateCap = 0;
    long long pairs() const { return routeCap + candidateCap; }
};

// Adds the routes of every pair (origin, destination) with origin != destination to `pass` (indexed
// like the graph), on measureThreadCount() threads, each with route searches of its own. A pair's routes come
// from the path cache when it holds them; otherwise they are found (one tree per destination, shared by its
// origins) and, while the cache's budget of `cacheBudget` node and edge pointers lasts, stored in the cache
// after the run (holding `cacheLock`), except when a cap cut them. `shown` (optional) is called with each
// pair's routes, from any thread. Progress runs over the pairs and moves within a pair (1/1024 of a pair
// at a time while a tree is built or a long search runs); a stop is looked for within each tree's building
// and before each candidate of a search: false then, with `pass` as it was and nothing stored in the cache.
// `lastRoutes` (optional) receives the routes of the last pair in order.
bool runRoutePairs(const SearchGraph& graph, const RouteDestinations& destinations, int rank_k, double buffer,
                   RouteShare share, PathCache& cache, QMutex& cacheLock, std::size_t cacheBudget,
                   Progress* progress, std::vector<double>& pass,
                   const std::function<void(const std::vector<Route>&)>& shown, RouteCuts* cuts,
                   std::vector<Route>* lastRoutes);

// Node and edge pointers held by a list of routes (what the path cache's budget counts).
std::size_t routePointers(const std::vector<Route>& routes);

}  // namespace NetworkTool
