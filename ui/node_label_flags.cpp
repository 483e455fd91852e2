/*
 * Rebuilds every node's label bits in one pass, but only when the key differs from the one last
 * computed, and gathers the red-labelled indices alongside.
 */
#include "node_label_flags.h"

#include "node.h"
#include "overlay_text.h"

bool NodeLabelFlags::update(const std::vector<Node*>& nodes, const Key& key) {
    if (_valid && key == _key) return false;
    _flags.assign(nodes.size(), 0);
    _red.clear();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node* n = nodes[i];
        std::uint8_t f = 0;
        const int degree = n->degree();
        if (isDeadEnd(n, degree)) f |= DeadEnd;
        if (n->_group != 0 && n->_active) f |= GroupFlagged;
        if (n->_active) f |= Active;
        if (degree != 2) f |= NotDegreeTwo;
        _flags[i] = f;
        // Pushed in loop order, so these indices match the positions flags(index) uses.
        if (f & (DeadEnd | GroupFlagged)) _red.push_back(std::uint32_t(i));
    }
    _key = key;
    _valid = true;
    // Counts real recomputes only; skipped updates leave it unchanged.
    ++_compute_count;
    return true;
}
