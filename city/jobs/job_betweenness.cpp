// The betweenness jobs: between element layers, and of the whole network or toward the target.

#include <QMutexLocker>

#include "betweenness.h"
#include "city.h"
#include "job_support.h"
#include "network_tool.h"
#include "search.h"

// Counts passes between the elements of the origin and destination layers. A run that settles
// unfinished empties its routes and returns before the root is reset and the node order is
// published.
void City::runLayerBetweenness() {
    const ElementLayer* origins = layerAt(_generatrixpoints, _origin_layer_id);
    const ElementLayer* destinations = layerAt(_generatrixpoints, _destination_layer_id);
    if (!_generatrixpoints.isEmpty() && _origin_layer_id >= 0 && _destination_layer_id >= 0) {
        // A layer that layerAt does not find counts as 0 elements in this text.
        _status_text = QString("pass counts from %1 element(s) to %2 element(s)")
                           .arg(origins ? origins->elements.size() : 0)
                           .arg(destinations ? destinations->elements.size() : 0);
        usePathCache(_buffer_dijkstra);
        NetworkTool::RouteCuts cuts;
        const bool finished = NetworkTool::Betweenness_Centrality(
            NetworkTool::BetweennessOptions().routes(_k_paths, _buffer_dijkstra), _cnetwork,
            _element_weight_id, origins, destinations, &_progress, _betweenness_routes, _mutex, _map_path,
            [this] { touchDrawing(); }, &cuts);
        // When settleJob rejects the run, the half-written routes are dropped and nothing else
        // changes.
        if (!settleJob(finished)) {
            emptyBetweennessRoutes();
            return;  // nothing half-done is published
        }
        const QString note = routeCutNote(cuts);
        // The note is appended on its own line only when some cap cut routes short.
        if (!note.isEmpty()) _status_text = _status_text.get() + "\n" + note;
    } else {
        missingInput("no origin or destination layer");
    }
    // Reached both after a missing-input message and after a finished run, so the root and node
    // order are refreshed in both cases.
    resetNodeRoot();
    publishSortedNodes();
}

// Returns false when the caller must stop (no target, or a run that did not settle), true
// otherwise. For the whole-network mode, a set flag returns true at once, so the caller shows the
// stored values.
bool City::runBetweenness(int m) {
    auto published = [this] { touchDrawing(); };
    NetworkTool::RouteCuts cuts;
    if (m == mode_betweenness) {
        if (_isEvaluated[evaluated_betweenness]) return true;
        resetNodeRoot();
        startTimer();
        // The snapshot is taken before setDisplayValues overwrites the values, so a rejected run
        // can put them back.
        const DisplayValues before(_cnetwork);
        NetworkTool::setDisplayValues(_cnetwork, false);
        _status_text = "evaluating betweenness centrality....";
        usePathCache(_buffer_dijkstra);
        const bool finished = NetworkTool::Betweenness_Centrality(NetworkTool::BetweennessOptions()
                                                                      .routes(_k_paths, _buffer_dijkstra)
                                                                      .directional(_directedgraph)
                                                                      .countDegree2(_eval_2edgenodes),
                                                                  _cnetwork, &_progress, _betweenness_routes,
                                                                  _mutex, _map_path, published, &cuts);
        // The routes are emptied whether or not the run finished, before settling.
        emptyBetweennessRoutes();
        // The measure has written its values when it ran to its end: the job then publishes them
        // whole (range, status, node order), also when a stop comes now.
        if (!settleJob(finished)) {
            before.restore();
            return false;
        }
        resetNodeRoot();
        _isEvaluated[evaluated_betweenness] = true;
        _job_note = routeCutNote(cuts);
        // The values stay published even when a stop arrives now; only the timer report is
        // skipped.
        if (!_progress.stopRequested()) finishTimer("betweenness centrality", "betweenness");
        return true;
    }
    // Without a target this returns false, so the caller ends the job without showing a range.
    if (!_target_node) return missingInput("no target node: pick a target first"), false;
    startTimer();
    _status_text = "evaluating betweenness centrality....";
    usePathCache(_buffer_dijkstra);
    // The destinations mode starts from the picked nodes and passes no directional option. The
    // other two target modes search toward _target_node, with singlePath set only for
    // mode_betweenness_to_destination_single.
    const bool finished = m == mode_betweenness_to_destinations
                              ? NetworkTool::Betweenness_Centrality_from(
                                    NetworkTool::BetweennessOptions()
                                        .routes(_k_paths, _buffer_dijkstra)
                                        .countDegree2(_eval_2edgenodes),
                                    _cnetwork, _network_pickups, _target_node, &_progress, _mutex, _map_path,
                                    _betweenness_routes, published, &cuts)
                              : NetworkTool::Betweenness_Centrality_to(
                                    NetworkTool::BetweennessOptions()
                                        .routes(_k_paths, _buffer_dijkstra)
                                        .singlePath(m == mode_betweenness_to_destination_single)
                                        .directional(_directedgraph)
                                        .countDegree2(_eval_2edgenodes),
                                    _cnetwork, _target_node, &_progress, _mutex, _map_path,
                                    _betweenness_routes, published, &cuts);
    emptyBetweennessRoutes();
    // A stopped measure has written nothing; one that ran to its end is published whole (root and
    // routes reset, range, status and node order), also when a stop comes now.
    if (!settleJob(finished)) return false;
    {
        // The root and routes are cleared under the mutex because the view draws them;
        // touchDrawing runs after the lock is released.
        QMutexLocker lock(&_mutex);  // the view draws the root and the routes
        _root_node = nullptr;
        _routes.clear();
    }
    touchDrawing();
    _job_note = routeCutNote(cuts);
    if (!_progress.stopRequested()) finishTimer("betweenness centrality", QString());
    return true;
}
