// The nodes that no search from the root reaches.

#include <QMutexLocker>

#include "city.h"

void City::runUnsolvedNodes() {
    _status_text = "find unsolved nodes";
    if (!settleJob(NetworkTool::findUnsolvedNodes(_cnetwork, _network_pickups, &_progress))) return;
    {
        QMutexLocker lock(&_mutex);  // the view shows the mode
        _eval_mode = mode_unsolved_nodes;
    }
    touchDrawing();
}
