/*
 * Tests Route on a chain a-b-c whose edges cost different amounts each way, so every expected cost
 * shows which direction a route was walked. Routes are built from edge lists (the direction is
 * worked out from the shared node, or from a given start) and from node lists looked up in the
 * network's edges. The tests check cost and length sums, repeated edges, missing edges, empty
 * input, and the ordering that std::set and std::sort rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <set>

#include "graph_fixture.h"
#include "route.h"

namespace {

//  a --3/4-- b --5/6-- c        (cost a->b 3, b->a 4; b->c 5, c->b 6; lengths 10 and 20)
struct RouteChain : ::testing::Test {
    TestGraph g;
    Edge* ab;
    Edge* bc;
    // The arguments are the end nodes, the cost each way and the length, so a->b costs 3 and b->a
    // costs 4.
    void SetUp() override {
        g.nodes(3);
        ab = g.edge(0, 1, 3, 4, 10);
        bc = g.edge(1, 2, 5, 6, 20);
    }
};

}  // namespace

TEST_F(RouteChain, OneEdgeRunsFromItsFirstEnd) {
    // With no other edge or start, the route goes b->c at cost 5, not the 6 of c->b.
    const Route r(std::vector<Edge*>{bc});
    EXPECT_EQ(r._nodes, (std::vector<Node*>{g.n[1], g.n[2]}));
    EXPECT_EQ(r._cost, 5.0);
    EXPECT_EQ(r._length, 20.0);
    EXPECT_EQ(r._first, g.n[1]);
    EXPECT_EQ(r._last, g.n[2]);
    EXPECT_FALSE(r._repeated);
}

// A single edge has no second edge to tell its direction: it is crossed the way it can be travelled,
// or from the start it is given.
TEST_F(RouteChain, OneEdgeRunsTheWayItCanBeTravelled) {
    Edge* oneWay = g.edge(0, 2, DBL_MAX, 7, 30);  // only 2 -> 0
    const Route r(std::vector<Edge*>{oneWay});
    EXPECT_EQ(r._nodes, (std::vector<Node*>{g.n[2], g.n[0]}));
    EXPECT_EQ(r._cost, 7.0);
    EXPECT_EQ(r._first, g.n[2]);
    EXPECT_EQ(r._last, g.n[0]);
    // Given start b, ab is crossed b->a, so the cost is 4 rather than 3.
    const Route back(std::vector<Edge*>{ab}, g.n[1]);
    EXPECT_EQ(back._nodes, (std::vector<Node*>{g.n[1], g.n[0]}));
    EXPECT_EQ(back._cost, 4.0);
    const Route two(std::vector<Edge*>{ab, bc}, g.n[0]);
    EXPECT_EQ(two._cost, 3.0 + 5.0);
}

TEST_F(RouteChain, EdgesGivenBackwardsStartAtTheFarEnd) {
    // bc then ab share b, so the route must start at c: c->b 6 plus b->a 4 gives 10, and the
    // lengths give 10 plus 20, which is 30.
    const Route r(std::vector<Edge*>{bc, ab});
    EXPECT_EQ(r._nodes, (std::vector<Node*>{g.n[2], g.n[1], g.n[0]}));
    EXPECT_EQ(r._cost, 6.0 + 4.0);
    EXPECT_EQ(r._length, 30.0);
}

TEST_F(RouteChain, NodeListWithARepeatedEdge) {
    const size_t before = g.net._edges.size();
    // The doubled b adds no edge. Going b->c (5) and then c->b (6) uses bc twice, which marks one
    // repeated edge. The unchanged edge count shows that the lookup adds no edges.
    const Route r({g.n[0], g.n[1], g.n[1], g.n[2], g.n[1]}, g.net._edges);
    EXPECT_EQ(r._edges, (std::vector<Edge*>{ab, bc, bc}));
    EXPECT_EQ(r._cost, 3.0 + 5.0 + 6.0);
    EXPECT_TRUE(r._repeated);
    EXPECT_EQ(r.repeatedEdgeCount(), 1);
    EXPECT_EQ(g.net._edges.size(), before);
}

TEST_F(RouteChain, MissingEdgeIsSkippedAndNeverInserted) {
    double cost = 0;
    // a and c have no edge between them, so that step is dropped and only c->b at cost 6 is kept.
    const auto edges = Route::traceEdges({g.n[0], g.n[2], g.n[1]}, g.net._edges, cost);
    EXPECT_EQ(edges, std::vector<Edge*>{bc});
    EXPECT_EQ(cost, 6.0);
    EXPECT_EQ(g.net._edges.size(), 2u);
    EXPECT_EQ(g.net.findEdge(g.n[0], g.n[2]), nullptr);
}

TEST_F(RouteChain, EmptyListsGiveEmptyRoutes) {
    const Route a(std::vector<Edge*>{});
    const Route b(std::vector<Node*>{}, g.net._edges);
    for (const Route* r : {&a, &b}) {
        EXPECT_TRUE(r->empty());
        EXPECT_EQ(r->_first, nullptr);
        EXPECT_EQ(r->_cost, 0.0);
        EXPECT_EQ(r->repeatedEdgeCount(), 0);
    }
}

TEST_F(RouteChain, OrderIsAStrictWeakOrdering) {
    Route shortPath({g.n[0], g.n[1]}, g.net._edges);
    Route longPath({g.n[0], g.n[1], g.n[2]}, g.net._edges);
    Route other({g.n[1], g.n[0]}, g.net._edges);
    // Making the costs equal forces the comparison onto the node lists.
    shortPath._cost = longPath._cost = other._cost = 7.0;
    // A prefix comes first; identical lists are equal.
    EXPECT_TRUE(shortPath < longPath);
    EXPECT_FALSE(longPath < shortPath);
    EXPECT_FALSE(shortPath < shortPath);
    // First differing node decides by creation order.
    EXPECT_TRUE(longPath < other);
    EXPECT_FALSE(other < longPath);
    Route cheaper = other;
    cheaper._cost = 1.0;
    // A lower cost wins before any node is compared.
    EXPECT_TRUE(cheaper < shortPath);

    // The duplicate shortPath collapses, which leaves 4 distinct routes.
    std::set<Route> routes{longPath, other, shortPath, shortPath, cheaper};
    EXPECT_EQ(routes.size(), 4u);
    std::vector<Route> all{other, longPath, shortPath, cheaper, longPath};
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i) EXPECT_FALSE(all[i] < all[i - 1]);
}
