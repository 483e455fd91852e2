// The control-panel window of the real program fits its screen: it is never taller than the screen
// offers, and whichever tab is scrolled to its end, the eight tab names and the progress row with its
// stop button stay in sight, outside the scrolled page, while each page scrolls only as far as its own
// panel reaches. Tried on the test's own screen and on screens of 1280 x 800 and 1366 x 768 (X servers
// of their own). Needs an X display with OpenGL (xvfb-run); the small screens need Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "app/app_test_util.h"
#include "app/own_x_server.h"
#include "app_window.h"
#include "app_windows.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "graphics_view.h"
#include "job_progress_row.h"
#include "panel_page.h"
#include "scene.h"
#include "window_geometry.h"

namespace {

// The rectangle of `w` on the desktop.
QRect onDesktop(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

using PanelFitGlTest = AppWindowTest;

TEST_F(PanelFitGlTest, TheWindowFitsItsScreenWithTabNamesAndStopInSight) {
    // Loaded, the edit tab has its edge-type rows.
    ASSERT_TRUE(open(sampleModel(), QRect(), 120000));

    ControlPanelArea* area = windows->_controlpanelarea;
    ControlPanel* panels = windows->_controlpanel;
    ASSERT_TRUE(area->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area));
    auto* row = area->findChild<JobProgressRow*>();
    ASSERT_NE(row, nullptr);
    QScreen* screen = area->screen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    std::printf("control panel %dx%d on a %dx%d screen\n", area->width(), area->height(),
                screen->size().width(), screen->size().height());

    // Never taller than the screen offers, and on it.
    const QRect frame = area->frameGeometry();
    const int framing = frame.height() - area->height();  // a window manager's title and borders
    EXPECT_LE(frame.height(), available.height());
    EXPECT_TRUE(available.contains(frame));
    EXPECT_EQ(frame.height(), std::min(930 + framing, available.height() - 2 * kPanelWindowMargin));
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "the window itself does not scroll";

    QTabWidget* tabs = panels->_tab;
    QTabBar* names = tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(qPrintable(tabs->tabText(i)));
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        auto* page = qobject_cast<PanelPage*>(tabs->widget(i));
        ASSERT_NE(page, nullptr);
        QScrollBar* bar = page->verticalScrollBar();
        const QWidget* shown = page->widget();
        const int needed = std::max(shown->sizeHint().height(), shown->minimumSizeHint().height());
        EXPECT_EQ(bar->maximum(), std::max(0, needed - page->viewport()->height()));
        bar->setValue(bar->maximum());
        QApplication::processEvents();

        const QRect window = onDesktop(area);
        for (const QWidget* kept :
             {static_cast<const QWidget*>(names), static_cast<const QWidget*>(row->_button_stop),
              static_cast<const QWidget*>(row->_bar)}) {
            EXPECT_TRUE(kept->isVisible()) << kept->metaObject()->className();
            EXPECT_FALSE(page->isAncestorOf(kept)) << kept->metaObject()->className();
            EXPECT_TRUE(window.contains(onDesktop(kept))) << kept->metaObject()->className();
            EXPECT_TRUE(available.contains(onDesktop(kept))) << kept->metaObject()->className();
        }
        for (int t = 0; t < tabs->count(); ++t) EXPECT_TRUE(names->rect().contains(names->tabRect(t))) << t;
        EXPECT_FALSE(onDesktop(row->_button_stop).intersects(onDesktop(page)));
        bar->setValue(0);
    }
    tabs->setCurrentIndex(0);
}

// The same on the desktops that are smaller than the panel window's 930 pixels and its frame.
TEST_F(PanelFitGlTest, OnScreensOf1280x800And1366x768) {
    for (const char* size : {"1280x800", "1366x768"}) {
        SCOPED_TRACE(size);
        const OwnXServerRun run = runOnOwnXServer(
            QString::fromLatin1(size),
            QStringLiteral("PanelFitGlTest.TheWindowFitsItsScreenWithTabNamesAndStopInSight"));
        if (!run.started) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(run.finished) << run.errors.constData();
        EXPECT_EQ(run.exitCode, 0) << run.output.constData() << run.errors.constData();
        EXPECT_TRUE(run.output.contains(QByteArray(" on a ") + size + " screen")) << run.output.constData();
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.constData();
    }
}

}  // namespace
