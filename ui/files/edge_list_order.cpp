/*
 * Compares two edges by type, then by length with the longer first, leaving ties to EdgeOrder.
 */
#include "edge_list_order.h"

#include "creation_order.h"
#include "edge.h"

bool compareEdgesForList(const Edge* a, const Edge* b) {
    if (a->_type != b->_type) return a->_type < b->_type;
    if (a->_length != b->_length) return a->_length > b->_length;
    return EdgeOrder()(a, b);
}
