#pragma once

#include <QString>
#include <vector>

#include "cluster.h"

class cNetwork;
class Node;
class Progress;
class RandomSource;
struct ElementLayer;

// k-means clustering of the items of an element layer: the _nearest node of every element, in element
// order (an element without a node is left out; a node listed twice counts twice). The results hold
// raw pointers into the network.
//
// Every variant refuses k below 1 (an empty result). An item that reaches no group centre stays
// unassigned (label -1) and belongs to no cluster (the log says how many). The iterations stop when no
// label changes, or after kKmeansMaxIterations (which the log says). A stopped run returns nothing.
// `random` gives the draws; null draws from a source seeded by the clock.
//
// The network variants search from every item once and keep its distances to every node for the run
// (see ItemDistances; where they do not fit, the searches are made again where they are needed), on
// the measure threads; the result is the same for any number of threads. The progress moves with
// every search, and a stop is served within one search on each thread.
namespace NetworkTool {

constexpr int kKmeansMaxIterations = 100;

std::vector<Cluster> kmeans(cNetwork& network, const ElementLayer& layer, int k, Progress* progress,
                            bool euclid, RandomSource* random = nullptr);
// k-means++ seeding with network distances, then k-means with network distances. An item that cannot
// reach every seed drawn so far is not drawn; a first draw that the largest group of items that reach
// each other cannot reach is drawn again among the items that group reaches. When fewer seeds than k
// can be drawn, the log and `note` say how many and why.
std::vector<Cluster> kmeans_pp(cNetwork& network, const ElementLayer& layer, int k, Progress* progress,
                               RandomSource* random = nullptr, QString* note = nullptr);
// k-means with network distances started from the given centre nodes (one group of every item when
// there are none).
std::vector<Cluster> kmeans_pp(cNetwork& network, const ElementLayer& layer, const std::vector<Node*>& seeds,
                               int k, Progress* progress);

// The items of a layer.
std::vector<Node*> clusterItems(const ElementLayer& layer);
// Every node's _labels := [-1].
void resetClusterLabels(cNetwork& network);

}  // namespace NetworkTool
