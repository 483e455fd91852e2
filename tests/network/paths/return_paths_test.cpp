#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "common/prompt_stop.h"
#include "graph_fixture.h"
#include "progress.h"
#include "return_paths.h"

using NetworkTool::hamiltonianPath;
using NetworkTool::ReturnPathOutcome;

namespace {

using Cycle = std::vector<Node*>;

// A cycle and its reverse as one: the smaller of the two node sequences.
Cycle canonical(const Cycle& c) {
    Cycle r(c.rbegin(), c.rend());
    return std::min(c, r);
}

// Every cycle from `start` over distinct nodes back to it (over every edge, loops left out), closing
// when its number of edges reaches max(M - buffer, 2), M being the nodes connected with the start:
// the longest ones (up to reverse) and their number of edges, by trying every simple path.
std::set<Cycle> longestByBruteForce(Node* start, int buffer, int& edges) {
    std::set<Node*> component{start};
    std::vector<Node*> todo{start};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        for (Edge* e : n->_connections)
            if (component.insert(e->other(n)).second) todo.push_back(e->other(n));
    }
    const int m = static_cast<int>(component.size());
    std::set<Cycle> best;
    edges = 0;
    if (buffer < 0 || buffer >= m) return best;
    const int closeDepth = m - buffer - 1;
    Cycle path{start};
    std::function<void(Node*)> walk = [&](Node* x) {
        const int depth = static_cast<int>(path.size()) - 1;
        for (Edge* e : x->_connections) {
            Node* v = e->other(x);
            if (v == x) continue;
            if (v == start) {
                if (depth < 1 || depth < closeDepth) continue;
                Cycle c = path;
                c.push_back(start);
                if (depth + 1 > edges) {
                    edges = depth + 1;
                    best.clear();
                }
                if (depth + 1 == edges) best.insert(canonical(c));
                continue;
            }
            if (std::find(path.begin(), path.end(), v) != path.end()) continue;
            path.push_back(v);
            walk(v);
            path.pop_back();
        }
    };
    walk(start);
    return best;
}

// A random graph of `count` nodes: a random tree plus `extra` edges (costs and directions play no part).
void randomStreets(TestGraph& g, int count, int extra, std::uint32_t seed) {
    std::mt19937 rng(seed);
    g.nodes(count);
    auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng); };
    for (int i = 1; i < count; ++i) g.edge(pick(i), i, 1.0);
    for (int k = 0; k < extra; ++k) {
        const int a = pick(count), b = pick(count);
        if (a != b && !g.net.findEdge(g.n[static_cast<std::size_t>(a)], g.n[static_cast<std::size_t>(b)]))
            g.edge(a, b, 1.0);
    }
}

}  // namespace

// On small random graphs, every buffer and start: the cycles found are the longest ones that close,
// each once with its reverse, all of them (none is missed), and the search says they are proved
// longest; where no cycle can close, it says so.
TEST(ReturnPaths, LongestCyclesAgreeWithEverySimplePath) {
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        TestGraph g;
        randomStreets(g, 5 + static_cast<int>(seed % 9), 2 + static_cast<int>(seed % 17), seed);
        for (int start : {0, 2}) {
            for (int buffer : {0, 1, 2, 4, 20}) {
                SCOPED_TRACE(testing::Message()
                             << "seed " << seed << " start " << start << " buffer " << buffer);
                int edges = 0;
                const std::set<Cycle> expected =
                    longestByBruteForce(g.n[static_cast<std::size_t>(start)], buffer, edges);
                ReturnPathOutcome outcome;
                const auto cycles =
                    hamiltonianPath(g.net, g.n[static_cast<std::size_t>(start)], buffer, nullptr, &outcome);
                // Complete, or ended early with a full list of cycles as long as a cycle can be.
                EXPECT_TRUE(outcome.complete || (outcome.provedLongest && outcome.moreCycles));
                EXPECT_TRUE(outcome.provedLongest);
                EXPECT_FALSE(outcome.budgetSpent);
                EXPECT_EQ(outcome.length, expected.empty() ? 0 : edges + 1);
                std::set<Cycle> got;
                for (const Cycle& c : cycles) {
                    EXPECT_EQ(c.front(), g.n[static_cast<std::size_t>(start)]);
                    EXPECT_EQ(c.back(), g.n[static_cast<std::size_t>(start)]);
                    for (std::size_t i = 0; i + 1 < c.size(); ++i)
                        EXPECT_TRUE(g.net.findEdge(c[i], c[i + 1]));
                    EXPECT_TRUE(got.insert(canonical(c)).second) << "a cycle comes twice";
                }
                EXPECT_EQ(outcome.moreCycles, expected.size() >= NetworkTool::kMaxReturnPathCycles);
                if (expected.size() < NetworkTool::kMaxReturnPathCycles) {
                    EXPECT_EQ(got, expected);
                } else {
                    EXPECT_EQ(got.size(), NetworkTool::kMaxReturnPathCycles);
                    for (const Cycle& c : got) EXPECT_TRUE(expected.count(c));
                }
            }
        }
    }
}

// A grid too large to try every path: a small budget ends the search with the longest cycle it found,
// closing by the rule, and says that it is not proved longest; a larger budget finds one at least as
// long.
//
//   o - o - o - ... (11 x 11)
//   |   |   |
TEST(ReturnPaths, ABudgetEndsTheSearchWithTheLongestFound) {
    TestGraph g;
    const int side = 11;
    g.nodes(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) g.edge(y * side + x, y * side + x + 1, 1.0);
            if (y + 1 < side) g.edge(y * side + x, (y + 1) * side + x, 1.0);
        }
    const int buffer = 100;  // cycles of 21 nodes or more close
    ReturnPathOutcome small, large;
    const auto few = hamiltonianPath(g.net, g.n[0], buffer, nullptr, &small, 20000);
    const auto more = hamiltonianPath(g.net, g.n[0], buffer, nullptr, &large, 2000000);
    ASSERT_FALSE(few.empty());
    EXPECT_TRUE(small.budgetSpent);
    EXPECT_FALSE(small.complete);
    EXPECT_FALSE(small.provedLongest);
    EXPECT_GE(small.length, 21 + 1);
    EXPECT_GE(large.length, small.length);
    for (const Cycle& c : few) EXPECT_EQ(static_cast<int>(c.size()), small.length);
}

// A stop request ends at once, with no cycle, even a search with a very large budget on a grid of 169
// nodes with one diagonal (the search cannot tell whether a cycle passes them all, and goes on and
// on).
TEST(ReturnPaths, AStopIsServedAtOnce) {
    TestGraph g;
    const int side = 13;
    g.nodes(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) g.edge(y * side + x, y * side + x + 1, 1.0);
            if (y + 1 < side) g.edge(y * side + x, (y + 1) * side + x, 1.0);
        }
    g.edge(6 * side + 6, 7 * side + 7, 1.0);
    Progress progress;
    StopWatch watch(&progress);
    std::atomic<bool> ended{false};
    std::vector<Cycle> cycles{{g.n[0]}};
    std::thread search([&] {
        WorkerScope watched(watch);
        cycles = hamiltonianPath(g.net, g.n[0], 130, &progress, nullptr, UINT64_MAX / 2);
        ended = true;
    });
    // Wait (generously) for the search to be under way.
    QElapsedTimer waited;
    waited.start();
    while (progress.value() <= 0.0 && waited.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool endedEarly = ended;
    const StopRecord stop = watch.stop([&] {
        progress.requestStop();
        search.join();
    });
    ASSERT_FALSE(endedEarly) << "the search ended before it could be stopped";
    EXPECT_TRUE(servedPromptly(stop));
    EXPECT_TRUE(cycles.empty());
}
