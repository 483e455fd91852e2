// The k shortest routes between the root and the target, alone or added to those on screen.

#include <QMutexLocker>

#include "city.h"
#include "job_results.h"
#include "k_shortest.h"
#include "network_tool.h"
#include "node.h"
#include "search.h"
#include "subtrack.h"

namespace {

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

}  // namespace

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
