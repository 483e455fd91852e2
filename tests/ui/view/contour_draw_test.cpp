// The value grid in the picture (run under xvfb-run; the suites carry the label gl): the ground
// texture over the grid's cells, the grid outline, and the contour lines of the contour jobs. A 200 x
// 200 window shows the world square x, z in [0, 200] from above, one unit per pixel. Screenshots go
// to the artifacts folder.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "city.h"
#include "draw_fixture.h"
#include "grid.h"
#include "groups.h"
#include "node.h"

namespace {

class GridDrawGlTest : public DrawFixture {
protected:
    void prepare() override {
        view->_circle_scale = 0.01;
        view->_size_max_circle = 1.0;
        view->_opac_map = 0.0;
    }
    void SetUp() override {
        DrawFixture::SetUp();
        if (IsSkipped()) return;
        city._grid = new Grid(gmtl::AABoxd({0, 0, 0}, {200, 1, 200}), 20.0);
        city._isLoaded = true;
    }

    Node* node(double x, double z, double value) {
        Node* n = new Node(static_cast<int>(city._cnetwork._nodes.size()), Point3d(x, 0, z), 0);
        n->_value = value;
        city._cnetwork._nodes.push_back(n);
        city._sorted_nodes.push_back(n);
        return n;
    }
    bool runJob(int mode) {
        city._eval_mode = mode;
        city.start();
        return city.wait(60000);
    }
    static bool near(const QImage& img, int x, int y, QColor want) {
        const QColor c = img.pixelColor(x, y);
        return std::abs(c.red() - want.red()) <= 3 && std::abs(c.green() - want.green()) <= 3 &&
               std::abs(c.blue() - want.blue()) <= 3;
    }
    static int inked(const QImage& img, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) count += img.pixelColor(x, y) != QColor(255, 255, 255);
        return count;
    }
};

// The ground picture lies over the cells with its top row to the north (small z); the outline
// follows the cell edges.
TEST_F(GridDrawGlTest, GroundPictureAndOutline) {
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(1, 0, Qt::red);
    picture.setPixelColor(0, 1, Qt::blue);
    picture.setPixelColor(1, 1, Qt::blue);
    view->setMapTexture(picture);
    view->_opac_map = 1.0;
    QImage img = render("grid_ground");
    EXPECT_TRUE(near(img, 110, 50, QColor(255, 0, 0)));
    EXPECT_TRUE(near(img, 110, 150, QColor(0, 0, 255)));

    view->_grid_alpha = 1.0;
    img = render("grid_outline");
    auto darkest = [&](int x0, int x1, int y) {
        int least = 255 * 3;
        for (int x = x0; x <= x1; ++x) {
            const QColor c = img.pixelColor(x, y);
            least = std::min(least, c.red() + c.green() + c.blue());
        }
        return least;
    };
    EXPECT_LT(darkest(39, 41, 150), 60) << "a cell edge at x = 40";
    EXPECT_TRUE(near(img, 50, 150, QColor(0, 0, 255))) << "inside a cell";
}

// The contour job's lines ring the high node; the flat rest of the grid has none.
TEST_F(GridDrawGlTest, ContourLinesOfTheJobs) {
    node(50, 100, 0.0);
    node(150, 100, 1.0);
    node(100, 30, 0.0);
    ASSERT_TRUE(runJob(mode_contour));
    ASSERT_FALSE(city._grid->_plain_contour._contour_segs.empty());
    QImage img = render("grid_contour");
    EXPECT_GT(inked(img, 125, 75, 175, 125), 20);
    EXPECT_EQ(inked(img, 20, 140, 110, 190), 0);

    ASSERT_TRUE(runJob(mode_kriging_contour));
    ASSERT_FALSE(city._grid->_contour._contour_segs.empty());
    img = render("grid_kriging_contour");
    EXPECT_GT(inked(img, 0, 0, 199, 199), 200) << "kriging spreads the values over the whole grid";
    view->_show_kriging_surface = true;
    img = render("grid_kriging_surface");
    EXPECT_GT(inked(img, 0, 0, 199, 199), 190 * 190) << "the surface covers the grid";
}

// piedmont.3dm's closeness (mini-sum to come) as plain and kriged contours on a grid over the
// network's box, as a network file with a grid brings one (the model itself has no picture frame).
TEST(PiedmontContourGlTest, ClosenessContours) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/piedmont.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no real models";
    City city;
    DrawHarness view(&city);
    view._circle_scale = 1.0;
    view._size_max_circle = 5.0;
    view._opac_map = 0.0;
    if (!showDrawing(view, 640, 480)) GTEST_SKIP() << "no OpenGL window";
    QTest::qWait(200);  // the window manager's answer to the size
    city._filename = model;
    city._eval_mode = mode_minisum_to_come;
    city.start();
    ASSERT_TRUE(city.wait(300000));
    ASSERT_GT(city._cnetwork._nodes.size(), 1000u);
    ASSERT_EQ(city._grid, nullptr) << "piedmont.3dm has no picture frame";
    gmtl::AABoxd box;
    Point3d centre;
    NetworkTool::boundingBox(city._cnetwork, centre, box);
    city._grid = new Grid(gmtl::AABoxd(box.getMin(), box.getMax()), -1);
    city._grid->attachNodes(city._cnetwork);
    view.setFrame(gmtl::AABoxd(box.getMin(), box.getMax()));
    for (int mode : {mode_contour, mode_kriging_contour}) {
        city._eval_mode = mode;
        city.start();
        ASSERT_TRUE(city.wait(300000));
        const ContourGrid& c = mode == mode_contour ? static_cast<const ContourGrid&>(city._grid->_plain_contour)
                                                    : city._grid->_contour;
        EXPECT_GT(c._contour_segs.size(), 100u);
        const QImage img = view.renderImage();
        EXPECT_EQ(img.size(), QSize(640, 480));
        saveArtifact(img, mode == mode_contour ? "piedmont_closeness_contour" : "piedmont_closeness_kriging");
    }
}

}  // namespace
