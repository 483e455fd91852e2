/*
 * Decides which nodes take part in a node measure, reads and grows each node's list of evaluation
 * values, and turns raw per-node values into display shares in _value. countedNodes builds the
 * mask once, and finiteRange and writeDisplayValues then read that mask beside a values vector
 * indexed like `nodes`, so both vectors must be as long as `nodes`.
 */
#include "measure_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "evaluation_slot.h"
#include "node.h"

namespace NetworkTool {

bool isCounted(const Node* node, bool includeDegree2) {
    return node->_active && (includeDegree2 || node->degree() != 2);
}

std::vector<char> countedNodes(const std::vector<Node*>& nodes, bool includeDegree2) {
    std::vector<char> counted(nodes.size(), 0);
    const size_t n = nodes.size();
    for (size_t i = 0; i < n; ++i) {
        // A large network lies far beyond the caches: ask for the nodes, edge lists and edges ahead.
        if (i + 16 < n) __builtin_prefetch(nodes[i + 16]);
        // The prefetch distances are staged: the node is loaded 16 ahead, its edge list 8 ahead
        // and its edges 4 ahead, each read only once the step before it has arrived. Edges are
        // fetched only without includeDegree2, since degree() is only called then.
        if (!includeDegree2 && i + 8 < n) __builtin_prefetch(nodes[i + 8]->_connections.data());
        if (!includeDegree2 && i + 4 < n)
            for (const Edge* e : nodes[i + 4]->_connections) __builtin_prefetch(e);
        counted[i] = isCounted(nodes[i], includeDegree2) ? 1 : 0;
    }
    return counted;
}

double slotValue(const Node* node, int slot) {
    // A negative slot also reads as 0.
    if (slot < 0 || static_cast<size_t>(slot) >= node->_evaluations.size()) return 0.0;
    return node->_evaluations[static_cast<size_t>(slot)];
}

void setSlot(Node* node, int slot, double value) {
    if (slot < 0) return;
    // The list never shrinks and grows to at least the full slot count, and further for a higher
    // slot: slot 15 on an empty list gives 16 entries.
    const size_t need = std::max(static_cast<size_t>(kEvaluationSlotCount), static_cast<size_t>(slot) + 1);
    if (node->_evaluations.size() < need) node->_evaluations.resize(need, 0.0);
    node->_evaluations[static_cast<size_t>(slot)] = value;
}

bool finiteRange(const std::vector<char>& counted, const std::vector<double>& values, double& lo,
                 double& hi) {
    // With no counted finite value, lo stays above hi and the result is false.
    lo = DBL_MAX;
    hi = -DBL_MAX;
    bool any = false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!counted[i] || !std::isfinite(values[i])) continue;
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
        any = true;
    }
    return any;
}

void writeDisplayValues(const std::vector<Node*>& nodes, const std::vector<char>& counted,
                        const std::vector<double>& values, bool invert) {
    double lo, hi;
    const bool any = finiteRange(counted, values, lo, hi);
    // Example: finite values 2, 4, 6 give lo 2 and range 4, so 4 shows 0.5 and 6 shows 1 (0
    // inverted).
    const double range = any ? hi - lo : 0.0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        double v = 0.0;
        if (counted[i]) {
            const double x = values[i];
            if (std::isfinite(x)) {
                if (range > 0.0) v = (x - lo) / range;
                if (invert && range > 0.0) v = 1.0 - v;
            } else if (x > 0.0) {
                v = 1.0;
            }
        }
        nodes[i]->_value = v;
    }
}

}  // namespace NetworkTool
