#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "progress.h"

// Watches a Progress from a thread of its own, as the view polls it, and keeps the longest time the
// value stood still: from the watch's start to the first change, between two changes, and from the
// last change to finish().
class ProgressGap {
public:
    explicit ProgressGap(const Progress& progress) : _progress(progress) {
        _clock.start();
        _thread = std::thread([this] {
            double last = _progress.value();
            qint64 since = 0;
            while (!_done.load()) {
                const double v = _progress.value();
                const qint64 now = _clock.elapsed();
                if (v != last) {
                    _longest = std::max(_longest.load(), now - since);
                    last = v;
                    since = now;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            _longest = std::max(_longest.load(), _clock.elapsed() - since);
        });
    }
    ~ProgressGap() { finish(); }
    // Ends the watch; the longest gap in ms.
    qint64 finish() {
        if (_thread.joinable()) {
            _done = true;
            _thread.join();
        }
        return _longest.load();
    }

private:
    const Progress& _progress;
    QElapsedTimer _clock;
    std::atomic<bool> _done{false};
    std::atomic<qint64> _longest{0};
    std::thread _thread;
};
