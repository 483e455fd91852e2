/*
 * Tests the route-planning functions against the small `Line` graph and against random graphs.
 * `evaluateRoute` is checked case by case, and the `LegCache` it fills is reused on a second pass.
 * `routeOrder` is run with each ordering method, and its results are compared with exhaustive
 * reference costs, with the greedy method, or with the same seeded run repeated. `describeRouting`
 * turns the returned `RoutingResult` into status text, and the tests check which search ran,
 * whether the best order was proved, and which points were left out and why.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "edge.h"
#include "graph_fixture.h"
#include "node.h"
#include "order_reference.h"
#include "progress.h"
#include "route.h"
#include "routing.h"

namespace {

using NodeSet = std::set<Node*, NodeOrder>;
// Expected cost and leg cost for stops that cannot be joined; `routeFeasible` is expected to be
// true exactly when a cost is below this.
constexpr double kInf = std::numeric_limits<double>::infinity();

// 0 -1- 1 -2- 2 -3- 3, a branch 1 -4- 4, and node 5 with no edge at all.
struct Line : TestGraph {
    Line() {
        // Node 5 is created here but gets no edge, so every leg to or from it is unreachable.
        nodes(6);
        edge(0, 1, 1.0);
        edge(1, 2, 2.0);
        edge(2, 3, 3.0);
        edge(1, 4, 4.0);
    }
};

TEST(EvaluateRoute, Table) {
    Line g;
    struct Case {
        const char* name;
        std::vector<int> stops;
        bool roundTrip;
        double cost;
        std::vector<double> legs;
        std::vector<int> nodes;
    };
    // Costs are the cheapest path sums on `Line`; for example, in "via a branch", 3→4 runs 3+2+4 =
    // 9 and 4→0 runs 4+1 = 5, for 14 in all. A repeated stop adds a zero leg but no repeated node.
    // A single stop has no legs even as a round trip. Once any leg is unreachable, the total and
    // every leg come back infinite and the node list is empty.
    const std::vector<Case> cases = {
        {"no stops", {}, false, 0.0, {}, {}},
        {"one stop", {2}, true, 0.0, {}, {}},
        {"two stops", {0, 3}, false, 6.0, {6.0}, {0, 1, 2, 3}},
        {"round trip", {0, 2}, true, 6.0, {3.0, 3.0}, {0, 1, 2, 1, 0}},
        {"via a branch", {3, 4, 0}, false, 14.0, {9.0, 5.0}, {3, 2, 1, 4, 1, 0}},
        {"same node twice", {0, 0, 2}, false, 3.0, {0.0, 3.0}, {0, 1, 2}},
        {"same node at the end", {0, 2, 2}, false, 3.0, {3.0, 0.0}, {0, 1, 2}},
        {"unreachable leg", {0, 5, 2}, false, kInf, {kInf, kInf}, {}},
        {"unreachable return", {5, 0}, true, kInf, {kInf, kInf}, {}},
    };
    LegCache cache;
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reads every leg from the cache
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pass ? " (cached)" : ""));
            std::vector<Node*> stops;
            for (int i : c.stops) stops.push_back(g.n[i]);
            // Seeded with a stray value so the test proves that `evaluateRoute` replaces the leg
            // list instead of appending to it, including clearing it for zero or one stop.
            std::vector<double> legs{99.0};
            const Route r = NetworkTool::evaluateRoute(g.net, stops, cache, c.roundTrip, &legs);
            EXPECT_EQ(r._cost, c.cost);
            EXPECT_EQ(legs, c.legs);
            std::vector<int> ids;
            for (Node* n : r._nodes) ids.push_back(n->_id);
            EXPECT_EQ(ids, c.nodes);
            EXPECT_EQ(NetworkTool::routeFeasible(r), c.cost < kInf);
        }
    }
    // Unreachable legs are cached as well, as an entry with no path nodes, so they are not
    // searched again on the second pass.
    const RouteLeg& cached = cache.at({g.n[0], g.n[5]});
    EXPECT_FALSE(cached.reachable());
    EXPECT_TRUE(cached.nodes.empty());
}

TEST(SwapAtId, WrapsAtBothEnds) {
    Line g;
    std::vector<Node*> list{g.n[0], g.n[1], g.n[2]};
    // Index 0 paired with offset -1 wraps to the last element, so the first and last nodes trade
    // places.
    NetworkTool::swapAtId(list, 0, -1);
    EXPECT_EQ(list, (std::vector<Node*>{g.n[2], g.n[1], g.n[0]}));
    // Index 2 with offset +1 wraps to index 0, which undoes the previous swap.
    NetworkTool::swapAtId(list, 2, 1);
    EXPECT_EQ(list, (std::vector<Node*>{g.n[0], g.n[1], g.n[2]}));
    NetworkTool::swapAtId(list, 1, 1);
    EXPECT_EQ(list, (std::vector<Node*>{g.n[0], g.n[2], g.n[1]}));
    NetworkTool::swapAtId(list, 5, 1);  // outside: nothing
    EXPECT_EQ(list, (std::vector<Node*>{g.n[0], g.n[2], g.n[1]}));
}

TEST(AnnealingSchedule, Validation) {
    // The step count is the smallest k with 1000·0.99^k below 0.01. Here ln(1e5)/−ln(0.99) ≈
    // 1145.5, so k = 1146.
    EXPECT_EQ((AnnealingSchedule{1000, 0.01, 0.99}).steps(), 1146);
    EXPECT_TRUE((AnnealingSchedule{0.001, 0.01, 0.99}).valid());  // runs one step
    EXPECT_EQ((AnnealingSchedule{0.001, 0.01, 0.99}).steps(), 0);
    // Rejected schedules: a ratio of 1 or more, a ratio of 0, an end temperature of 0 or below, an
    // infinite start, and a NaN start. Each reports zero steps.
    for (const AnnealingSchedule& s : {AnnealingSchedule{1000, 0.01, 1.0}, AnnealingSchedule{1000, 0.01, 1.5},
                                       AnnealingSchedule{1000, 0.0, 0.9}, AnnealingSchedule{1000, -1, 0.9},
                                       AnnealingSchedule{kInf, 0.01, 0.9}, AnnealingSchedule{1000, 0.01, 0.0},
                                       AnnealingSchedule{std::nan(""), 0.01, 0.9}}) {
        EXPECT_FALSE(s.valid());
        EXPECT_EQ(s.steps(), 0);
    }
}

TEST(AnnealingSchedule, RatioJustBelowOneCountsWithoutStepping) {
    // Counting such a schedule step by step would take years.
    const long long n = (AnnealingSchedule{1000, 0.01, std::nextafter(1.0, 0.0)}).steps();
    EXPECT_GT(n, 1000000000000000LL);
    // Here the closed form gives about 1.3e19, which is more than a long long holds; the expected
    // value shows that `steps()` caps the count at 9e18.
    EXPECT_EQ((AnnealingSchedule{1e308, 1e-308, std::nextafter(1.0, 0.0)}).steps(), 9000000000000000000LL);
}

// The cheapest visiting cost over every order, from all-pairs costs.
double bruteForce(const std::vector<std::vector<double>>& d, int start, std::vector<int> points, bool roundTrip) {
    // `next_permutation` only visits every ordering when it starts from the sorted one. An empty
    // point list still runs the body once and yields 0.
    std::sort(points.begin(), points.end());
    double best = kInf;
    do {
        double sum = 0.0;
        int at = start;
        for (int p : points) {
            // `d` must be finite on every used pair. Callers drop points that `floydWarshall`
            // marks with `DBL_MAX`, so that sum cannot overflow.
            sum += d[at][p];
            at = p;
        }
        if (roundTrip) sum += d[at][start];
        best = std::min(best, sum);
    } while (std::next_permutation(points.begin(), points.end()));
    return best;
}

// A connected random graph without switched-off nodes.
struct RandomCity : TestGraph {
    explicit RandomCity(std::uint32_t seed) { randomGraph(*this, 30, 40, seed, false, false); }
};

TEST(RouteOrder, PermutationsMatchBruteForce) {
    for (std::uint32_t seed : {3u, 11u, 29u}) {
        for (int count : {4, 5}) {
            for (bool roundTrip : {false, true}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " points " << count << " round " << roundTrip);
                RandomCity g(seed);
                const auto d = floydWarshall(g);
                std::vector<int> ids;
                NodeSet points;
                for (int i = 0; i < count; ++i) {
                    // Point ids are 3, 8, 13, 18, 23, spread over the 30-node graph.
                    const int id = 3 + i * 5;
                    // Points not reachable from the base in both directions are skipped, so the
                    // brute-force sum and the expectation of nothing left out both hold.
                    if (d[0][id] == DBL_MAX || d[id][0] == DBL_MAX) continue;
                    ids.push_back(id);
                    points.insert(g.n[id]);
                }
                LegCache cache;
                std::vector<Route> routes;
                Progress progress;
                const auto result = NetworkTool::routeOrder(g.net, g.n[0], points, roundTrip,
                                                            NetworkTool::routing_permutations, {}, routes,
                                                            cache, &progress, nullptr);
                ASSERT_EQ(routes.size(), 1u);
                EXPECT_TRUE(result.leftOut.empty());
                // With all points reachable, the permutation method must reach the exhaustive
                // optimum over the same shortest-path costs.
                EXPECT_NEAR(routes[0]._cost, bruteForce(d, 0, ids, roundTrip), 1e-9);
                EXPECT_EQ(routes[0]._nodes.front(), g.n[0]);
                for (Node* p : points)
                    EXPECT_NE(std::find(routes[0]._nodes.begin(), routes[0]._nodes.end(), p), routes[0]._nodes.end());
            }
        }
    }
}

TEST(RouteOrder, AnnealingWithAFixedSeedRepeatsAndVisitsEveryPoint) {
    RandomCity g(7);
    const auto d = floydWarshall(g);
    NodeSet points;
    std::vector<int> ids;
    for (int id : {4, 9, 14, 19, 24})
        if (d[0][id] < DBL_MAX) {
            points.insert(g.n[id]);
            ids.push_back(id);
        }
    const AnnealingSchedule schedule{100.0, 0.01, 0.99};
    std::vector<Route> first, second;
    LegCache cache;
    // Both runs use seed 42, but they use different caches. Equal node lists therefore show that
    // the result depends on the seed and not on what the cache already holds.
    NetworkTool::routeOrder(g.net, g.n[0], points, false, NetworkTool::routing_annealing, schedule, first, cache,
                            nullptr, nullptr, 42u);
    LegCache fresh;
    NetworkTool::routeOrder(g.net, g.n[0], points, false, NetworkTool::routing_annealing, schedule, second, fresh,
                            nullptr, nullptr, 42u);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]._nodes, second[0]._nodes);
    // No order may beat the exhaustive optimum; the small slack absorbs rounding differences
    // between the two summations.
    EXPECT_GE(first[0]._cost, bruteForce(d, 0, ids, false) - 1e-9);
    for (Node* p : points)
        EXPECT_NE(std::find(first[0]._nodes.begin(), first[0]._nodes.end(), p), first[0]._nodes.end());
    // With five points and 917 steps the annealing finds the optimum.
    EXPECT_NEAR(first[0]._cost, bruteForce(d, 0, ids, false), 1e-9);
}

TEST(RouteOrder, InvalidAnnealingScheduleRunsNothing) {
    Line g;
    // Starts non-empty so the test shows that a rejected schedule still clears the output routes.
    std::vector<Route> routes{Route()};
    LegCache cache;
    // A ratio of 1.0 makes the schedule invalid (see `AnnealingSchedule.Validation`), so no search
    // runs and the result carries a message instead.
    const auto result = NetworkTool::routeOrder(g.net, g.n[0], NodeSet{g.n[2], g.n[3]}, false,
                                                NetworkTool::routing_annealing, {1000, 0.01, 1.0}, routes, cache,
                                                nullptr, nullptr, 1u);
    EXPECT_TRUE(routes.empty());
    EXPECT_FALSE(result.message.isEmpty());
}

TEST(RouteOrder, UnreachablePointsAreReportedByEveryMethod) {
    for (int method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        Line g;
        std::vector<Route> routes;
        LegCache cache;
        // Point 5 has no edge. Every method must report it alone, as `left_unreached`, and still
        // route through points 3 and 4.
        const auto result = NetworkTool::routeOrder(g.net, g.n[0], NodeSet{g.n[3], g.n[5], g.n[4]}, false, method,
                                                    {10.0, 1.0, 0.9}, routes, cache, nullptr, nullptr, 5u);
        EXPECT_EQ(result.leftOut, std::vector<Node*>{g.n[5]});
        EXPECT_EQ(result.leftOutWhy, std::vector<NetworkTool::LeftOutReason>{NetworkTool::left_unreached});
        EXPECT_TRUE(NetworkTool::describeRouting(result).contains(
            "1 point(s) left out, cannot be reached from the base: node 5"))
            << qPrintable(NetworkTool::describeRouting(result));
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_TRUE(NetworkTool::routeFeasible(routes[0]));
        EXPECT_EQ(routes[0]._nodes.front(), g.n[0]);
        // The trip still visits the points it can reach.
        for (Node* p : {g.n[3], g.n[4]})
            EXPECT_NE(std::find(routes[0]._nodes.begin(), routes[0]._nodes.end(), p), routes[0]._nodes.end());
    }
}

TEST(RouteOrder, OfTwoDeadEndsTheTripEndsAtTheCheaperAndNamesTheOther) {
    // 0 -> 1 and 0 -> 2 one way only: both points are reached from the start, but no order visits
    // both. The trip goes to the nearer one, which is the best trip, and names the other with the reason.
    TestGraph g;
    g.nodes(3);
    // The last argument blocks the reverse direction, so from node 1 or node 2 nothing else can be
    // reached.
    g.edge(0, 1, 1.0, DBL_MAX);
    g.edge(0, 2, 2.0, DBL_MAX);
    std::vector<Route> routes;
    LegCache cache;
    const auto result =
        NetworkTool::routeOrder(g.net, g.n[0], NodeSet{g.n[1], g.n[2]}, false,
                                NetworkTool::routing_permutations, {}, routes, cache, nullptr, nullptr);
    EXPECT_EQ(result.leftOut, std::vector<Node*>{g.n[2]});
    EXPECT_EQ(result.leftOutWhy, std::vector<NetworkTool::LeftOutReason>{NetworkTool::left_dead_end});
    // Proved best even with a point left out: reaching 1 (cost 1) beats reaching 2 (cost 2), and
    // no order can contain both.
    EXPECT_TRUE(result.provedBest);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0]._nodes, (std::vector<Node*>{g.n[0], g.n[1]}));
}

TEST(RouteOrder, GreedyVisitsNearestFirstAndReturnsOnlyAtTheEnd) {
    Line g;
    for (bool roundTrip : {false, true}) {
        std::vector<Route> routes;
        LegCache cache;
        // From 0, the costs are 2 = 3, 3 = 6 and 4 = 5, so 2 comes first. From 2, node 3 costs 3
        // and node 4 costs 6. From 3, node 4 costs 3+2+4 = 9. The return leg 4→1→0 is only
        // appended for a round trip.
        NetworkTool::routeOrder(g.net, g.n[0], NodeSet{g.n[3], g.n[2], g.n[4]}, roundTrip,
                                NetworkTool::routing_greedy, {}, routes, cache, nullptr, nullptr);
        ASSERT_EQ(routes.size(), 1u);
        std::vector<int> ids;
        for (Node* n : routes[0]._nodes) ids.push_back(n->_id);
        // 2 (cost 3) first, then 3 (3), then 4 (9).
        std::vector<int> expected{0, 1, 2, 3, 2, 1, 4};
        if (roundTrip) expected.insert(expected.end(), {1, 0});
        EXPECT_EQ(ids, expected);
    }
}

// Orders the points by `NodeOrder` and drops duplicates, so the reference sees the points in the
// same order as the `NodeSet` passed to `routeOrder`.
std::vector<Node*> sortedPoints(const std::vector<Node*>& points) {
    const NodeSet set(points.begin(), points.end());
    return std::vector<Node*>(set.begin(), set.end());
}

TEST(RouteOrder, PermutationMethodMatchesTheReferenceFrom5To12Points) {
    // Every order tried up to 9 points, Held-Karp above; both against every order summed over the
    // same leg costs (pruned depth-first from 10 points on).
    for (int count = 5; count <= 12; ++count) {
        for (std::uint32_t seed : {4u, 17u}) {
            for (bool roundTrip : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << count << " points, seed " << seed << ", round " << roundTrip);
                // Mixing count and seed gives each combination its own graph.
                PointCity g(seed * 31 + static_cast<std::uint32_t>(count), count);
                ASSERT_EQ(static_cast<int>(g.points.size()), count);
                LegCache cache;
                std::vector<Route> routes;
                const auto result = NetworkTool::routeOrder(
                    g.net, g.n[0], NodeSet(g.points.begin(), g.points.end()), roundTrip,
                    NetworkTool::routing_permutations, {}, routes, cache, nullptr, nullptr);
                ASSERT_EQ(routes.size(), 1u);
                EXPECT_TRUE(result.leftOut.empty());
                // The search switches from trying every order to Held-Karp once the count passes
                // `kMaxPermutationPoints`. Both searches must report the result as proved best.
                EXPECT_EQ(result.search, count <= NetworkTool::kMaxPermutationPoints
                                             ? NetworkTool::search_every_order
                                             : NetworkTool::search_held_karp);
                EXPECT_TRUE(result.provedBest);
                // The reference reuses `cache`, so it sums exactly the leg costs that `routeOrder`
                // used. The second argument turns on pruning from 10 points upward to keep the
                // reference fast.
                const ReferenceOrder best = cheapestOrderReference(
                    referenceLegs(g.net, g.n[0], sortedPoints(g.points), roundTrip, cache), count >= 10);
                // A relative tolerance is used, because leg sums grow with the graph.
                EXPECT_NEAR(routes[0]._cost, best.cost, 1e-9 * best.cost);
                EXPECT_EQ(routes[0]._nodes.front(), g.n[0]);
                if (roundTrip) {
                    EXPECT_EQ(routes[0]._nodes.back(), g.n[0]);
                }
                for (Node* p : g.points)
                    EXPECT_NE(std::find(routes[0]._nodes.begin(), routes[0]._nodes.end(), p),
                              routes[0]._nodes.end());
            }
        }
    }
}

TEST(RouteOrder, AboveTheExactLimitLocalSearchIsNeverWorseThanGreedy) {
    // 13 to 30 points: Held-Karp while the table fits, then the greedy order improved by local
    // search; never dearer than the greedy method ("by PRIM").
    for (int count = 13; count <= 30; count += 1) {
        for (bool roundTrip : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << " points, round " << roundTrip);
            PointCity g(900u + static_cast<std::uint32_t>(count), count);
            ASSERT_EQ(static_cast<int>(g.points.size()), count);
            const NodeSet points(g.points.begin(), g.points.end());
            LegCache cache;
            std::vector<Route> routes, greedyRoutes;
            const auto result =
                NetworkTool::routeOrder(g.net, g.n[0], points, roundTrip, NetworkTool::routing_permutations,
                                        {}, routes, cache, nullptr, nullptr);
            // The greedy run shares the same cache, so both results rest on identical leg costs.
            NetworkTool::routeOrder(g.net, g.n[0], points, roundTrip, NetworkTool::routing_greedy, {},
                                    greedyRoutes, cache, nullptr, nullptr);
            ASSERT_EQ(routes.size(), 1u);
            ASSERT_EQ(greedyRoutes.size(), 1u);
            // Held-Karp and proof of the best order hold only up to `kMaxExactOrderPoints`; above
            // that, only local search runs, and it is not proved best.
            const bool exact = count <= NetworkTool::kMaxExactOrderPoints;
            EXPECT_EQ(result.search, exact ? NetworkTool::search_held_karp : NetworkTool::search_local);
            EXPECT_EQ(result.provedBest, exact);
            // Local search starts from the greedy order, so it may never be dearer. The 1e-12
            // relative slack allows for rounding.
            EXPECT_LE(routes[0]._cost, greedyRoutes[0]._cost * (1.0 + 1e-12));
            for (Node* p : g.points)
                EXPECT_NE(std::find(routes[0]._nodes.begin(), routes[0]._nodes.end(), p),
                          routes[0]._nodes.end());
        }
    }
}

TEST(RouteOrder, AnnealingNeverReturnsAnOrderDearerThanItsStart) {
    // A hot, short schedule (four steps at a huge temperature) accepts every move: a random walk that
    // may only lead uphill. The start order is the seeded shuffle of the points.
    PointCity g(77, 10);
    const NodeSet points(g.points.begin(), g.points.end());
    int improved = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        LegCache cache;
        std::vector<Route> routes;
        const auto result =
            NetworkTool::routeOrder(g.net, g.n[0], points, false, NetworkTool::routing_annealing,
                                    {1e9, 1e8, 0.5}, routes, cache, nullptr, nullptr, seed);
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_EQ(result.search, NetworkTool::search_annealing);
        EXPECT_FALSE(result.provedBest);
        // Rebuilds the start order that annealing uses: the points in `NodeSet` order, shuffled by
        // `randomReorder` with an engine seeded the same, and then the base placed in front.
        std::mt19937 engine(seed);
        std::vector<Node*> start(points.begin(), points.end());
        NetworkTool::randomReorder(start, 0, engine);
        start.insert(start.begin(), g.n[0]);
        const Route first = NetworkTool::evaluateRoute(g.net, start, cache, false, nullptr);
        // Even though the walk may only go uphill, the best order seen is returned, so the result
        // is never dearer than the start.
        EXPECT_LE(routes[0]._cost, first._cost);
        if (routes[0]._cost < first._cost) ++improved;
    }
    EXPECT_GT(improved, 0);  // the walk does find better orders now and then
}

TEST(RouteOrder, StatusTextSaysWhatRanAndWhatWasLeftOut) {
    Line g;
    NetworkTool::RoutingResult r;
    // A default result has nothing to report and yields empty text.
    EXPECT_EQ(NetworkTool::describeRouting(r), "");
    r.search = NetworkTool::search_held_karp;
    r.provedBest = true;
    EXPECT_EQ(NetworkTool::describeRouting(r), "Held-Karp, proved best");
    r.search = NetworkTool::search_local;
    r.provedBest = false;
    // Reasons arrive mixed. The text groups them in the fixed order unreached, no return, dead
    // end, off trip, and keeps list order within a group (node 5 before node 3).
    r.leftOut = {g.n[5], g.n[4], g.n[3], g.n[2], g.n[1]};
    r.leftOutWhy = {NetworkTool::left_unreached, NetworkTool::left_dead_end, NetworkTool::left_unreached,
                    NetworkTool::left_off_trip, NetworkTool::left_no_return};
    EXPECT_EQ(
        NetworkTool::describeRouting(r),
        "greedy order improved by 2-opt/or-opt, not proved best; 2 point(s) left out, cannot be reached "
        "from the base: node 5, node 3; 1 point(s) left out, cannot return to the base: node 1; 1 point(s) "
        "left out, nothing can be reached from them: node 4; 1 point(s) left out, one-way streets keep "
        "them off the trip: node 2");
    // With a limit of 2, only two names are listed and the rest is shown as an ellipsis.
    EXPECT_EQ(NetworkTool::nodeNames({g.n[0], g.n[1], g.n[2]}, 2), "node 0, node 1, …");
}

TEST(RouteOrder, StoppedSearchPublishesNothing) {
    RandomCity g(5);
    std::vector<Route> routes;
    LegCache cache;
    Progress progress;
    // The stop is requested before the call, so the search must end at once, flag `stopped`, and
    // leave `routes` empty.
    progress.requestStop();
    const auto result = NetworkTool::routeOrder(g.net, g.n[0], NodeSet{g.n[3], g.n[6], g.n[9]}, false, 0, {},
                                                routes, cache, &progress, nullptr);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(routes.empty());
}

}  // namespace

namespace {

TEST(RouteOrder, OddPointSetsEndCleanlyForEveryMethod) {
    // No point, the start itself, one point, only a point without a way to it, and the start among
    // points that share a branch: every method ends, publishes at most one route, and a route it
    // publishes starts at the start and travels every leg.
    Line g;
    struct Case {
        const char* name;
        std::vector<int> points;
        std::size_t unreachable;
    };
    const std::vector<Case> cases = {
        {"none", {}, 0},
        {"start", {0}, 0},
        {"one", {3}, 0},
        {"lost", {5}, 1},
        {"start among others", {0, 4, 3, 2}, 0},
    };
    for (const Case& c : cases) {
        // Method 7 matches none of the named methods, yet it must still end without stopping and
        // publish at most one route.
        for (int method : {int(NetworkTool::routing_permutations), int(NetworkTool::routing_annealing),
                           int(NetworkTool::routing_greedy), 7}) {
            for (bool roundTrip : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", method " << method << ", round " << roundTrip);
                NodeSet points;
                for (int p : c.points) points.insert(g.n[p]);
                std::vector<Route> routes;
                LegCache cache;
                const auto result =
                    NetworkTool::routeOrder(g.net, g.n[0], points, roundTrip, method, {10.0, 1.0, 0.5},
                                            routes, cache, nullptr, nullptr, 3u);
                EXPECT_FALSE(result.stopped);
                EXPECT_EQ(result.leftOut.size(), c.unreachable);
                ASSERT_LE(routes.size(), 1u);
                // Some of these cases may publish no route or an empty one; the shape checks below
                // only apply when nodes exist.
                if (routes.empty() || routes[0]._nodes.empty()) continue;
                EXPECT_TRUE(NetworkTool::routeFeasible(routes[0]));
                EXPECT_EQ(routes[0]._nodes.front(), g.n[0]);
                if (roundTrip) {
                    EXPECT_EQ(routes[0]._nodes.back(), g.n[0]);
                }
                // Point 5 is the one reported as left out, so it is the only point excused from
                // appearing on the trip.
                for (int p : c.points)
                    if (p != 5)
                        EXPECT_NE(std::find(routes[0]._nodes.begin(), routes[0]._nodes.end(), g.n[p]),
                                  routes[0]._nodes.end());
            }
        }
    }
}

}  // namespace
