// End to end on the real window: the San Francisco model dropped on the view, mini-sum closeness
// started from the "evaluation(total)" tab, and the picture and status text of the measure. Needs an
// X display with OpenGL (xvfb-run) and ../shared/data; skipped without them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <set>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "eval_mode.h"
#include "evaluation_panel.h"
#include "graphics_view.h"
#include "opengl_draw.h"
#include "scene.h"
#include "visual_panel.h"

namespace {

struct Colours {
    int warm = 0;      // red, orange and yellow of the heat colours
    int cool = 0;      // blue and cyan
    int labelRed = 0;  // the pure red of warning labels
};

Colours countColours(const QImage& image) {
    Colours c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            const int r = p.red(), g = p.green(), b = p.blue();
            if (r > 200 && g < 40 && b < 40) ++c.labelRed;
            if (r > 180 && b < 120 && r - b > 100) ++c.warm;
            if (b > 160 && r < 120 && b - r > 80) ++c.cool;
        }
    }
    return c;
}

using PanelEndToEndGlTest = AppWindowTest;

TEST_F(PanelEndToEndGlTest, MiniSumClosenessFromTheEvaluationPanelColoursTheSanFranciscoModel) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    ASSERT_TRUE(open(model));
    ASSERT_GT(city->_cnetwork._nodes.size(), 1000u);

    // The user's way: the "evaluation(total)" tab, then "mini-sum to go".
    ControlPanel* panels = windows->_controlpanel;
    panels->showPanel(panels->_evaluationpanel);
    QPushButton* button = panels->_evaluationpanel->_eval_buttons[2];
    ASSERT_EQ(button->text(), QStringLiteral("mini-sum to go"));
    ASSERT_TRUE(button->isVisible());
    const auto generation = city->jobGeneration();
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(city->jobGeneration() > generation || city->isRunning(), true);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    EXPECT_EQ(city->jobGeneration(), generation + 1) << "exactly one job";
    EXPECT_EQ(city->_eval_mode, mode_minisum_to_go);
    EXPECT_TRUE(city->_isEvaluated[evaluated_minisum_to_go]);
    const QString status = city->_status_text.get();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Closeness Centrality(to go) "))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral(" km)"))) << status.toStdString();

    // The nodes carry the measure: many distinct display values between 0 and 1.
    std::set<int> buckets;
    for (const Node* n : city->_cnetwork._nodes)
        if (n->_active && n->_value >= 0.0 && n->_value <= 1.0) buckets.insert(int(n->_value * 20));
    EXPECT_GE(buckets.size(), 5u);

    const QImage plain = grab(scene, view);
    plain.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/panel_minisum_sf.png"));

    // Through the visual panel: edges coloured by the evaluation, the red labels of the fragmented
    // model hidden.
    VisualPanel* visual = panels->_visualpanel;
    visual->_cbbox_0->setCurrentIndex(3);
    visual->_check_17->setChecked(false);
    EXPECT_EQ(scene->_opengldraw->_edge_color_mode, 1);
    EXPECT_EQ(scene->_opengldraw->_label_mode, 1);
    const QImage coloured = grab(scene, view);
    coloured.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/panel_minisum_sf_edges.png"));
    const Colours before = countColours(plain);
    const Colours after = countColours(coloured);
    // Closeness corrected for the model's fragments: the main network spreads over the heat colours,
    // its centre warm and its edges cool.
    EXPECT_GT(after.warm, 500) << after.warm;
    EXPECT_GT(after.cool, 500) << after.cool;
    EXPECT_LT(after.labelRed, before.labelRed) << "the red labels are hidden";

    // Degree from the same tab spreads over the whole scale: warm and cool edges.
    QPushButton* degree = panels->_evaluationpanel->_eval_buttons[0];
    QTest::mousePress(degree, Qt::LeftButton);
    QTest::mouseRelease(degree, Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    EXPECT_EQ(city->_eval_mode, mode_degree);
    EXPECT_TRUE(city->_status_text.get().startsWith(QStringLiteral("Degree Centrality ")));
    const QImage degrees = grab(scene, view);
    degrees.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/panel_degree_sf_edges.png"));
    const Colours spread = countColours(degrees);
    EXPECT_GT(spread.warm, 500);
    EXPECT_GT(spread.cool, 500);
    visual->_cbbox_0->setCurrentIndex(1);
    visual->_check_17->setChecked(true);
}

}  // namespace
