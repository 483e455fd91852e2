// The catchment areas (spheres) of picked nodes or of an element layer.

#include <QMutexLocker>
#include <cfloat>
#include <cstdio>

#include "beep.h"
#include "city.h"
#include "node.h"
#include "settings_store.h"
#include "spheres.h"

// Returns false only when a division is stopped or not settled. Every other case returns true,
// including the case with nothing to do.
bool City::runSpheres(int m) {
    // While _spheres_evaluated is set, every call returns at once; only the layer modes set it.
    if (_spheres_evaluated) return true;
    if (m == mode_sphere_to_come || m == mode_sphere_to_go) {
        std::printf("area analyze!\n");
        if (_network_pickups.empty()) return true;
        _starttime = QDateTime::currentDateTime();
        _progress.set(0.0);
        const std::vector<Node*> seeds(_network_pickups.begin(), _network_pickups.end());
        // A non-zero sphere radius turns the radius limit on; -1 and DBL_MAX are passed as they
        // stand.
        if (!settleJob(NetworkTool::sphereDivision(m == mode_sphere_to_go, _cnetwork, seeds, &_progress,
                                                   _sphere_radius != 0.0, -1, DBL_MAX)))
            return false;
        resetNodeRoot();
        // After the roots are reset, each picked node becomes its own search root.
        for (Node* p : _network_pickups) p->_search_root = p;
        if (scriptBool("beep", false)) requestBeep();
        return true;
    }
    // Any mode other than the four sphere modes does nothing.
    if (m != mode_spheres_layer_to_come && m != mode_spheres_layer_to_go) return true;
    _status_text = "evaluating spheres";
    // What the layers' divisions write, put back when one of them is stopped.
    struct Saved {
        double value, weight;
        std::vector<double> labels, layers;
    };
    std::vector<Saved> saved;
    saved.reserve(_cnetwork._nodes.size());
    // The saved rows follow _cnetwork._nodes by index, which restore relies on.
    for (const Node* n : _cnetwork._nodes) saved.push_back({n->_value, n->_weight, n->_labels, n->_layer_values});
    auto restore = [&] {
        QMutexLocker lock(&_mutex);  // the view draws the values
        for (std::size_t i = 0; i < saved.size(); ++i) {
            Node* n = _cnetwork._nodes[i];
            n->_value = saved[i].value;
            n->_weight = saved[i].weight;
            // Restore is called at most once before returning, so swapping the saved vectors in
            // instead of copying loses nothing.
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
            // A stop in any layer puts back the values of every node, including those the earlier
            // layers already wrote.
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
