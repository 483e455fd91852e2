// The clustering jobs: k-means, k-means++ and Ward over the chosen element layer or the picked nodes.

#include <QMutexLocker>
#include <cstdio>

#include "city.h"
#include "job_status.h"
#include "kmeans.h"
#include "node.h"
#include "random_source.h"
#include "ward.h"

void City::runClustering(int m) {
    // The items: the chosen element layer, or else one element per picked node.
    ElementLayer items;
    if (_element_layer_id >= 0 && !_generatrixpoints.isEmpty()) {
        if (_element_layer_id >= _generatrixpoints.size())
            return missingInput(QString("clustering: there is no element layer %1").arg(_element_layer_id));
        items = _generatrixpoints[_element_layer_id];
    } else if (!_network_pickups.empty()) {
        for (Node* n : _network_pickups) {
            Element e(n->_pos, QString());
            e._nearest = n;
            items.elements.append(e);
        }
    } else {
        return missingInput("clustering: no element layer and no picked nodes");
    }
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
    switch (m) {
        case mode_kmeans_network:
            _status_text = "clustering by k-means (network)";
            result = NetworkTool::kmeans(_cnetwork, items, k, &_progress, false, &random);
            break;
        case mode_kmeans_euclid:
            _status_text = "clustering by k-means (euclid)";
            result = NetworkTool::kmeans(_cnetwork, items, k, &_progress, true, &random);
            break;
        case mode_kmeanspp_network:
            _status_text = "clustering by k-means++ (network)";
            result = NetworkTool::kmeans_pp(_cnetwork, items, k, &_progress, &random);
            break;
        case mode_ward_network:
            _status_text = "clustering by ward method (netowrk)";
            // The grouping shows while the merges go on.
            result = NetworkTool::ward(_cnetwork, items, k, &_progress, &_ward_clusters, &_mutex,
                                       [this]() { touchDrawing(); });
            break;
        case mode_ward_euclid:
            _status_text = "clustering by ward method (euclid)";
            result = NetworkTool::wardEuclid(_cnetwork, items, k, &_progress);
            break;
        case mode_ward_kmeans: {
            _status_text = "clustering by ward method -> kmeans";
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
    }
    publishSortedNodes();
    if (items.elements.isEmpty())
        missingInput(QString("clustering: the element layer %1 has no elements").arg(items.name));
    else
        _status_text =
            settledJobStatus(_status_text.get(), false) + QString(": %1 cluster(s)").arg(_clusters.size());
    if (m == mode_kmeans_network || m == mode_kmeans_euclid || m == mode_kmeanspp_network) clearNodeMarks();
    std::printf("%zu cluster(s)\n", _clusters.size());
}
