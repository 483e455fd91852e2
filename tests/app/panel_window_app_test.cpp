// The control-panel window of the real program with the sample town loaded: at its default size every
// tab name and label can be read, and the mouse wheel over it scrolls the panel instead of moving the
// slider or combo box the cursor passes (the texture opacity, the node circle size, the edge-type rows
// made by the load). Needs an X display with OpenGL (xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "app/app_test_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "common/clipped_texts.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "edit_panel.h"
#include "graphics_view.h"
#include "opengl_draw.h"
#include "panel_page.h"
#include "scene.h"
#include "visual_panel.h"

namespace {

SuiteWindows& sharedWindow() {
    static SuiteWindows w;
    return w;
}

// The suite's windows, the view where it places itself, with the sample model loaded.
SuiteWindows& window() {
    SuiteWindows& w = sharedWindow();
    EXPECT_TRUE(w.show(QRect()));
    EXPECT_TRUE(w.hold(sampleModel()));
    return w;
}

// A wheel notch as the window system delivers it, at the widget's centre.
void wheel(QWidget* w, int delta) {
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(local, QPointF(w->mapToGlobal(local.toPoint())), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::sendEvent(w, &e);
}

class PanelWindowAppTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        sharedWindow().drop();
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
};

TEST_F(PanelWindowAppTest, AtItsDefaultSizeEveryTabNameAndLabelCanBeRead) {
    SuiteWindows& w = window();
    ControlPanelArea* area = w.windows->_controlpanelarea;
    ASSERT_TRUE(area->isVisible());
    EXPECT_EQ(area->height(), 930);
    ASSERT_FALSE(w.windows->_controlpanel->_editpanel->_edge_type_sliders.empty()) << "the load made the rows";
    const QStringList clipped = clippedTexts(area);
    EXPECT_TRUE(clipped.isEmpty()) << qPrintable(clipped.join("\n"));
    area->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/panel_window_default.png"));
}

TEST_F(PanelWindowAppTest, TheWheelScrollsThePanelAndLeavesTheControlsItPasses) {
    SuiteWindows& w = window();
    ControlPanelArea* area = w.windows->_controlpanelarea;
    ControlPanel* panels = w.windows->_controlpanel;
    QTabWidget* tabs = panels->_tab;
    VisualPanel* visual = panels->_visualpanel;
    EditPanel* edit = panels->_editpanel;
    const int shownTab = tabs->currentIndex();
    // A window low enough that the visual and edit tabs scroll.
    const QSize opened = area->size();
    panels->showPanel(edit);
    QApplication::processEvents();
    const int chrome = area->height() - panels->pageOf(edit)->viewport()->height();
    area->resize(area->width(), chrome + edit->sizeHint().height() * 2 / 3);
    QApplication::processEvents();
    area->activateWindow();
    QApplication::setActiveWindow(area);
    const double opacity = w.scene->_opengldraw->_opac_map;
    const double circles = w.scene->_opengldraw->_circle_scale;

    panels->showPanel(visual);
    QApplication::processEvents();
    // Each tab scrolls in a page of its own.
    QScrollBar* bar = panels->pageOf(visual)->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (QSlider* slider : {visual->_slider_3, visual->_slider_0}) {
        area->setFocus();
        const int value = slider->value();
        const int scrolled = bar->value();
        for (int i = 0; i < 3; ++i) wheel(slider, bar->value() == bar->maximum() ? 120 : -120);
        EXPECT_EQ(slider->value(), value);
        EXPECT_NE(bar->value(), scrolled);
    }
    EXPECT_EQ(w.scene->_opengldraw->_opac_map, opacity) << "the map stays";
    EXPECT_EQ(w.scene->_opengldraw->_circle_scale, circles) << "the discs stay";

    panels->showPanel(edit);
    QApplication::processEvents();
    bar = panels->pageOf(edit)->verticalScrollBar();
    QSlider* row = edit->_edge_type_sliders.front();
    const int weight = row->value();
    wheel(row, 120);
    wheel(row, -120);
    EXPECT_EQ(row->value(), weight);
    EXPECT_FALSE(row->hasFocus());
    // Clicked, the slider has the focus and takes the wheel.
    row->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    wheel(row, 120);
    EXPECT_NE(row->value(), weight);
    row->setValue(weight);

    // Over the tab names the wheel scrolls the shown tab too and leaves it shown.
    ASSERT_GT(bar->maximum(), 0);
    tabs->tabBar()->setFocus(Qt::OtherFocusReason);
    bar->setValue(0);
    wheel(tabs->tabBar(), -120);
    EXPECT_EQ(tabs->currentWidget(), panels->pageOf(edit));
    EXPECT_GT(bar->value(), 0);
    tabs->setCurrentIndex(shownTab);
    area->resize(opened);
}

}  // namespace
