#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <vector>

#include "cluster.h"

class QMutex;
class cNetwork;
class Node;
class Progress;
struct ElementLayer;

// Clusters in a fixed order: by _id, then by address for equal ids (never within one run).
struct ClusterIdOrder {
    bool operator()(const Cluster* a, const Cluster* b) const;
};

// One merge candidate of the network Ward clustering: two clusters and the cost increase of their
// union over their own costs.
class ClusterPair {
public:
    ClusterPair(Cluster* a, Cluster* b, double cost);
    // By cost, then by the ids of the two clusters: candidates of equal cost are all kept.
    bool operator<(const ClusterPair& o) const;

    std::set<Cluster*, ClusterIdOrder> _pair;
    double _cost = 0.0;
};

// One published cluster of the network Ward clustering.
struct PCluster {
    std::vector<Node*> _nodes;
    Node* _center = nullptr;
};

namespace NetworkTool {

// Agglomerative clustering of a layer's items (distinct item nodes, in element order) down to k
// clusters, merging the pair whose union raises the cost least.
//
// ward: network distances. Starts from the items' mutual nearest pairs; the merge candidates of a
// cluster are its five nearest clusters by centre distance. Publishes the current grouping into
// *wardClusters (and the items' display values) after every merge, under `mutex` when given, then
// calls `published` (outside the lock), and
// appends the cluster counts of every merge to "culsters.txt" in the working folder (a file that
// cannot be opened is reported and the clustering goes on without it).
//
// wardEuclid: straight-line distances. Starts from every item's nearest-neighbour pair, makes the
// pairs disjoint, and merges over all pairs.
//
// Both refuse k below 1 (an empty result) and never merge below k: a layer that starts with k or
// fewer clusters keeps them. A stopped run returns nothing.
std::vector<Cluster> ward(cNetwork& network, const ElementLayer& layer, int k, Progress* progress,
                          std::vector<PCluster>* wardClusters, QMutex* mutex = nullptr,
                          const std::function<void()>& published = {});
// Up to `cachedClusters` starting clusters the straight-line variant keeps the merge cost of every
// pair between merges (memory grows with the square of the count); beyond, it forms them again.
constexpr std::size_t kWardEuclidCachedClusters = 4096;
std::vector<Cluster> wardEuclid(cNetwork& network, const ElementLayer& layer, int k, Progress* progress,
                                std::size_t cachedClusters = kWardEuclidCachedClusters);

// The file the network Ward clustering appends its merge counts to.
constexpr const char* kWardLogFile = "culsters.txt";

}  // namespace NetworkTool
