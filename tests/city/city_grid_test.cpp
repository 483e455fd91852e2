#include <gtest/gtest.h>

#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>
#include <cfloat>

#include "grid.h"
#include "model_fixtures.h"
#include "network_file.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

class CityGrid : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        ASSERT_TRUE(fx.evaluate("finesegments = 0.01;"));
    }
    SettingsFixture fx;
};

// The network's node values on contour grids made directly, to compare a job's result with.
void feed(ContourGrid& g, const City& city) {
    for (const Node* n : city._cnetwork._nodes) g.splat({n->_pos.x, 0.0, n->_pos.z}, n->_value, -1.0);
}
void feed(KrigingContourGrid& g, const City& city) {
    for (const Node* n : city._cnetwork._nodes) g.addSample({n->_pos.x, 0.0, n->_pos.z}, n->_value);
}

// A network of side x side nodes on a square lattice of 10 m, values rising to the east, with its grid.
void latticeCity(City& city, int side) {
    cNetwork& net = city._cnetwork;
    for (int i = 0; i < side * side; ++i) {
        Node* n = new Node(i, {10.0 * (i % side), 0.0, 10.0 * (i / side)}, 0);
        n->_value = double(i % side) / side;
        net._nodes.push_back(n);
    }
    city._sorted_nodes = net._nodes;
    city._grid = new Grid(gmtl::AABoxd({0, 0, 0}, {10.0 * side, 1, 10.0 * side}), -1);
    city._grid->attachNodes(net);
    city._isLoaded = true;
}

}  // namespace

// A model with a picture frame gets a grid over the frame: unit by the frame's width, the ground
// picture, every cell attached to a node.
TEST_F(CityGrid, LoadBuildsTheGridOverThePictureFrame) {
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    ASSERT_NE(city._grid, nullptr);
    const Grid& g = *city._grid;
    EXPECT_EQ(g._unit, 5.0) << "a frame 420 wide";
    EXPECT_EQ(g.columns(), 85);
    EXPECT_EQ(g.rows(), 35);
    EXPECT_EQ(g._cells.front()->_pos.x, -10.0);
    EXPECT_EQ(g._cells.back()->_pos.z, 60.0);
    EXPECT_EQ(g._image.size(), QSize(8, 4));
    for (const GridCell* c : g._cells) {
        ASSERT_NE(c->_nearest, nullptr);
        EXPECT_EQ(c->_pos.y, c->_nearest->_pos.y);
    }
    // A model without a frame has no grid; neither has a geographic one.
    city.reload(LoadingFixtures::get().path("disabled_only.3dm"));
    EXPECT_EQ(city._grid, nullptr);
    city.reload(LoadingFixtures::get().path("Town_EPSG4326.3dm"));
    EXPECT_EQ(city._grid, nullptr);
    EXPECT_TRUE(city._status_text.get().contains("the value grid are not available"))
        << qPrintable(city._status_text.get());
}

// A frame that would give too many cells: the network loads without a grid and the status says why.
TEST_F(CityGrid, FrameWithTooManyCellsGivesNoGrid) {
    City city;
    city.reload(LoadingFixtures::get().path("narrow_frame.3dm"));
    EXPECT_EQ(city._grid, nullptr);
    EXPECT_FALSE(city._cnetwork._nodes.empty());
    const QString status = city._status_text.get();
    EXPECT_TRUE(status.startsWith("loaded narrow_frame.3dm; no value grid (")) << qPrintable(status);
    EXPECT_TRUE(status.contains("262144")) << qPrintable(status);
}

// Modes 21 and 20 as jobs: each publishes what the contour grid gives when fed directly, sets its
// flag and leaves the other contour alone.
TEST_F(CityGrid, ContourJobsPublishTheContours) {
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    ASSERT_NE(city._grid, nullptr);
    ASSERT_TRUE(runJob(city, mode_degree));

    ASSERT_TRUE(runJob(city, mode_contour));
    // The job has ended: its status no longer reads as if it ran.
    EXPECT_EQ(city._status_text.get(), "generated contour");
    EXPECT_TRUE(city._isEvaluated[evaluated_contour]);
    EXPECT_FALSE(city._isEvaluated[evaluated_kriging_contour]);
    ContourGrid plain;
    plain.setup(city._grid->_bbox, city._grid->_unit, 0.05, 0);
    feed(plain, city);
    plain.extractContours();
    EXPECT_FALSE(plain._contour_segs.empty());
    EXPECT_EQ(city._grid->_plain_contour._contour_segs.size(), plain._contour_segs.size());
    EXPECT_EQ(city._grid->_plain_contour._levels, plain._levels);
    EXPECT_TRUE(city._grid->_contour._contour_segs.empty());
    // Run again: the splats start from zero, so the result is the same.
    ASSERT_TRUE(runJob(city, mode_contour));
    EXPECT_EQ(city._grid->_plain_contour._contour_segs.size(), plain._contour_segs.size());

    ASSERT_TRUE(runJob(city, mode_kriging_contour));
    EXPECT_EQ(city._status_text.get(), "generated kriging contour");
    EXPECT_TRUE(city._isEvaluated[evaluated_kriging_contour]);
    KrigingContourGrid kriged;
    kriged.setup(city._grid->_bbox, city._grid->_unit, 0.05, 5000.0, 0);
    feed(kriged, city);
    ASSERT_TRUE(kriged.krige(1));
    kriged.extractContours();
    EXPECT_FALSE(kriged._contour_segs.empty());
    ASSERT_EQ(city._grid->_contour._contour_segs.size(), kriged._contour_segs.size());
    for (std::size_t k = 0; k < kriged._contour_segs.size(); ++k)
        EXPECT_EQ(city._grid->_contour._contour_segs[k], kriged._contour_segs[k]);
    EXPECT_EQ(city._grid->_contour._k.runProgress(), 1.0);
    EXPECT_EQ(city._grid->_contour._k._voisin.size(), city._cnetwork._nodes.size()) << "a fresh sample set";
}

// Without a grid the contour jobs say what is missing and what gives a grid: a picture frame in the
// model, or a network file saved with a grid.
TEST_F(CityGrid, ContourJobsWithoutAGridSayWhatIsMissingAndWhatGivesIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = dir.filePath("plain.ntwk2");
    {
        // A network file saved from a model without a grid.
        City geographic;
        geographic.reload(LoadingFixtures::get().path("Town_EPSG4326.3dm"));
        ASSERT_EQ(geographic._grid, nullptr);
        QString error;
        ASSERT_TRUE(Packet_City(geographic).save(saved, &error)) << qPrintable(error);
    }
    const QString gives = QStringLiteral(
        "; kriging and contours need a picture frame in the model (a surface on a visible layer named "
        "\"pictureframe\" or \"google\") or a network file saved with a grid");
    const struct {
        const char* file;  // loaded first; nullptr: nothing
        const char* what;  // what the status says is missing
    } cases[] = {
        {nullptr, "no model is loaded"},
        {"disabled_only.3dm", "disabled_only.3dm has no picture frame"},
        {"Town_EPSG4326.3dm",
         "Town_EPSG4326.3dm is a geographic model (EPSG4326), whose picture frame is not used"},
        {"narrow_frame.3dm",
         "the picture frame of narrow_frame.3dm gives no grid (a grid of unit 1 over 99 x 5000 "
         "would have more than 262144 cells)"},
        {"plain.ntwk2", "plain.ntwk2 was saved without a grid"},
    };
    for (const auto& c : cases) {
        City city;
        if (c.file) {
            const QString path =
                QString(c.file).endsWith(".ntwk2") ? saved : LoadingFixtures::get().path(c.file);
            ASSERT_TRUE(loadAndWait(city, path)) << c.file;
            ASSERT_TRUE(city._isLoaded) << c.file;
        }
        for (int mode : {mode_contour, mode_kriging_contour}) {
            ASSERT_TRUE(runJob(city, mode));
            EXPECT_EQ(city._status_text.get(), "grid is not initialized: " + QString(c.what) + gives) << mode;
            EXPECT_FALSE(city._isEvaluated[evaluated_contour]);
            EXPECT_FALSE(city._isEvaluated[evaluated_kriging_contour]);
        }
    }
}

// A kriging job stopped part-way publishes nothing and sets no flag; the next one starts afresh.
TEST_F(CityGrid, StoppedKrigingPublishesNothing) {
    City city;
    latticeCity(city, 45);  // 2,025 samples on a 91 x 91 grid
    city._eval_mode = mode_kriging_contour;
    city.start();
    QThread::msleep(150);
    city.stopJob();
    EXPECT_FALSE(city._isEvaluated[evaluated_kriging_contour]);
    EXPECT_TRUE(city._grid->_contour._contour_segs.empty());
    EXPECT_TRUE(city._grid->_contour._levels.empty());
    for (const Point3d& d : city._grid->_contour._data_grid) ASSERT_EQ(d.y, 0.0);
    EXPECT_TRUE(city._mutex.tryLock());
    city._mutex.unlock();
}

// Modes 14 and 25 lay the cells out radially around the root by their nearest nodes' distances.
TEST_F(CityGrid, DistanceModesPlaceTheCellsRadially) {
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    ASSERT_NE(city._grid, nullptr);
    Node* root = city._cnetwork._nodes.front();
    for (int mode : {mode_cost, mode_shortestpath_furthest}) {
        for (GridCell* c : city._grid->_cells) c->_radial_pos = Point3d(-1, -1, -1);
        city._root_node = root;
        ASSERT_TRUE(runJob(city, mode));
        for (const GridCell* c : city._grid->_cells) {
            const Node* n = c->_nearest;
            const Point3d expected = n->_distance == DBL_MAX ? c->_pos
                                                             : root->_pos + normalized(c->_pos - root->_pos) * n->_distance;
            ASSERT_EQ(c->_radial_pos, expected) << "mode " << mode;
        }
    }
}
