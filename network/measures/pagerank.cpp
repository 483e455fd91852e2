/*
 * Runs PageRank step by step: pageRankReset must come first to set the ranks, then each
 * pageRankStep spreads ranks along active edges and writes a normalised rank into the pagerank
 * slot and _value. The number of steps is left to the caller.
 */
#include "pagerank.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "evaluation_slot.h"
#include "measure_values.h"
#include "network.h"

namespace NetworkTool {

void pageRankReset(cNetwork& network) {
    for (Node* n : network._nodes) {
        n->_value = 0.0;
        n->_pr = n->_active ? 1.0 : 0.0;
        setSlot(n, eval_pagerank, 0.0);
        n->_pr_next = 0.0;
        double out = 0.0;
        for (const Edge* e : n->_connections)
            if (e->_active) out += e->cost(n);
        n->_sum_distance = out;
    }
}

void pageRankStep(cNetwork& network) {
    constexpr double damping = 0.85;
    for (Node* n : network._nodes) n->_pr_next = 0.0;
    for (Node* s : network._nodes) {
        if (!s->_active) continue;
        const int k = s->degree();
        // A node of degree 0 passes on nothing, and the skip avoids dividing by zero.
        if (k <= 0) continue;
        const double share = damping * s->_pr / k;
        for (Edge* e : s->_connections) {
            if (!e->_active) continue;
            if (Node* t = e->other(s)) t->_pr_next += share;
        }
    }
    for (Node* n : network._nodes)
        if (n->_active) n->_pr = (1.0 - damping) + n->_pr_next;

    // The sum, min and max cover every node, inactive ones included, whose rank stays 0 from the
    // reset.
    double total = 0.0, lo = DBL_MAX, hi = -DBL_MAX;
    for (const Node* n : network._nodes) {
        total += n->_pr;
        lo = std::min(lo, n->_pr);
        hi = std::max(hi, n->_pr);
    }
    if (!network._nodes.empty())
        std::printf("totalPR %g\n", total / static_cast<double>(network._nodes.size()));
    const double range = hi - lo;
    for (Node* n : network._nodes) {
        if (!n->_active) continue;
        const double v = range > 0.0 ? (n->_pr - lo) / range : 0.0;
        setSlot(n, eval_pagerank, v);
        n->_value = v;
    }
}

}  // namespace NetworkTool
