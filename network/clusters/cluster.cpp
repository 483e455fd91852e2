/*
 * Groups network nodes into clusters and scores them. The free helpers read and write a node's
 * cluster label in `_labels[0]`, find the nearest node in space, find the median node by summed
 * network distances, and draw a node at random by weight. `clusterCost` turns a node set into a
 * (cost, centre) pair, either from squared 3-D distances to the centroid or from squared network
 * distances to the median. `Cluster` keeps its member set, insertion list, centre, cost and
 * centroid consistent through add, merge and absorb. Every network search here rewrites the
 * `_distance` and `_sum_distance` fields of all nodes, so one call's results are gone after the
 * next search.
 */
#include "cluster.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "network.h"
#include "progress.h"
#include "random_source.h"
#include "search.h"

namespace NetworkTool {

double clusterLabel(const Node* node) {
    // The first label is the cluster label; other labels stay untouched.
    return node->_labels.empty() ? -1.0 : node->_labels[0];
}

void setClusterLabel(Node* node, double label) {
    // An empty label list grows to one entry; otherwise only entry 0 is overwritten.
    if (node->_labels.empty())
        node->_labels.push_back(label);
    else
        node->_labels[0] = label;
}

Node* nearestNode(cNetwork& network, const Point3d& p, bool activeOnly) {
    Node* best = nullptr;
    double bestDistance = DBL_MAX;
    for (Node* n : network._nodes) {
        if (activeOnly && !n->_active) continue;
        const double d = distance3d(n->_pos, p);
        // `!best` takes the first candidate even at distance DBL_MAX; strict `<` keeps the first
        // of equal distances. Null for an empty network or when no node is active.
        if (!best || d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

Node* medianNode(cNetwork& network, const std::vector<Node*>& nodes, double* sumOut,
                 const Progress* progress) {
    // No search for a single node, so `_sum_distance` and `*sumOut` are left as they were. An
    // empty list leaves every sum 0 and returns the first network node.
    if (nodes.size() == 1) return nodes.front();
    for (Node* n : network._nodes) n->_sum_distance = 0.0;
    for (Node* from : nodes) {
        // A stop returns null with partly added sums and `*sumOut` unwritten.
        if (stopRequested(progress)) return nullptr;
        dijkstra(from, network);
        // Each search overwrites every `_distance`, so it is added before the next one. A node one
        // search missed carries a DBL_MAX term and is skipped below.
        for (Node* n : network._nodes) n->_sum_distance += n->_distance;
    }
    Node* best = nullptr;
    for (Node* n : network._nodes)
        if (n->_sum_distance < DBL_MAX && (!best || n->_sum_distance < best->_sum_distance)) best = n;
    if (best && sumOut) *sumOut = best->_sum_distance;
    return best;
}

Node* medianNodeOfSet(cNetwork& network, const NodeSet& nodes) {
    // The vector follows the set's NodeOrder.
    return medianNode(network, std::vector<Node*>(nodes.begin(), nodes.end()));
}

bool labelLess(Node* a, Node* b) {
    return clusterLabel(a) < clusterLabel(b);
}

Node* roulettePick(const std::vector<Node*>& candidates, RandomSource& random) {
    auto usable = [](const Node* n) { return std::isfinite(n->_weight) && n->_weight > 0.0; };
    double total = 0.0;
    for (const Node* n : candidates)
        if (usable(n)) total += n->_weight;
    // The finite check catches a total that overflowed even though each weight was finite.
    if (!(total > 0.0) || !std::isfinite(total)) return nullptr;
    double r = total * random.unit();  // r < total
    Node* last = nullptr;
    for (Node* n : candidates) {
        if (!usable(n)) continue;
        last = n;
        r -= n->_weight;
        // Example: weights 1 and 3, unit() 0.5 gives r = 2; after 1 it is 1, after 3 it is -2, so
        // the second node is drawn.
        if (r < 0.0) return n;
    }
    // Rounding can leave r at 0 after the last weight: that candidate is the one drawn.
    return last;
}

}  // namespace NetworkTool

Point3d centroidOf(const NodeSet& nodes) {
    Point3d sum;
    for (const Node* n : nodes) sum += n->_pos;
    return nodes.empty() ? sum : sum / static_cast<double>(nodes.size());
}

std::pair<double, Node*> clusterCost(cNetwork& network, const NodeSet& nodes, bool euclid) {
    if (euclid) {
        const Point3d c = centroidOf(nodes);
        double cost = 0.0;
        for (const Node* n : nodes) cost += distanceSquared(n->_pos, c);
        // Example: members at x=0 and x=2 give centroid x=1 and cost 1+1 = 2. An empty set is not
        // special here: cost 0, centre nearest the origin.
        return {cost, NetworkTool::nearestNode(network, c, false)};
    }
    if (nodes.empty()) return {0.0, nullptr};
    // One member: itself at distance 0, without a search.
    if (nodes.size() == 1) return {0.0, *nodes.begin()};
    Node* center = NetworkTool::medianNodeOfSet(network, nodes);
    if (!center) center = *nodes.begin();
    // The median search left `_distance` from the last member, so the centre is searched again
    // before reading distances. Example: distances 2 and 3 give cost 4+9 = 13.
    NetworkTool::dijkstra(center, network);
    double cost = 0.0;
    for (const Node* n : nodes)
        cost += n->_distance < DBL_MAX ? n->_distance * n->_distance : kUnreachedSquaredDistance;
    return {cost, center};
}

Cluster::Cluster(int id, cNetwork& network, Node* center, NodeSet nodes, bool noBranch)
    : _nodes(std::move(nodes)), _center(center), _id(id), _no_branch(noBranch) {
    std::printf("Cluster::Cluster \n");
    if (!noBranch && center) {
        // Members that come back with an empty path get no branch.
        NetworkTool::dijkstra(center, network, NetworkTool::SearchOptions().radial().ties());
        for (Node* member : _nodes) {
            if (member == center) continue;
            const std::vector<Edge*> path = NetworkTool::tracePath(member, network);
            if (!path.empty()) _branch.emplace_back(path, center);
        }
    }
    setLabel(id);
    std::printf("cluster _branch(s): %zu\n", _branch.size());
}

// `addNode` with one member takes the single-member shortcut: cost 0, centre `first`.
Cluster::Cluster(int id, Node* first, cNetwork& network) : _center(first), _id(id) {
    addNode(first, network);
}

void Cluster::updateCentroid() {
    _centroid = centroidOf(_nodes);
}

void Cluster::addNode(Node* node, cNetwork& network) {
    NetworkTool::setClusterLabel(node, _id);
    _nodes.insert(node);
    _node_list.push_back(node);
    // Every add reruns the full network cost over all members. A node already in `_nodes` is still
    // pushed onto `_node_list` again.
    std::tie(_cost, _center) = clusterCost(network, _nodes, false);
    updateCentroid();
}

// The pair must describe the set including `node`; it is stored unchecked.
void Cluster::addNode(Node* node, const std::pair<double, Node*>& costAndCenter) {
    NetworkTool::setClusterLabel(node, _id);
    _nodes.insert(node);
    _node_list.push_back(node);
    std::tie(_cost, _center) = costAndCenter;
    updateCentroid();
}

void Cluster::merge(cNetwork& network, Cluster& other, bool euclid) {
    // An empty `other` changes nothing here; only `other._nodes` is cleared, never its list, cost
    // or centre.
    if (!other._nodes.empty()) {
        for (Node* n : other._nodes) {
            _nodes.insert(n);
            _node_list.push_back(n);
        }
        updateCentroid();
        std::tie(_cost, _center) = clusterCost(network, _nodes, euclid);
    }
    other._nodes.clear();
}

// No recomputation: cost and centre are taken as given, even for an empty `other`.
void Cluster::absorb(Cluster& other, double cost, Node* center) {
    for (Node* n : other._nodes) {
        _nodes.insert(n);
        _node_list.push_back(n);
    }
    other._nodes.clear();
    updateCentroid();
    _cost = cost;
    _center = center;
}

std::pair<double, Node*> Cluster::mergedCost(cNetwork& network, const Cluster& other, bool euclid) const {
    // The copy keeps both clusters unchanged, but the network searches still rewrite every node's
    // search fields.
    NodeSet all = _nodes;
    all.insert(other._nodes.begin(), other._nodes.end());
    return clusterCost(network, all, euclid);
}

Node* Cluster::commonNode(const Cluster& other) const {
    for (Node* n : other._nodes)
        if (_nodes.count(n)) return n;
    return nullptr;
}

void Cluster::setLabel(int label) {
    for (Node* n : _nodes) NetworkTool::setClusterLabel(n, label);
}

void Cluster::setValue(double x) {
    // The centre need not be a member, so it is set on its own.
    if (_center) _center->_value = x;
    for (Node* n : _nodes) n->_value = x;
}
