// The worker's job: the load when nothing is loaded, then the job chosen by _eval_mode.
//
// Every job works on the network in place (the measures write their node values only when they ran
// to the end) and publishes what the view draws (routes, the node order) under _mutex in short
// sections. Whether a job finished is decided once, where it publishes (settleJob): a stopped job
// publishes nothing half-done, sets no evaluated flag, saves nothing and does not beep; a finished one
// publishes everything, its status included, whatever stop comes after the decision.

#include <QDateTime>
#include <QMutexLocker>
#include <QStringList>
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "beep.h"
#include "betweenness.h"
#include "city.h"
#include "closeness.h"
#include "csv_export.h"
#include "degree.h"
#include "edge.h"
#include "evaluation_range.h"
#include "evaluation_slot.h"
#include "job_results.h"
#include "job_status.h"
#include "k_shortest.h"
#include "measure_values.h"
#include "message_sink.h"
#include "mode_table.h"
#include "network_tool.h"
#include "node.h"
#include "origin_runner.h"
#include "pagerank.h"
#include "search.h"
#include "settings_store.h"
#include "spatial_tool_base.h"
#include "subtrack.h"
#include "value_order.h"

namespace {

// The search of the element-layer paths, the furthest node and the distances.
double searchFrom(Node* source, cNetwork& network, bool reportFurthest, bool radial) {
    return NetworkTool::dijkstra(source, network, reportFurthest, radial, false, 1.0, 0.0001, true, false,
                                 false, true);
}

// The display values of every node, put back when a measure is stopped.
class DisplayValues {
public:
    explicit DisplayValues(const cNetwork& network) : _nodes(network._nodes) {
        _values.reserve(_nodes.size());
        for (const Node* n : _nodes) _values.push_back(n->_value);
    }
    void restore() const {
        for (std::size_t i = 0; i < _nodes.size(); ++i) _nodes[i]->_value = _values[i];
    }

private:
    std::vector<Node*> _nodes;
    std::vector<double> _values;
};

// What PageRank writes, put back when it is stopped.
class PageRankState {
public:
    explicit PageRankState(const cNetwork& network) : _nodes(network._nodes) {
        for (const Node* n : _nodes)
            _saved.push_back({n->_pr, n->_pr_next, n->_sum_distance, n->_value,
                              NetworkTool::slotValue(n, eval_pagerank), n->_evaluations.size()});
    }
    void restore() const {
        for (std::size_t i = 0; i < _nodes.size(); ++i) {
            Node* n = _nodes[i];
            const Saved& s = _saved[i];
            n->_pr = s.pr;
            n->_pr_next = s.prNext;
            n->_sum_distance = s.sum;
            n->_value = s.value;
            if (s.slotCount > static_cast<std::size_t>(eval_pagerank))
                n->_evaluations[eval_pagerank] = s.slot;
            else
                n->_evaluations.resize(s.slotCount);
        }
    }

private:
    struct Saved {
        double pr, prNext, sum, value, slot;
        std::size_t slotCount;
    };
    std::vector<Node*> _nodes;
    std::vector<Saved> _saved;
};

// The line that says how many pairs a cap cut short; empty when none.
QString routeCutNote(const NetworkTool::RouteCuts& cuts) {
    if (cuts.pairs() == 0) return QString();
    QStringList parts;
    if (cuts.routeCap > 0)
        parts
            << QString("%1 pair(s) cut at %2 routes").arg(cuts.routeCap).arg(NetworkTool::kMaxEqualCostPaths);
    if (cuts.candidateCap > 0)
        parts << QString("%1 pair(s) cut at %2 candidates")
                     .arg(cuts.candidateCap)
                     .arg(static_cast<qulonglong>(SubtrackStructure::kMaxCandidates));
    return "routes not all found: " + parts.join(", ");
}

// The line that says which cap cut the routes of one pair short.
QString kShortestCutNote(const NetworkTool::KShortestOutcome& outcome) {
    if (outcome.routeCap)
        return QString("only the first %1 routes: more routes qualify").arg(NetworkTool::kMaxEqualCostPaths);
    return QString("routes not all found: the search stopped at %1 candidates")
        .arg(static_cast<qulonglong>(SubtrackStructure::kMaxCandidates));
}

// What a search for the shortest paths between two nodes found, or that it found none.
QString shortestPathsStatus(std::size_t count, const Node* from, const Node* to) {
    if (count == 0) return QString("no path from node %1 to node %2").arg(from->_id).arg(to->_id);
    return QString("%1 shortest path(s) from node %2 to node %3").arg(count).arg(from->_id).arg(to->_id);
}

const ElementLayer* layerAt(const QVector<ElementLayer>& layers, int id) {
    return id >= 0 && id < layers.size() ? &layers[id] : nullptr;
}

}  // namespace

void City::runJob() {
    std::printf("City::run()\n");
    if (_progress.stopRequested()) return;
    if (!_isLoaded && !_filename.isEmpty()) {
        reload(_filename);
        if (!_isLoaded) {
            // Stopped: the next start loads again. A file that is no model or cannot be read leaves
            // the network of the last load, which stays usable.
            if (!_progress.stopRequested() && !_loaded_filename.isEmpty()) {
                QMutexLocker lock(&_mutex);  // the view shows both
                _filename = _loaded_filename;
                _isLoaded = true;
            }
            return;
        }
        _loaded_filename = _filename;
        int nodeCount = 0, edgeCount = 0;
        const double average = NetworkTool::averageEdgeLength(_cnetwork, nodeCount, edgeCount);
        std::printf("edges: %zu, average edge length %g\n", _cnetwork._edges.size(), average);
    }
    if (_progress.stopRequested()) return;
    clearEarlierJobResults(*this, _eval_mode);
    dispatch(_eval_mode);
    // A job that has ended never reads as if it still ran; it reads as stopped only when it decided so
    // (or, never having decided, was asked to stop).
    const bool stopped = _job_end == JobEnd::Open ? _progress.stopRequested() : _job_end == JobEnd::Stopped;
    _status_text = settledJobStatus(_status_text.get(), stopped);
    // Whatever the job wrote in place (node values, search state, end values) is drawn anew.
    touchDrawing();
}

void City::dispatch(int m) {
    switch (m) {
        case mode_local_check:
            runLocalCheck();
            return;
        case mode_spatialcheck:
            runSpatialCheck();
            return;
        case mode_MST:
            runTrees(m);
            return;
        case mode_routing:
            if (_network_destinations.empty() || !_root_node) break;
            runRouting();
            return;
        case mode_routing_missions:
            runMissionRouting();
            return;
        case mode_branched_MST:
        case mode_fullgraph:
            runTrees(m);
            return;
        case mode_shortestpath_layer_d:
        case mode_shortestpath_layer_o:
            runLayerPaths(m);
            return;
        case mode_shortestpath_simple:
            runSimplePaths();
            return;
        case mode_shortestpath_layer_o_d:
            if (runLayerPaths(m)) return;
            break;
        case mode_minisum_from_o:
        case mode_minisum_to_d:
        case mode_minimax_to_come_origins:
        case mode_minimax_to_go_destinations:
            if (runPickedCloseness(m)) return;
            break;
        case mode_minisum_layer_o:
        case mode_minisum_layer_d:
            runLayerCloseness(m);
            return;
        case mode_betweeness_layer_o_d:
            runLayerBetweenness();
            return;
        case mode_shortestpath_furthest:
            runFurthest();
            return;
        case mode_cost:
            if (runCost()) return;
            break;
        case mode_return_path:
            runReturnPaths();
            return;
        case mode_shortestpath_all:
            runAllPaths();
            return;
        case mode_kriging_contour:
        case mode_contour:
            runContours(m);
            return;
        case mode_shortestpath_complex:
            runKShortest();
            return;
        case mode_shortestpath_complex_add:
            runKShortestAdd();
            return;
        case mode_unsolved_nodes:
            runUnsolvedNodes();
            return;
        case mode_gravity:
            runGravity();
            return;
        case mode_parking_capacity:
            runParkingCapacity();
            return;
        case mode_kmeans_network:
        case mode_kmeans_euclid:
        case mode_kmeanspp_network:
        case mode_ward_network:
        case mode_ward_euclid:
        case mode_ward_kmeans:
            runClustering(m);
            return;
        default:
            break;
    }
    runStandardPart(_eval_mode);
}

void City::missingInput(const QString& what) {
    _status_text = what;
    std::printf("%s\n", qPrintable(what));
}

void City::publishRoutes(std::vector<Route>& routes, bool replace) {
    QMutexLocker lock(&_mutex);
    if (replace) _routes.clear();
    _routes.insert(_routes.end(), std::make_move_iterator(routes.begin()),
                   std::make_move_iterator(routes.end()));
    routes.clear();
}

void City::publishSortedNodes() {
    std::vector<Node*> sorted = _cnetwork._nodes;
    sortByDisplayValue(sorted);
    QMutexLocker lock(&_mutex);
    _sorted_nodes.swap(sorted);
    touchDrawing();
}

void City::startTimer() {
    _progress.set(0.0);
    _starttime = QDateTime::currentDateTime();
    _starttimetime = QTime::currentTime();
    std::printf("start %s\n", qPrintable(_starttime.toString("yyyy/MM/dd hh:mm:ss")));
}

void City::finishTimer(const QString& measure, const QString& saveNote) {
    qint64 ms = _starttimetime.msecsTo(QTime::currentTime());
    if (ms < 0) ms += 24 * 3600 * 1000;  // past midnight
    const qint64 seconds = ms / 1000;
    std::printf("%lld day(s) %02lld:%02lld %02lld (%lld ms)\n", seconds / 86400, (seconds / 3600) % 24,
                (seconds / 60) % 60, seconds % 60, static_cast<long long>(ms));
    std::printf("evaluated %s\n", qPrintable(measure));
    // Both settings come from the settings snapshot, never from the script engine.
    if (!saveNote.isEmpty() && scriptBool("auto_save", false)) autoSave(saveNote);
    if (scriptBool("beep", false)) requestBeep();
}

bool City::runLocalCheck() {
    if (!_spatial_tool || _network_pickups.size() != 1)
        return missingInput("local check: pick exactly one node"), true;
    Node* node = *_network_pickups.begin();
    std::printf("local check %d\n", node->_id);
    _spatial_tool->check(node, _check_range, &_mutex, true);
    touchDrawing();
    return true;
}

void City::runSpatialCheck() {
    if (!_spatial_tool || !_spatial_tool->hasWorld()) {
        missingInput(_geographic ? "openness check: not available for a geographic model"
                                 : "openness check: the model has no meshes to check against");
        QMutexLocker lock(&_mutex);  // the view shows the mode
        _eval_mode = mode_none;
        return;
    }
    _status_text = "openness check";
    startTimer();
    // Every edge gets two end values 0 first; the old ones come back when the check is stopped.
    std::vector<std::pair<Edge*, std::vector<double>>> saved;
    {
        QMutexLocker lock(&_mutex);
        for (auto& entry : _cnetwork._edges) {
            Edge* e = entry.second;
            saved.emplace_back(e, e->_end_values);
            if (e->_end_values.empty()) e->_end_values.assign(2, 0.0);
            if (e->_end_values.size() == 2) e->_end_values.assign(2, 0.0);
        }
    }
    const std::vector<double> openness = _spatial_tool->checkAll(
        _cnetwork._nodes, _check_range, &_mutex, &_progress, NetworkTool::measureThreadCount());
    if (_progress.stopRequested() || openness.size() != _cnetwork._nodes.size()) {
        QMutexLocker lock(&_mutex);
        for (auto& entry : saved) entry.first->_end_values.swap(entry.second);
        touchDrawing();
        return;
    }
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (double v : openness) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    _status_text = QString("openness ratio: %1~%2\n").arg(lo).arg(hi);
    {
        // Equal openness everywhere leaves nothing to tell apart: every end value is 0.
        const double base = hi - lo;
        QMutexLocker lock(&_mutex);
        for (auto& entry : _cnetwork._edges)
            for (double& v : entry.second->_end_values) v = base > 0.0 ? (v - lo) / base : 0.0;
        _spatial_tool->_hitPoints.clear();
        _spatial_tool->_rayLines.clear();
        touchDrawing();
    }
    const qint64 ms = _starttimetime.msecsTo(QTime::currentTime());
    std::printf("spatial tool %lld min %lld s %lld ms\n", ms / 60000, (ms / 1000) % 60, ms % 1000);
    QMutexLocker lock(&_mutex);  // the view shows the mode
    _eval_mode = mode_none;
}

bool City::runLayerPaths(int mode) {
    const ElementLayer* origins = layerAt(_generatrixpoints, _origin_layer_id);
    const ElementLayer* destinations = layerAt(_generatrixpoints, _destination_layer_id);
    std::vector<Route> routes;
    _progress.set(0.0);

    // The equally cheap paths of the last search to `node`; false when the job was stopped.
    auto addPaths = [&](Node* node, const QString& from, const QString& to, double pairs) {
        for (const std::vector<Edge*>& path : NetworkTool::traceAllPaths(node, _cnetwork, &_progress)) {
            if ((routes.size() & 255) == 255 && _progress.stopRequested()) return false;
            routes.emplace_back(path);
            routes.back()._from = from;
            routes.back()._to = to;
            _progress.set(100.0 * routes.size() / pairs);
        }
        return !_progress.stopRequested();
    };

    if (mode == mode_shortestpath_layer_d || mode == mode_shortestpath_layer_o) {
        if (!_root_node) return missingInput("no root node: pick a root first"), true;
        const bool toDestinations = mode == mode_shortestpath_layer_d;
        const ElementLayer* layer = toDestinations ? destinations : origins;
        if (!layer) return missingInput(toDestinations ? "no destination layer" : "no origin layer"), true;
        Node* target = _trace_destinations.empty() ? nullptr : _trace_destinations.front();
        if (!toDestinations && !target) return missingInput("no target node: pick a target first"), true;
        // Every display value is 0 while the paths are shown; a stopped job puts them back.
        const DisplayValues before(_cnetwork);
        NetworkTool::setDisplayValues(_cnetwork, false);
        const double pairs = layer->elements.size();
        bool finished = true;
        if (toDestinations) {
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
                const std::vector<Node*> nodes = NetworkTool::tracePathToTarget(o._nearest, _cnetwork);
                if (nodes.size() < 2) continue;
                routes.emplace_back(nodes, _cnetwork._edges);
                routes.back()._from = o._name;
                _progress.set(100.0 * routes.size() / pairs);
            }
        }
        if (!finished || _progress.stopRequested()) {
            QMutexLocker lock(&_mutex);  // the view draws the display values
            before.restore();
            return true;
        }
        publishRoutes(routes, false);
        return true;
    } else {
        if (!origins || !destinations) return missingInput("no origin or destination layer"), true;
        const double pairs = static_cast<double>(origins->elements.size()) * destinations->elements.size();
        for (const Element& o : origins->elements) {
            if (_progress.stopRequested()) return true;
            if (!o._nearest) continue;
            searchFrom(o._nearest, _cnetwork, false, false);
            for (const Element& d : destinations->elements)
                if (d._nearest && d._nearest != o._nearest && !addPaths(d._nearest, o._name, d._name, pairs))
                    return true;
        }
    }
    if (!settleJob()) return true;
    publishRoutes(routes, false);
    // The paths between the layers go on to the final steps.
    return false;
}

bool City::runSimplePaths() {
    if (!_root_node) return missingInput("no root node: pick a root first"), true;
    if (!_target_node) return missingInput("no target node: pick a target first"), true;
    _progress.set(0.0);
    std::vector<Route> routes;
    for (const std::vector<Edge*>& path : NetworkTool::traceAllPaths(_target_node, _cnetwork, &_progress))
        routes.emplace_back(path, _root_node);
    if (_progress.stopRequested()) return true;  // nothing half-done is published
    replaceRoutesBetween(*this, _root_node, _target_node, routes);
    return true;
}

bool City::runPickedCloseness(int mode) {
    if (_network_destinations.empty()) return missingInput("no picked nodes: set the nodes first"), true;
    const int count = static_cast<int>(_network_destinations.size());
    const bool minisum = mode == mode_minisum_from_o || mode == mode_minisum_to_d;
    _status_text =
        QString(minisum ? "estimate minisum from %1 node(s)" : "estimate minimax to %1 node(s)").arg(count);
    const bool forward = mode == mode_minisum_from_o || mode == mode_minimax_to_come_origins;
    const bool finished =
        minisum
            ? NetworkTool::Closeness_MiniSum_Centrality(_cnetwork, _network_destinations, _eval_2edgenodes,
                                                        &_progress, _closeness_node_count, forward)
            : NetworkTool::MiniMax_Centrality_destinations(_cnetwork, _network_destinations, &_progress,
                                                           _eval_2edgenodes, forward);
    if (!settleJob(finished)) return true;
    resetNodeRoot();
    publishSortedNodes();
    return false;
}

bool City::runLayerCloseness(int mode) {
    const bool fromOrigins = mode == mode_minisum_layer_o;
    const ElementLayer* layer =
        layerAt(_generatrixpoints, fromOrigins ? _origin_layer_id : _destination_layer_id);
    if (!layer) return missingInput(fromOrigins ? "no origin layer" : "no destination layer"), true;
    _status_text = QString("estimate minisum from %1 element(s)").arg(layer->elements.size());
    const bool finished =
        NetworkTool::Closeness_MiniSum_Layer(_cnetwork, _element_weight_id, fromOrigins ? layer : nullptr,
                                             fromOrigins ? nullptr : layer, &_progress);
    if (!settleJob(finished)) return true;
    resetNodeRoot();
    publishSortedNodes();
    return true;
}

void City::runLayerBetweenness() {
    const ElementLayer* origins = layerAt(_generatrixpoints, _origin_layer_id);
    const ElementLayer* destinations = layerAt(_generatrixpoints, _destination_layer_id);
    if (!_generatrixpoints.isEmpty() && _origin_layer_id >= 0 && _destination_layer_id >= 0) {
        _status_text = QString("pass counts from %1 element(s) to %2 element(s)")
                           .arg(origins ? origins->elements.size() : 0)
                           .arg(destinations ? destinations->elements.size() : 0);
        usePathCache(_buffer_dijkstra);
        NetworkTool::RouteCuts cuts;
        const bool finished = NetworkTool::Betweenness_Centrality(
            _k_paths, _buffer_dijkstra, _cnetwork, _element_weight_id, origins, destinations, &_progress,
            _betweenness_routes, _mutex, _map_path, [this] { touchDrawing(); }, &cuts);
        if (!settleJob(finished)) {
            emptyBetweennessRoutes();
            return;  // nothing half-done is published
        }
        const QString note = routeCutNote(cuts);
        if (!note.isEmpty()) _status_text = _status_text.get() + "\n" + note;
    } else {
        missingInput("no origin or destination layer");
    }
    resetNodeRoot();
    publishSortedNodes();
}

void City::runKShortestAdd() {
    if (!_root_node) return missingInput("no root node: pick a root first");
    if (!_target_node) return missingInput("no target node: pick a target first");
    _status_text = "finding shortest paths";
    usePathCache(_path_buffer);
    std::vector<Node*> key{_root_node, _target_node};
    std::vector<Route> found;
    auto cached = _map_path.find(key);
    if (cached != _map_path.end()) {
        found = cached->second;
        _status_text = shortestPathsStatus(found.size(), _root_node, _target_node);
    } else {
        NetworkTool::KShortestOutcome outcome;
        NetworkTool::kShortestPaths(_cnetwork, _root_node, _target_node, _k_paths, _path_buffer, found,
                                    &_progress, &_mutex, &outcome);
        if (_progress.stopRequested()) return;  // a stopped search is neither kept nor shown
        // Routes a cap cut short are shown, not kept: the next search says so again.
        if (outcome.cut()) {
            _status_text = shortestPathsStatus(found.size(), _root_node, _target_node) + "\n" +
                           kShortestCutNote(outcome);
        } else {
            QMutexLocker lock(&_mutex);  // the overlay shows the cache's size
            _map_path[key] = found;
            _status_text = shortestPathsStatus(found.size(), _root_node, _target_node);
        }
    }
    replaceRoutesBetween(*this, _root_node, _target_node, found);
}

bool City::runBetweenness(int m) {
    auto published = [this] { touchDrawing(); };
    NetworkTool::RouteCuts cuts;
    if (m == mode_betweenness) {
        if (_isEvaluated[evaluated_betweenness]) return true;
        resetNodeRoot();
        startTimer();
        const DisplayValues before(_cnetwork);
        NetworkTool::setDisplayValues(_cnetwork, false);
        _status_text = "evaluating betweenness centrality....";
        usePathCache(_buffer_dijkstra);
        const bool finished = NetworkTool::Betweenness_Centrality(
            _k_paths, _buffer_dijkstra, _cnetwork, &_progress, _betweenness_routes, _mutex, _map_path,
            _directedgraph, _eval_2edgenodes, published, &cuts);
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
        if (!_progress.stopRequested()) finishTimer("betweenness centrality", "betweenness");
        return true;
    }
    if (!_target_node) return missingInput("no target node: pick a target first"), false;
    startTimer();
    _status_text = "evaluating betweenness centrality....";
    usePathCache(_buffer_dijkstra);
    const bool finished =
        m == mode_betweenness_to_destinations
            ? NetworkTool::Betweenness_Centrality_from(
                  _k_paths, _buffer_dijkstra, false, _cnetwork, _network_pickups, _target_node, &_progress,
                  _mutex, _map_path, _eval_2edgenodes, _betweenness_routes, published, &cuts)
            : NetworkTool::Betweenness_Centrality_to(
                  _k_paths, _buffer_dijkstra, m == mode_betweenness_to_destination_single, _cnetwork,
                  _target_node, &_progress, _mutex, _map_path, _eval_2edgenodes, _directedgraph,
                  _betweenness_routes, published, &cuts);
    emptyBetweennessRoutes();
    // A stopped measure has written nothing; one that ran to its end is published whole (root and
    // routes reset, range, status and node order), also when a stop comes now.
    if (!settleJob(finished)) return false;
    {
        QMutexLocker lock(&_mutex);  // the view draws the root and the routes
        _root_node = nullptr;
        _routes.clear();
    }
    touchDrawing();
    _job_note = routeCutNote(cuts);
    if (!_progress.stopRequested()) finishTimer("betweenness centrality", QString());
    return true;
}

void City::runFurthest() {
    if (!_root_node) return missingInput("no root node: pick a root first");
    _status_text = "find furthest node";
    searchFrom(_root_node, _cnetwork, false, true);
    // The furthest reached node, the first in node order among equals.
    Node* furthest = nullptr;
    for (Node* n : _cnetwork._nodes) {
        if (!(n->_distance > DBL_MIN) || n->_distance == DBL_MAX) continue;
        if (!furthest || n->_distance > furthest->_distance) furthest = n;
    }
    if (!furthest) return missingInput("no node can be reached from the root");
    {
        QMutexLocker lock(&_mutex);  // the view draws the target
        _target_node = furthest;
    }
    std::vector<Edge*> path = NetworkTool::tracePath(furthest, _cnetwork);
    std::reverse(path.begin(), path.end());
    std::vector<Route> routes;
    if (!path.empty()) routes.emplace_back(path);
    publishRoutes(routes, true);
    _status_text = QString("node:%1 %2 m").arg(furthest->_id).arg(furthest->_distance, 0, 'f', 2);
    std::printf("routes: %zu\n", _routes.size());
    placeGridRadially();
}

bool City::runCost() {
    if (!_root_node) return missingInput("no root node: pick a root first"), true;
    _status_text = "measuring distance";
    // The search writes the distances and the display values as it goes and cannot be stopped part
    // way (it is one search): the job decides before it, and once it has run publishes it whole.
    if (!settleJob()) return true;
    const double furthest = searchFrom(_root_node, _cnetwork, true, true);
    _status_text = QString("%1 ~ %2 m").arg(0).arg(furthest);
    placeGridRadially();
    return false;
}

void City::runAllPaths() {
    if (!_root_node) return missingInput("no root node: pick a root first");
    std::vector<Route> routes;
    for (Node* n : _cnetwork._nodes) {
        if (_progress.stopRequested()) return;  // nothing half-done is published
        if (n == _root_node) continue;
        std::vector<Edge*> path = NetworkTool::tracePath(n, _cnetwork);
        if (!path.empty()) routes.emplace_back(path);
    }
    publishRoutes(routes, true);
}

void City::runKShortest() {
    if (!_root_node) return missingInput("no root node: pick a root first");
    if (!_target_node) return missingInput("no target node: pick a target first");
    _status_text = "finding shortest paths";
    _progress.set(0.0);
    usePathCache(_path_buffer);
    const std::vector<Node*> key{_root_node, _target_node};
    {
        QMutexLocker lock(&_mutex);
        auto it = _map_path.find(key);
        if (it != _map_path.end()) {
            _routes = it->second;
            _progress.set(100.0);
            _status_text = shortestPathsStatus(_routes.size(), _root_node, _target_node);
            touchDrawing();
            return;
        }
    }
    // The routes appear in _routes as they are found; the view draws them while the search runs.
    NetworkTool::KShortestOutcome outcome;
    NetworkTool::kShortestPaths(_cnetwork, _root_node, _target_node, _k_paths, _path_buffer, _routes,
                                &_progress, &_mutex, &outcome);
    const bool finished = settleJob();
    // Routes a cap cut short are shown, not kept: the next search says so again.
    if (finished && outcome.cut())
        _status_text =
            shortestPathsStatus(_routes.size(), _root_node, _target_node) + "\n" + kShortestCutNote(outcome);
    QMutexLocker lock(&_mutex);
    if (!finished) {
        // A stopped search leaves neither a part of its routes nor a cache entry.
        _routes.clear();
    } else if (!outcome.cut()) {
        _map_path[key] = _routes;
        _status_text = shortestPathsStatus(_routes.size(), _root_node, _target_node);
    }
    touchDrawing();
}

void City::runStandardPart(int m) {
    switch (m) {
        case mode_agents:
            // A run whose agents all ended has written its values: they are published whole, also
            // when a stop comes now.
            if (runAgents()) evaluationTail();
            return;
        default:
            break;
    }
    if (!runSpheres(m)) return;
    NetworkTool::clearPickFlags(_cnetwork);
    // A measure whose flag is set is not computed again: its stored values are shown.
    const int flag = MeasureRawRanges::flagOfMode(m);
    const bool reshown = flag >= 0 && _isEvaluated[flag];

    struct Closeness {
        int mode, flag;
        bool minisum, toGo;
    };
    static const Closeness closeness[] = {
        {mode_minimax_to_come, evaluated_minimax_to_come, false, false},
        {mode_minimax_to_go, evaluated_minimax_to_go, false, true},
        {mode_minisum_to_come, evaluated_minisum_to_come, true, false},
        {mode_minisum_to_go, evaluated_minisum_to_go, true, true},
    };

    if (m == mode_degree && !_isEvaluated[evaluated_degree]) {
        // Degree is counted at once and cannot be stopped part way: the job decides before it.
        if (!settleJob()) return;
        resetNodeRoot();
        NetworkTool::setDisplayValues(_cnetwork, false);
        _status_text = "evaluating degree centrality....";
        NetworkTool::degreeCentrality(_cnetwork);
        resetNodeRoot();
        _isEvaluated[evaluated_degree] = true;
    }
    for (const Closeness& c : closeness) {
        if (m != c.mode || _isEvaluated[c.flag]) continue;
        resetNodeRoot();
        startTimer();
        const DisplayValues before(_cnetwork);
        NetworkTool::setDisplayValues(_cnetwork, false);
        bool finished;
        if (c.minisum) {
            _status_text = "evaluating closeness centrality....";
            finished = NetworkTool::MiniSum_Centrality(_cnetwork, &_progress, _eval_2edgenodes, c.toGo);
        } else {
            _status_text = "evaluating mini max....";
            finished = NetworkTool::MiniMax_Centrality(_cnetwork, &_progress, _eval_2edgenodes, c.toGo);
        }
        if (!settleJob(finished)) {
            before.restore();
            return;
        }
        resetNodeRoot();
        _isEvaluated[c.flag] = true;
        if (!_progress.stopRequested())
            finishTimer(c.minisum ? "closeness centrality" : "mini max", "closeness");
    }
    if (m == mode_betweenness || m == mode_betweenness_to_destination ||
        m == mode_betweenness_to_destination_single || m == mode_betweenness_to_destinations) {
        if (!runBetweenness(m)) return;
    }
    if (m == mode_pagerank && !_isEvaluated[evaluated_pagerank]) {
        resetNodeRoot();
        startTimer();
        const PageRankState before(_cnetwork);
        NetworkTool::setDisplayValues(_cnetwork, false);
        _status_text = "evaluating Page Rank....";
        resetNodeRoot();
        resetPageRank();
        const int steps = _max_pagerank_steps;
        while (steps > 0 && _pagerank_step < steps) {
            if (_progress.stopRequested()) {
                settleJob(false);
                before.restore();
                _pagerank_step = 0;
                return;
            }
            stepPageRank();
            _status_text = QString("evaluating Page Rank..%1 step(s)").arg(_pagerank_step);
            _progress.set(100.0 * _pagerank_step / steps);
        }
        // Every step has been taken: the values are published whole.
        settleJob(true);
        _status_text = QString("evaluating Page Rank..%1 step(s)").arg(_pagerank_step);
        _isEvaluated[evaluated_pagerank] = true;
        if (!_progress.stopRequested()) finishTimer("Page Rank", "pagerank");
    }
    // A job that measured has decided; one that shows stored values or only its range decides now.
    if (!settleJob()) return;
    evaluationTail(reshown);
}

bool City::exportNodeValues(QString filename) {
    if (isRunning()) {
        postMessage(MessageLevel::Warning, "export csv",
                    "An evaluation is running: export the values when it has ended.");
        return false;
    }
    if (!modeFacts(_eval_mode).csv) {
        postMessage(MessageLevel::Warning, "export csv",
                    QString("The values of evaluation mode %1 cannot be exported.").arg(_eval_mode));
        return false;
    }
    return exportNodeTable(filename, _cnetwork, _eval_mode);
}
