/*
 * Hands out serials from one process-wide atomic counter and orders Node and Edge pointers by
 * them.
 */
#include "creation_order.h"

#include "edge.h"
#include "node.h"

std::uint64_t nextCreationSerial() {
    static std::atomic<std::uint64_t> counter{0};
    // Relaxed order still gives each call its own value, starting at 0.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

bool NodeOrder::operator()(const Node* a, const Node* b) const {
    // A null pointer sorts before any node; two nulls count as equal.
    if (!a || !b) return (a == nullptr) && (b != nullptr);
    return a->_serial < b->_serial;
}

bool EdgeOrder::operator()(const Edge* a, const Edge* b) const {
    if (!a || !b) return (a == nullptr) && (b != nullptr);
    return a->_serial < b->_serial;
}
