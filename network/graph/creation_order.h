#pragma once

#include <atomic>
#include <cstdint>

class Node;
class Edge;

// Every Node and Edge receives a serial number when it is made. Containers that would otherwise be
// ordered by address are ordered by it instead, so that results and saved files repeat from run to run.
std::uint64_t nextCreationSerial();

struct NodeOrder {
    bool operator()(const Node* a, const Node* b) const;
};

struct EdgeOrder {
    bool operator()(const Edge* a, const Edge* b) const;
};
