#pragma once

#include <vector>

class Node;

// Sorts `nodes` by ascending display value, NaN values first (the order of nodeValueLess); nodes of
// equal value keep their order. Sorts keys in one array instead of comparing through the nodes, so that
// a large network sorts in n log n steps that touch no node twice.
void sortByDisplayValue(std::vector<Node*>& nodes);
