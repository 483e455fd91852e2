#pragma once

#include <set>
#include <vector>

#include "creation_order.h"

class cNetwork;
class Node;
class Progress;
struct ElementLayer;

// Closeness measures: one search per origin, distances summed (mini-sum) or maximised (mini-max) per
// node. A node is counted when it is active and its active degree is not 2, or when includeDegree2
// is set (see isCounted). Closeness is the active edge total e divided by the accumulated distance d,
// corrected for pairs that cannot be travelled: (e / d) x (r / p)^2, where d and r run over the
// partners that can be travelled and p is the number of possible partners (the other counted nodes,
// or the picked nodes other than the node). On a network where every pair can be travelled this is
// e / d; a small fragment, whose few partners lie near, stays at the bottom. A counted node that can
// travel with none of its partners gets closeness 0 and keeps no distance (a sum of 0, a largest
// distance of -DBL_MAX); a node without any possible partner gets no value (NaN, display value -1).
// Partners at no cost at all (zero-cost edges) give the top of the other nodes' closeness. The origins
// run in parallel (see setMeasureThreadCount) with results that do not depend on the thread count.
// `progress` may be null; after a stop request a measure returns false without writing anything to the
// nodes, and true when it has written its values.
namespace NetworkTool {

// Over all counted pairs; slot 1 (to come) or 2 (to go); _sum_distance; _value.
bool MiniSum_Centrality(cNetwork& network, Progress* progress, bool includeDegree2, bool toGo);

// Over all counted pairs; slot 3 (to come) or 4 (to go); _max_distance; _value.
bool MiniMax_Centrality(cNetwork& network, Progress* progress, bool includeDegree2, bool toGo);

// Largest distance from (forward) or toward (backward) the given nodes other than the node itself;
// slot 4; _max_distance; _value.
bool MiniMax_Centrality_destinations(cNetwork& network, const std::vector<Node*>& nodes, Progress* progress,
                                     bool includeDegree2, bool forward);
bool MiniMax_Centrality_destinations(cNetwork& network, const std::set<Node*, NodeOrder>& nodes,
                                     Progress* progress, bool includeDegree2, bool forward);

// Sum of distances raised to `power` from (forward, slot 2) or toward (backward, slot 1) the origins
// other than the node itself (a zero distance is left out for a power below 1); _sum_distance. Writes
// no display value.
bool Closeness_MiniSum_Centrality(cNetwork& network, const std::vector<Node*>& origins, bool includeDegree2,
                                  Progress* progress, int power, bool forward);
bool Closeness_MiniSum_Centrality(cNetwork& network, const std::set<Node*, NodeOrder>& origins,
                                  bool includeDegree2, Progress* progress, int power, bool forward);

// Weighted sums of distances between the elements of two layers, or from one layer to every node;
// _sum_distance; _value = 1 - the normalised sum (nearer is higher). With an origin layer, the search
// state and the radial positions of the last origin's search stay in the nodes.
bool Closeness_MiniSum_Layer(cNetwork& network, int weightIndex, const ElementLayer* origins,
                             const ElementLayer* destinations, Progress* progress);

}  // namespace NetworkTool
