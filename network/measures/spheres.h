#pragma once

// Node measures computed from distances to a few chosen nodes: catchment areas of seed nodes
// (sphere and area division), the nodes within a distance of picked nodes, the nodes whose routes
// from two origins coincide, pairwise gravity forces and the parking capacity of a parking layer.
//
// Every measure that takes a Progress checks it between its searches; after a stop request it
// returns false and has written nothing to the nodes (the search state aside).

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "creation_order.h"

class cNetwork;
class Edge;
class Node;
class Progress;
class QMutex;
struct ElementLayer;

namespace NetworkTool {

// Seed i of n gets the value i / (n − 1); a single seed gets 0. Searches from every seed (forward)
// or toward it; every node's _labels := its distance to each seed in seed order. A node belongs to
// the nearest seed (the first among equals) and gets that seed's value in _value and _weight (and
// in its layer value `layerIndex` when that is ≥ 0). A node beyond `radius` of its seed, or reached
// by no seed, gets −1 (no value); a NaN radius counts as no limit. With `normalise` the reached nodes'
// _value is divided by the largest seed value found (nothing is divided when that is not above 0).
// No seed: nothing changes (returns true).
bool sphereDivision(bool forward, cNetwork& network, std::vector<Node*> seeds, Progress* progress,
                    bool normalise, int layerIndex, double radius);

// sphereDivision seeded with the nodes of the layer's elements (in element order, elements without a
// node left out), normalised. A null or empty layer changes nothing.
bool areaDivision(bool forward, cNetwork& network, const ElementLayer* layer, int layerIndex,
                  Progress* progress, double radius);

// The shortest distance from a set of nodes to every node, kept between calls: the same network
// (nodes, edge states and costs) and a set that only grew since the last call search only the new
// nodes. Used on the GUI thread while the worker is idle.
class WithinDistanceCache {
public:
    // Distances in node order (DBL_MAX where no node of the set reaches).
    const std::vector<double>& distances(cNetwork& network, const std::set<Node*, NodeOrder>& nodes);
    void clear();
    // Number of searches run since construction (for tests).
    std::size_t searchCount() const { return _searches; }

private:
    std::vector<Node*> _nodes;
    std::uint64_t _digest = 0;
    std::set<Node*, NodeOrder> _searched;
    std::vector<double> _distance;
    std::size_t _searches = 0;
};

// _weight := distance from the nearest node of the set; _value := −0.3 where threshold ≥ _weight,
// else 1.0. With a cache the searches of earlier calls are reused.
void markWithinDistance(cNetwork& network, double threshold, const std::set<Node*, NodeOrder>& nodes,
                        WithinDistanceCache* cache = nullptr);

// The share of the shorter route's edges that lie on the other route or whose midpoint lies less than
// 4.0 from the midpoint of one of its edges. 0 when the shorter route is empty.
double routeOverlap(const std::vector<Edge*>& a, const std::vector<Edge*>& b);

// For exactly two origins: _value := 1.0 for nodes whose shortest routes from the two origins overlap
// by at least half (routeOverlap), −0.3 for the others; _path holds the route from the first origin.
// Any other number of origins changes nothing.
bool findUnsolvedNodes(cNetwork& network, const std::set<Node*, NodeOrder>& origins,
                       Progress* progress = nullptr);

// The most forces kept per node: the strongest ones (largest raw force).
constexpr std::size_t kMaxGravityForces = 8;

// Pairwise attraction from the display values: t = min(dist / 2, v_i v_j / dist² × 10^7) along the
// direction between the nodes; magnitudes become (t − smallest) / largest over all pairs (0 when the
// largest is 0). Each node keeps its kMaxGravityForces strongest forces (the first in node order among
// equal ones), strongest first. The nodes run on the measure threads, with the same result for any
// number. Every node's _forces is replaced (emptied when `on` is false) under `mutex` when one is
// given; a stop changes nothing (false). `index` names the values shown and is only printed.
bool gravity(cNetwork& network, int index, bool on, Progress* progress = nullptr, QMutex* mutex = nullptr);

// 100 trials of drivers starting at every node, driving to the nearest parking and on to the nearest
// unvisited one until one is free (free with the element's _percentage, drawn with rand()), then
// walking back. _weight := 1 / (walk + drive / 5 summed over the trials) (the capacity), _value := it
// scaled to 0..1 over min..max. A node whose summed time is 0 (a parking that is always free at the
// node itself) gets the largest capacity of the others (1 when there is none); a node that reaches no
// parking gets _weight 0 and _value −1 and stays out of min..max. Elements without a node are no
// parking. Returns false, changing nothing, for a null layer, a layer without a parking node, or a
// stop request.
bool parkingCapacity(cNetwork& network, const ElementLayer* parkings, double* minimum, double* maximum,
                     Progress* progress);

}  // namespace NetworkTool
