/*
 * Whole-network resets and value displays: each function walks the network's nodes once and sets
 * one field per node (_selected, _pass_count or _value), leaving the edges as they are.
 */
#include "network_tool.h"

#include "network.h"

namespace NetworkTool {

void clearPickFlags(cNetwork& network) {
    for (Node* n : network._nodes) n->_selected = false;
}

void resetPassCounts(cNetwork& network) {
    for (Node* n : network._nodes) n->_pass_count = 0.0;
}

void setDisplayValues(cNetwork& network, bool full) {
    for (Node* n : network._nodes) n->_value = full ? 1.0 : 0.0;
}

void showNodeValues(int index, cNetwork& network) {
    if (network._nodes.empty() || index < 0) return;
    // The first node's list length gates the whole call; a node whose own list is shorter keeps
    // its previous _value.
    if (static_cast<size_t>(index) >= network._nodes.front()->_layer_values.size()) return;
    for (Node* n : network._nodes)
        if (static_cast<size_t>(index) < n->_layer_values.size()) n->_value = n->_layer_values[index];
}

void showNodeValues(int index, cNetwork& network, int layerCount) {
    if (index < 0 || index >= layerCount) return;
    for (Node* n : network._nodes) n->_value = n->layerValue(static_cast<size_t>(index));
}

}  // namespace NetworkTool
