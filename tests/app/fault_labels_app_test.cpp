// End to end on the real window: the San Francisco model (fragmented into groups, like every real
// model) at the fitted view shows its fault labels apart from each other and counts the ones left
// out; zooming in with the wheel shows a larger share of them; the node-label check box of the
// visual panel switches every node label off and on. The labels are those the overlay draws from
// the node positions the real drawing projected. Needs an X display with OpenGL (xvfb-run) and
// ../shared/data; skipped without them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "overlay_painter.h"
#include "scene.h"
#include "visual_panel.h"

namespace {

// The node labels of the overlay as the scene draws them now, painted onto an image of the window.
OverlayOutput nodeLabels(Scene* scene) {
    City* city = app()._city;
    const QRectF rect = scene->sceneRect();
    QMutexLocker lock(&city->_mutex);
    NodeLabelFlags::Key key;
    key.firstNode = city->_cnetwork._nodes.front();
    key.nodeCount = city->_cnetwork._nodes.size();
    key.edgeCount = city->_cnetwork._edges.size();
    key.drawVersion = city->drawVersion();
    key.jobGeneration = city->jobGeneration();
    scene->_label_flags.update(city->_cnetwork._nodes, key);
    OverlayInput in;
    in.w = rect.width();
    in.h = rect.height();
    in.rect = rect;
    in.dataFont = scene->_data_font;
    in.labelFont = scene->_label_font;
    in.messageFont = scene->_message_font;
    in.labelMode = scene->_opengldraw->_label_mode;
    in.nodes = &city->_cnetwork._nodes;
    in.flags = &scene->_label_flags;
    in.networkValid = city->_network_valid;
    in.pixelsPer100 = scene->_opengldraw->_pixels_per_100;
    QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    return paintOverlay(p, in);
}

void expectApart(const std::vector<QRect>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            ASSERT_FALSE(boxes[i].intersects(boxes[j])) << i << " " << j;
}

double drawnShare(const OverlayOutput& out) {
    const double all = double(out.labelBoxes.size()) + out.labelsHidden;
    return all > 0 ? out.labelBoxes.size() / all : 1.0;
}

using FaultLabelsEndToEndGlTest = AppWindowTest;

TEST_F(FaultLabelsEndToEndGlTest, TheSanFranciscoFaultsAreLabelledApartCountedAndSwitchedByTheCheckBox) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    ASSERT_TRUE(open(model, QRect(0, 0, 1164, 800)));
    grab(scene, view);  // the fitted view, its nodes projected

    // The fitted view: a pile of faults, drawn apart; the rest counted.
    const OverlayOutput fitted = nodeLabels(scene);
    ASSERT_FALSE(city->_network_valid);
    EXPECT_GT(scene->_label_flags.outsideGroupCount(), 1);
    EXPECT_GT(fitted.labelBoxes.size(), 10u);
    EXPECT_GT(fitted.labelsHidden, 0);
    expectApart(fitted.labelBoxes);
    EXPECT_EQ(fitted.faultCounts,
              faultCountsText(scene->_label_flags.outsideNodeCount(), scene->_label_flags.outsideGroupCount(),
                              scene->_label_flags.deadEndCount(), fitted.labelsHidden));

    // Zoomed in with the wheel: the labels in sight are spread wider, a larger share of them fits.
    QWidget* vp = view->viewport();
    const QPointF centre(vp->width() / 2.0, vp->height() / 2.0);
    for (int i = 0; i < 25; ++i) {
        QWheelEvent wheel(centre, vp->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &wheel);
    }
    grab(scene, view);
    const OverlayOutput zoomed = nodeLabels(scene);
    expectApart(zoomed.labelBoxes);
    EXPECT_GT(drawnShare(zoomed), drawnShare(fitted));
    EXPECT_LT(zoomed.labelsHidden, fitted.labelsHidden);

    // The check box of the visual panel switches them all off, and on again.
    QCheckBox* labels = windows->_controlpanel->_visualpanel->_check_17;
    ASSERT_TRUE(labels->isChecked());
    labels->click();
    grab(scene, view);
    const OverlayOutput off = nodeLabels(scene);
    EXPECT_TRUE(off.labelBoxes.empty());
    EXPECT_EQ(off.labelsHidden, 0);
    EXPECT_TRUE(off.faultCounts.isEmpty());
    labels->click();
    grab(scene, view);
    EXPECT_EQ(nodeLabels(scene).labelBoxes.size(), zoomed.labelBoxes.size());
}

}  // namespace
