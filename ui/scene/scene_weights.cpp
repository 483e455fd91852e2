// The scene's edge-weight actions: the weight file "var/edge_weight.ini" (the "," key) and the reset
// to weight 1 (the "." key), both carried out by the edit panel, and the edge-list slots.
#include "city.h"
#include "csv_export.h"
#include "scene.h"

#include "app.h"

void Scene::loadEdgeWeights(const QString& path) {
    emit signal_edge_weights_file(path);
}

void Scene::slot_apply_tawe_edge_weight() {
    loadEdgeWeights(QStringLiteral("var/edge_weight.ini"));
}

void Scene::slot_apply_reset_edge_weight() {
    emit signal_edge_weights_reset();
}

void Scene::slot_dump_edgelist() {
    City* city = _app._city;
    if (!city || city->isRunning()) return;
    NetworkTool::dumpEdgeList(city->_cnetwork);
}
