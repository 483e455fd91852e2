// The worker's job: the load when nothing is loaded, then the job chosen by _eval_mode.
//
// Every job works on the network in place (the measures write their node values only when they ran
// to the end) and publishes what the view draws (routes, the node order) under _mutex in short
// sections. Whether a job finished is decided once, where it publishes (settleJob): a stopped job
// publishes nothing half-done, sets no evaluated flag, saves nothing and does not beep; a finished one
// publishes everything, its status included, whatever stop comes after the decision.

#include <QDateTime>
#include <QMutexLocker>
#include <cstdio>

#include "beep.h"
#include "city.h"
#include "csv_export.h"
#include "job_results.h"
#include "job_status.h"
#include "k_shortest.h"
#include "message_sink.h"
#include "mode_table.h"
#include "network_tool.h"
#include "node.h"
#include "settings_store.h"
#include "value_order.h"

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

bool City::exportNodeValues(QString filename) {
    return exportNodeValues([&filename] { return filename; });
}

bool City::exportNodeValues(const std::function<QString()>& askFileName) {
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
    const QString filename = askFileName();
    if (filename.isEmpty()) return false;
    QString why;
    if (exportNodeTable(filename, _cnetwork, _eval_mode, &why)) return true;
    postMessage(MessageLevel::Warning, "export csv",
                QString("nothing was written to %1: %2").arg(filename, why));
    return false;
}
