// The jobs that check the network: the local check and the spatial check.

#include <QMutexLocker>
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "city.h"
#include "edge.h"
#include "network_tool.h"
#include "node.h"
#include "origin_runner.h"
#include "spatial_tool_base.h"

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
