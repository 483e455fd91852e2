#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "point3d.h"

class Node;

// A copy of the search state that the view shows: per node its distance, the ids of its search root
// and its predecessor, the ids and distances of its equal-cost predecessors (the overlay's node info),
// and its radial position (the deformed view's target).
//
// The worker takes it from the nodes after a job and the City publishes it under _mutex, so that the
// GUI thread never reads a node's search fields or walks its tie-parent set while a search rewrites
// them. Entries are
// kept in the order of the node list they were taken from and name their node by its creation serial:
// a node that was added, replaced or moved since then has no entry.
class SearchSnapshot {
public:
    struct TieParent {
        int id = 0;
        double distance = DBL_MAX;
    };

    struct Entry {
        std::uint64_t serial = 0;
        double distance = DBL_MAX;
        bool hasRoot = false;
        bool hasParent = false;
        int rootId = 0;
        int parentId = 0;
        std::uint32_t tieBegin = 0;  // the entry's tie parents are ties()[tieBegin, tieEnd)
        std::uint32_t tieEnd = 0;
        Point3d radial;  // the node's _radial_pos
    };

    // Copies the search state of every node. Must not run while a search writes the nodes.
    void take(const std::vector<Node*>& nodes);
    void clear();
    // A node's search root is cleared (the nodes' roots were reset).
    void clearRoots();

    // The entry of `node` at index `index` of the node list, or null when the snapshot has none for it.
    const Entry* find(std::size_t index, const Node* node) const;
    const std::vector<TieParent>& ties() const { return _ties; }
    std::size_t size() const { return _entries.size(); }

    void swap(SearchSnapshot& other) {
        _entries.swap(other._entries);
        _ties.swap(other._ties);
    }

private:
    std::vector<Entry> _entries;
    std::vector<TieParent> _ties;
};
