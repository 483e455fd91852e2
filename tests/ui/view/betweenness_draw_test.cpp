// The route buffer of the betweenness measures drawn by the view while the measure runs, and the
// betweenness of San Francisco as the job leaves it (run under xvfb-run; the suite carries the label
// gl). Screenshots go to the artifacts folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <random>
#include <set>

#include "betweenness.h"
#include "city.h"
#include "draw_fixture.h"
#include "edge.h"
#include "node.h"
#include "origin_runner.h"
#include "route_grid_fixture.h"

namespace {

using route_grid::middle;
using route_grid::reddish;

class BetweennessRoutesGlTest : public DrawFixture {
protected:
    void prepare() override {
        view->_node_alpha = 0.0;
        view->_show_edges = false;
    }
};

}  // namespace

// A 4 x 4 street grid (x, z = 25 + 50 i) with irregular costs, in a 200 x 200 window from above: the
// routes the measure publishes are drawn in red at the next frame, and nothing else is.
TEST_F(BetweennessRoutesGlTest, PublishedRoutesAreDrawnWhileTheMeasureRuns) {
    route_grid::buildGrid(city, 4);
    cNetwork& net = city._cnetwork;

    // On one thread the measure runs here, and the view renders when the buffer is published.
    NetworkTool::setMeasureThreadCount(1);
    int frames = 0;
    const bool finished = NetworkTool::Betweenness_Centrality(
        NetworkTool::BetweennessOptions().routes(1, 0.0).directional().countDegree2(), net, &city._progress,
        city._betweenness_routes, city._mutex, city._map_path, [&] {
            city.touchDrawing();
            if (frames++ > 0) return;
            const QImage img = render("betweenness_routes_first");
            std::set<Edge*> shown;
            for (const auto& path : city._betweenness_routes) shown.insert(path.begin(), path.end());
            EXPECT_FALSE(shown.empty());
            for (auto& entry : net._edges) {
                Edge* e = entry.second;
                SCOPED_TRACE(testing::Message() << "edge " << e->_node_a->_id << "-" << e->_node_b->_id);
                EXPECT_EQ(reddish(img, middle(e)), shown.count(e) == 1);
            }
        });
    NetworkTool::setMeasureThreadCount(0);
    EXPECT_TRUE(finished);
    EXPECT_GE(frames, 2);  // the first pair, and the emptied buffer at the end
    EXPECT_TRUE(city._betweenness_routes.empty());
    const QImage after = view->renderImage();
    for (auto& entry : net._edges) EXPECT_FALSE(reddish(after, middle(entry.second)));
}

// Betweenness of every pair on sf.3dm as a job, the edges drawn in their nodes' colours (a picture to look
// at: betweenness_sf.png).
TEST(BetweennessSfGlTest, TheCityColouredByBetweenness) {
    const QString sf = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFile::exists(sf)) GTEST_SKIP() << "no real models here";
    City city;
    city.reload(sf);
    ASSERT_TRUE(city._isLoaded);
    city._eval_mode = mode_betweenness;
    city.start();
    ASSERT_TRUE(city.wait(120000));
    ASSERT_TRUE(city._isEvaluated[evaluated_betweenness]);

    DrawHarness view(&city);
    view._circle_scale = 30.0;
    view._size_max_circle = 1.0;
    view._edge_color_mode = 1;  // edges in the colours of their nodes' values
    if (!showDrawing(view, 640, 480)) GTEST_SKIP() << "no OpenGL window (run under xvfb-run)";
    const QImage img = view.renderImage();
    saveArtifact(img, "betweenness_sf");
    // The busiest streets are drawn warm (red to yellow), the quiet ones cool.
    int warm = 0, cool = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 180 && c.blue() < 80) ++warm;
            if (c.blue() > 180 && c.red() < 80) ++cool;
        }
    EXPECT_GT(warm, 50);
    EXPECT_GT(cool, warm);
}
