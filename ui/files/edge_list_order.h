#pragma once

class Edge;

// The order of the edge list: edge type ascending, then length descending; edges equal in both
// keep their creation order, so the list is the same from run to run.
bool compareEdgesForList(const Edge* a, const Edge* b);
