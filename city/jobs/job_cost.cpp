// The distances from the root.

#include "city.h"
#include "job_support.h"

bool City::runCost() {
    if (!_root_node) return missingInput("no root node: pick a root first"), true;
    _status_text = "measuring distance";
    // The search writes the distances and the display values as it goes and cannot be stopped part
    // way (it is one search): the job decides before it, and once it has run publishes it whole.
    if (!settleJob()) return true;
    const double furthest = searchFrom(_root_node, _cnetwork, true, true);
    _status_text = QString("%1 ~ %2 m").arg(0).arg(furthest);
    placeGridRadially();
    return false;
}
