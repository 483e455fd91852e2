// The gravity forces on the real models are those of every pair computed in node order, on one thread
// and on eight, for values of both signs and for values scaled to 0..1 with a zero. Skipped without
// ../shared/data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/gravity_reference.h"
#include "model_fixtures.h"
#include "node.h"
#include "origin_runner.h"
#include "spheres.h"

namespace {

class GravityOnModels : public RealModelTest {};

}  // namespace

TEST_P(GravityOnModels, GiveTheForcesOfEveryPair) {
    cNetwork& net = city._cnetwork;
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "0..1" : "both signs");
        unsigned h = 1;
        for (Node* n : net._nodes) {
            h = h * 1103515245u + 12345u;
            n->_value = std::sin(n->_pos.x / 700.0) + std::cos(n->_pos.z / 900.0) + (h >> 16) % 100 / 500.0;
        }
        if (scaled) {
            double lo = net._nodes[0]->_value, hi = lo;
            for (const Node* n : net._nodes) lo = std::min(lo, n->_value), hi = std::max(hi, n->_value);
            for (Node* n : net._nodes) n->_value = (n->_value - lo) / (hi - lo);
        }
        const auto expected = gravityReference(net);
        for (int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            NetworkTool::setMeasureThreadCount(threads);
            const bool done = NetworkTool::gravity(net, 0, true);
            NetworkTool::setMeasureThreadCount(0);
            ASSERT_TRUE(done);
            EXPECT_TRUE(sameForces(net, expected));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, GravityOnModels, ::testing::ValuesIn(kRealModels), realModelName);
