#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Node;

// The per-node checks of the overlay's node labels (dead end, group error candidate, info candidate),
// kept between frames. They are computed again only when the network may have changed: another
// network, another node or edge count, a change the City counts in its drawing version (every writer
// of what the view draws announces it, the worker included), another job, or the start or end of a job.
//
// The main group is the connected group with the most active nodes (the lowest group id among equals);
// an active node of any other group gets the group error. Labels are offered to the placement in a
// fixed order of preference: nodes of larger groups first, then node order.
class NodeLabelFlags {
public:
    struct Key {
        const void* firstNode = nullptr;
        std::size_t nodeCount = 0;
        std::size_t edgeCount = 0;
        std::uint64_t drawVersion = 0;
        std::uint64_t jobGeneration = 0;
        bool workerRunning = false;
        bool operator==(const Key& o) const {
            return firstNode == o.firstNode && nodeCount == o.nodeCount && edgeCount == o.edgeCount &&
                   drawVersion == o.drawVersion && jobGeneration == o.jobGeneration &&
                   workerRunning == o.workerRunning;
        }
    };

    enum Flag : std::uint8_t {
        DeadEnd = 1,       // gets the "unreachable node" label
        GroupFlagged = 2,  // active and outside the main group: gets the group error while the worker is idle
        Active = 4,
        NotDegreeTwo = 8,  // number of active edges other than 2
    };

    // Brings the flags up to date for `nodes`; returns true when they were computed again.
    bool update(const std::vector<Node*>& nodes, const Key& key);
    // Forces the next update to compute.
    void invalidate() { _valid = false; }

    std::uint8_t flags(std::size_t index) const { return _flags[index]; }
    // Indices of the nodes with a red label (dead end or group flagged), in the order of preference.
    const std::vector<std::uint32_t>& redIndices() const { return _red; }
    // Every node index in the order of preference: larger groups first, then node order.
    const std::vector<std::uint32_t>& order() const { return _order; }
    std::uint64_t computeCount() const { return _compute_count; }

    // The main group's id, -1 when no node is active.
    int mainGroup() const { return _main_group; }
    // Active nodes outside the main group, and the number of groups they lie in.
    int outsideNodeCount() const { return _outside_nodes; }
    int outsideGroupCount() const { return _outside_groups; }
    // Nodes that get the dead-end label.
    int deadEndCount() const { return _dead_ends; }

private:
    std::vector<std::uint8_t> _flags;
    std::vector<std::uint32_t> _red;
    std::vector<std::uint32_t> _order;
    Key _key;
    bool _valid = false;
    std::uint64_t _compute_count = 0;
    int _main_group = -1;
    int _outside_nodes = 0;
    int _outside_groups = 0;
    int _dead_ends = 0;
};
