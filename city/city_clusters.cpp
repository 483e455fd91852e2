// The clustering jobs: k-means, k-means++ and Ward over the chosen element layer or the picked nodes.

#include <QMutexLocker>
#include <cstdio>

#include "city.h"
#include "job_status.h"
#include "kmeans.h"
#include "mode_table.h"
#include "node.h"
#include "random_source.h"
#include "ward.h"

void City::runClustering(int m) {
    const char* method = modeFacts(m).clusterMethod;
    if (!method) return;
    // The items: what the user chose beside the clustering buttons, by default the City's element
    // layer, or else one element per picked node.
    int choice;
    {
        QMutexLocker lock(&_mutex);  // the panel writes the choice
        choice = _cluster_items;
    }
    ClusterItems chosen = clusterItems(choice, _element_layer_id, _generatrixpoints, _network_pickups);
    if (!chosen.refusal.isEmpty()) return missingInput(chosen.refusal);
    ElementLayer& items = chosen.items;
    const int k = _cluster_count;
    if (k < 1)
        return missingInput(QString("clustering: %1 cluster(s) asked for; at least 1 is needed").arg(k));

    // What the clustering writes in place on the nodes comes back when the job is stopped.
    std::vector<double> values;
    values.reserve(_cnetwork._nodes.size());
    for (const Node* n : _cnetwork._nodes) values.push_back(n->_value);
    // The network Ward clustering shows its grouping while it merges; a stopped one puts the former
    // grouping back.
    std::vector<PCluster> formerWard = _ward_clusters;

    RandomSource random = _cluster_seed >= 0 ? RandomSource(static_cast<std::uint32_t>(_cluster_seed))
                                             : RandomSource::fromClock();
    std::vector<Cluster> result;
    QString seeding;  // why k-means++ seeded fewer clusters than asked for, if it did
    // The status names the method and what it clusters: "clustering by k-means (network) of 6 picked
    // node(s)".
    const QString clustering = QString(method) + QStringLiteral(" of ") + chosen.what;
    _status_text = QStringLiteral("clustering by ") + clustering;
    switch (m) {
        case mode_kmeans_network:
            result = NetworkTool::kmeans(_cnetwork, items, k, &_progress, false, &random);
            break;
        case mode_kmeans_euclid:
            result = NetworkTool::kmeans(_cnetwork, items, k, &_progress, true, &random);
            break;
        case mode_kmeanspp_network:
            result = NetworkTool::kmeans_pp(_cnetwork, items, k, &_progress, &random, &seeding);
            break;
        case mode_ward_network:
            // The grouping shows while the merges go on.
            result = NetworkTool::ward(_cnetwork, items, k, &_progress, &_ward_clusters, &_mutex,
                                       [this]() { touchDrawing(); });
            break;
        case mode_ward_euclid:
            result = NetworkTool::wardEuclid(_cnetwork, items, k, &_progress);
            break;
        case mode_ward_kmeans: {
            // k-means starts from the centres of the Ward clustering just made.
            const std::vector<Cluster> ward = NetworkTool::wardEuclid(_cnetwork, items, k, &_progress);
            std::vector<Node*> seeds;
            for (const Cluster& c : ward) seeds.push_back(c._center);
            if (!_progress.stopRequested())
                result = NetworkTool::kmeans_pp(_cnetwork, items, seeds, k, &_progress);
            break;
        }
        default:
            return;
    }
    if (_progress.stopRequested()) {
        QMutexLocker lock(&_mutex);  // the view draws the display values
        for (std::size_t i = 0; i < values.size(); ++i) _cnetwork._nodes[i]->_value = values[i];
        _ward_clusters.swap(formerWard);
        touchDrawing();
        return;
    }
    {
        QMutexLocker lock(&_mutex);
        _clusters.swap(result);
        _clusters_of = clustering;
    }
    publishSortedNodes();
    if (items.elements.isEmpty())
        missingInput(QString("clustering: the element layer %1 has no elements").arg(items.name));
    else
        _status_text =
            settledJobStatus(_status_text.get(), false) + QString(": %1 cluster(s)").arg(_clusters.size()) +
            (seeding.isEmpty() ? QString() : QStringLiteral("; ") + seeding);
    if (m == mode_kmeans_network || m == mode_kmeans_euclid || m == mode_kmeanspp_network) clearNodeMarks();
    std::printf("%zu cluster(s)\n", _clusters.size());
}
