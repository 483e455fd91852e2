#pragma once

#include <atomic>

// The progress value of a long operation together with the request to stop it. The worker writes a
// percentage 0..100 as it goes and checks stopRequested() in its long loops; the view polls value().
class Progress {
public:
    Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void set(double percent) { _percent.store(percent, std::memory_order_relaxed); }
    double value() const { return _percent.load(std::memory_order_relaxed); }

    void requestStop() { _stop.store(true, std::memory_order_release); }
    bool stopRequested() const { return _stop.load(std::memory_order_acquire); }

    // Ready for the next job: 0 % and no stop requested.
    void reset() {
        _percent.store(0.0, std::memory_order_relaxed);
        _stop.store(false, std::memory_order_release);
    }

private:
    std::atomic<double> _percent{0.0};
    std::atomic<bool> _stop{false};
};

// Null-tolerant helpers for functions whose progress argument is optional.
inline void setProgress(Progress* p, double percent) {
    if (p) p->set(percent);
}
inline bool stopRequested(const Progress* p) {
    return p && p->stopRequested();
}
