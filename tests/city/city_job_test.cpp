#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <atomic>
#include <utility>
#include <vector>

#include "city.h"
#include "common/prompt_stop.h"

namespace {

// A City whose job stands in for a long evaluation: it works in steps, publishes under _mutex in a
// short section after every step, and sets its evaluated flag only when it ran to the end. With
// steps < 0 it runs until it is stopped.
class LoopCity : public City {
public:
    ~LoopCity() override { stopJob(); }

    std::atomic<bool> started{false};
    std::atomic<int> done{0};
    int steps = -1;
    bool completed = false;
    // The mode each job saw when it began and when it ended.
    std::vector<std::pair<int, int>> modes;

protected:
    void runJob() override {
        const int modeAtStart = _eval_mode;
        struct Record {
            LoopCity* city;
            int start;
            ~Record() { city->modes.emplace_back(start, city->_eval_mode); }
        } record{this, modeAtStart};
        started = true;
        completed = false;
        done = 0;
        for (int i = 0; steps < 0 || i < steps; ++i) {
            if (_progress.stopRequested()) return;  // nothing half-done is published
            QThread::usleep(200);
            {
                QMutexLocker lock(&_mutex);
                ++done;
            }
            if (steps > 0) _progress.set(100.0 * (i + 1) / steps);
        }
        _isEvaluated[evaluated_degree] = true;
        completed = true;
    }
};

void waitUntil(const std::atomic<bool>& flag) {
    QElapsedTimer t;
    t.start();
    while (!flag && t.elapsed() < 10000) QThread::msleep(1);
}

bool mutexIsFree(QMutex& m) {
    if (!m.tryLock()) return false;
    m.unlock();
    return true;
}

TEST(CityJob, StopJobEndsARunningJobAndLeavesNoTrace) {
    LoopCity city;
    city.start();
    waitUntil(city.started);
    ASSERT_TRUE(city.isRunning());
    city.stopJob();
    EXPECT_FALSE(city.isRunning());
    EXPECT_TRUE(city.isFinished());
    EXPECT_TRUE(mutexIsFree(city._mutex));
    EXPECT_FALSE(city.completed);
    for (bool flag : city._isEvaluated) EXPECT_FALSE(flag);
}

TEST(CityJob, NextJobRunsNormallyAfterAStop) {
    LoopCity city;
    city.start();
    waitUntil(city.started);
    city.stopJob();
    const auto generation = city.jobGeneration();

    city.steps = 20;
    city.started = false;
    city.start();
    ASSERT_TRUE(city.wait(10000));
    EXPECT_TRUE(city.completed);
    EXPECT_EQ(city.done, 20);
    EXPECT_EQ(city._progress.value(), 100.0);
    EXPECT_TRUE(city._isEvaluated[evaluated_degree]);
    EXPECT_EQ(city.jobGeneration(), generation + 1);
}

// A stop that comes before the job's run() has begun must still stop it, at once.
TEST(CityJob, StopRightAfterStartNeverHangs) {
    LoopCity city;
    StopWatch watch(city, &city._progress);
    for (int i = 0; i < 50; ++i) {
        city.start();
        const StopRecord stop = watch.stop([&] { city.stopJob(); });
        EXPECT_TRUE(stop.runningAtRequest) << i;
        EXPECT_LT(stop.workerCpuMs, kStopCpuBudgetMs) << i;
        ASSERT_FALSE(city.isRunning()) << i;
        EXPECT_FALSE(city.completed);
    }
}

// A request while a job runs stops that job (which never sees the new mode) and starts exactly one
// job of the new mode; a request while idle starts one job.
TEST(CityJob, RequestJobStopsTheRunningJobAndStartsOneOfTheNewMode) {
    LoopCity city;
    city.requestJob(mode_degree);
    waitUntil(city.started);
    ASSERT_TRUE(city.isRunning());
    EXPECT_EQ(city.jobGeneration(), 1u);

    city.started = false;
    city.requestJob(mode_minisum_to_go);
    waitUntil(city.started);
    EXPECT_EQ(city._eval_mode, mode_minisum_to_go);
    city.stopJob();
    EXPECT_EQ(city.jobGeneration(), 2u);
    ASSERT_EQ(city.modes.size(), 2u);
    EXPECT_EQ(city.modes[0], std::make_pair(int(mode_degree), int(mode_degree)));
    EXPECT_EQ(city.modes[1], std::make_pair(int(mode_minisum_to_go), int(mode_minisum_to_go)));

    city.steps = 3;
    city.requestJob(mode_pagerank);
    ASSERT_TRUE(city.wait(10000));
    EXPECT_TRUE(city.completed);
    EXPECT_EQ(city.jobGeneration(), 3u);
    EXPECT_EQ(city.modes.back(), std::make_pair(int(mode_pagerank), int(mode_pagerank)));
    EXPECT_TRUE(mutexIsFree(city._mutex));
}

// The stop tests judge a stop by the work the worker does after the request, not by the wall time:
// a job that sleeps after the request costs next to no CPU time, one that computes after it costs the
// time it computes, and the progress it shows after the request is seen.
TEST(CityJob, StopWatchCountsTheWorkAfterTheRequestNotTheWait) {
    class AfterStopCity : public City {
    public:
        ~AfterStopCity() override { stopJob(); }
        bool computes = false;  // after the request: computes, or sleeps
        std::atomic<bool> started{false};

    protected:
        void runJob() override {
            _progress.set(10.0);
            started = true;
            while (!_progress.stopRequested()) QThread::usleep(100);
            if (computes) {
                const double until = threadCpuMs() + 300.0;
                while (threadCpuMs() < until) {
                }
            } else {
                QThread::msleep(300);
            }
            _progress.set(20.0);
        }
    };
    for (bool computes : {false, true}) {
        SCOPED_TRACE(computes ? "computes" : "sleeps");
        AfterStopCity city;
        city.computes = computes;
        StopWatch watch(city, &city._progress);
        city.start();
        waitUntil(city.started);
        const StopRecord stop = watch.stop([&] { city.stopJob(); });
        EXPECT_TRUE(stop.watched);
        EXPECT_TRUE(stop.runningAtRequest);
        EXPECT_TRUE(stop.ended);
        EXPECT_GE(stop.wallMs, 300.0);
        EXPECT_EQ(stop.progressAtRequest, 10.0);
        EXPECT_EQ(stop.progressAtEnd, 20.0);
        if (computes) {
            EXPECT_GE(stop.workerCpuMs, 300.0);
            EXPECT_GE(stop.processCpuMs, 300.0);
            EXPECT_FALSE(servedPromptly(stop, 250.0));
        } else {
            EXPECT_LT(stop.workerCpuMs, 100.0);
            EXPECT_TRUE(servedPromptly(stop, 250.0));
        }
        EXPECT_GE(stop.jobCpuMs, stop.workerCpuMs);
    }
}

TEST(CityJob, StopWithoutAJobReturnsAtOnce) {
    City city;
    city.stopJob();
    EXPECT_FALSE(city.isRunning());
    EXPECT_EQ(city.jobGeneration(), 0u);
}

// QThread::finished of a stopped job reaches the GUI thread after the next job has started: the slot
// can tell by isRunning() and the generation.
TEST(CityJob, StaleFinishedIsRecognised) {
    LoopCity city;
    int stale = 0, current = 0;
    std::uint64_t handled = 0;
    QObject receiver;
    QObject::connect(
        &city, &QThread::finished, &receiver,
        [&]() {
            if (city.isRunning() || city.jobGeneration() == handled) {
                ++stale;
                return;
            }
            handled = city.jobGeneration();
            ++current;
        },
        Qt::QueuedConnection);

    city.start();
    waitUntil(city.started);
    city.stopJob();
    city.started = false;
    city.start();  // the next job starts before the first finished is delivered
    waitUntil(city.started);
    QCoreApplication::processEvents();
    EXPECT_EQ(stale, 1);
    EXPECT_EQ(current, 0);

    city.stopJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(current, 1);
    EXPECT_EQ(handled, 2u);
}

// Before the application quits, a running job is stopped and waited for.
TEST(CityJob, AboutToQuitStopsTheJob) {
    LoopCity city;
    city.start();
    waitUntil(city.started);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(city.isRunning());
}

TEST(CityJob, DestroyingACityStopsItsJob) {
    auto* city = new LoopCity;
    city->start();
    waitUntil(city->started);
    delete city;  // must neither hang nor abort with a running thread
    SUCCEED();
}

TEST(CityJob, StatusTextIsSafeToReadWhileTheWorkerWrites) {
    class TextCity : public City {
    public:
        ~TextCity() override { stopJob(); }

    protected:
        void runJob() override {
            for (int i = 0; !_progress.stopRequested(); ++i) _status_text = QString("step %1").arg(i);
        }
    } city;
    city.start();
    int reads = 0;
    for (; reads < 20000; ++reads) {
        const QString s = city._status_text.get();
        ASSERT_TRUE(s.isEmpty() || s.startsWith("step ")) << qPrintable(s);
    }
    city.stopJob();
}

}  // namespace
