#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <random>
#include <thread>

#include "common/prompt_stop.h"
#include "order_reference.h"
#include "progress.h"
#include "visiting_order.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A random table of `n` points: asymmetric costs (one-way streets and slopes), now and then a leg that
// cannot be travelled, a fixed end or none, and with `constraints` some points that must follow others.
struct RandomTable {
    OrderProblem problem;
    ReferenceTable reference;

    RandomTable(int n, std::uint32_t seed, bool toEnd, double blocked, bool constraints) : problem(n) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> cost(1.0, 100.0);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        auto draw = [&] { return unit(rng) < blocked ? kInf : cost(rng); };
        reference.between.assign(n, std::vector<double>(n, 0.0));
        reference.before.assign(n, {});
        for (int i = 0; i < n; ++i) {
            problem.fromStart[i] = draw();
            problem.toEnd[i] = toEnd ? draw() : 0.0;
            for (int j = 0; j < n; ++j) problem.leg(i, j) = i == j ? 0.0 : draw();
        }
        // Point 2k + 1 after point 2k for the first few pairs (a supplier and its order).
        if (constraints)
            for (int k = 0; 2 * k + 1 < n && k < 3; ++k) problem.before[2 * k + 1].push_back(2 * k);
        reference.fromStart = problem.fromStart;
        reference.toEnd = problem.toEnd;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) reference.between[i][j] = problem.leg(i, j);
        reference.before = problem.before;
    }
};

TEST(VisitingOrder, ExactMatchesEveryOrderTried) {
    // Up to 9 points every order is summed; from 10 to 12 the reference cuts dear branches.
    for (int n = 1; n <= 12; ++n) {
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            for (bool toEnd : {false, true}) {
                const bool constraints = seed == 3u;
                const double blocked = seed == 2u ? 0.15 : 0.0;
                SCOPED_TRACE(testing::Message() << n << " points, seed " << seed << ", end " << toEnd);
                RandomTable t(n, seed * 100 + static_cast<std::uint32_t>(n), toEnd, blocked, constraints);
                const ReferenceOrder expected = cheapestOrderReference(t.reference, n >= 10);
                const OrderSearch found = NetworkTool::exactOrder(t.problem, nullptr);
                EXPECT_TRUE(found.proved);
                EXPECT_FALSE(found.stopped);
                EXPECT_TRUE(NetworkTool::orderAllowed(t.problem, found.order));
                if (expected.cost < kInf) {
                    EXPECT_NEAR(found.cost, expected.cost, 1e-9 * expected.cost);
                    EXPECT_DOUBLE_EQ(NetworkTool::orderCost(t.problem, found.order), found.cost);
                } else {
                    EXPECT_EQ(found.cost, kInf);
                }
            }
        }
    }
}

TEST(VisitingOrder, ExactLimitFitsItsMemoryBudget) {
    const int n = NetworkTool::kMaxExactOrderPoints;
    EXPECT_GE(n, 12);
    const auto bytes = [](int k) { return (std::size_t(1) << k) * std::size_t(k) * 9; };
    EXPECT_LE(bytes(n), NetworkTool::kExactOrderMemory);
    EXPECT_GT(bytes(n + 1), NetworkTool::kExactOrderMemory);
}

TEST(VisitingOrder, ExactSearchStopsWhenAsked) {
    RandomTable t(16, 5, false, 0.0, false);
    Progress progress;
    progress.requestStop();
    EXPECT_TRUE(NetworkTool::exactOrder(t.problem, &progress).stopped);
}

TEST(VisitingOrder, StopsRequestedWhileSearchingAreServed) {
    // Held–Karp at its largest size: a watcher asks for the stop once the search reports progress.
    // Unless the search had already come to its end (100 %) by then, it stops without an order.
    {
        RandomTable t(NetworkTool::kMaxExactOrderPoints, 11, true, 0.0, true);
        Progress progress;
        std::atomic<bool> done{false};
        std::atomic<double> atRequest{-1.0};
        std::thread watcher([&] {
            while (!done && !(progress.value() > 0.0)) std::this_thread::yield();
            progress.requestStop();
            atRequest = progress.value();
        });
        const OrderSearch found = NetworkTool::exactOrder(t.problem, &progress);
        done = true;
        watcher.join();
        if (atRequest < 100.0) {
            EXPECT_TRUE(found.stopped) << "stop requested at " << atRequest << " %";
        }
        if (found.stopped) {
            EXPECT_TRUE(found.order.empty());
        }
    }
    // Local search over 1,000 points runs for half a minute; a stop after a moment ends it at once
    // (the search does little more work after the request) with an order no dearer than its start.
    {
        RandomTable t(1000, 12, false, 0.0, false);
        const std::vector<int> greedy = NetworkTool::greedyOrder(t.problem);
        Progress progress;
        StopWatch watch(&progress);
        OrderSearch found;
        std::atomic<bool> began{false};
        std::thread search([&] {
            WorkerScope watched(watch);
            began = true;
            found = NetworkTool::improveOrder(t.problem, greedy, 600.0, &progress);
        });
        while (!began) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const StopRecord stop = watch.stop([&] {
            progress.requestStop();
            search.join();
        });
        EXPECT_TRUE(servedPromptly(stop));
        EXPECT_TRUE(found.stopped);
        EXPECT_TRUE(NetworkTool::orderAllowed(t.problem, found.order));
        EXPECT_LE(found.cost, NetworkTool::orderCost(t.problem, greedy));
    }
}

TEST(VisitingOrder, LocalSearchIsNeverDearerThanGreedyAndKeepsConstraints) {
    int improved = 0;
    for (int n = 13; n <= 30; ++n) {
        for (bool toEnd : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << " points, end " << toEnd);
            RandomTable t(n, 700u + static_cast<std::uint32_t>(n), toEnd, n % 5 == 0 ? 0.1 : 0.0, n % 3 == 0);
            const std::vector<int> greedy = NetworkTool::greedyOrder(t.problem);
            ASSERT_TRUE(NetworkTool::orderAllowed(t.problem, greedy));
            const double greedyCost = NetworkTool::orderCost(t.problem, greedy);
            const OrderSearch found = NetworkTool::improveOrder(t.problem, greedy, 5.0, nullptr);
            EXPECT_FALSE(found.proved);
            EXPECT_TRUE(NetworkTool::orderAllowed(t.problem, found.order));
            EXPECT_DOUBLE_EQ(NetworkTool::orderCost(t.problem, found.order), found.cost);
            EXPECT_LE(found.cost, greedyCost);
            if (found.cost < greedyCost) ++improved;
        }
    }
    // The moves do find something to improve on most of these tables.
    EXPECT_GT(improved, 27);
}

TEST(VisitingOrder, LocalSearchComesCloseToTheOptimum) {
    // Symmetric points in the plane: 2-opt and segment moves from the greedy order end within a few
    // per cent of the optimum.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        const int n = 12;
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> coord(0.0, 1000.0);
        std::vector<std::pair<double, double>> p(n + 1);
        for (auto& q : p) q = {coord(rng), coord(rng)};
        auto dist = [&](int a, int b) {
            return std::hypot(p[a].first - p[b].first, p[a].second - p[b].second);
        };
        OrderProblem problem(n);
        ReferenceTable reference;
        reference.between.assign(n, std::vector<double>(n, 0.0));
        for (int i = 0; i < n; ++i) {
            problem.fromStart[i] = dist(n, i);
            problem.toEnd[i] = dist(i, n);
            for (int j = 0; j < n; ++j) problem.leg(i, j) = reference.between[i][j] = dist(i, j);
        }
        reference.fromStart = problem.fromStart;
        reference.toEnd = problem.toEnd;
        const double optimum = cheapestOrderReference(reference, true).cost;
        const OrderSearch found =
            NetworkTool::improveOrder(problem, NetworkTool::greedyOrder(problem), 5.0, nullptr);
        EXPECT_LE(found.cost, optimum * 1.05) << "seed " << seed;
    }
}

TEST(VisitingOrder, GreedyTakesTheNearestAllowedPoint) {
    // Start → 0 costs 5, → 1 costs 1, → 2 costs 2; point 1 must follow point 2.
    OrderProblem problem(3);
    problem.fromStart = {5.0, 1.0, 2.0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) problem.leg(i, j) = i == j ? 0.0 : 10.0;
    problem.leg(2, 1) = 1.0;
    problem.before[1] = {2};
    EXPECT_EQ(NetworkTool::greedyOrder(problem), (std::vector<int>{2, 1, 0}));
    EXPECT_DOUBLE_EQ(NetworkTool::orderCost(problem, {2, 1, 0}), 13.0);
    EXPECT_FALSE(NetworkTool::orderAllowed(problem, {1, 2, 0}));
    EXPECT_FALSE(NetworkTool::orderAllowed(problem, {2, 2, 0}));
    // A point that cannot be reached from anywhere still gets a place.
    problem.fromStart[0] = kInf;
    problem.leg(1, 0) = problem.leg(2, 0) = kInf;
    EXPECT_EQ(NetworkTool::greedyOrder(problem).size(), 3u);
    const OrderSearch exact = NetworkTool::exactOrder(problem, nullptr);
    EXPECT_EQ(exact.cost, kInf);
    EXPECT_EQ(exact.order.size(), 3u);
}

TEST(VisitingOrder, RestrictKeepsLegsAndConstraintsOfTheKeptPoints) {
    RandomTable t(5, 9, true, 0.0, true);  // 1 after 0, 3 after 2
    const OrderProblem r = NetworkTool::restrictProblem(t.problem, {3, 1, 2});
    ASSERT_EQ(r.size, 3);
    EXPECT_EQ(r.fromStart[0], t.problem.fromStart[3]);
    EXPECT_EQ(r.toEnd[2], t.problem.toEnd[2]);
    EXPECT_EQ(r.leg(0, 2), t.problem.leg(3, 2));
    EXPECT_EQ(r.before[0], std::vector<int>{2});  // 3 after 2 stays
    EXPECT_TRUE(r.before[1].empty());             // 1 after 0: 0 is gone
}

}  // namespace
