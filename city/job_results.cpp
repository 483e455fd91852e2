#include "job_results.h"

#include <QMutexLocker>

#include "city.h"
#include "eval_mode.h"
#include "spatial_tool_base.h"

bool jobKeepsRoutes(int mode) {
    switch (mode) {
        case mode_shortestpath_complex_add:
        case mode_shortestpath_simple:
        case mode_return_path:
        case mode_agents:
            return true;
        default:
            return false;
    }
}

void clearEarlierJobResults(City& city, int mode) {
    bool changed = false;
    {
        QMutexLocker lock(&city._mutex);  // the view draws both
        if (!jobKeepsRoutes(mode) && !city._routes.empty()) {
            city._routes.clear();
            changed = true;
        }
        if (SpatialToolBase* tool = city._spatial_tool) {
            changed = changed || !tool->_rayLines.empty() || !tool->_hitPoints.empty();
            tool->_rayLines.clear();
            tool->_hitPoints.clear();
        }
    }
    if (changed) city.touchDrawing();
}
