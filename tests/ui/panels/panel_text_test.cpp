// The control-panel window at its default size, made as the scene makes it: every tab name and every
// label, button, check box and group title of every tab can be read in full.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "common/clipped_texts.h"
#include "control_panel.h"
#include "control_panel_area.h"

namespace {

TEST(PanelText, EveryTabNameAndLabelCanBeReadAtTheDefaultSize) {
    auto* panel = new ControlPanel(nullptr);
    panel->setupTabs();
    // As the scene makes the window.
    ControlPanelArea area(panel);
    area.setWidget(panel);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(panel->width(), 930);
    area.setMinimumWidth(panel->width());
    area.move(10, 10);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QApplication::processEvents();

    const QStringList clipped = clippedTexts(&area);
    EXPECT_TRUE(clipped.isEmpty()) << qPrintable(clipped.join("\n"));
    // The eight tabs are all in sight, none behind scroll buttons.
    QTabBar* bar = panel->_tab->tabBar();
    for (int i = 0; i < panel->_tab->count(); ++i) EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << i;
}

// The measure finds what it is for: a plain scroll area narrower than the panel hides texts.
TEST(PanelText, ANarrowScrollAreaHidesTexts) {
    auto* panel = new ControlPanel(nullptr);
    panel->setupTabs();
    QScrollArea area;
    area.setWidget(panel);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(300, 600);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const QStringList clipped = clippedTexts(&area);
    EXPECT_FALSE(clipped.isEmpty());
    EXPECT_TRUE(clipped.join("\n").contains("lies beyond the visible width"))
        << qPrintable(clipped.join("\n"));
}

}  // namespace
