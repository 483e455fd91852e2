// A network saved after closeness and dropped on the real window comes back with the same values
// and the same picture. Needs an X display with OpenGL (xvfb-run) and ../shared/data; skipped
// without them.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "city.h"
#include "eval_mode.h"
#include "evaluation_slot.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "scene.h"

namespace {

// Pixels of each heat colour band, the network's own colours.
std::array<int, 3> heatPixels(const QImage& image) {
    std::array<int, 3> c{{0, 0, 0}};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.red() > 180 && p.blue() < 120 && p.red() - p.blue() > 100) ++c[0];
            if (p.green() > 180 && p.red() < 120 && p.blue() < 120) ++c[1];
            if (p.blue() > 160 && p.red() < 120 && p.blue() - p.red() > 80) ++c[2];
        }
    }
    return c;
}

using NetworkFileAppGlTest = AppWindowTest;

TEST_F(NetworkFileAppGlTest, ASavedClosenessNetworkDroppedOnTheWindowLooksTheSame) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    ASSERT_TRUE(open(model));
    city->requestJob(mode_minisum_to_go);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    ASSERT_TRUE(city->_isEvaluated[evaluated_minisum_to_go]);
    std::vector<double> values, slotValues;
    for (const Node* n : city->_cnetwork._nodes) {
        values.push_back(n->_value);
        slotValues.push_back(n->_evaluations[eval_minisum_to_go]);
    }
    // Edges coloured by the measure, so that the picture shows the values.
    scene->_opengldraw->_edge_color_mode = 1;
    QElapsedTimer clock;
    clock.start();
    while (scene->_toast_alpha > 0 && clock.elapsed() < 10000) QTest::qWait(30);
    // Each picture is the second frame of the still view: the first one after a job may be laid
    // from the picture kept of the frame before it, whose lines are sampled apart from the played
    // list (the edges of the lines differ by a shade), and the two pictures are compared alike.
    grab(scene, view);
    const QImage before = grab(scene, view);
    before.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/network_file_sf_before.png"));

    QTemporaryDir dir;
    const QString saved = dir.filePath("sf_closeness.ntwk2");
    city->saveNetwork(saved);
    ASSERT_TRUE(QFileInfo::exists(saved)) << qPrintable(city->_status_text.get());

    ASSERT_TRUE(scene->dropUrls({QUrl::fromLocalFile(saved)}));
    ASSERT_TRUE(waitForJob(scene, saved, 300000));
    ASSERT_TRUE(city->_isLoaded);
    ASSERT_TRUE(city->_isEvaluated[evaluated_minisum_to_go]) << "the saved flags come back";
    const auto generation = city->jobGeneration();
    city->requestJob(mode_minisum_to_go);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    EXPECT_EQ(city->jobGeneration(), generation + 1);

    ASSERT_EQ(city->_cnetwork._nodes.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(city->_cnetwork._nodes[i]->_evaluations[eval_minisum_to_go], slotValues[i]) << i;
        ASSERT_EQ(city->_cnetwork._nodes[i]->_value, values[i]) << i;
    }
    // The load's message stands on a background over the map while it fades: compare the map alone.
    QElapsedTimer fade;
    fade.start();
    while (scene->_toast_alpha > 0 && fade.elapsed() < 10000) QTest::qWait(30);
    grab(scene, view);
    const QImage after = grab(scene, view);
    after.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/network_file_sf_after.png"));
    scene->_opengldraw->_edge_color_mode = 0;
    // The same colours in the same amounts (the status line differs).
    const auto a = heatPixels(before), b = heatPixels(after);
    for (int i : {0, 2}) {
        EXPECT_GT(a[i], 500) << i;
        EXPECT_NEAR(b[i], a[i], a[i] * 0.03 + 20) << i;
    }
}

}  // namespace
