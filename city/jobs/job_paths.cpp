// The jobs of shortest paths: between element layers, between two nodes, to the furthest node and
// from the root to every node.

#include <QMutexLocker>
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "city.h"
#include "edge.h"
#include "job_results.h"
#include "job_support.h"
#include "network_tool.h"
#include "node.h"
#include "search.h"

// Returns true when the job ends here: on missing input, on a stop, and after the one-layer modes
// publish their routes. It returns false only after the paths between two layers are settled and
// published, so that the caller goes on to the final steps.
bool City::runLayerPaths(int mode) {
    const ElementLayer* origins = layerAt(_generatrixpoints, _origin_layer_id);
    const ElementLayer* destinations = layerAt(_generatrixpoints, _destination_layer_id);
    std::vector<Route> routes;
    _progress.set(0.0);

    // The equally cheap paths of the last search to `node`; false when the job was stopped.
    auto addPaths = [&](Node* node, const QString& from, const QString& to, double pairs) {
        for (const std::vector<Edge*>& path : NetworkTool::traceAllPaths(node, _cnetwork, &_progress)) {
            // The stop request is read only once per 256 routes, when the count before adding is
            // 255, 511 and so on, which keeps the check out of most steps of a long trace.
            if ((routes.size() & 255) == 255 && _progress.stopRequested()) return false;
            routes.emplace_back(path);
            routes.back()._from = from;
            routes.back()._to = to;
            // Progress is the routes found over the pairs: with 40 pairs, the tenth route shows 25
            // percent.
            _progress.set(100.0 * routes.size() / pairs);
        }
        return !_progress.stopRequested();
    };

    if (mode == mode_shortestpath_layer_d || mode == mode_shortestpath_layer_o) {
        // The comma operator posts the message and then returns true, so the job ends without
        // going on to the final steps.
        if (!_root_node) return missingInput("no root node: pick a root first"), true;
        const bool toDestinations = mode == mode_shortestpath_layer_d;
        const ElementLayer* layer = toDestinations ? destinations : origins;
        if (!layer) return missingInput(toDestinations ? "no destination layer" : "no origin layer"), true;
        // Only the first traced destination is used, and only the origin mode requires it.
        Node* target = _trace_destinations.empty() ? nullptr : _trace_destinations.front();
        if (!toDestinations && !target) return missingInput("no target node: pick a target first"), true;
        // Every display value is 0 while the paths are shown; a stopped job puts them back.
        const DisplayValues before(_cnetwork);
        NetworkTool::setDisplayValues(_cnetwork, false);
        const double pairs = layer->elements.size();
        bool finished = true;
        if (toDestinations) {
            // One search from the root serves every destination. A destination with no nearest
            // node is skipped and leaves finished true.
            searchFrom(_root_node, _cnetwork, false, false);
            for (const Element& d : layer->elements) {
                finished = !_progress.stopRequested() &&
                           (!d._nearest || addPaths(d._nearest, QString(), d._name, pairs));
                if (!finished) break;
            }
        } else {
            // One search toward the target; each origin's path follows its parents to the target.
            NetworkTool::dijkstraTo(target, _cnetwork);
            for (const Element& o : layer->elements) {
                if (_progress.stopRequested()) {
                    finished = false;
                    break;
                }
                // A walk of fewer than two nodes forms no route and adds nothing to the progress.
                const std::vector<Node*> nodes = NetworkTool::tracePathToTarget(o._nearest, _cnetwork);
                if (nodes.size() < 2) continue;
                routes.emplace_back(nodes, _cnetwork._edges);
                routes.back()._from = o._name;
                _progress.set(100.0 * routes.size() / pairs);
            }
        }
        // On a stop, the display values go back under the mutex and nothing is published.
        if (!finished || _progress.stopRequested()) {
            QMutexLocker lock(&_mutex);  // the view draws the display values
            before.restore();
            return true;
        }
        // These modes publish without settleJob and return true, so they never reach the final
        // steps.
        publishRoutes(routes, false);
        return true;
    } else {
        if (!origins || !destinations) return missingInput("no origin or destination layer"), true;
        // Every origin meets every destination: 3 origins and 4 destinations give 12 pairs for the
        // progress.
        const double pairs = static_cast<double>(origins->elements.size()) * destinations->elements.size();
        for (const Element& o : origins->elements) {
            if (_progress.stopRequested()) return true;
            if (!o._nearest) continue;
            // Each origin node gets one search, and every destination's paths are traced from what
            // that search left.
            searchFrom(o._nearest, _cnetwork, false, false);
            // A destination on the origin's own node is skipped. A stop seen by addPaths ends the
            // job with nothing published.
            for (const Element& d : destinations->elements)
                if (d._nearest && d._nearest != o._nearest && !addPaths(d._nearest, o._name, d._name, pairs))
                    return true;
        }
    }
    // When settleJob does not accept the job, it returns true with nothing published.
    if (!settleJob()) return true;
    publishRoutes(routes, false);
    // The paths between the layers go on to the final steps.
    return false;
}

// Traces every equally cheap path to the target from the network's current search state, since no
// search is run here. Those paths then replace the routes kept between the root and the target.
bool City::runSimplePaths() {
    if (!_root_node) return missingInput("no root node: pick a root first"), true;
    if (!_target_node) return missingInput("no target node: pick a target first"), true;
    _progress.set(0.0);
    std::vector<Route> routes;
    for (const std::vector<Edge*>& path : NetworkTool::traceAllPaths(_target_node, _cnetwork, &_progress))
        routes.emplace_back(path, _root_node);
    // The stop is checked only after the whole trace, so a partial list is dropped.
    if (_progress.stopRequested()) return true;  // nothing half-done is published
    replaceRoutesBetween(*this, _root_node, _target_node, routes);
    return true;
}

void City::runFurthest() {
    if (!_root_node) return missingInput("no root node: pick a root first");
    _status_text = "find furthest node";
    searchFrom(_root_node, _cnetwork, false, true);
    // The furthest reached node, the first in node order among equals.
    Node* furthest = nullptr;
    for (Node* n : _cnetwork._nodes) {
        // Nodes at DBL_MAX are skipped, and so are nodes whose distance is not above DBL_MIN. The
        // negated form also catches NaN, so the root at 0 is never chosen.
        if (!(n->_distance > DBL_MIN) || n->_distance == DBL_MAX) continue;
        // The strict comparison keeps the earlier node: of two nodes at 812 m, the first one
        // listed wins.
        if (!furthest || n->_distance > furthest->_distance) furthest = n;
    }
    if (!furthest) return missingInput("no node can be reached from the root");
    {
        QMutexLocker lock(&_mutex);  // the view draws the target
        _target_node = furthest;
    }
    // The trace from the furthest node is reversed before the route is made, so the route lists
    // its edges in the opposite order from the trace.
    std::vector<Edge*> path = NetworkTool::tracePath(furthest, _cnetwork);
    std::reverse(path.begin(), path.end());
    std::vector<Route> routes;
    if (!path.empty()) routes.emplace_back(path);
    publishRoutes(routes, true);
    // The distance shows two decimals: 1234.5 becomes "1234.50 m".
    _status_text = QString("node:%1 %2 m").arg(furthest->_id).arg(furthest->_distance, 0, 'f', 2);
    std::printf("routes: %zu\n", _routes.size());
    placeGridRadially();
}

// Makes one route per node other than the root, traced from the parents of the last search. No
// search is run here, and a node with an empty trace adds no route.
void City::runAllPaths() {
    if (!_root_node) return missingInput("no root node: pick a root first");
    std::vector<Route> routes;
    for (Node* n : _cnetwork._nodes) {
        // The stop is checked before each node, and a stopped job publishes nothing.
        if (_progress.stopRequested()) return;  // nothing half-done is published
        if (n == _root_node) continue;
        std::vector<Edge*> path = NetworkTool::tracePath(n, _cnetwork);
        if (!path.empty()) routes.emplace_back(path);
    }
    publishRoutes(routes, true);
}
