// The k shortest routes drawn by the view, as the k-shortest job leaves them and while it appends
// them (run under xvfb-run; the suite carries the label gl). A 200 x 200 window shows the world
// square x, z in [0, 200] from above, one world unit per pixel. Screenshots go to the artifacts folder.
#include <gtest/gtest.h>

#include <QFile>
#include <cfloat>
#include <QImage>
#include <random>
#include <set>

#include "city.h"
#include "draw_fixture.h"
#include "edge.h"
#include "k_shortest.h"
#include "node.h"
#include "route.h"
#include "route_grid_fixture.h"
#include "search.h"

namespace {

using route_grid::middle;
using route_grid::reddish;

}  // namespace

// A 4 x 4 street grid with irregular costs:
//
//   0 -- 1 -- 2 -- 3       x, z = 25 + 50 i
//   |    |    |    |
//   4 -- 5 -- 6 -- 7
//   ...
//   12 - 13 - 14 - 15
class KRoutesGlTest : public DrawFixture {
protected:
    void prepare() override {
        view->_node_alpha = 0.0;
        view->_show_edges = false;
    }
    void SetUp() override {
        DrawFixture::SetUp();
        if (IsSkipped()) return;
        route_grid::buildGrid(city, 2);
        cNetwork& net = city._cnetwork;
        city._root_node = net._nodes[0];
        city._target_node = net._nodes[15];
    }
};

// Every edge of the three routes is drawn in red, the other edges not at all; a route that the search
// appends (under the mutex, as it does while it runs) is drawn at the next frame.
TEST_F(KRoutesGlTest, TheKRoutesAreDrawnAndEachAppendedRouteAppearsAtOnce) {
    NetworkTool::kShortestPaths(city._cnetwork, city._root_node, city._target_node, 3, 0.0, city._routes,
                                &city._progress, &city._mutex);
    ASSERT_EQ(city._routes.size(), 3u);
    std::vector<Route> all = city._routes;

    city._routes.resize(1);
    const QImage one = render("k_routes_first");
    const auto compiles = view->compileCount();
    {
        QMutexLocker lock(&city._mutex);  // as the search appends its next route
        city._routes.push_back(all[1]);
        city._routes.push_back(all[2]);
    }
    const QImage three = render("k_routes_three");
    EXPECT_EQ(view->compileCount(), compiles + 1);

    std::set<Edge*> onRoute, onFirst(all[0]._edges.begin(), all[0]._edges.end());
    for (const Route& r : all) onRoute.insert(r._edges.begin(), r._edges.end());
    for (auto& entry : city._cnetwork._edges) {
        Edge* e = entry.second;
        SCOPED_TRACE(testing::Message() << "edge " << e->_node_a->_id << "-" << e->_node_b->_id);
        EXPECT_EQ(reddish(one, middle(e)), onFirst.count(e) == 1);
        EXPECT_EQ(reddish(three, middle(e)), onRoute.count(e) == 1);
    }
}

// The five shortest routes between two far nodes of San Francisco, as the k-shortest job draws them
// (a picture to look at: k_routes_sf.png).
TEST(KRoutesSfGlTest, FiveRoutesAcrossTheCity) {
    const QString sf = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFile::exists(sf)) GTEST_SKIP() << "no real models here";
    City city;
    city.reload(sf);
    ASSERT_TRUE(city._isLoaded);
    cNetwork& net = city._cnetwork;
    Node* root = nullptr;
    for (Node* n : net._nodes)
        if (n->_active && n->degree() > 2) {
            root = n;
            break;
        }
    ASSERT_NE(root, nullptr);
    NetworkTool::dijkstra(root, net);
    Node* target = nullptr;
    for (Node* n : net._nodes)
        if (n->_active && n->_distance < DBL_MAX && (!target || n->_distance > target->_distance)) target = n;
    city._root_node = root;
    city._target_node = target;
    NetworkTool::kShortestPaths(net, root, target, 5, 0.0, city._routes, &city._progress, &city._mutex);
    ASSERT_GE(city._routes.size(), 5u);

    DrawHarness view(&city);
    view._circle_scale = 30.0;
    view._size_max_circle = 1.0;
    if (!showDrawing(view, 640, 480)) GTEST_SKIP() << "no OpenGL window (run under xvfb-run)";
    const QImage img = saveArtifact(view.renderImage(), "k_routes_sf");
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) red += reddish(img, QPoint(x, y)) ? 1 : 0;
    EXPECT_GT(red, 1000);
}
