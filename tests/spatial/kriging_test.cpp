#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "common/prompt_stop.h"
#include "kriging.h"
#include "origin_runner.h"
#include "progress.h"

namespace {

constexpr double kRange = 5000.0;

gmtl::AABoxd box(double x0, double z0, double x1, double z1) {
    return gmtl::AABoxd({x0, 0.0, z0}, {x1, 1.0, z1});
}

// An independent reference: the full (not packed) kriging matrix with the same diagonal
// stabilisation, solved by LU decomposition with partial pivoting.
double denseEstimate(const std::vector<Point3d>& xs, const std::vector<double>& vs, const Point3d& x0,
                     bool ordinary) {
    const std::size_t n = xs.size();
    const std::size_t size = n + (ordinary ? 1 : 0);
    std::vector<std::vector<double>> a(size, std::vector<double>(size, 0.0));
    std::vector<double> b(size, 0.0);
    auto cov = [](const Point3d& p, const Point3d& q) {
        const double h = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
        return std::exp(-0.3 * h / kRange);
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) a[i][j] = cov(xs[i], xs[j]);
        b[i] = cov(xs[i], x0);
    }
    if (ordinary) {
        for (std::size_t i = 0; i < n; ++i) a[n][i] = a[i][n] = 1.0;
        b[n] = 1.0;
    }
    if (size >= 2) {
        double trace = 0.0;
        for (std::size_t i = 0; i < size; ++i) trace += a[i][i];
        const double eps = std::min(trace / (1000.0 * double(size)), 1e-4);
        for (std::size_t i = 0; i < size; ++i)
            if (a[i][i] != 0.0) a[i][i] += eps;
    }
    for (std::size_t k = 0; k < size; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < size; ++i)
            if (std::abs(a[i][k]) > std::abs(a[p][k])) p = i;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (std::size_t i = k + 1; i < size; ++i) {
            const double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < size; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> w(size);
    for (std::size_t k = size; k-- > 0;) {
        double s = b[k];
        for (std::size_t j = k + 1; j < size; ++j) s -= a[k][j] * w[j];
        w[k] = s / a[k][k];
    }
    double e = 0.0;
    for (std::size_t i = 0; i < n; ++i) e += w[i] * vs[i];
    return e;
}

struct RandomSamples {
    std::vector<Point3d> xs;
    std::vector<double> vs;
    RandomSamples(int n, unsigned seed, double extent, double height = 0.0) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> pos(0.0, extent), val(0.0, 1.0), up(0.0, height);
        for (int i = 0; i < n; ++i) {
            xs.emplace_back(pos(gen), height > 0 ? up(gen) : 0.0, pos(gen));
            vs.push_back(val(gen));
        }
    }
    void addTo(Kriging& k) const {
        for (std::size_t i = 0; i < xs.size(); ++i) k.addData(xs[i], vs[i]);
    }
};

Point3d at(const KrigingPoint& p) {
    return {p.x, p.y, p.z};
}

}  // namespace

TEST(Kriging, GridIsLaidOverTheBox) {
    Kriging k;
    k.setupGrid(box(10, 20, 250, 112), 5.0, kRange);
    EXPECT_EQ(k._nx, 49);
    EXPECT_EQ(k._nz, 20);
    EXPECT_EQ(k._ny, 1);
    ASSERT_EQ(k._grid.size(), 49u * 20u);
    EXPECT_EQ(k._grid[1].x, 15.0);
    EXPECT_EQ(k._grid[49].z, 25.0);
    EXPECT_EQ(k._grid.back().x, 250.0);
    EXPECT_EQ(k._grid.back().z, 115.0) << "the last row lies beyond the box";
    EXPECT_EQ(k._cov_range, kRange);
    EXPECT_EQ(k._kriging_type, 1);
    EXPECT_TRUE(k._estimated);
}

TEST(Kriging, OneSampleIsReproducedEverywhere) {
    Kriging k;
    k.setupGrid(box(0, 0, 1000, 1000), 50.0, kRange);
    k.addData({300, 0, 700}, 3.0);
    ASSERT_TRUE(k.run(1));
    for (const KrigingPoint& p : k._grid) EXPECT_NEAR(p.value, 3.0, 1e-12);
    EXPECT_EQ(k.runProgress(), 1.0);
    EXPECT_EQ(k.lastStatus(), 0);
}

// Two samples at distance d, simple kriging: the 2 x 2 system with off-diagonal exp(-3d/(10R)) and
// diagonal 1 + 1e-4.
TEST(Kriging, TwoSamplesFollowTheClosedForm) {
    Kriging k;
    k.setupGrid(box(0, 0, 400, 400), 20.0, kRange);
    const Point3d x1(100, 0, 100), x2(250, 0, 300);
    k.addData(x1, 2.0);
    k.addData(x2, 5.0);
    ASSERT_TRUE(k.run(0));
    const double d = std::hypot(150.0, 200.0);
    const double rho = std::exp(-3.0 * d / (10.0 * kRange));
    const double a = 1.0 + 1e-4;
    for (const KrigingPoint& p : k._grid) {
        const double c1 = std::exp(-3.0 * std::hypot(p.x - x1.x, p.z - x1.z) / (10.0 * kRange));
        const double c2 = std::exp(-3.0 * std::hypot(p.x - x2.x, p.z - x2.z) / (10.0 * kRange));
        const double det = a * a - rho * rho;
        const double w1 = (a * c1 - rho * c2) / det;
        const double w2 = (a * c2 - rho * c1) / det;
        EXPECT_NEAR(p.value, 2.0 * w1 + 5.0 * w2, 1e-9) << p.x << " " << p.z;
    }
    // A grid point on a sample is not reproduced exactly: the diagonal is stabilised.
    const KrigingPoint& on = k._grid[5 * 21 + 5];
    ASSERT_EQ(at(on), x1);
    EXPECT_NE(on.value, 2.0);
    EXPECT_NEAR(on.value, 2.0, 0.01);
}

// 50 random samples, simple and ordinary kriging, against the dense reference solver.
TEST(Kriging, FiftyRandomSamplesMatchADenseSolver) {
    const RandomSamples s(50, 11, 2000.0, 30.0);
    for (int type : {0, 1}) {
        Kriging k;
        k.setupGrid(box(-100, -100, 2100, 2100), 100.0, kRange);
        s.addTo(k);
        ASSERT_TRUE(k.run(type));
        for (const KrigingPoint& p : k._grid)
            EXPECT_NEAR(p.value, denseEstimate(s.xs, s.vs, at(p), type == 1), 1e-8)
                << "type " << type << " at " << p.x << " " << p.z;
    }
}

TEST(Kriging, ConstantFieldIsReproduced) {
    Kriging k;
    k.setupGrid(box(0, 0, 3000, 3000), 150.0, kRange);
    RandomSamples s(40, 5, 3000.0);
    for (double& v : s.vs) v = 0.7;
    s.addTo(k);
    ASSERT_TRUE(k.run(1));
    for (const KrigingPoint& p : k._grid) EXPECT_NEAR(p.value, 0.7, 1e-9);
}

// The run factors the system once and solves blocks of points on several threads; every estimate is
// the one the whole solve for that point alone gives, bit for bit. Sample counts below and above the
// factorisation's blocks and its parallel part, for every type (type 2 with two drift terms).
TEST(Kriging, RunEqualsThePointByPointSolveExactly) {
    for (int n : {1, 7, 33, 300}) {
        for (int type : {0, 1, 2}) {
            Kriging k;
            k.setupGrid(box(0, 0, 900, 600), 150.0, kRange);
            if (type == 2) {
                k._drift_functions.push_back([](const Point3d& p) { return p.x / 1000.0; });
                k._drift_functions.push_back([](const Point3d& p) { return p.z / 1000.0; });
            }
            RandomSamples(n, 100u + unsigned(n), 1000.0, 20.0).addTo(k);
            for (int threads : {1, 3}) {
                NetworkTool::setMeasureThreadCount(threads);
                ASSERT_TRUE(k.run(type));
                EXPECT_EQ(k.usedSampleCount(), std::size_t(n));
                for (const KrigingPoint& p : k._grid)
                    ASSERT_EQ(p.value, k.estimate(at(p), type))
                        << n << " samples, type " << type << ", " << threads << " threads";
            }
            NetworkTool::setMeasureThreadCount(0);
        }
    }
}

TEST(Kriging, OtherTypesAndNoSamplesEstimateZero) {
    Kriging k;
    k.setupGrid(box(0, 0, 100, 100), 50.0, kRange);
    k.addData({10, 0, 10}, 4.0);
    ASSERT_TRUE(k.run(3));
    for (const KrigingPoint& p : k._grid) EXPECT_EQ(p.value, 0.0);
    EXPECT_EQ(k.estimate({0, 0, 0}, -1), 0.0);

    Kriging empty;
    empty.setupGrid(box(0, 0, 100, 100), 50.0, kRange);
    ASSERT_TRUE(empty.run(1));
    EXPECT_EQ(empty.lastStatus(), kKrigingEmpty);
    for (const KrigingPoint& p : empty._grid) EXPECT_EQ(p.value, 0.0);
    KrigingVector w;
    EXPECT_EQ(krigingWeightsOK({0, 0, 0}, {}, kRange, w), kKrigingEmpty);
}

// Samples added after a run start a fresh set; added before any run they accumulate.
TEST(Kriging, SampleSetsAfterARunStartAfresh) {
    Kriging k;
    k.setupGrid(box(0, 0, 100, 100), 50.0, kRange);
    k.addData({0, 0, 0}, 1.0);
    k.addData({100, 0, 0}, 2.0);
    EXPECT_EQ(k._voisin.size(), 2u);
    ASSERT_TRUE(k.run(1));
    k.addData({50, 0, 50}, 9.0);
    ASSERT_EQ(k._voisin.size(), 1u);
    EXPECT_EQ(k._voisin[0].value, 9.0);
    EXPECT_EQ(k.runProgress(), 0.0);
    for (const KrigingPoint& p : k._grid) EXPECT_EQ(p.value, 0.0);
}

// A sample without a finite position or value is left out; the others are kriged.
TEST(Kriging, NonFiniteSamplesAreSkipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Kriging k;
    k.setupGrid(box(0, 0, 100, 100), 50.0, kRange);
    k.addData({0, 0, 0}, nan);
    k.addData({nan, 0, 0}, 1.0);
    k.addData({0, inf, 0}, 1.0);
    k.addData({20, 0, 20}, 5.0);
    EXPECT_EQ(k._voisin.size(), 1u);
    EXPECT_EQ(k.skippedSampleCount(), 3u);
    ASSERT_TRUE(k.run(1));
    for (const KrigingPoint& p : k._grid) EXPECT_NEAR(p.value, 5.0, 1e-12);
}

// All samples at one point: the stabilised diagonal keeps the system solvable and the estimate is
// their mean.
TEST(Kriging, SamplesAtOnePointGiveTheirMean) {
    Kriging k;
    k.setupGrid(box(0, 0, 1000, 1000), 250.0, kRange);
    for (int i = 0; i < 40; ++i) k.addData({500, 0, 500}, i % 2 ? 1.0 : 3.0);
    ASSERT_TRUE(k.run(1));
    EXPECT_EQ(k.lastStatus(), 0);
    for (const KrigingPoint& p : k._grid) EXPECT_NEAR(p.value, 2.0, 1e-6);
}

// A system that fails in the solver (a zero drift row: the last pivot is 0) sets no weights: every
// estimate is 0 and the status names the pivot.
TEST(Kriging, FailedSolveEstimatesZero) {
    Kriging k;
    k.setupGrid(box(0, 0, 100, 100), 50.0, kRange);
    k._drift_functions.push_back([](const Point3d&) { return 0.0; });
    k.addData({0, 0, 0}, 1.0);
    k.addData({100, 0, 100}, 2.0);
    ASSERT_TRUE(k.run(2));
    EXPECT_EQ(k.lastStatus(), 3);
    for (const KrigingPoint& p : k._grid) EXPECT_EQ(p.value, 0.0);
    EXPECT_EQ(k.estimate({10, 0, 10}, 2), 0.0);
}

TEST(KrigingSolver, SmallPivotStopsBeforeAnyWeightIsWritten) {
    SymmetricMatrix a;
    a.resize(2);
    a(1, 1) = 1e-8;
    a(2, 1) = 1.0;
    a(2, 2) = 1.0;
    KrigingVector b, x;
    b.resize(2);
    x.resize(2);
    x(1) = x(2) = 42.0;
    EXPECT_EQ(gaussSolver(2, a, b, x), 1);
    EXPECT_EQ(x(1), 42.0);
    EXPECT_EQ(x(2), 42.0);
    SymmetricMatrix none;
    EXPECT_EQ(gaussSolver(0, none, b, x), -1);
}

TEST(KrigingSolver, SizesAreSixtyFourBitAndSamplesAreCapped) {
    EXPECT_EQ(SymmetricMatrix::elementCount(100000), 5000050000LL);
    EXPECT_EQ(SymmetricMatrix::elementCount(65536), 2147516416LL);
    const std::int64_t limit = Kriging::sampleLimit();
    EXPECT_GT(limit, 5000);
    EXPECT_LE(SymmetricMatrix::elementCount(limit + 1) * 8, std::int64_t(512) << 20);
    EXPECT_GT(SymmetricMatrix::elementCount(limit + 2) * 8, std::int64_t(512) << 20);
    // Beyond the limit the weights functions refuse before they allocate anything.
    std::vector<KrigingPoint> many(static_cast<std::size_t>(limit) + 1);
    KrigingVector w;
    EXPECT_EQ(krigingWeightsOK({0, 0, 0}, many, kRange, w), kKrigingTooLarge);
    EXPECT_EQ(w.size(), 0);
}

TEST(KrigingSolver, ResizeKeepsOrDiscards) {
    SymmetricMatrix a;
    a.resize(3);
    a(3, 2) = 5.0;
    EXPECT_EQ(a(2, 3), 5.0);
    a.resize(3);
    EXPECT_EQ(a(3, 2), 5.0);
    a.resize(4);
    EXPECT_EQ(a(3, 2), 0.0);
}

// A stopped run reports it; the next sample starts a new set all the same.
TEST(Kriging, StoppedRunEndsEarly) {
    Kriging k;
    k.setupGrid(box(0, 0, 1000, 1000), 10.0, kRange);
    RandomSamples(50, 3, 1000.0).addTo(k);
    Progress progress;
    progress.requestStop();
    EXPECT_FALSE(k.run(1, &progress));
    EXPECT_EQ(k.runProgress(), 1.0);
    k.addData({0, 0, 0}, 1.0);
    EXPECT_EQ(k._voisin.size(), 1u);
}

// Past the factorisation's first panels and tiles, where its threads share the trailing matrix: one
// thread and eight give the same estimates, bit for bit, and both are what the whole solve for one
// point alone gives.
TEST(Kriging, LargeSystemIsTheSameOnOneAndEightThreads) {
    const int n = 700;
    for (int type : {0, 1, 2}) {
        std::vector<std::vector<double>> byThreads;
        Kriging k;
        k.setupGrid(box(0, 0, 1000, 1000), 250.0, kRange);
        if (type == 2) k._drift_functions.push_back([](const Point3d& p) { return p.x / 1000.0; });
        for (int threads : {1, 8}) {
            RandomSamples(n, 7u, 1000.0, 20.0).addTo(k);
            NetworkTool::setMeasureThreadCount(threads);
            ASSERT_TRUE(k.run(type));
            std::vector<double> values;
            for (const KrigingPoint& p : k._grid) values.push_back(p.value);
            byThreads.push_back(values);
        }
        NetworkTool::setMeasureThreadCount(0);
        EXPECT_EQ(byThreads[0], byThreads[1]) << "type " << type;
        for (std::size_t i : {std::size_t(0), k._grid.size() / 2, k._grid.size() - 1})
            EXPECT_EQ(k._grid[i].value, k.estimate(at(k._grid[i]), type))
                << "type " << type << " point " << i;
    }
}

// The progress moves all through the factorisation of a large system (a single grid point: nearly all
// of the run is the factorisation), forward only.
TEST(Kriging, ProgressMovesThroughTheFactorisation) {
    Kriging k;
    k.setupGrid(box(0, 0, 0, 0), 1.0, kRange);
    ASSERT_EQ(k._grid.size(), 1u);
    RandomSamples(2000, 9u, 5000.0).addTo(k);
    NetworkTool::setMeasureThreadCount(1);
    Progress progress;
    std::atomic<bool> ended{false};
    std::vector<double> seen;
    std::thread watcher([&] {
        while (!ended) {
            const double v = progress.value();
            if (seen.empty() || v != seen.back()) seen.push_back(v);
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(k.run(1, &progress));
    ended = true;
    watcher.join();
    NetworkTool::setMeasureThreadCount(0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The covariances take about 1.5 % of the run and the solve of the point 0.2 %.
    std::set<double> during;
    for (double v : seen)
        if (v > 2.0 && v < 99.0) during.insert(v);
    EXPECT_GE(during.size(), 20u) << "the progress stood still through the factorisation";
    EXPECT_EQ(progress.value(), 100.0);
}

// A stop in each long phase of a large run is served promptly, and the stopped run leaves the
// estimates as they were.
TEST(Kriging, StopIsServedPromptlyInEveryPhase) {
    struct Case {
        const char* phase;
        int samples;
        double unit;         // of the grid over 1000 x 1000
        double progressPct;  // reached before the stop: inside the phase
    };
    const Case cases[] = {
        {"the factorisation", 6000, 1000.0, 1.0},             // the covariances take 0.5 % of the run
        {"the solves of the grid points", 1500, 10.0, 10.0},  // the solves take 99 %
    };
    for (const Case& c : cases) {
        Kriging k;
        k.setupGrid(box(0, 0, 1000, 1000), c.unit, kRange);
        RandomSamples(c.samples, 21u, 1000.0).addTo(k);
        Progress progress;
        StopWatch watch(&progress);
        std::atomic<bool> ended{false};
        bool finished = true;
        std::thread job([&] {
            WorkerScope watched(watch);
            finished = k.run(1, &progress);
            ended = true;
        });
        const auto begun = std::chrono::steady_clock::now();
        while (progress.value() < c.progressPct && !ended &&
               std::chrono::steady_clock::now() - begun < std::chrono::seconds(120))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool endedEarly = ended;
        const StopRecord stop = watch.stop([&] {
            progress.requestStop();
            job.join();
        });
        ASSERT_FALSE(endedEarly) << c.phase << ": the run ended before it could be stopped";
        EXPECT_LT(stop.progressAtRequest, 99.0) << c.phase;
        EXPECT_TRUE(servedPromptly(stop)) << c.phase;
        EXPECT_FALSE(finished) << c.phase;
        for (const KrigingPoint& p : k._grid) ASSERT_EQ(p.value, 0.0) << c.phase << ": a half-done estimate";
    }
}
