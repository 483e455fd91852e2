/*
 * Maps each mode to the evaluated flag and the slot it owns through modeFacts, and keeps per flag
 * the raw range and a copy of the raw node field that range was read from. Remember stores the
 * range and drops any older values; its four-argument form then copies the field of every node in
 * list order. PutBack writes those values back only into a list of the same length.
 * FlagsOverwrittenBy links the two: a job writing another measure's slot names that measure's
 * flag, whose kept data is then stale.
 */
#include "measure_raw_ranges.h"

#include "evaluation_flags.h"
#include "evaluation_slot.h"
#include "mode_table.h"
#include "node.h"

int MeasureRawRanges::flagOfMode(int mode) {
    return modeFacts(mode).evaluatedFlag;
}

int MeasureRawRanges::flagOfSlot(int slot) {
    static_assert(int(eval_degree) == int(evaluated_degree) &&
                      int(eval_minisum_to_come) == int(evaluated_minisum_to_come) &&
                      int(eval_minisum_to_go) == int(evaluated_minisum_to_go) &&
                      int(eval_minimax_to_come) == int(evaluated_minimax_to_come) &&
                      int(eval_minimax_to_go) == int(evaluated_minimax_to_go) &&
                      int(eval_pagerank) == int(evaluated_pagerank) &&
                      int(eval_betweenness) == int(evaluated_betweenness),
                  "the evaluated flags of the measures follow their slots");
    // A slot from eval_degree to eval_betweenness is returned as its own flag, which the
    // static_assert checks for each of the seven named slots; anything else gives -1.
    return slot >= eval_degree && slot <= eval_betweenness ? slot : -1;
}

int MeasureRawRanges::slotWrittenBy(int mode) {
    return modeFacts(mode).writtenSlot;
}

std::vector<int> MeasureRawRanges::flagsOverwrittenBy(int mode) {
    const int owner = flagOfSlot(slotWrittenBy(mode));
    // Degree's slot is written by degree alone.
    if (owner < 0 || owner == evaluated_degree || owner == flagOfMode(mode)) return {};
    return {owner};
}

double Node::*MeasureRawRanges::rawField(int flag) {
    switch (flag) {
        case evaluated_minisum_to_come:
        case evaluated_minisum_to_go:
            // Both directions share _sum_distance, so computing one overwrites the raw values the
            // other read.
            return &Node::_sum_distance;
        case evaluated_minimax_to_come:
        case evaluated_minimax_to_go:
            return &Node::_max_distance;
        case evaluated_pagerank:
            return &Node::_pr;
        case evaluated_betweenness:
            return &Node::_pass_count;
        default:
            return nullptr;
    }
}

void MeasureRawRanges::remember(int flag, double lowest, double highest) {
    _ranges[flag] = {lowest, highest};
    // Erasing the values means a range remembered alone is never paired with the values of an
    // earlier run.
    _values.erase(flag);
}

void MeasureRawRanges::remember(int flag, double lowest, double highest, const std::vector<Node*>& nodes) {
    remember(flag, lowest, highest);
    double Node::*field = rawField(flag);
    if (!field) return;
    // The entry was just erased, so operator[] starts an empty vector that is filled in node
    // order.
    std::vector<double>& kept = _values[flag];
    kept.reserve(nodes.size());
    for (const Node* n : nodes) kept.push_back(n->*field);
}

bool MeasureRawRanges::find(int flag, double& lowest, double& highest) const {
    const auto it = _ranges.find(flag);
    if (it == _ranges.end()) return false;
    lowest = it->second.first;
    highest = it->second.second;
    return true;
}

bool MeasureRawRanges::putBack(int flag, const std::vector<Node*>& nodes) const {
    const auto it = _values.find(flag);
    double Node::*field = rawField(flag);
    // Values kept for a node list of another length are refused, and nothing is written.
    if (it == _values.end() || !field || it->second.size() != nodes.size()) return false;
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->*field = it->second[i];
    return true;
}
