#include "city.h"

#include "agent.h"

#include <cpl_conv.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "edge.h"
#include "evaluation_range.h"
#include "grid.h"
#include "groups.h"
#include "measure_values.h"
#include "message_sink.h"
#include "network_export.h"
#include "network_file.h"
#include "node.h"
#include "pagerank.h"
#include "search.h"
#include "setting_checks.h"
#include "settings_store.h"
#include "spatial_tool_base.h"
#include "value_order.h"

City::City() : QThread(nullptr), _isEvaluated(kEvaluatedFlagCount, false) {
    _max_pagerank_steps = pageRankSteps(kPageRankStepsAtStart);
    resetEvaluationFlags();
    _spatial_tool = new SpatialToolBase;
    markContentSaved();  // nothing to lose yet
    // GDAL's data folder next to the program, when there is one; otherwise GDAL keeps its own.
    if (QDir("gdal-data").exists()) CPLSetConfigOption("GDAL_DATA", "gdal-data");
    // Never leave a job running into the destruction of what it reads (settings, network, view).
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &City::stopJob, Qt::DirectConnection);
}

City::~City() {
    stopJob();
    for (Agent* a : _agents) delete a;
    delete _spatial_tool;
    delete _grid;
    for (Mission* m : _missions) delete m;
}

void City::stopJob() {
    if (!isRunning()) return;
    requestInterruption();
    _progress.requestStop();
    wait();
}

void City::requestJob(int mode) {
    stopJob();
    _eval_mode = mode;
    start(QThread::InheritPriority);
}

void City::run() {
    if (std::exchange(_export_next, false)) {
        // The progress was reset before the start (a stop asked for since then stands).
        if (isInterruptionRequested()) _progress.requestStop();
        runExport();
        return;
    }
    ++_job_generation;
    // A stop requested between start() and here must survive the reset of the progress.
    _progress.reset();
    if (isInterruptionRequested()) _progress.requestStop();
    _job_note.clear();
    _job_end = JobEnd::Open;
    runJob();
    publishSearchInfo();
}

bool City::settleJob(bool finished) {
    return settle(finished);
}

bool City::settleJob() {
    return settle(std::nullopt);
}

bool City::settle(std::optional<bool> given) {
    if (_job_end != JobEnd::Open) return _job_end == JobEnd::Finished;
    jobSettling();
    const bool finished = given ? *given : !_progress.stopRequested();
    _job_end = finished ? JobEnd::Finished : JobEnd::Stopped;
    if (finished) {
        // The slots this job wrote are no longer what the measures that own them computed.
        const std::vector<int> stale = MeasureRawRanges::flagsOverwrittenBy(_eval_mode);
        if (!stale.empty()) {
            QMutexLocker lock(&_mutex);  // the panels read the flags
            for (int flag : stale) {
                _isEvaluated[flag] = false;
                _measure_raw_ranges.forget(flag);
            }
        }
    }
    jobSettled(finished);
    return finished;
}

void City::publishSearchInfo() {
    SearchSnapshot info;
    info.take(_cnetwork._nodes);
    QMutexLocker lock(&_mutex);
    _search_info.swap(info);
}

void City::updateNetworkStats() {
    _node_count = _cnetwork.activeNodeCount(_eval_2edgenodes);
    _edge_count = _cnetwork.activeEdgeCount(_eval_2edgenodes);
}

void City::clearNodeMarks() {
    for (Node* n : _cnetwork._nodes) {
        n->_search_root = nullptr;
        n->_selected = false;
    }
    touchDrawing();
}

void City::clearRoutes(bool betweenness) {
    {
        QMutexLocker lock(&_mutex);
        _routes.clear();
        if (betweenness) _betweenness_routes.clear();
    }
    touchDrawing();
}

void City::clearNetwork() {
    QMutexLocker lock(&_mutex);
    clearNetworkLocked();
}

void City::clearNetworkLocked() {
    _sorted_nodes.clear();
    for (Agent* a : _agents) delete a;
    _agents.clear();
    _cnetwork.clear();
    ++_network_generation;
    _within_distances.clear();
    _search_info.clear();
    // Every other holder of the freed nodes and edges goes in the same section.
    _network_pickups.clear();
    _network_destinations.clear();
    _trace_destinations.clear();
    _betweenness_routes.clear();
    _routes.clear();
    _routing_missions.clear();
    for (Mission* m : _missions) delete m;
    _missions.clear();
    pathInputsChanged();
    _off_edges.clear();
    _root_node = nullptr;
    _target_node = nullptr;
    for (ElementLayer& layer : _generatrixpoints)
        for (Element& e : layer.elements) e._nearest = nullptr;
    _clusters.clear();
    _clusters_of.clear();
    _cluster_items = cluster_items_default;
    _hold_peak_bottom = false;
    _element_layer_id = 0;
    _gravity_index = 0;
    _origin_layer_id = -1;
    _destination_layer_id = -1;
    _element_weight_id = -1;
    _ward_clusters.clear();
    delete _grid;
    _grid = nullptr;
    _no_grid_status.clear();
    touchDrawing();
}

void City::setEdgeTypeWeight(int type, double up, double down, double weight) {
    // The path cache and the edge costs are read by a running job: callers stop it first.
    Q_ASSERT(!isRunning() || QThread::currentThread() == this);
    for (auto& entry : _cnetwork._edges) {
        Edge* e = entry.second;
        if (e->_type != type) continue;
        if (weight <= 1.0) {
            e->setOn(true);
            e->computeCosts(up, down, weight, false);
        } else {
            e->setOff(false);
        }
    }
    resetEvaluationFlags();
    touchDrawing();
}

void City::setWaterLevel(double level) {
    for (Node* n : _cnetwork._nodes) {
        if (level >= n->_pos.y)
            n->setOff();
        else
            n->setOn(true);
    }
    NetworkTool::labelGroups(_cnetwork);
    pathInputsChanged();
    touchDrawing();
}

void City::pathInputsChanged() {
    _map_path.clear();
    _leg_cache.clear();
}

namespace {

// A digest of everything a path search reads from the network: the on/off state of nodes and edges
// and the directional edge costs.
std::uint64_t pathInputDigest(const cNetwork& network) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    auto bits = [](double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        return v;
    };
    for (const Node* n : network._nodes) mix(n->_active ? 1 : 2);
    for (const auto& entry : network._edges) {
        const Edge* e = entry.second;
        mix(e->_active ? 3 : 4);
        mix(bits(e->_cost_ab));
        mix(bits(e->_cost_ba));
    }
    return h;
}

}  // namespace

void City::usePathCache(double buffer) {
    PathCacheInputs now;
    now.k = _k_paths;
    now.buffer = buffer;
    now.network = networkGeneration();
    now.costs = pathInputDigest(_cnetwork);
    if (now == _path_cache_inputs) return;
    {
        QMutexLocker lock(&_mutex);  // the overlay shows the cache's size
        pathInputsChanged();
    }
    _path_cache_inputs = now;
}

void City::emptyBetweennessRoutes() {
    {
        QMutexLocker lock(&_mutex);
        _betweenness_routes.clear();
    }
    touchDrawing();
}

void City::changePathInputs(const std::function<void()>& apply) {
    if (_path_change_depth > 0) {
        if (apply) apply();
        return;
    }
    const bool wasRunning = isRunning();
    stopJob();
    ++_path_change_depth;
    {
        QMutexLocker lock(&_mutex);  // the view shows the cache's size
        pathInputsChanged();
    }
    if (apply) apply();
    --_path_change_depth;
    if (_eval_mode == mode_shortestpath_layer_o_d || _eval_mode == mode_shortestpath_layer_o ||
        _eval_mode == mode_shortestpath_layer_d || _eval_mode == mode_shortestpath_simple) {
        {
            QMutexLocker lock(&_mutex);
            _routes.clear();
        }
        if (_root_node) {
            NetworkTool::SearchOptions search = NetworkTool::SearchOptions().furthest().radial().ties();
            if (_hold_peak_bottom) search.normedBy(_raw_peak);
            NetworkTool::dijkstra(_root_node, _cnetwork, search);
            publishSearchInfo();
        }
        touchDrawing();
    }
    if (wasRunning || _isLoaded) start(QThread::InheritPriority);
}

void City::evaluationTail(bool reshown) {
    double lowest, highest, rawLowest, rawHighest;
    // A mode without a range keeps the one stored before.
    const bool display = modeValueSlot(_eval_mode) >= 0;
    const bool raw = modeHasRawRange(_eval_mode);
    // A measure shown again has its raw values and range from when it was computed: the raw node fields
    // may hold another job's values by now, and a loaded network has none (its raw range is not known).
    // (A job that wrote the slot of a whole-network measure has cleared that measure's flag when it
    // finished: settleJob.)
    const int rawFlag = MeasureRawRanges::flagOfMode(_eval_mode);
    bool rawKnown = true;
    {
        // The view draws the display values and shows the stored range: both change in one section.
        QMutexLocker lock(&_mutex);
        if (reshown && rawFlag >= 0) _measure_raw_ranges.putBack(rawFlag, _cnetwork._nodes);
        evaluationRange(_eval_mode, _cnetwork, _eval_2edgenodes, lowest, highest, rawLowest, rawHighest,
                        _hold_peak_bottom, _bottom, _peak, _gravity_index);
        if (raw && rawFlag >= 0) {
            if (reshown)
                rawKnown = _measure_raw_ranges.find(rawFlag, rawLowest, rawHighest);
            else if (_isEvaluated[rawFlag])
                _measure_raw_ranges.remember(rawFlag, rawLowest, rawHighest, _cnetwork._nodes);
            else
                _measure_raw_ranges.forget(rawFlag);  // another job's values shown under this mode (agents)
        }
        if (!_hold_peak_bottom) {
            if (display) _bottom = lowest, _peak = highest;
            if (raw && rawKnown) _raw_bottom = rawLowest, _raw_peak = rawHighest;
        }
    }
    const bool anyCounted =
        std::any_of(_cnetwork._nodes.begin(), _cnetwork._nodes.end(),
                    [this](const Node* n) { return NetworkTool::isCounted(n, _eval_2edgenodes); });
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    _status_text = rangeStatusText(_eval_mode, display ? lowest : _bottom, display ? highest : _peak,
                                   !rawKnown ? unknown
                                   : raw     ? rawLowest
                                             : _raw_bottom,
                                   !rawKnown ? unknown
                                   : raw     ? rawHighest
                                             : _raw_peak,
                                   static_cast<int>(_network_destinations.size()), _status_text.get(),
                                   anyCounted);
    if (!_job_note.isEmpty()) _status_text = _status_text.get() + "\n" + _job_note;

    std::vector<Node*> sorted = _sorted_nodes;
    sortByDisplayValue(sorted);
    {
        QMutexLocker lock(&_mutex);
        _sorted_nodes.swap(sorted);
    }
    if (_eval_mode == mode_sphere_to_come) sphereStreetLengths(_network_pickups, _cnetwork);
    touchDrawing();
}

void City::resetPageRank() {
    NetworkTool::pageRankReset(_cnetwork);
    _pagerank_step = 0;
    touchDrawing();
}

void City::stepPageRank() {
    NetworkTool::pageRankStep(_cnetwork);
    _pagerank_step += 1;
    touchDrawing();
}

void City::resetNodeRoot() {
    // The view draws the root, the target and the routes, and labels nodes with their search root.
    QMutexLocker lock(&_mutex);
    for (Node* n : _cnetwork._nodes) n->_search_root = nullptr;
    _search_info.clearRoots();
    _root_node = nullptr;
    _target_node = nullptr;
    _routes.clear();
    touchDrawing();
}

void City::resetNodeSelection() {
    for (Node* n : _cnetwork._nodes) n->_selected = false;
    touchDrawing();
}

void City::exportNetwork(QString filename, double csize, int edge_color_mode) {
    if (filename.isEmpty()) return;  // a cancelled dialog
    const QString name = QFileInfo(filename).fileName();
    if (isRunning()) {
        _status_text = QString("%1 was not exported: a job is running").arg(name);
        postMessage(MessageLevel::Warning, "Export Street", _status_text.get());
        return;
    }
    _export_request = {filename, csize, edge_color_mode};
    _export_next = true;
    // Reset before the start: the progress row never shows the last job's end as the export's.
    _progress.reset();
    _exporting = true;
    _status_text = QString("exporting %1").arg(name);
    start(QThread::InheritPriority);
}

void City::runExport() {
    const ExportRequest request = _export_request;
    const QString name = QFileInfo(request.filename).fileName();
    QString error;
    if (exportNetwork3dm(request.filename, this, request.csize, request.edgeColorMode, &error, &_progress)) {
        _status_text = QString("exported %1").arg(name);
    } else if (_progress.stopRequested()) {
        _status_text = QString("the export of %1 was stopped").arg(name);
    } else {
        _status_text = QString("%1 was not exported: %2").arg(name, error);
        postMessage(MessageLevel::Warning, "Export Street", _status_text.get());
    }
    _exporting = false;
}

void City::saveNetwork(QString fileName) {
    if (fileName.isEmpty()) return;  // a cancelled dialog
    const QString name = QFileInfo(fileName).fileName();
    // The worker writes the values while it runs; only the worker itself may save then.
    if (isRunning() && QThread::currentThread() != this) {
        _status_text = QString("%1 was not saved: a job is running").arg(name);
        postMessage(MessageLevel::Warning, "Save Street", _status_text.get());
        return;
    }
    QString error;
    if (Packet_City(*this).save(fileName, &error)) {
        markContentSaved();
        setFileStatus(QString("saved %1").arg(name));
        std::printf("saved %s\n", qPrintable(fileName));
        return;
    }
    _status_text = QString("%1 was not saved: %2").arg(name, error);
    std::printf("%s\n", qPrintable(_status_text.get()));
    postMessage(MessageLevel::Warning, "Save Street", _status_text.get());
}

QString City::autoSaveName(const QDateTime& time, const QString& note, double splitSegment) {
    QString name = time.toString("yyyyMMdd_hh_mm_ss") + "_" + note;
    if (splitSegment > 0.0) name += QString("_spl%1m").arg(splitSegment, 0, 'f', 1);
    return name;
}

void City::autoSave(QString note) {
    const QString base = autoSaveName(QDateTime::currentDateTime(), note, scriptNumber("split_segment", 0.0));
    // A second save with the same note within the same second gets a number instead of replacing
    // the first.
    QString fileName = base + ".ntwk";
    for (int i = 2; QFileInfo::exists(fileName); ++i) fileName = QString("%1_%2.ntwk").arg(base).arg(i);
    QString error;
    if (Packet_City(*this).save(fileName, &error)) {
        markContentSaved();
        std::printf("saved %s\n", qPrintable(fileName));
        return;
    }
    const QString text = QString("the automatic save %1 failed: %2").arg(fileName, error);
    _status_text = text;
    std::printf("%s\n", qPrintable(text));
    postMessage(MessageLevel::Warning, "automatic save", text);
}

void City::autoSave() {
    autoSave(QString());
}

void City::reloadAndEvaluate(QString filepath) {
    if (isRunning()) {
        std::printf("City: a job is running; \"%s\" is not loaded\n", qPrintable(filepath));
        return;
    }
    _filename = filepath;
    _isLoaded = false;
    start(QThread::InheritPriority);
}

void City::resetEvaluationFlags() {
    _spheres_evaluated = false;
    std::fill(_isEvaluated.begin(), _isEvaluated.end(), false);
    _measure_raw_ranges.forget();
    updateNetworkStats();
    pathInputsChanged();
    touchDrawing();
}

Packet_City::Packet_City(const City& city)
    : Packet_City(city._cnetwork, city._directedgraph, city._generatrixpoints, city._isEvaluated,
                  city._grid ? &city._grid->_image : nullptr, city._grid ? city._grid->_bbox : gmtl::AABoxd(),
                  city._grid ? city._grid->_unit : 0.0) {}
