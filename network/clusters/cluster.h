#pragma once

#include <set>
#include <utility>
#include <vector>

#include "creation_order.h"
#include "point3d.h"
#include "route.h"

class cNetwork;
class Node;
class Progress;
class RandomSource;

using NodeSet = std::set<Node*, NodeOrder>;

// The squared distance counted for a cluster member that cannot be reached from its centre: large,
// but finite, so that costs can still be added and compared.
constexpr double kUnreachedSquaredDistance = 1e30;

// One group of nodes with a representative centre. Holds raw pointers into the network: invalid
// once the network is cleared.
class Cluster {
public:
    Cluster() = default;
    // A cluster of `nodes` around `center`; _centroid and _cost stay 0. Without noBranch, one branch
    // Route from the centre to every other member that it reaches (the search from the centre also
    // rewrites every reached node's _radial_pos). Every member's label := id.
    Cluster(int id, cNetwork& network, Node* center, NodeSet nodes, bool noBranch);
    // A cluster of the one node `first`, which is its centre.
    Cluster(int id, Node* first, cNetwork& network);

    // Adds the node (labelled with _id) and recomputes the network cost, centre and centroid.
    void addNode(Node* node, cNetwork& network);
    // The same with the network cost and centre of the new member set already known.
    void addNode(Node* node, const std::pair<double, Node*>& costAndCenter);
    // Takes every member of `other` (which is left empty) and recomputes centroid, cost and centre.
    void merge(cNetwork& network, Cluster& other, bool euclid);
    // Takes every member of `other` (which is left empty) with an already known cost and centre of
    // the union; the centroid is recomputed.
    void absorb(Cluster& other, double cost, Node* center);
    // clusterCost of the union of both member sets; changes neither cluster.
    std::pair<double, Node*> mergedCost(cNetwork& network, const Cluster& other, bool euclid) const;
    // The first member of `other` (in its set order) that this cluster holds too; null if none.
    Node* commonNode(const Cluster& other) const;
    void setLabel(int label);
    // The centre's and every member's display value := x.
    void setValue(double x);

    NodeSet _nodes;
    std::vector<Node*> _node_list;
    Node* _center = nullptr;
    std::vector<Route> _branch;
    Point3d _centroid;
    int _id = 0;
    double _cost = 0.0;
    bool _no_branch = false;

private:
    void updateCentroid();
};

// The mean position of the nodes (the origin for none).
Point3d centroidOf(const NodeSet& nodes);

// (cost, centre) of a node set.
//  - Euclidean: the sum of squared 3-D distances from the members to their centroid; the centre is
//    the node nearest to the centroid.
//  - Network: the centre is the median node of the set; the cost is the sum of the squared distances
//    from it to the members. When no node is reached from every member, the first member is the
//    centre. A member the centre does not reach counts kUnreachedSquaredDistance.
std::pair<double, Node*> clusterCost(cNetwork& network, const NodeSet& nodes, bool euclid);

namespace NetworkTool {

// The node with the least 3-D distance to p (all nodes or only active ones), the first of equals;
// null for an empty network.
Node* nearestNode(cNetwork& network, const Point3d& p, bool activeOnly);
// The network node with the least sum of distances from the given nodes (each listed copy counts),
// the first in network order among equals, written to *sumOut when given. One node given: that node.
// No node reached from every given node: null. Sets every node's _sum_distance. A stop requested of
// `progress` ends the searches early, with null.
Node* medianNode(cNetwork& network, const std::vector<Node*>& nodes, double* sumOut = nullptr,
                 const Progress* progress = nullptr);
Node* medianNodeOfSet(cNetwork& network, const NodeSet& nodes);
// By cluster label (_labels[0]; a node without labels counts as -1).
bool labelLess(Node* a, Node* b);
// One candidate drawn with probability proportional to its _weight; weights that are not finite and
// positive take no part. Null when nothing can be drawn.
Node* roulettePick(const std::vector<Node*>& candidates, RandomSource& random);

// The cluster label of a node (_labels[0], -1 when it has none) and its setter.
double clusterLabel(const Node* node);
void setClusterLabel(Node* node, double label);

}  // namespace NetworkTool
