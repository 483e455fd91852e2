/*
 * Keeps the routes and openness rays that City shares with its drawing view in step between jobs.
 * Each edit happens in one section under City's mutex, and touchDrawing is called only after that
 * lock is released.
 */
#include "job_results.h"

#include <QMutexLocker>
#include <algorithm>
#include <iterator>

#include "city.h"
#include "mode_table.h"
#include "spatial_tool_base.h"

bool jobKeepsRoutes(int mode) {
    return modeFacts(mode).keepsRoutes;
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
            // The || skips only the emptiness test once something has changed; the two clears
            // below still run on every call.
            changed = changed || !tool->_rayLines.empty() || !tool->_hitPoints.empty();
            tool->_rayLines.clear();
            tool->_hitPoints.clear();
        }
    }
    if (changed) city.touchDrawing();
}

void replaceRoutesBetween(City& city, Node* from, Node* to, std::vector<Route>& routes) {
    {
        QMutexLocker lock(&city._mutex);  // the view draws the routes
        std::vector<Route>& drawn = city._routes;
        // Only routes whose _first and _last both match are erased; the found routes are then
        // moved in at the end.
        drawn.erase(std::remove_if(drawn.begin(), drawn.end(),
                                   [&](const Route& r) { return r._first == from && r._last == to; }),
                    drawn.end());
        drawn.insert(drawn.end(), std::make_move_iterator(routes.begin()),
                     std::make_move_iterator(routes.end()));
    }
    routes.clear();
    city.touchDrawing();
}
