// The closeness jobs of picked nodes and of element layers.

#include "city.h"
#include "closeness.h"
#include "job_support.h"
#include "network_tool.h"

// Returns true on missing input or when settleJob rejects the run, and false once a finished run
// is published.
bool City::runPickedCloseness(int mode) {
    if (_network_destinations.empty()) return missingInput("no picked nodes: set the nodes first"), true;
    const int count = static_cast<int>(_network_destinations.size());
    // Only the two minisum modes run minisum; every other mode passed here runs mini-max.
    const bool minisum = mode == mode_minisum_from_o || mode == mode_minisum_to_d;
    _status_text =
        QString(minisum ? "estimate minisum from %1 node(s)" : "estimate minimax to %1 node(s)").arg(count);
    // E.g. mode_minisum_to_d runs minisum with forward false, while mode_minimax_to_come_origins
    // runs mini-max with forward true.
    const bool forward = mode == mode_minisum_from_o || mode == mode_minimax_to_come_origins;
    const bool finished =
        minisum
            ? NetworkTool::Closeness_MiniSum_Centrality(_cnetwork, _network_destinations, _eval_2edgenodes,
                                                        &_progress, _closeness_node_count, forward)
            : NetworkTool::MiniMax_Centrality_destinations(_cnetwork, _network_destinations, &_progress,
                                                           _eval_2edgenodes, forward);
    if (!settleJob(finished)) return true;
    resetNodeRoot();
    publishSortedNodes();
    return false;
}

// Returns true in every case, whether the input is missing, the run is rejected or the result is
// published.
bool City::runLayerCloseness(int mode) {
    const bool fromOrigins = mode == mode_minisum_layer_o;
    const ElementLayer* layer =
        layerAt(_generatrixpoints, fromOrigins ? _origin_layer_id : _destination_layer_id);
    if (!layer) return missingInput(fromOrigins ? "no origin layer" : "no destination layer"), true;
    _status_text = QString("estimate minisum from %1 element(s)").arg(layer->elements.size());
    const bool finished =
        NetworkTool::Closeness_MiniSum_Layer(_cnetwork, _element_weight_id, fromOrigins ? layer : nullptr,
                                             fromOrigins ? nullptr : layer, &_progress);
    if (!settleJob(finished)) return true;
    resetNodeRoot();
    publishSortedNodes();
    return true;
}
