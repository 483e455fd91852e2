#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Node;

// The per-node checks of the overlay's node labels (dead end, group error candidate, info candidate),
// kept between frames. They are computed again only when the network may have changed: another
// network, another node or edge count, a change the City counts in its drawing version (every writer
// of what the view draws announces it, the worker included), another job, or the start or end of a job.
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
        GroupFlagged = 2,  // group not 0 and active: gets the group error while the worker is idle
        Active = 4,
        NotDegreeTwo = 8,  // number of active edges other than 2
    };

    // Brings the flags up to date for `nodes`; returns true when they were computed again.
    bool update(const std::vector<Node*>& nodes, const Key& key);
    // Forces the next update to compute.
    void invalidate() { _valid = false; }

    std::uint8_t flags(std::size_t index) const { return _flags[index]; }
    // Indices (in node order) of the nodes with a red label (dead end or group flagged).
    const std::vector<std::uint32_t>& redIndices() const { return _red; }
    std::uint64_t computeCount() const { return _compute_count; }

private:
    std::vector<std::uint8_t> _flags;
    std::vector<std::uint32_t> _red;
    Key _key;
    bool _valid = false;
    std::uint64_t _compute_count = 0;
};
