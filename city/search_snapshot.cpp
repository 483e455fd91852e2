/*
 * Copies each node's search fields into flat vectors so that readers use them without touching the
 * nodes; take rebuilds both vectors, and find returns an entry only when its list index and the
 * node's serial both match.
 */
#include "search_snapshot.h"

#include "node.h"

void SearchSnapshot::take(const std::vector<Node*>& nodes) {
    _entries.clear();
    _ties.clear();
    _entries.reserve(nodes.size());
    for (const Node* n : nodes) {
        Entry e;
        e.serial = n->_serial;
        e.distance = n->_distance;
        e.hasRoot = n->_search_root != nullptr;
        e.rootId = e.hasRoot ? n->_search_root->_id : 0;
        e.hasParent = n->_parent != nullptr;
        e.parentId = e.hasParent ? n->_parent->_id : 0;
        // Tie parents of all nodes share one vector, and each entry keeps its half-open slice: a
        // node with three tie parents taken after five stored ones gets [5, 8).
        e.tieBegin = static_cast<std::uint32_t>(_ties.size());
        for (const Node* p : n->_parents) _ties.push_back({p->_id, p->_distance});
        e.tieEnd = static_cast<std::uint32_t>(_ties.size());
        e.radial = n->_radial_pos;
        _entries.push_back(e);
    }
}

void SearchSnapshot::clear() {
    _entries.clear();
    _ties.clear();
}

void SearchSnapshot::clearRoots() {
    for (Entry& e : _entries) e.hasRoot = false;
}

const SearchSnapshot::Entry* SearchSnapshot::find(std::size_t index, const Node* node) const {
    if (!node || index >= _entries.size() || _entries[index].serial != node->_serial) return nullptr;
    return &_entries[index];
}
