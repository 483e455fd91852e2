#pragma once

#include <QString>
#include <QVector>
#include <set>

#include "creation_order.h"
#include "element.h"

class Node;

// Which items the clustering jobs group (City::_cluster_items): one of these, or, from 0 on, the
// element layer of that index.
enum ClusterItemsChoice {
    // The element layer _element_layer_id while the model has element layers, otherwise the picked
    // nodes.
    cluster_items_default = -2,
    cluster_items_picked_nodes = -1,
};

// The items of a clustering, with what they are.
struct ClusterItems {
    // The elements to cluster, each attached to its node: a copy of the layer, or one element per
    // picked node in set order.
    ElementLayer items;
    // What was clustered, for the status and the data board: "6 picked node(s)", "55 element(s) of
    // layer parking".
    QString what;
    // Why nothing can be clustered; empty when the items are there. Under the default choice a layer
    // without elements is no refusal: its clustering gives no clusters.
    QString refusal;
};

// The items of the clustering for a choice, the City's element layer and its picked nodes.
ClusterItems clusterItems(int choice, int elementLayerId, const QVector<ElementLayer>& layers,
                          const std::set<Node*, NodeOrder>& picked);
