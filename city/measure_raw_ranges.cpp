#include "measure_raw_ranges.h"

#include "eval_mode.h"
#include "evaluation_slot.h"

int MeasureRawRanges::flagOfMode(int mode) {
    switch (mode) {
        case mode_minisum_to_come:
            return evaluated_minisum_to_come;
        case mode_minisum_to_go:
            return evaluated_minisum_to_go;
        case mode_minimax_to_come:
            return evaluated_minimax_to_come;
        case mode_minimax_to_go:
            return evaluated_minimax_to_go;
        case mode_pagerank:
            return evaluated_pagerank;
        case mode_betweenness:
            return evaluated_betweenness;
        default:
            return -1;
    }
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
    return slot >= eval_degree && slot <= eval_betweenness ? slot : -1;
}

void MeasureRawRanges::remember(int flag, double lowest, double highest) {
    _ranges[flag] = {lowest, highest};
}

bool MeasureRawRanges::find(int flag, double& lowest, double& highest) const {
    const auto it = _ranges.find(flag);
    if (it == _ranges.end()) return false;
    lowest = it->second.first;
    highest = it->second.second;
    return true;
}
