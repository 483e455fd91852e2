/*
 * Plans and moves agents that walk the network from a start node to a destination. AgentPlanner
 * keeps one SubtrackTree toward the destination asked for last and reuses it while it is complete.
 * Agent::routesBetween memoises routes per (from, to) in a PathCache, and without a planner it
 * falls back to NetworkTool::kShortestPaths. Each Agent picks a route when built; step then moves
 * it by its speed along edges and re-plans at some nodes, until it arrives, meets a blocked edge
 * or runs past its step cap.
 */
#include "agent.h"

#include <QTime>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

#include "edge.h"
#include "k_shortest.h"
#include "node.h"
#include "progress.h"
#include "subtrack.h"

AgentPlanner::AgentPlanner(cNetwork& network, const Progress* stop, std::function<void()> tick)
    : _graph(network), _workspace(_graph.size()), _stop(stop), _tick(std::move(tick)) {}

AgentPlanner::~AgentPlanner() = default;

bool AgentPlanner::stopped() const {
    return stopRequested(_stop);
}

std::vector<Route> AgentPlanner::routes(Node* from, Node* to, unsigned k, double buffer) {
    std::vector<Route> found;
    if (!from || !to || from == to || stopped()) return found;
    // The tree is created on first use and then reused across destinations.
    if (!_tree) _tree = std::make_unique<SubtrackTree>(_graph);
    if (_tree_node != to || !_tree->complete()) {
        // Built again in the memory of the last one; a stop leaves it incomplete.
        _tree_node = nullptr;
        if (!_tree->build(_workspace, _graph.indexOf(to), _stop, _tick)) return found;
        _tree_node = to;
    }
    const int origin = _graph.indexOf(from);
    // An origin the tree does not reach yields no routes.
    if (!_tree->reaches(origin)) return found;
    NetworkTool::kShortestRoutes(*_tree, origin, static_cast<int>(k), buffer, found, nullptr, _stop, nullptr,
                                 nullptr, false);
    // Routes found before a stop are discarded, so callers never see a partial set.
    if (stopped()) found.clear();
    return found;
}

bool Agent::isPathBetween(const std::vector<Edge*>& edges, const Node* from, const Node* to) {
    // Walks the edges from `from` by taking each edge's other end; a null edge or a null other end
    // fails the check, and the walk must end exactly at `to`.
    if (edges.empty() || !from || !to) return false;
    const Node* at = from;
    for (const Edge* e : edges) {
        if (!e) return false;
        at = e->other(at);
        if (!at) return false;
    }
    return at == to;
}

const std::vector<Route>& Agent::routesBetween(Node* from, Node* to, cNetwork& network, PathCache& cache,
                                               unsigned k, double buffer, AgentPlanner* planner) {
    const std::vector<Node*> key{from, to};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // Without a planner the result is cached whatever it holds, an empty set included.
    if (!planner) return cache[key] = NetworkTool::kShortestPaths(network, from, to, static_cast<int>(k), buffer);
    std::vector<Route> found = planner->routes(from, to, k, buffer);
    static const std::vector<Route> none;
    // After a stop nothing is cached, so the pair is planned again next time; the shared empty
    // vector keeps the returned reference valid.
    if (planner->stopped()) return none;
    return cache[key] = std::move(found);
}

Agent::Agent(int id, Node* start, Node* destination, cNetwork& network, PathCache& cache,
             std::vector<std::vector<Edge*>> routes, unsigned k, double buffer, AgentPlanner* planner)
    : _at_node(start), _destination(destination), _id(id) {
    if (start) _position = start->_draw_pos;
    const int a = std::rand();
    const int b = std::rand();
    // The offset's x and z each lie in [-1, 1], from two rand() draws.
    _offset = Point3d(float(b) / float(RAND_MAX) * 2.0f - 1.0f, 0.0,
                      float(a) / float(RAND_MAX) * 2.0f - 1.0f);
    if (!start || !destination || start == destination) {
        _active = false;
        return;
    }
    const std::vector<Node*> key{start, destination};
    // Only given routes that lead from the start to the destination are walked.
    std::vector<std::vector<Edge*>> given;
    for (auto& r : routes)
        if (isPathBetween(r, start, destination)) given.push_back(std::move(r));
    // Given routes are used only while the cache has no entry for this pair; once one exists, the
    // cached routes take precedence.
    if (cache.find(key) == cache.end() && !given.empty()) {
        _path = given[std::rand() % given.size()];
    } else {
        const std::vector<Route>& found = routesBetween(start, destination, network, cache, k, buffer, planner);
        std::vector<const Route*> usable;
        for (const Route& r : found)
            if (isPathBetween(r._edges, start, destination)) usable.push_back(&r);
        if (!usable.empty()) _path = usable[std::rand() % usable.size()]->_edges;
    }
    if (_path.empty()) {
        _active = false;
        return;
    }
    _edge = _path.front();
    // A walk along the path takes about its length over the speed in steps; re-plans lengthen it. The
    // cap lies far beyond anything re-planning makes of it.
    double length = 0.0;
    for (const Edge* e : _path) {
        // A blocked direction costs DBL_MAX: such an edge adds nothing, the cap stays finite.
        const double c = std::min(e->cost(e->_node_a), e->cost(e->_node_b));
        if (c > 0.0 && c < 1e12) length += c;
    }
    // Example: length 100, speed 2 and 5 edges give 50 + 5 = 55 expected steps.
    _expected_steps = static_cast<long long>(length / _speed) + static_cast<long long>(_path.size());
    _max_steps = kStepCapFactor * _expected_steps + kStepCapFloor;
}

double Agent::walked() const {
    // An inactive agent counts as fully walked whether it arrived, was blocked or was capped.
    if (!_active) return 1.0;
    if (_expected_steps <= 0) return 0.0;
    return std::min(1.0, static_cast<double>(_steps) / static_cast<double>(_expected_steps));
}

void Agent::arrive() {
    _active = false;
    _arrived = true;
}

void Agent::step(PathCache& cache, cNetwork& network, unsigned k, double buffer, AgentPlanner* planner) {
    if (!_active) return;
    // Both steps and nodes passed count toward the cap.
    if (++_steps > _max_steps) {
        _active = false;
        _capped = true;
        return;
    }
    // A street that may not be entered from here (a given walk against a one-way street) is never
    // passed: the agent stops at once instead of standing until the cap.
    if (!_edge || _edge->cost(_at_node) >= DBL_MAX) {
        _active = false;
        _blocked = true;
        return;
    }
    _edge_distance += _speed;
    double over = 0.0;
    // pointAt reports in `over` how far the advance goes past the edge's end; the loop below
    // carries that remainder across nodes.
    Point3d p = _edge->pointAt(_edge_distance, _at_node, over);
    Node* next = _edge->other(_at_node);
    while (over > 0.0 && next) {
        if (++_steps > _max_steps) {
            _active = false;
            _capped = true;
            break;
        }
        if (!_path.empty()) {
            // The roll is drawn from a generator of its own, seeded as the clock and the id say.
            std::minstd_rand roll_source(
                static_cast<std::minstd_rand::result_type>(QTime::currentTime().msec() + _id));
            const int roll = static_cast<int>(roll_source() % 100);
            // The roll is 0..99, so with 0 hops the agent keeps its path only for rolls 81..99,
            // and each hop lowers the threshold by 0.5. It always keeps its path at a node with at
            // most two connections; otherwise it re-plans.
            bool follow = 80.0 - 0.5 * _hops < roll || next->_connections.size() <= 2;
            // A re-plan due at the destination ends the walk there instead.
            if (!follow && next == _destination) {
                std::printf("reach destination %zu\n", _path.size());
                arrive();
                over = 0.0;
            } else if (!follow) {
                const std::vector<Route>& found = routesBetween(next, _destination, network, cache, k, buffer, planner);
                std::vector<const Route*> usable;
                for (const Route& r : found)
                    if (isPathBetween(r._edges, next, _destination)) usable.push_back(&r);
                if (!usable.empty()) {
                    _path = usable[std::rand() % usable.size()]->_edges;
                    // The new path starts at `next`, so its first edge is the one to walk on.
                    _edge = _path.front();
                } else {
                    // No way on from here: the agent keeps to its path rather than turning back.
                    follow = true;
                }
            }
            if (follow) {
                // Drops the edge just finished; the next one starts at `next`.
                _path.erase(_path.begin());
                if (!_path.empty()) {
                    _edge = _path.front();
                    ++_hops;
                } else {
                    std::printf("reach destination \n");
                    arrive();
                    over = 0.0;
                }
            }
        }
        // Every node passed is counted, the arrival node included.
        next->_pass_count += 1.0;
        if (!_active) {
            // A stopped agent is placed on the node itself, and the remainder is dropped.
            _at_node = next;
            p = next->_draw_pos;
            _edge_distance = 0.0;
            break;
        }
        // The remainder becomes the distance already walked on the next edge.
        _edge_distance = over;
        _at_node = next;
        p = _edge->pointAt(over, _at_node, over);
        next = _edge->other(_at_node);
    }
    _position = p;
}
