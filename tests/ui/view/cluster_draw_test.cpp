// The clusters in the network drawing (run under xvfb-run; the suites carry the label gl): a disc at
// each centre in the colour of its value and lines to the members, straight or along the branch
// routes; and a real model clustered by the worker, saved as a picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTest>
#include <cmath>

#include "city.h"
#include "draw_fixture.h"
#include "edge.h"
#include "heat_color.h"
#include "node.h"

namespace {

const QString kPeninsula = QStringLiteral(ORLAQUIN_DATA_DIR "/peninsula.3dm");

bool white(const QImage& img, int x, int y) {
    return img.pixelColor(x, y) == QColor(255, 255, 255);
}

// The colour of a pixel is close to the opaque ramp colour of the value.
::testing::AssertionResult rampAt(const QImage& img, int x, int y, double value) {
    double r, g, b;
    heatColorF(value, r, g, b);
    const QColor c = img.pixelColor(x, y);
    if (std::abs(c.red() - r * 255) < 6 && std::abs(c.green() - g * 255) < 6 &&
        std::abs(c.blue() - b * 255) < 6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << c.red() << ", "
                                         << c.green() << ", " << c.blue() << ")";
}

class ClusterDrawGlTest : public DrawFixture {
protected:
    void prepare() override {
        view->_circle_scale = 2.0;
        view->_size_max_circle = 1.0;
        view->_show_edges = false;
    }

    Node* node(double x, double z) {
        Node* n = new Node(static_cast<int>(city._cnetwork._nodes.size()), Point3d(x, 0, z), 0);
        n->_draw_pos = n->_pos;
        n->_active = false;  // no node discs of their own
        city._cnetwork._nodes.push_back(n);
        return n;
    }
};

}  // namespace

//   a (20,20) ---- b (100,20)        straight lines from the centre a
//   c (20,150) --- d (100,150) --- e (180,150)   branch route from the centre d to c and to e
TEST_F(ClusterDrawGlTest, CentreDiscsAndMemberLinesStraightOrAlongBranches) {
    Node* a = node(20, 20);
    Node* b = node(100, 20);
    Node* c = node(20, 150);
    Node* d = node(100, 150);
    Node* e = node(180, 150);
    for (Node* n : city._cnetwork._nodes) n->_active = true;
    Edge* cd = city._cnetwork.addEdge(c, d, false, 0, 0, 0);
    Edge* de = city._cnetwork.addEdge(d, e, false, 0, 0, 0);
    for (Edge* x : {cd, de}) {
        x->setPoints({});
        x->_length = x->_cost_ab = x->_cost_ba = 80.0;
    }
    Cluster straight(0, city._cnetwork, a, NodeSet{a, b}, true);
    straight.setValue(0.0);
    Cluster branched(1, city._cnetwork, d, NodeSet{c, d, e}, false);
    branched.setValue(1.0);
    ASSERT_EQ(branched._branch.size(), 2u);
    city._clusters = {straight, branched};
    for (Node* n : city._cnetwork._nodes) n->_active = false;

    city._eval_mode = mode_kmeans_network;
    const QImage img = render("clusters_two");
    // Discs of radius 6 at the centres, in the ramp colours of 0 and 1 (alpha 0.5 plus the member line).
    EXPECT_FALSE(white(img, 20 + 3, 20 - 3));
    EXPECT_FALSE(white(img, 100 - 3, 150 + 3));
    // Lines to the members in the opaque ramp colour.
    EXPECT_TRUE(rampAt(img, 60, 20, 0.0));
    EXPECT_TRUE(rampAt(img, 60, 150, 1.0));
    EXPECT_TRUE(rampAt(img, 140, 150, 1.0));
    EXPECT_TRUE(white(img, 60, 90));

    // Outside the clustering modes nothing of them is drawn.
    city._eval_mode = mode_degree;
    city.touchDrawing();
    const QImage none = view->renderImage();
    EXPECT_TRUE(white(none, 60, 20));
    EXPECT_TRUE(white(none, 140, 150));
}

// peninsula.3dm clustered by the worker as the application does it, then drawn from above.
TEST(PeninsulaClustersGlTest, KmeansOfTheModelsNodesIsDrawn) {
    if (!QFile::exists(kPeninsula)) GTEST_SKIP() << "no real models here";
    City city;
    city.reloadAndEvaluate(kPeninsula);
    ASSERT_TRUE(city.wait(120000));
    ASSERT_GT(city._cnetwork._nodes.size(), 1000u);
    // Every eighth node, clustered by k-means++ over the network: centres with branch routes.
    city._element_layer_id = -1;
    for (std::size_t i = 0; i < city._cnetwork._nodes.size(); i += 8)
        city._network_pickups.insert(city._cnetwork._nodes[i]);
    city._cluster_count = 8;
    city._cluster_seed = 3;
    city._eval_mode = mode_kmeanspp_network;
    city.start();
    ASSERT_TRUE(city.wait(300000));
    ASSERT_GE(city._clusters.size(), 4u);
    for (const Cluster& c : city._clusters) EXPECT_FALSE(c._branch.empty());

    DrawHarness view(&city);
    view._circle_scale = 15.0;
    view._size_max_circle = 3.0;
    view._show_emphasis = false;  // the rings of the picked nodes would hide the clusters
    view.setFixedSize(640, 480);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view) || !view.isValid())
        GTEST_SKIP() << "no OpenGL window (run under xvfb-run)";
    // The window takes its full size on the display before the frame is read back.
    QTest::qWait(300);
    view.renderImage();
    const QImage img = saveArtifact(view.renderImage(), "peninsula_kmeanspp");
    // Several colours of the ramp appear: one per cluster.
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            if (c.saturation() > 200) colours.insert(c.rgb() & 0xF0F0F0);
        }
    EXPECT_GE(colours.size(), 4u);
}
