// The return paths of the picked nodes.

#include <algorithm>

#include "city.h"
#include "job_results.h"
#include "node.h"
#include "return_paths.h"
#include "trees.h"

void City::runReturnPaths() {
    if (!_root_node) return missingInput("no root node: pick a root first");
    NetworkTool::ReturnPathOutcome outcome;
    const std::vector<std::vector<Node*>> cycles =
        NetworkTool::hamiltonianPath(_cnetwork, _root_node, _hamilton_buffer, &_progress, &outcome);
    if (!settleJob()) return;
    // The search takes every street both ways, on or off: each cycle is listed in the direction it can
    // be travelled, so that its cost is the real one; a cycle that neither way can is counted and its
    // line says why.
    std::vector<Route> routes;
    int untravelled = 0;
    for (const std::vector<Node*>& cycle : cycles) {
        Route route(cycle, _cnetwork._edges);
        if (!route.whyNotTravelled().isEmpty()) {
            Route back(std::vector<Node*>(cycle.rbegin(), cycle.rend()), _cnetwork._edges);
            if (back.whyNotTravelled().isEmpty())
                route = std::move(back);
            else
                ++untravelled;
        }
        routes.push_back(std::move(route));
    }
    replaceRoutesBetween(*this, _root_node, _root_node, routes);
    // What was found, and whether a longer cycle may exist.
    if (!cycles.empty()) {
        QString count = outcome.moreCycles ? QString("the first %1 cycles").arg(cycles.size())
                                           : QString("%1 cycle(s)").arg(cycles.size());
        // The search takes no account of one-way and switched-off streets: the routes' lines say why
        // the ones that cannot be travelled cannot.
        if (untravelled > 0) count += QString(" (%1 cannot be travelled either way)").arg(untravelled);
        _status_text =
            QString("return path: %1 through %2 node(s), %3")
                .arg(count)
                .arg(outcome.length - 1)
                .arg(outcome.provedLongest ? "proved longest" : "the longest found within the search budget");
    } else if (outcome.shortestClosing == 0) {
        _status_text =
            QString("return path: no cycle can close: the buffer %1 is not below the %2 connected node(s)")
                .arg(_hamilton_buffer)
                .arg(outcome.connected);
    } else if (outcome.complete) {
        _status_text = QString("return path: no cycle of %1 node(s) or more returns to the root")
                           .arg(outcome.shortestClosing - 1);
    } else {
        _status_text = QString("return path: no cycle of %1 node(s) or more found within the search budget")
                           .arg(outcome.shortestClosing - 1);
    }
    touchDrawing();
}
