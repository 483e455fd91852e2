#pragma once
// How a job serves a stop request, measured by what the job does after the request rather than by how
// long a busy machine took: the worker thread's own CPU time from the request to its end, the CPU time
// of the whole process over the same stretch (for jobs that work on several threads), and the
// progress the job showed at the request and at its end. Load stretches the wall time of a stop, not
// the work done in it; the wall time is kept only as a guard against a job that never ends: when the
// job has not ended long after the request, the program aborts with a message instead of hanging.
//
// The watch must exist before the worker begins, since it reads the worker's CPU clock from the
// worker itself: for a City (or any QThread) through started() and finished(), for a thread of one's
// own through a WorkerScope at the top of its body. One watch serves one job after another.
//
// Shared by the tests (tests/common/prompt_stop.h judges a record) and the stop benchmark.

#include <pthread.h>
#include <time.h>

#include <QObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "progress.h"

// Everything runs several times slower under AddressSanitizer and UndefinedBehaviorSanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSanitizerSlowdown = 4.0;
#else
constexpr double kSanitizerSlowdown = 1.0;
#endif

// The CPU time a job may spend between a stop request and its end: the half second a user waits at
// most, on an idle machine.
constexpr double kStopCpuBudgetMs = 500.0 * kSanitizerSlowdown;
// How long after the request a job that has not ended counts as hung.
constexpr double kStopHangGuardMs = 60000.0 * kSanitizerSlowdown;

// Milliseconds of CPU time on `clock`; negative when the clock cannot be read (its thread has gone).
inline double cpuMs(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return -1.0;
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
inline double threadCpuMs() {
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}
inline double processCpuMs() {
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

// One stop, from the request to the end of the job.
struct StopRecord {
    bool watched = false;           // the watch saw the worker begin
    bool runningAtRequest = false;  // the job had not ended when the stop was requested
    bool ended = false;             // the worker ended (within the guard)
    double wallMs = 0.0;            // request to end, as the caller saw it
    double workerCpuMs = 0.0;       // the worker thread's CPU time after the request
    double processCpuMs = 0.0;      // the process's CPU time after the request (every thread of the job)
    double jobCpuMs = 0.0;          // the worker thread's CPU time over its whole run
    double progressAtRequest = 0.0, progressAtEnd = 0.0;  // just before the request, at the end
    double stepsAtRequest = 0.0, stepsAtEnd = 0.0;

    std::string describe() const {
        char text[256];
        std::snprintf(text, sizeof text,
                      "worker CPU %.1f ms and process CPU %.1f ms after the request, wall %.1f ms; "
                      "progress %.3g %% -> %.3g %%%s%s",
                      workerCpuMs, processCpuMs, wallMs, progressAtRequest, progressAtEnd,
                      runningAtRequest ? "" : "; the job had ended before the request",
                      watched ? "" : "; the watch never saw the worker begin");
        return text;
    }
};

class StopWatch {
public:
    // For a thread of one's own: the job's progress, if any, is read at the request and at the end.
    explicit StopWatch(const Progress* progress = nullptr) : _progress(progress) {}
    // For a City or any other QThread: its started() and finished() tell the watch of each job.
    explicit StopWatch(QThread& worker, const Progress* progress = nullptr) : _progress(progress) {
        QObject::connect(
            &worker, &QThread::started, &_context, [this] { workerBegins(); }, Qt::DirectConnection);
        QObject::connect(
            &worker, &QThread::finished, &_context, [this] { workerEnds(); }, Qt::DirectConnection);
    }
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    // On the worker thread, first thing: takes its CPU clock.
    void workerBegins() {
        clockid_t clock;
        if (pthread_getcpuclockid(pthread_self(), &clock) != 0) clock = CLOCK_THREAD_CPUTIME_ID;
        std::lock_guard<std::mutex> lock(_mutex);
        _clock = clock;
        ++_begins;
        _ended = false;
    }
    // On the worker thread, last thing: its CPU time over the run.
    void workerEnds() {
        const double cpu = threadCpuMs();
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _endCpuMs = cpu;
            _ended = true;
        }
        _endedChanged.notify_all();
    }

    // The running worker's CPU time so far; negative when none runs.
    double workerCpuMs() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _begins > 0 && !_ended ? cpuMs(_clock) : -1.0;
    }
    // The worker's CPU time over the whole of the last job that ended.
    double lastJobCpuMs() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _endCpuMs;
    }

    // Requests the stop through `request` (City::stopJob, a click on a stop control, a request to the
    // progress followed by a join, ...) and waits for the worker's end, which `request` may already
    // have waited for. A job that has not ended `guardMs` after the request aborts the program. A job
    // started but not yet begun at the request counts as running: all its work came after it.
    StopRecord stop(const std::function<void()>& request, double guardMs = kStopHangGuardMs) {
        const auto guard = std::chrono::duration<double, std::milli>(guardMs);
        // The guard runs beside the request, which may itself wait for the job's end.
        std::mutex dogMutex;
        std::condition_variable dogWake;
        bool returned = false;
        std::thread dog([&] {
            std::unique_lock<std::mutex> lock(dogMutex);
            if (dogWake.wait_for(lock, guard, [&] { return returned; })) return;
            std::fprintf(stderr, "the job has not ended %.0f s after the stop request: it hangs\n",
                         guardMs / 1e3);
            std::fflush(stderr);
            std::abort();
        });

        StopRecord r;
        double cpuAtRequest;
        std::uint64_t beginsAtRequest;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // The worker cannot pass workerEnds() while the lock is held: its clock is valid.
            beginsAtRequest = _begins;
            cpuAtRequest = _begins > 0 && !_ended ? cpuMs(_clock) : -1.0;
        }
        if (_progress) {
            r.progressAtRequest = _progress->value();
            r.stepsAtRequest = _progress->stepsDone();
        }
        const double processAtRequest = processCpuMs();
        const auto requested = std::chrono::steady_clock::now();
        request();
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _endedChanged.wait_until(lock, requested + guard, [&] { return _ended; });
            const bool begunAfter = _begins > beginsAtRequest;
            r.watched = _begins > 0;
            r.runningAtRequest = cpuAtRequest >= 0.0 || begunAfter;
            r.ended = _ended;
            r.jobCpuMs = _endCpuMs;
            if (begunAfter)
                r.workerCpuMs = _endCpuMs;
            else if (cpuAtRequest >= 0.0)
                r.workerCpuMs = std::max(0.0, _endCpuMs - cpuAtRequest);
        }
        r.wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requested).count();
        r.processCpuMs = std::max(0.0, processCpuMs() - processAtRequest);
        if (_progress) {
            r.progressAtEnd = _progress->value();
            r.stepsAtEnd = _progress->stepsDone();
        }
        {
            std::lock_guard<std::mutex> lock(dogMutex);
            returned = true;
        }
        dogWake.notify_all();
        dog.join();
        return r;
    }

private:
    const Progress* _progress;
    QObject _context;  // ends the connections to a QThread with the watch
    mutable std::mutex _mutex;
    std::condition_variable _endedChanged;
    clockid_t _clock = CLOCK_THREAD_CPUTIME_ID;
    std::uint64_t _begins = 0;  // jobs begun
    bool _ended = true;         // no worker runs
    double _endCpuMs = 0.0;
};

// The body of a thread of one's own, watched: tells the watch of the thread's beginning and end.
class WorkerScope {
public:
    explicit WorkerScope(StopWatch& watch) : _watch(watch) { _watch.workerBegins(); }
    ~WorkerScope() { _watch.workerEnds(); }
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;

private:
    StopWatch& _watch;
};
