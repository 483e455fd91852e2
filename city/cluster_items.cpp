/*
 * Gathers what a clustering job groups: a copy of an element layer, or one element per picked
 * node, with a description for the status, or a refusal text when nothing can be clustered.
 * clusterItems picks the source from the choice and hands the result back by value.
 */
#include "cluster_items.h"

#include "node.h"

namespace {

void takeLayer(ClusterItems& out, const ElementLayer& layer) {
    out.items = layer;
    out.what = QString("%1 element(s) of layer %2").arg(layer.elements.size()).arg(layer.name);
}

void takePicked(ClusterItems& out, const std::set<Node*, NodeOrder>& picked) {
    for (Node* n : picked) {
        // Each picked node gives an element at its position with an empty name, attached to that
        // node.
        Element e(n->_pos, QString());
        e._nearest = n;
        out.items.elements.append(e);
    }
    out.what = QString("%1 picked node(s)").arg(picked.size());
}

}  // namespace

ClusterItems clusterItems(int choice, int elementLayerId, const QVector<ElementLayer>& layers,
                          const std::set<Node*, NodeOrder>& picked) {
    ClusterItems out;
    if (choice == cluster_items_picked_nodes) {
        if (picked.empty())
            out.refusal = "clustering: no node is picked";
        else
            takePicked(out, picked);
    } else if (choice >= 0) {
        if (choice >= layers.size())
            out.refusal = QString("clustering: there is no element layer %1").arg(choice);
        else if (layers[choice].elements.isEmpty())
            out.refusal =
                QString("clustering: the element layer %1 has no elements").arg(layers[choice].name);
        else
            takeLayer(out, layers[choice]);
    } else if (elementLayerId >= 0 && !layers.isEmpty()) {
        if (elementLayerId >= layers.size())
            out.refusal = QString("clustering: there is no element layer %1").arg(elementLayerId);
        else
            takeLayer(out, layers[elementLayerId]);
    } else if (!picked.empty()) {
        takePicked(out, picked);
    } else {
        out.refusal = "clustering: no element layer and no picked nodes";
    }
    return out;
}
