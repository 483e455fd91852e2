// Drawing settings that would hide what the view draws (a NaN or huge node circle scale, a NaN map
// opacity) are replaced when the drawing widget reads them, with one message naming each setting; the
// nodes are then drawn. Needs an OpenGL window (run under xvfb-run).
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "city.h"
#include "city/settings_test_util.h"
#include "draw_fixture.h"
#include "message_sink.h"
#include "node.h"
#include "setting_checks.h"
#include "settings_store.h"

namespace {

TEST(DrawingSettingsGlTest, SettingsThatHideTheDrawingAreReplacedAndNamed) {
    SettingsFixture fx;
    forgetReportedSettings();
    ASSERT_TRUE(fx.evaluate("circle_scale = NaN; size_max_circle = 1e308; deform_speed = -1; opac_map = 7;"));
    clearRecordedMessages();
    City city;
    auto view = std::make_unique<DrawHarness>(&city);
    EXPECT_EQ(view->_circle_scale, 1.0);
    EXPECT_EQ(view->_size_max_circle, 3.0);
    EXPECT_EQ(view->_deform_speed, 0.1);
    EXPECT_EQ(view->_opac_map, 0.7);
    QStringList named;
    for (const Message& m : recordedMessages()) {
        EXPECT_EQ(m.level, MessageLevel::Warning);
        EXPECT_TRUE(m.text.startsWith("The setting " + m.title + " = ")) << qPrintable(m.text);
        named << m.title;
    }
    EXPECT_EQ(named, (QStringList{"circle_scale", "size_max_circle", "deform_speed", "opac_map"}));

    // One node in the middle of a 200 x 200 view: its disc is drawn.
    view->setFrame(gmtl::AABoxd(Point3d(0, -1, 0), Point3d(200, 1, 200)));
    Node* n = new Node(0, Point3d(100, 0, 100), 0);
    n->_draw_pos = n->_pos;
    n->_value = 0.5;
    city._cnetwork._nodes.push_back(n);
    city._sorted_nodes.push_back(n);
    if (!showDrawing(*view, 200, 200)) GTEST_SKIP() << "no OpenGL window (run under xvfb-run)";
    const QImage image = view->renderImage();
    EXPECT_NE(image.pixelColor(100, 100), QColor(255, 255, 255)) << "the node's disc";
}

}  // namespace
