// End to end on the real window, from the "evaluation(specify)" tab: on the San Francisco model two
// nodes picked with "set nodes(unsolved)" and the range slider, then "unsolved nodes"; on the sample
// town "parking capacity". The values are drawn and the pictures saved. Needs an X display with
// OpenGL (xvfb-run); the San Francisco test also needs ../shared/data.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineF>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <map>
#include <set>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "color_legend.h"
#include "control_panel.h"
#include "eval_mode.h"
#include "evaluation_panel2.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "scene.h"
#include "selection_mode.h"
#include "visual_panel.h"

namespace {

void press(QPushButton* button) {
    ASSERT_TRUE(button->isVisible()) << button->text().toStdString();
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

void clickNode(GraphicsView* view, const Node* n) {
    const QPointF p(n->_screen_pos[0] + 2, n->_screen_pos[1] + 1);
    mouse(view, QEvent::MouseMove, p, Qt::NoButton);
    mouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, p, Qt::LeftButton);
}

struct Colours {
    int red = 0;   // value 1 and up
    int blue = 0;  // value 0
    int black = 0;
};

Colours countColours(const QImage& image, const QRect& area) {
    Colours c;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.red() > 180 && p.green() < 90 && p.blue() < 90) ++c.red;
            if (p.blue() > 160 && p.red() < 90 && p.green() < 120) ++c.blue;
            if (p.red() < 40 && p.green() < 40 && p.blue() < 40) ++c.black;
        }
    return c;
}

using UnsolvedNodesEndToEndGlTest = AppWindowTest;

TEST_F(UnsolvedNodesEndToEndGlTest, TwoPickedNodesOfTheSanFranciscoModelGiveTheirUnsolvedNodes) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";
    onClose([] { app()._city->_network_pickups.clear(); });
    ASSERT_TRUE(open(model));
    ASSERT_GT(city->_cnetwork._nodes.size(), 1000u);
    ASSERT_TRUE(stillFrame(scene));  // every node where the still picture shows it

    ControlPanel* panels = windows->_controlpanel;
    EvaluationPanel2* eval2 = panels->_evaluationpanel2;
    panels->showPanel(eval2);
    panels->_visualpanel->_check_17->setChecked(false);  // the red labels of the fragmented model

    // "set nodes(unsolved)", a range of 300 m on the slider, two clicks in the view.
    press(eval2->_button_0);
    EXPECT_EQ(scene->_sel_mode, sel_mode_mark_within);
    eval2->_slider_0->setFocus();
    for (int i = 0; i < 30; ++i) QTest::keyClick(eval2->_slider_0, Qt::Key_Right);
    EXPECT_EQ(eval2->_label_slider_0->text(), QStringLiteral("300 m"));
    EXPECT_EQ(city->_unsolved_range, 300.0);
    // Two nodes well apart, so that their routes to most nodes differ near them and coincide beyond.
    // Both in the largest group: a node of a small group shares no route with the other.
    std::map<int, int> groupSize;
    for (const Node* n : city->_cnetwork._nodes) ++groupSize[n->_group];
    const int mainGroup = std::max_element(groupSize.begin(), groupSize.end(), [](const auto& x, const auto& y) {
                              return x.second < y.second;
                          })->first;
    std::vector<Node*> spread;
    for (Node* n : spreadNodes(scene, 40, 120))
        if (n->_group == mainGroup && spread.size() < 12) spread.push_back(n);
    ASSERT_GE(spread.size(), 2u);
    auto apart = [](const Node* p, const Node* q) {
        return QLineF(p->_screen_pos[0], p->_screen_pos[1], q->_screen_pos[0], q->_screen_pos[1]).length();
    };
    Node* a = spread.front();
    Node* b = spread.back();
    for (Node* n : spread)
        if (apart(a, n) > apart(a, b)) b = n;
    // A click starts the node animation: the next click waits for the still picture.
    clickNode(view, a);
    ASSERT_TRUE(stillFrame(scene));
    clickNode(view, b);
    ASSERT_EQ(city->_network_pickups, (std::set<Node*, NodeOrder>{a, b}));
    // The marking: the picked nodes and their neighbourhood within 300 m at -0.3, the rest at 1.
    EXPECT_EQ(a->_value, -0.3);
    int within = 0;
    for (const Node* n : city->_cnetwork._nodes) within += n->_value == -0.3;
    EXPECT_GT(within, 2);
    EXPECT_LT(within, int(city->_cnetwork._nodes.size()) / 2);
    EXPECT_TRUE(grab(scene, view).save(QStringLiteral(ORLAQUIN_BINARY_DIR "/unsolved_marked_sf.png")));

    // "unsolved nodes": one job; every node 1 (both routes largely shared) or -0.3.
    const auto generation = city->jobGeneration();
    press(eval2->_button_1);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    EXPECT_EQ(city->jobGeneration(), generation + 1) << "exactly one job";
    EXPECT_EQ(city->_eval_mode, mode_unsolved_nodes);
    EXPECT_EQ(city->_status_text.get(), QStringLiteral("found unsolved nodes"));
    int unsolved = 0, solved = 0;
    for (const Node* n : city->_cnetwork._nodes) {
        EXPECT_TRUE(n->_value == 1.0 || n->_value == -0.3) << n->_value;
        unsolved += n->_value == 1.0;
        solved += n->_value == -0.3;
    }
    EXPECT_GT(unsolved, 10);
    EXPECT_GT(solved, 10);
    EXPECT_EQ(a->_value, -0.3) << "a picked node's own route is empty";

    // Drawn: the unsolved nodes red, the others black, edges in the node colours.
    const QImage picture = grab(scene, view);
    EXPECT_TRUE(picture.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/unsolved_sf.png")));
    const Colours c = countColours(picture, picture.rect());
    EXPECT_GT(c.red, 200);
    EXPECT_GT(c.black, 200);
    panels->_visualpanel->_cbbox_0->setCurrentIndex(1);
    panels->_visualpanel->_check_17->setChecked(true);
    scene->_sel_mode = sel_mode_none;
}

using ParkingCapacityEndToEndGlTest = AppWindowTest;

TEST_F(ParkingCapacityEndToEndGlTest, TheSampleTownsParkingCapacityFromTheSpecifyPanel) {
    const QString model = sampleModel();
    onClose([] { app()._city->_network_pickups.clear(); });
    ASSERT_TRUE(open(model));
    ASSERT_GT(city->_cnetwork._nodes.size(), 10u);
    int parkingLayer = -1;
    for (int i = 0; i < city->_generatrixpoints.size(); ++i)
        if (city->_generatrixpoints[i].name == QLatin1String("parking")) parkingLayer = i;
    ASSERT_GE(parkingLayer, 0);
    ASSERT_GE(city->_generatrixpoints[parkingLayer].elements.size(), 2);

    ControlPanel* panels = windows->_controlpanel;
    EvaluationPanel2* eval2 = panels->_evaluationpanel2;
    panels->showPanel(eval2);
    const auto generation = city->jobGeneration();
    press(eval2->_button_16);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    EXPECT_EQ(city->jobGeneration(), generation + 1) << "exactly one job";
    EXPECT_EQ(city->_eval_mode, mode_parking_capacity);
    EXPECT_EQ(city->_element_layer_id, parkingLayer);
    // The status holds the smallest and largest capacity; every value lies between 0 and 1, both ends
    // taken.
    const QStringList range = city->_status_text.get().split(QStringLiteral(" ~ "));
    ASSERT_EQ(range.size(), 2) << city->_status_text.get().toStdString();
    bool okLow = false, okHigh = false;
    EXPECT_LT(range[0].toDouble(&okLow), range[1].toDouble(&okHigh));
    EXPECT_TRUE(okLow && okHigh);
    double lo = 2.0, hi = -1.0;
    for (const Node* n : city->_cnetwork._nodes) {
        EXPECT_GE(n->_value, 0.0);
        EXPECT_LE(n->_value, 1.0);
        lo = std::min(lo, n->_value);
        hi = std::max(hi, n->_value);
    }
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);

    // Drawn in the heat colours, the edges too ("edge color": "evaluation"), with the legend of the
    // measure.
    panels->_visualpanel->_cbbox_0->setCurrentIndex(3);
    const QImage picture = grab(scene, view);
    panels->_visualpanel->_cbbox_0->setCurrentIndex(1);
    EXPECT_TRUE(picture.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/parking_sample_town.png")));
    ColorLegend expected;
    expected.title = QStringLiteral("parking capacity");
    expected.low = QString::number(range[0].toDouble(), 'g', 6);
    expected.high = QString::number(range[1].toDouble(), 'g', 6);
    const LegendPlace place = legendPlaces({expected}, picture.width(), scene->_data_font)[0];
    const QColor low = picture.pixelColor(place.bar.left() + 1, place.bar.center().y());
    const QColor high = picture.pixelColor(place.bar.right() - 1, place.bar.center().y());
    EXPECT_TRUE(low.blue() > 220 && low.red() < 40 && low.green() < 60) << low.name().toStdString();
    EXPECT_TRUE(high.red() > 220 && high.green() < 60 && high.blue() < 40) << high.name().toStdString();
    // Outside the legend: the ramp's cool end on most streets, its warm end by the best placed node.
    int warm = 0, cool = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (place.box.contains(x, y)) continue;
            const QColor p = picture.pixelColor(x, y);
            if (p.red() > 150 && p.blue() < 100 && p.red() - p.blue() > 80 && p.green() < 150) ++warm;
            if (p.blue() > 150 && p.red() < 100) ++cool;
        }
    EXPECT_GT(warm, 3);
    EXPECT_GT(cool, 200);
}

}  // namespace
