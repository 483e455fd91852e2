#include "node_label_flags.h"

#include <algorithm>

#include "node.h"
#include "overlay_text.h"

bool NodeLabelFlags::update(const std::vector<Node*>& nodes, const Key& key) {
    if (_valid && key == _key) return false;
    const std::size_t count = nodes.size();

    // Active nodes per group. Group ids run from 0 up; a node without a group (-1) counts in none.
    std::vector<std::uint32_t> groupSize;
    for (const Node* n : nodes) {
        if (!n->_active || n->_group < 0) continue;
        const std::size_t g = std::size_t(n->_group);
        if (g >= count) continue;  // a label from an older labelling that cannot be a group of these nodes
        if (g >= groupSize.size()) groupSize.resize(g + 1, 0);
        ++groupSize[g];
    }
    _main_group = -1;
    for (std::size_t g = 0; g < groupSize.size(); ++g)
        if (groupSize[g] > 0 && (_main_group < 0 || groupSize[g] > groupSize[std::size_t(_main_group)]))
            _main_group = int(g);
    _outside_nodes = 0;
    _outside_groups = 0;
    for (std::size_t g = 0; g < groupSize.size(); ++g) {
        if (int(g) == _main_group || groupSize[g] == 0) continue;
        _outside_nodes += int(groupSize[g]);
        ++_outside_groups;
    }

    // Rank of each group in the order of preference: larger first, lower id among equals; nodes
    // without a group come last.
    std::vector<std::uint32_t> groups(groupSize.size());
    for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = std::uint32_t(g);
    std::stable_sort(groups.begin(), groups.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return groupSize[a] > groupSize[b]; });
    std::vector<std::uint32_t> rank(groupSize.size());
    for (std::size_t r = 0; r < groups.size(); ++r) rank[groups[r]] = std::uint32_t(r);
    const std::uint32_t last = std::uint32_t(groups.size());
    auto rankOf = [&](const Node* n) {
        if (!n->_active || n->_group < 0 || std::size_t(n->_group) >= rank.size()) return last;
        return rank[std::size_t(n->_group)];
    };

    // Node order within each rank by a counting sort: linear in the node count.
    std::vector<std::uint32_t> start(std::size_t(last) + 2, 0);
    for (const Node* n : nodes) ++start[rankOf(n) + 1];
    for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    _order.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) _order[start[rankOf(nodes[i])]++] = std::uint32_t(i);

    _flags.assign(count, 0);
    _red.clear();
    _dead_ends = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Node* n = nodes[i];
        std::uint8_t f = 0;
        const int degree = n->degree();
        if (isDeadEnd(n, degree)) {
            f |= DeadEnd;
            ++_dead_ends;
        }
        if (n->_active && n->_group != _main_group) f |= GroupFlagged;
        if (n->_active) f |= Active;
        if (degree != 2) f |= NotDegreeTwo;
        _flags[i] = f;
    }
    for (std::uint32_t i : _order)
        if (_flags[i] & (DeadEnd | GroupFlagged)) _red.push_back(i);
    _key = key;
    _valid = true;
    ++_compute_count;
    return true;
}
