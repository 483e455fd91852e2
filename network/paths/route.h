#pragma once

#include <QString>
#include <vector>

#include "network.h"

// A path through the network handed to the view, the tables, clustering and routing. Holds raw
// pointers into the network: invalid once the network is cleared.
class Route {
public:
    Route() = default;
    // A route along a connected edge list, starting at `start` when it is an end of the first edge.
    // Without a start, a list of several edges starts at the end of the first edge that the second
    // does not touch, and a single edge is crossed in a direction that can be travelled (from
    // _node_a unless only the other direction is open). An empty list gives an empty route (no nodes,
    // cost 0).
    explicit Route(const std::vector<Edge*>& edges, Node* start = nullptr);
    // A route through a node list whose consecutive nodes are adjacent; the edges are looked up in
    // `edgeMap` (never inserted). An empty list gives an empty route.
    Route(const std::vector<Node*>& nodes, const EdgeMap& edgeMap);
    // The route along `edges` from `start` as the first constructor makes it, for a caller that knows
    // the list uses no edge twice: _repeated is false without a look.
    static Route withoutRepeats(const std::vector<Edge*>& edges, Node* start);

    // The nodes along `edges` in travel order from `start` (see the constructor), and the directional
    // cost in `cost`.
    static std::vector<Node*> traceNodes(const std::vector<Edge*>& edges, double& cost,
                                         Node* start = nullptr);
    // The edges between consecutive nodes (a repeated node is skipped), and their directional cost.
    // A pair without an edge in `edgeMap` is skipped and reported on standard output.
    static std::vector<Edge*> traceEdges(const std::vector<Node*>& nodes, const EdgeMap& edgeMap,
                                         double& cost);

    void checkRepeatedEdges();
    int repeatedEdgeCount() const;

    // Why the route cannot be travelled from its first node to its last, empty when it can: the first
    // switched-off node, switched-off street or one-way street taken against its direction on the way
    // (a route found without regard to them, as a return path is, may hold one; its cost is then
    // infinite, or holds a street that is off).
    QString whyNotTravelled() const;

    bool empty() const { return _nodes.empty(); }

    // By cost; equal costs by the node lists in creation order, a prefix before the longer list.
    bool operator<(const Route& o) const;

    QString _from;
    QString _to;
    Node* _first = nullptr;
    Node* _last = nullptr;
    std::vector<Node*> _nodes;
    std::vector<Edge*> _edges;
    double _cost = 0.0;
    double _length = 0.0;
    bool _repeated = false;

private:
    // Sets _first, _last and _length; looks for repeated edges when `check`.
    void finish(bool check = true);
};
