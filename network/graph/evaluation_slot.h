#pragma once

// Index of a measure in a node's _evaluations and in the network's _evaluation_weights.
// Twelve slots exist; slots 7 to 11 are kept and saved but no measure writes them.
enum EvaluationSlot {
    eval_degree = 0,
    eval_minisum_to_come = 1,
    eval_minisum_to_go = 2,
    eval_minimax_to_come = 3,
    eval_minimax_to_go = 4,
    eval_pagerank = 5,
    eval_betweenness = 6,
};

constexpr int kEvaluationSlotCount = 12;
