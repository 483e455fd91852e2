#include <QMutex>
#include <QMutexLocker>

#include "network_tool.h"
#include "progress.h"

namespace NetworkTool {

void kShortestPaths(cNetwork&, Node*, Node*, int, double, std::vector<Route>& routes, Progress* progress,
                    QMutex* mutex) {
    if (mutex) {
        QMutexLocker lock(mutex);
        routes.clear();
    } else {
        routes.clear();
    }
    setProgress(progress, 0.0);
}

std::vector<Route> kShortestPaths(cNetwork& network, Node* origin, Node* destination, int rank_k,
                                  double buffer) {
    std::vector<Route> routes;
    kShortestPaths(network, origin, destination, rank_k, buffer, routes, nullptr, nullptr);
    return routes;
}

int countDistinctCosts(const std::set<Route>& routes, double* lastCost) {
    if (lastCost) *lastCost = routes.empty() ? 0.0 : routes.rbegin()->_cost;
    return 0;
}

}  // namespace NetworkTool
