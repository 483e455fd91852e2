#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>

#include "agent.h"
#include "edge.h"
#include "graph_fixture.h"
#include "k_shortest.h"
#include "node.h"
#include "progress.h"

namespace {

// Steps the agent until it stops, at most `limit` times; the number of steps taken.
int walk(Agent& a, PathCache& cache, cNetwork& net, int limit = 100000) {
    int steps = 0;
    while (a._active && steps < limit) {
        a.step(cache, net, 1, 0.0);
        ++steps;
    }
    return steps;
}

// A line of `count` nodes 0 - 1 - ... with edges of cost `cost`.
void line(TestGraph& g, int count, double cost) {
    for (int i = 0; i < count; ++i) g.node(i * cost, 0.0);
    for (int i = 0; i + 1 < count; ++i) g.edge(i, i + 1, cost);
}

}  // namespace

// Speed 60 along a single edge of 150: the agent passes its end in the third step and arrives there.
TEST(Agent, SingleEdgeRouteArrivesInTheStepThatPassesItsEnd) {
    TestGraph g;
    line(g, 2, 150.0);
    PathCache cache;
    Agent a(0, g.n[0], g.n[1], g.net, cache, {}, 1, 0.0);
    ASSERT_TRUE(a._active);
    ASSERT_EQ(a._path.size(), 1u);
    EXPECT_EQ(a._edge, a._path.front());
    EXPECT_EQ(cache.count({g.n[0], g.n[1]}), 1u);
    EXPECT_GE(a._offset.x, -1.0);
    EXPECT_LE(a._offset.x, 1.0);
    EXPECT_GE(a._offset.z, -1.0);
    EXPECT_LE(a._offset.z, 1.0);
    a.step(cache, g.net, 1, 0.0);
    a.step(cache, g.net, 1, 0.0);
    EXPECT_TRUE(a._active);
    EXPECT_NEAR(a._position.x, 120.0, 1e-9);
    EXPECT_EQ(g.n[1]->_pass_count, 0.0);
    a.step(cache, g.net, 1, 0.0);
    EXPECT_FALSE(a._active);
    EXPECT_EQ(a._at_node, g.n[1]);
    EXPECT_NEAR(a._position.x, 150.0, 1e-9);
    EXPECT_EQ(g.n[1]->_pass_count, 1.0);
}

// On a path graph no node has more than two edges: every agent follows its path and every node after
// the start, the destination included, is passed once per agent.
TEST(Agent, PassCountsOnAPathGraph) {
    TestGraph g;
    line(g, 5, 100.0);
    PathCache cache;
    std::vector<Agent> agents;
    for (int i = 0; i < 3; ++i) agents.emplace_back(i, g.n[0], g.n[4], g.net, cache, std::vector<std::vector<Edge*>>{}, 1, 0.0);
    for (Agent& a : agents) {
        ASSERT_TRUE(a._active);
        EXPECT_EQ(walk(a, cache, g.net), 7);  // 7 × 60 is the first multiple past 400
        EXPECT_EQ(a._hops, 3u);
        EXPECT_EQ(a._at_node, g.n[4]);
    }
    EXPECT_EQ(g.n[0]->_pass_count, 0.0);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(g.n[i]->_pass_count, 3.0) << i;
    EXPECT_EQ(cache.size(), 1u);  // one search for all three
}

// How much of its walk an agent has done grows with every step (its progress) and is 1 once it stops.
TEST(Agent, WalkedGrowsWithEveryStepAndIsOneAtTheEnd) {
    TestGraph g;
    line(g, 12, 100.0);
    PathCache cache;
    Agent a(0, g.n[0], g.n[11], g.net, cache, {}, 1, 0.0);
    ASSERT_TRUE(a._active);
    EXPECT_EQ(a.walked(), 0.0);
    double before = 0.0;
    int rising = 0;
    while (a._active) {
        a.step(cache, g.net, 1, 0.0);
        const double now = a.walked();
        EXPECT_GE(now, before);
        EXPECT_LE(now, 1.0);
        if (now > before) ++rising;
        before = now;
    }
    EXPECT_EQ(a.walked(), 1.0);
    EXPECT_GE(rising, 15);  // 1100 at 60 per step: about 19 steps, each one further
    Agent stuck(1, g.n[3], g.n[3], g.net, cache, {}, 1, 0.0);
    EXPECT_EQ(stuck.walked(), 1.0);  // created stopped
}

// Agents that cannot walk are created inactive or stop at once; given routes count only when they
// lead from the start to the destination.
TEST(Agent, DegenerateStartsStopAtOnce) {
    TestGraph g;
    line(g, 4, 100.0);
    g.node(1000.0, 0.0);  // 4: unreachable
    PathCache cache;

    // Start equal to destination, no route at all.
    Agent same(0, g.n[1], g.n[1], g.net, cache, {}, 1, 0.0);
    EXPECT_FALSE(same._active);
    EXPECT_TRUE(same._path.empty());
    Agent none(1, g.n[0], g.n[4], g.net, cache, {}, 1, 0.0);
    EXPECT_FALSE(none._active);
    ASSERT_EQ(cache.count({g.n[0], g.n[4]}), 1u);
    EXPECT_TRUE((cache[{g.n[0], g.n[4]}].empty()));
    // A cached empty list: inactive without a new search.
    cache[{g.n[0], g.n[3]}] = {};
    Agent cachedEmpty(2, g.n[0], g.n[3], g.net, cache, {}, 1, 0.0);
    EXPECT_FALSE(cachedEmpty._active);
    EXPECT_EQ(walk(cachedEmpty, cache, g.net), 0);
    cache.erase({g.n[0], g.n[3]});

    Edge* e01 = g.net.findEdge(g.n[0], g.n[1]);
    Edge* e12 = g.net.findEdge(g.n[1], g.n[2]);
    Edge* e23 = g.net.findEdge(g.n[2], g.n[3]);
    ASSERT_TRUE(e01 && e12 && e23);
    // Given lists that are no walk from 0 to 2 (wrong start, a gap, an edge set in any order) are
    // passed over for the k shortest.
    Agent fromGiven(3, g.n[0], g.n[2], g.net, cache, {{e12, e23}, {e01, e23}, {e12, e01}}, 1, 0.0);
    ASSERT_TRUE(fromGiven._active);
    EXPECT_EQ(fromGiven._path, (std::vector<Edge*>{e01, e12}));
    EXPECT_EQ(cache.count({g.n[0], g.n[2]}), 1u);
    // A sound given walk is taken when the cache has nothing for the pair.
    Agent given(4, g.n[1], g.n[3], g.net, cache, {{e12, e01}, {e12, e23}}, 1, 0.0);
    ASSERT_TRUE(given._active);
    EXPECT_EQ(given._path, (std::vector<Edge*>{e12, e23}));
    EXPECT_EQ(walk(given, cache, g.net), 4);

    EXPECT_TRUE(given._arrived);

    // A given walk against a one-way street can never be walked: the agent stops at once, where it
    // stands, without waiting for the step cap, and is not taken for arrived.
    e23->_cost_ab = e23->_node_a == g.n[2] ? DBL_MAX : 100.0;
    e23->_cost_ba = e23->_node_a == g.n[2] ? 100.0 : DBL_MAX;
    Agent stuck(5, g.n[2], g.n[3], g.net, cache, {{e23}}, 1, 0.0);
    ASSERT_TRUE(stuck._active);
    EXPECT_EQ(walk(stuck, cache, g.net), 1);
    EXPECT_FALSE(stuck._active);
    EXPECT_TRUE(stuck._blocked);
    EXPECT_FALSE(stuck._arrived);
    EXPECT_FALSE(stuck._capped);
    EXPECT_EQ(stuck._at_node, g.n[2]);
}

TEST(Agent, IsPathBetweenFollowsTheEdgesEndToEnd) {
    TestGraph g;
    line(g, 3, 10.0);
    Edge* e01 = g.net.findEdge(g.n[0], g.n[1]);
    Edge* e12 = g.net.findEdge(g.n[1], g.n[2]);
    EXPECT_TRUE(Agent::isPathBetween({e01, e12}, g.n[0], g.n[2]));
    EXPECT_TRUE(Agent::isPathBetween({e12, e01}, g.n[2], g.n[0]));
    EXPECT_FALSE(Agent::isPathBetween({e12, e01}, g.n[0], g.n[2]));
    EXPECT_FALSE(Agent::isPathBetween({e01}, g.n[0], g.n[2]));
    EXPECT_FALSE(Agent::isPathBetween({}, g.n[0], g.n[0]));
}

// Agents that re-plan among the k shortest routes at every junction wander, but every one of them
// arrives at its destination, far below the step cap: the destination is passed once per agent.
TEST(Agent, EveryAgentArrivesAfterReplanning) {
    TestGraph g;
    const int side = 10;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> cost(60.0, 140.0);
    gridGraph(g, side, 100.0, [&](int, int, bool) { return cost(rng); });
    PathCache cache;
    Node* start = g.n.front();
    Node* destination = g.n.back();
    for (unsigned k : {3u, 5u}) {
        for (Node* n : g.n) n->_pass_count = 0.0;
        const int count = 60;
        for (int i = 0; i < count; ++i) {
            Agent a(i, start, destination, g.net, cache, {}, k, 0.0);
            ASSERT_TRUE(a._active);
            int steps = 0;
            while (a._active && steps < 10000000) {
                a.step(cache, g.net, k, 0.0);
                ++steps;
            }
            EXPECT_TRUE(a._arrived) << "agent " << i << " k " << k;
            EXPECT_FALSE(a._capped);
            EXPECT_EQ(a._at_node, destination);
            EXPECT_LT(a._steps, a._max_steps / 10);
        }
        EXPECT_EQ(destination->_pass_count, static_cast<double>(count));
    }
}

// The step cap is a safety net only: an agent that reaches it stops where it is and is marked as
// stopped at the cap, not as arrived, and its walk adds no pass beyond the cap.
TEST(Agent, TheStepCapStopsAnAgentAndSaysSo) {
    TestGraph g;
    line(g, 6, 100.0);
    PathCache cache;
    Agent a(0, g.n[0], g.n[5], g.net, cache, {}, 1, 0.0);
    ASSERT_TRUE(a._active);
    // A sound walk of 500 along the line is far below the cap.
    EXPECT_GE(a._max_steps, Agent::kStepCapFloor);
    a._max_steps = 4;  // three steps of 60 and node 1 passed on the way, then the cap
    EXPECT_EQ(walk(a, cache, g.net), 4);
    EXPECT_EQ(g.n[1]->_pass_count, 1.0);
    EXPECT_FALSE(a._active);
    EXPECT_TRUE(a._capped);
    EXPECT_FALSE(a._arrived);
    EXPECT_FALSE(a._blocked);
    EXPECT_EQ(g.n[5]->_pass_count, 0.0);
    EXPECT_NE(a._at_node, g.n[5]);
}

// The planner's routes are those of kShortestPaths for every pair, its tree kept while the destination
// stays and made again when it changes; random graphs with equal costs, one-way and switched-off parts.
TEST(AgentPlanner, FindsTheRoutesOfKShortestPaths) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        TestGraph g;
        randomGraph(g, 60, 90, seed, seed % 2 == 0);
        AgentPlanner planner(g.net);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pick(0, 59);
        for (int destination : {pick(rng), pick(rng)}) {
            for (int i = 0; i < 15; ++i) {
                Node* from = g.n[static_cast<std::size_t>(pick(rng))];
                Node* to = g.n[static_cast<std::size_t>(destination)];
                for (const std::pair<unsigned, double>& c : {std::make_pair(3u, 0.0), std::make_pair(1u, 4.0)}) {
                    const std::vector<Route> expected =
                        NetworkTool::kShortestPaths(g.net, from, to, static_cast<int>(c.first), c.second);
                    const std::vector<Route> found = planner.routes(from, to, c.first, c.second);
                    ASSERT_EQ(found.size(), expected.size()) << from->_id << " -> " << to->_id;
                    for (std::size_t r = 0; r < found.size(); ++r) {
                        EXPECT_EQ(found[r]._edges, expected[r]._edges);
                        EXPECT_EQ(found[r]._cost, expected[r]._cost);
                    }
                }
            }
        }
        EXPECT_FALSE(planner.stopped());
    }
}

// After a stop request the planner finds nothing, and neither a new agent nor a re-planning one keeps
// anything of such a search in the path cache: a later run searches again.
TEST(AgentPlanner, AStoppedSearchFindsNothingAndCachesNothing) {
    TestGraph g;
    line(g, 6, 100.0);
    g.edge(1, 4, 250.0);
    Progress progress;
    AgentPlanner planner(g.net, &progress);
    ASSERT_FALSE(planner.routes(g.n[0], g.n[5], 2, 0.0).empty());
    progress.requestStop();
    EXPECT_TRUE(planner.stopped());
    EXPECT_TRUE(planner.routes(g.n[0], g.n[5], 2, 0.0).empty());
    PathCache cache;
    Agent a(0, g.n[0], g.n[5], g.net, cache, {}, 2, 0.0, &planner);
    EXPECT_FALSE(a._active);
    EXPECT_TRUE(cache.empty());
}

// The planner ticks while it builds a tree of many nodes (the agent run moves its progress there),
// not when it keeps the tree for the same destination; a stop asked for at a tick ends the build.
TEST(AgentPlanner, TicksWhileItBuildsATreeAndAStopAtATickEndsIt) {
    TestGraph g;
    line(g, 20000, 1.0);
    int ticks = 0;
    AgentPlanner planner(g.net, nullptr, [&] { ++ticks; });
    EXPECT_EQ(planner.routes(g.n[19999], g.n[0], 1, 0.0).size(), 1u);
    EXPECT_GE(ticks, 4);
    const int built = ticks;
    EXPECT_EQ(planner.routes(g.n[15000], g.n[0], 1, 0.0).size(), 1u);
    EXPECT_EQ(ticks, built);

    Progress progress;
    int stopTicks = 0;
    AgentPlanner stopped(g.net, &progress, [&] {
        if (++stopTicks == 1) progress.requestStop();
    });
    EXPECT_TRUE(stopped.routes(g.n[19999], g.n[0], 1, 0.0).empty());
    EXPECT_EQ(stopTicks, 1);
    EXPECT_TRUE(stopped.stopped());
}
