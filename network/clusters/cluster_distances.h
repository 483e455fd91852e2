#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search_graph.h"

class ClusterSearch;
class cNetwork;
class Node;
class Progress;

namespace NetworkTool {

// At most this many distances (8 bytes each) are kept for a clustering run: the distances from every
// item to every node. Beyond, the distances are searched again where they are needed.
constexpr std::size_t kKeptClusterDistances = std::size_t(1) << 26;  // 512 MB
// The limit in force (tests lower it to run the searching path on small graphs); 0 restores the default.
void setKeptClusterDistances(std::size_t count);
std::size_t keptClusterDistances();

// Reports the fraction (0..1) of a step done so far.
using StepDone = std::function<void(double)>;

// The median node of a list of nodes from their distances to every node, as NetworkTool::medianNode
// finds it: the node with the least sum of the distances (added in list order, so a node listed twice
// counts twice), the first among equals; null when no node is reached from every listed node. One
// node listed: that node.
Node* medianOfSums(const SearchGraph& graph, const double* sums);

// The network cost and centre of a cluster of two distinct nodes, as clusterCost finds them: the
// median of the two, then the sum of the squared distances from it to both (kUnreachedSquaredDistance
// for one it does not reach). Searches only as far as the median can lie.
std::pair<double, Node*> pairCost(ClusterSearch& search, int a, int b);

// The cost of a cluster around `center` (a node number): the sum of the squared distances from it to
// the members (in their order; kUnreachedSquaredDistance for one it does not reach). The search ends
// once every member is settled.
double costAround(ClusterSearch& search, int center, const std::vector<int>& members);

// Which nodes can be reached from the largest group of the given nodes that can all reach each other
// (the group of the first of them among equally large ones), by node number: the group itself and
// every node that a street from it leads to.
std::vector<char> reachedFromLargestGroup(const SearchGraph& graph, const std::vector<Node*>& nodes);

// The network distances from the items of a k-means run (the nodes, each once), on a snapshot of the
// network taken when it is made. While they fit in keptClusterDistances(), each item is searched once
// and its distances to every node kept for the run; otherwise the distances are searched again where
// they are needed. Searches run on the measure threads; results do not depend on their number.
class ItemDistances {
public:
    ItemDistances(const cNetwork& network, const std::vector<Node*>& items);
    ~ItemDistances();

    const SearchGraph& graph() const { return _graph; }
    bool kept() const { return _kept; }
    int indexOf(const Node* node) const { return _graph.indexOf(node); }

    // The searches from every item, when the distances are kept. False when stopped.
    bool searchItems(const Progress* progress, const StepDone& done);

    // out[i * targets.size() + j] := the distance from from[i] to targets[j]. False when stopped.
    bool toTargets(const std::vector<Node*>& from, const std::vector<Node*>& targets,
                   std::vector<double>& out, const Progress* progress, const StepDone& done);

    // The median of every group (see medianOfSums; null for a group without one). False when stopped.
    bool medians(const std::vector<std::vector<Node*>>& groups, std::vector<Node*>& out,
                 const Progress* progress, const StepDone& done);

    // Every node's _sum_distance := the sum of the distances from the listed nodes (in list order), as
    // NetworkTool::medianNode leaves it. False when stopped.
    bool writeSums(const std::vector<Node*>& nodes, const Progress* progress);

private:
    const double* row(const Node* item) const;

    SearchGraph _graph;
    std::vector<Node*> _items;  // distinct, in first-listed order
    std::unordered_map<const Node*, std::size_t> _row;
    bool _kept = false;
    std::unique_ptr<double[]> _rows;  // _items.size() rows of _graph.size() distances
};

}  // namespace NetworkTool
