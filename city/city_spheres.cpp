// The worker's jobs of catchment areas (spheres), unsolved nodes, gravity, parking capacity, the trees
// over picked nodes and the return paths. As every job, a stopped one publishes nothing.

#include <QMutexLocker>
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "beep.h"
#include "city.h"
#include "evaluation_range.h"
#include "job_results.h"
#include "node.h"
#include "return_paths.h"
#include "settings_store.h"
#include "spheres.h"
#include "trees.h"

bool City::runSpheres(int m) {
    if (_spheres_evaluated) return true;
    if (m == mode_sphere_to_come || m == mode_sphere_to_go) {
        std::printf("area analyze!\n");
        if (_network_pickups.empty()) return true;
        _starttime = QDateTime::currentDateTime();
        _progress.set(0.0);
        const std::vector<Node*> seeds(_network_pickups.begin(), _network_pickups.end());
        if (!settleJob(NetworkTool::sphereDivision(m == mode_sphere_to_go, _cnetwork, seeds, &_progress,
                                                   _sphere_radius != 0.0, -1, DBL_MAX)))
            return false;
        resetNodeRoot();
        for (Node* p : _network_pickups) p->_search_root = p;
        if (scriptBool("beep", false)) requestBeep();
        return true;
    }
    if (m != mode_spheres_layer_to_come && m != mode_spheres_layer_to_go) return true;
    _status_text = "evaluating spheres";
    // What the layers' divisions write, put back when one of them is stopped.
    struct Saved {
        double value, weight;
        std::vector<double> labels, layers;
    };
    std::vector<Saved> saved;
    saved.reserve(_cnetwork._nodes.size());
    for (const Node* n : _cnetwork._nodes) saved.push_back({n->_value, n->_weight, n->_labels, n->_layer_values});
    auto restore = [&] {
        QMutexLocker lock(&_mutex);  // the view draws the values
        for (std::size_t i = 0; i < saved.size(); ++i) {
            Node* n = _cnetwork._nodes[i];
            n->_value = saved[i].value;
            n->_weight = saved[i].weight;
            n->_labels.swap(saved[i].labels);
            n->_layer_values.swap(saved[i].layers);
        }
    };
    for (int j = 0; j < _generatrixpoints.size(); ++j) {
        const ElementLayer& layer = _generatrixpoints.at(j);
        _starttime = QDateTime::currentDateTime();
        _starttimetime = QTime::currentTime();
        _progress.set(0.0);
        _status_text = "evaluating " + layer.name + " spheres";
        if (!NetworkTool::areaDivision(m == mode_spheres_layer_to_go, _cnetwork, &layer, j, &_progress,
                                       _sphere_radius)) {
            restore();
            return false;
        }
        _status_text = layer.name + " spheres";
        resetNodeRoot();
    }
    // Every layer is divided: the job publishes the spheres whole.
    settleJob(true);
    _spheres_evaluated = true;
    finishTimer("spheres", "sphere");
    return true;
}

void City::runUnsolvedNodes() {
    _status_text = "find unsolved nodes";
    if (!settleJob(NetworkTool::findUnsolvedNodes(_cnetwork, _network_pickups, &_progress))) return;
    {
        QMutexLocker lock(&_mutex);  // the view shows the mode
        _eval_mode = mode_unsolved_nodes;
    }
    touchDrawing();
}

void City::runGravity() {
    // The forces follow the values shown now: their range is the one the status text names.
    double lowest = DBL_MAX, highest = -DBL_MAX;
    for (const Node* n : _cnetwork._nodes) {
        if (!n->_active) continue;
        lowest = std::min(lowest, n->_value);
        highest = std::max(highest, n->_value);
    }
    if (lowest > highest) lowest = highest = 0.0;
    {
        QMutexLocker lock(&_mutex);
        if (!_hold_peak_bottom) {
            _bottom = _raw_bottom = lowest;
            _peak = _raw_peak = highest;
        }
    }
    _status_text = QString("index_%1: %2 ~ %3 (%4 ~ %5)")
                       .arg(_gravity_index)
                       .arg(lowest)
                       .arg(highest)
                       .arg(lowest)
                       .arg(highest);
    NetworkTool::gravity(_cnetwork, _gravity_index, true, &_progress, &_mutex);
    touchDrawing();
}

void City::runParkingCapacity() {
    const ElementLayer* layer = _element_layer_id >= 0 && _element_layer_id < _generatrixpoints.size()
                                    ? &_generatrixpoints.at(_element_layer_id)
                                    : nullptr;
    if (!layer) return missingInput("no parking layer");
    _status_text = "find parking capacity";
    double lo = 0.0, hi = 0.0;
    if (!NetworkTool::parkingCapacity(_cnetwork, layer, &lo, &hi, &_progress)) {
        if (!_progress.stopRequested()) missingInput("no parking of the layer is attached to the network");
        return;
    }
    publishSortedNodes();
    _status_text = QString("%1 ~ %2").arg(lo).arg(hi);
}

void City::runTrees(int m) {
    std::set<Node*, NodeOrder> nodes = _network_pickups;
    // The network lists its nodes in creation order, the set's order: each is put at the end.
    if (m != mode_branched_MST && nodes.empty())
        for (Node* n : _cnetwork._nodes) {
            const int d = n->degree();
            if ((m == mode_MST && _eval_2edgenodes) || (d > 0 && d != 2)) nodes.insert(nodes.end(), n);
        }
    // The count is of the nodes the tree connects: the picked ones, or those taken in their place.
    const int used = static_cast<int>(nodes.size());
    const QString name = m == mode_MST ? "MST" : m == mode_branched_MST ? "branched MST" : "complete graph";
    if (used < 2)
        return missingInput(
            QString("%1: %2 node(s) to connect, at least 2 are needed (pick them with \"set nodes\")")
                .arg(name)
                .arg(used));
    std::vector<Edge*> edges;
    bool finished = false;
    if (m == mode_MST) {
        _status_text = QString("generate MST from %1 node(s)").arg(used);
        finished = NetworkTool::MST(_cnetwork, nodes, &_progress, edges);
    } else if (m == mode_branched_MST) {
        _status_text = QString("generate branched MST from %1 node(s)").arg(used);
        finished = NetworkTool::branchedMST(_cnetwork, nodes, &_progress, edges);
    } else {
        _status_text = QString("generate mode_fullgraph from %1 node(s)").arg(used);
        finished = NetworkTool::fullGraph(_cnetwork, nodes, &_progress, edges);
    }
    if (!settleJob(finished)) return;
    if (edges.empty())
        missingInput(QString("%1: none of the %2 node(s) can be reached from another").arg(name).arg(used));
    // The edge set is no path: it is shown as the paths it is made of.
    std::vector<Route> routes;
    for (const std::vector<Edge*>& path : NetworkTool::edgeSetPaths(edges)) routes.emplace_back(path);
    publishRoutes(routes, true);
    touchDrawing();
}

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
