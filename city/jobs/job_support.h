#pragma once

// What several of the worker's jobs share: the search of the paths and distances, the display values
// put back after a stop, the note of the caps that cut routes short, the element layer of an id.

#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "element.h"
#include "k_shortest.h"
#include "network.h"
#include "network_tool.h"
#include "route_pairs.h"
#include "search.h"
#include "subtrack.h"

// The search of the element-layer paths, the furthest node and the distances.
inline double searchFrom(Node* source, cNetwork& network, bool reportFurthest, bool radial) {
    return NetworkTool::dijkstra(source, network,
                                 NetworkTool::SearchOptions().furthest(reportFurthest).radial(radial).ties());
}

// The display values of every node, put back when a measure is stopped.
class DisplayValues {
public:
    explicit DisplayValues(const cNetwork& network) : _nodes(network._nodes) {
        _values.reserve(_nodes.size());
        for (const Node* n : _nodes) _values.push_back(n->_value);
    }
    void restore() const {
        for (std::size_t i = 0; i < _nodes.size(); ++i) _nodes[i]->_value = _values[i];
    }

private:
    std::vector<Node*> _nodes;
    std::vector<double> _values;
};

// The line that says how many pairs a cap cut short; empty when none.
inline QString routeCutNote(const NetworkTool::RouteCuts& cuts) {
    if (cuts.pairs() == 0) return QString();
    QStringList parts;
    if (cuts.routeCap > 0)
        parts
            << QString("%1 pair(s) cut at %2 routes").arg(cuts.routeCap).arg(NetworkTool::kMaxEqualCostPaths);
    if (cuts.candidateCap > 0)
        parts << QString("%1 pair(s) cut at %2 candidates")
                     .arg(cuts.candidateCap)
                     .arg(static_cast<qulonglong>(SubtrackStructure::kMaxCandidates));
    return "routes not all found: " + parts.join(", ");
}

inline const ElementLayer* layerAt(const QVector<ElementLayer>& layers, int id) {
    return id >= 0 && id < layers.size() ? &layers[id] : nullptr;
}
