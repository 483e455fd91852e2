#pragma once

#include "progress.h"

// The progress of one clustering as a span of per cent: each phase reports its own fraction done, placed
// in the share of the whole run the phase takes. Never goes back.
class PhaseProgress {
public:
    explicit PhaseProgress(Progress* progress) : _progress(progress) {}
    // The next phase runs from where the last one ended and takes `share` (0..1) of what remains.
    void next(double share) {
        _begin = _end;
        if (share >= 1.0)
            _end = 100.0;
        else if (share > 0.0)
            _end = _begin + (100.0 - _begin) * share;
    }
    void at(double fraction) {
        if (!_progress || !(fraction >= 0.0)) return;
        const double percent = fraction >= 1.0 ? _end : _begin + (_end - _begin) * fraction;
        if (percent > _progress->value()) _progress->set(percent);
    }

private:
    Progress* _progress;
    double _begin = 0.0;
    double _end = 0.0;
};
