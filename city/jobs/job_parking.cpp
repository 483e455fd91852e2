// The parking capacity of the nodes.

#include "city.h"

void City::runParkingCapacity() {
    // The layer is taken only when _element_layer_id indexes _generatrixpoints; a negative or
    // too-large id leaves it null and ends the job with a message.
    const ElementLayer* layer = _element_layer_id >= 0 && _element_layer_id < _generatrixpoints.size()
                                    ? &_generatrixpoints.at(_element_layer_id)
                                    : nullptr;
    if (!layer) return missingInput("no parking layer");
    _status_text = "find parking capacity";
    double lo = 0.0, hi = 0.0;
    if (!NetworkTool::parkingCapacity(_cnetwork, layer, &lo, &hi, &_progress)) {
        // A failure caused by a stop request posts nothing; only a real failure says that no
        // parking is attached.
        if (!_progress.stopRequested()) missingInput("no parking of the layer is attached to the network");
        return;
    }
    publishSortedNodes();
    _status_text = QString("%1 ~ %2").arg(lo).arg(hi);
}
