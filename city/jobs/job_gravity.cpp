// The gravity model of the element layers.

#include <QMutexLocker>
#include <algorithm>
#include <cfloat>

#include "city.h"
#include "node.h"

void City::runGravity() {
    // The forces follow the values shown now: their range is the one the status text names.
    double lowest = DBL_MAX, highest = -DBL_MAX;
    for (const Node* n : _cnetwork._nodes) {
        if (!n->_active) continue;
        lowest = std::min(lowest, n->_value);
        highest = std::max(highest, n->_value);
    }
    if (lowest > highest) lowest = highest = 0.0;
    {
        QMutexLocker lock(&_mutex);
        if (!_hold_peak_bottom) {
            _bottom = _raw_bottom = lowest;
            _peak = _raw_peak = highest;
        }
    }
    _status_text = QString("index_%1: %2 ~ %3 (%4 ~ %5)")
                       .arg(_gravity_index)
                       .arg(lowest)
                       .arg(highest)
                       .arg(lowest)
                       .arg(highest);
    NetworkTool::gravity(_cnetwork, _gravity_index, true, &_progress, &_mutex);
    touchDrawing();
}
