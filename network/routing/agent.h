#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "network.h"
#include "path_cache.h"
#include "point3d.h"
#include "search_graph.h"

class Progress;
class SubtrackTree;

// The route searches of one agent run: the network's search graph, made once, and the tree toward
// the destination that every re-plan heads for, made once per destination, so that a re-plan only
// enumerates its routes (kShortestRoutes) and finds what kShortestPaths finds. A stop request on
// `stop` ends a search at once, also while a tree is built; `tick` (optional) is called now and then
// while a tree is built. The network must not change while the planner is in use.
class AgentPlanner {
public:
    AgentPlanner(cNetwork& network, const Progress* stop = nullptr, std::function<void()> tick = {});
    ~AgentPlanner();

    // The k shortest (or buffered) routes from `from` to `to`, as kShortestPaths returns them; none
    // when a stop was requested (stopped() then holds).
    std::vector<Route> routes(Node* from, Node* to, unsigned k, double buffer);
    bool stopped() const;

private:
    const SearchGraph _graph;
    SearchWorkspace _workspace;
    std::unique_ptr<SubtrackTree> _tree;  // toward _tree_node
    Node* _tree_node = nullptr;
    const Progress* _stop = nullptr;
    std::function<void()> _tick;
};

// A walker of the agent simulation: it travels from a start node to a destination along one of the
// k shortest routes, may re-plan at intersections and counts every node it passes in the node's
// _pass_count. The City owns the agents (City::_agents) and steps them on its worker thread.
class Agent {
public:
    // The route is one of the cached routes for {start, destination}, else one of the given `routes`
    // that run contiguously from start to destination, else one of the k shortest (found and
    // cached). Without any route, or with start equal to destination, the agent is created inactive.
    // With a planner the routes are searched through it.
    Agent(int id, Node* start, Node* destination, cNetwork& network, PathCache& cache,
          std::vector<std::vector<Edge*>> routes, unsigned k, double buffer, AgentPlanner* planner = nullptr);

    // Moves the agent _speed further; does nothing once it is inactive. Every agent arrives in the
    // end (re-plans stop once it has followed its path long enough); an agent that cannot go on (the
    // next street of its path may not be entered from where it stands) stops where it is, and one
    // that has taken _max_steps steps (or passed as many nodes), a safety net far beyond any sound
    // walk, stops as well.
    // With a planner the re-plans search through it; a re-plan ended by a stop keeps the agent on its
    // path and caches nothing.
    void step(PathCache& cache, cNetwork& network, unsigned k, double buffer, AgentPlanner* planner = nullptr);

    // True when `edges` is a walk from `from` to `to`: each edge starts where the previous one
    // ended. An empty list is none.
    static bool isPathBetween(const std::vector<Edge*>& edges, const Node* from, const Node* to);

    Node* _at_node = nullptr;
    Node* _destination = nullptr;
    Edge* _edge = nullptr;
    double _edge_distance = 0.0;
    Point3d _position;
    std::vector<Edge*> _path;
    Point3d _offset;
    int _id = 0;
    bool _active = true;
    unsigned int _hops = 0;
    double _speed = 60.0;
    // Steps taken plus nodes passed so far, the number a sound walk of its route takes, and the number
    // at which the agent gives up.
    long long _steps = 0;
    long long _expected_steps = 0;
    long long _max_steps = 0;
    // How the walk ended: at the destination, or stopped at the step cap or before a street it may not
    // enter (all false while it walks, and for an agent created without a route).
    bool _arrived = false;
    bool _capped = false;
    bool _blocked = false;

    // The safety net: this many times the steps of a walk along the first path, and this many more.
    static constexpr long long kStepCapFactor = 100;
    static constexpr long long kStepCapFloor = 10000;

    // How much of its walk the agent has done, 0..1: 1 once it has stopped, otherwise its steps over
    // the steps a sound walk takes (re-plans may make it longer; it stays at 1 then).
    double walked() const;

private:
    // The routes cached for {from, to}, found and cached when there are none yet (none, uncached,
    // when the planner's search was stopped).
    static const std::vector<Route>& routesBetween(Node* from, Node* to, cNetwork& network, PathCache& cache,
                                                   unsigned k, double buffer, AgentPlanner* planner);
    void arrive();
};
