/*
 * Computes two node measures. Degree centrality is min-max scaled over active nodes with edges.
 * The evaluation mix min-max scales each evaluation slot over counted nodes, weights the slots and
 * averages them, then hands the result to writeDisplayValues.
 */
#include "degree.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "evaluation_slot.h"
#include "measure_values.h"
#include "network.h"

namespace NetworkTool {

void degreeCentrality(cNetwork& network) {
    // With no active node of positive degree, a and b keep their start values, b > a fails, and
    // every node gets 0.
    int a = INT_MAX, b = INT_MIN;
    for (const Node* n : network._nodes) {
        if (!n->_active) continue;
        const int d = n->degree();
        if (d <= 0) continue;
        a = std::min(a, d);
        b = std::max(b, d);
    }
    for (Node* n : network._nodes) {
        const int d = n->_active ? n->degree() : 0;
        double v = 0.0;
        // Example: degrees 1, 3 and 5 give the degree-3 node (3 - 1) / (5 - 1) = 0.5. Equal
        // degrees give 0 instead of dividing by zero.
        if (d > 0 && b > a) v = static_cast<double>(d - a) / static_cast<double>(b - a);
        setSlot(n, eval_degree, v);
        n->_value = v;
    }
}

void mixEvaluations(cNetwork& network, bool includeDegree2) {
    const std::vector<double>& weights = network._evaluation_weights;
    const size_t nodes = network._nodes.size();
    const std::vector<char> counted = countedNodes(network._nodes, includeDegree2);
    if (weights.empty()) {
        for (Node* n : network._nodes) n->_value = 0.0;
        return;
    }

    double lo[kEvaluationSlotCount], range[kEvaluationSlotCount];
    for (int s = 0; s < kEvaluationSlotCount; ++s) {
        double mn = DBL_MAX, mx = -DBL_MAX;
        for (size_t i = 0; i < nodes; ++i) {
            if (!counted[i]) continue;
            const double v = slotValue(network._nodes[i], s);
            if (!std::isfinite(v)) continue;
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        lo[s] = mn;
        // A constant slot, or one with no finite value (mn stays above mx), gets range 0 and is
        // skipped below.
        range[s] = mx > mn ? mx - mn : 0.0;
    }

    std::vector<double> mix(nodes, 0.0);
    for (size_t i = 0; i < nodes; ++i) {
        if (!counted[i]) continue;
        double w = 0.0;
        // Slots past the end of weights are ignored.
        for (int s = 0; s < kEvaluationSlotCount && static_cast<size_t>(s) < weights.size(); ++s) {
            const double v = slotValue(network._nodes[i], s);
            if (!(range[s] > 0.0) || !std::isfinite(v)) continue;
            w += (v - lo[s]) / range[s] * weights[static_cast<size_t>(s)];
        }
        // The sum is divided by the weight count, not the weight total. With weights 1 and 1 and
        // scaled values 0.5 and 1, the result is 0.75.
        mix[i] = w / static_cast<double>(weights.size());
    }
    writeDisplayValues(network._nodes, counted, mix);
}

}  // namespace NetworkTool
