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

    // How many of a job's equal steps are done (searches of pairs, for example), for a job whose
    // percentage moves too slowly to be seen; a total of 0 means the job counts no steps.
    void setSteps(double done, double total) {
        _steps_total.store(total, std::memory_order_relaxed);
        _steps_done.store(done, std::memory_order_relaxed);
    }
    double stepsDone() const { return _steps_done.load(std::memory_order_relaxed); }
    double stepsTotal() const { return _steps_total.load(std::memory_order_relaxed); }

    void requestStop() { _stop.store(true, std::memory_order_release); }
    bool stopRequested() const { return _stop.load(std::memory_order_acquire); }

    // Ready for the next job: 0 % and no stop requested.
    void reset() {
        _percent.store(0.0, std::memory_order_relaxed);
        _steps_done.store(0.0, std::memory_order_relaxed);
        _steps_total.store(0.0, std::memory_order_relaxed);
        _stop.store(false, std::memory_order_release);
    }

private:
    std::atomic<double> _percent{0.0};
    std::atomic<double> _steps_done{0.0};
    std::atomic<double> _steps_total{0.0};
    std::atomic<bool> _stop{false};
};

// Null-tolerant helpers for functions whose progress argument is optional.
inline void setProgress(Progress* p, double percent) {
    if (p) p->set(percent);
}
inline void setProgressSteps(Progress* p, double done, double total) {
    if (!p) return;
    p->setSteps(done, total);
    p->set(total > 0.0 ? 100.0 * done / total : 0.0);
}
inline bool stopRequested(const Progress* p) {
    return p && p->stopRequested();
}
