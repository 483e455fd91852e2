// The control panel's tabs and the panel members the scene fills after each network generation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "area_panel.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "edit_panel.h"
#include "element_layer_panel.h"
#include "job_progress_row.h"
#include "panel_layout.h"
#include "panel_page.h"
#include "routing_panel.h"
#include "routing_setting_panel.h"
#include "window_geometry.h"

namespace {

TEST(ControlPanel, EightTabsInOrderTitledByTheirPanels) {
    ControlPanel panel(nullptr);
    panel.setupTabs();
    ASSERT_NE(panel._tab, nullptr);
    const QStringList expected{
        "visualize", "edit", "element layer(s)", "shortest path", "evaluation(total)", "evaluation(specify)",
        "Routing",   "area"};
    ASSERT_EQ(panel._tab->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(panel._tab->tabText(i), expected[i]);
        // Each page is a scroll area of its own that shows the panel.
        auto* page = qobject_cast<PanelPage*>(panel._tab->widget(i));
        ASSERT_NE(page, nullptr) << i;
        ASSERT_NE(page->widget(), nullptr) << i;
        EXPECT_EQ(page->widget()->windowTitle(), expected[i]);
        EXPECT_FALSE(page->widget()->isWindow()) << "a page, not a window";
        EXPECT_TRUE(page->isAncestorOf(page->widget()));
        EXPECT_EQ(page->parentWidget()->parentWidget(), panel._tab);
        EXPECT_EQ(panel.pageOf(page->widget()), page);
    }
    EXPECT_EQ(panel.pageOf(panel._editpanel), panel._tab->widget(1));
    EXPECT_EQ(panel.pageOf(panel._routingpanel), panel._tab->widget(6));
    EXPECT_EQ(panel.pageOf(panel._areapanel), panel._tab->widget(7));
    EXPECT_EQ(panel.pageOf(nullptr), nullptr);
    panel.showPanel(panel._routingpanel);
    EXPECT_EQ(panel._tab->currentIndex(), 6);
    EXPECT_TRUE(panel._tab->tabBar()->isMovable());
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Control Panel"));
}

// Every panel's string connections resolve: no failure is counted and Qt reports no missing slot or
// signal.
QStringList g_connect_warnings;
void recordConnectWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.contains("No such slot") || text.contains("No such signal")) g_connect_warnings << text;
}

TEST(ControlPanel, EveryPanelConnectionResolves) {
    g_connect_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordConnectWarnings);
    const int before = panelConnectFailures();
    ControlPanel panel(nullptr);
    panel.setupTabs();
    qInstallMessageHandler(previous);
    EXPECT_EQ(panelConnectFailures(), before);
    EXPECT_TRUE(g_connect_warnings.isEmpty()) << g_connect_warnings.join("\n").toStdString();
}

TEST(ControlPanelArea, InnerWidgetFollowsTheWidth) {
    auto* inner = new QWidget;
    inner->resize(300, 700);
    ControlPanelArea area(inner);
    area.setWidget(inner);
    area.resize(420, 500);
    area.show();
    QApplication::processEvents();
    // The panel takes the window's width (less the vertical scroll bar) and keeps its height.
    EXPECT_GE(inner->width(), area.viewport()->width());
    EXPECT_LE(inner->width(), 420);
    EXPECT_EQ(inner->height(), 700);
    area.resize(600, 500);
    QApplication::processEvents();
    EXPECT_GE(inner->width(), area.viewport()->width());
    EXPECT_EQ(inner->height(), 700);
    EXPECT_EQ(area.windowTitle(), QStringLiteral("Control Panel"));
}

// Rows added to the panel after it is shown (as the edit panel's edge-type rows after a load): the
// panel grows to what its widgets need instead of squashing them, and fills a taller window.
TEST(ControlPanelArea, InnerPanelFollowsTheWindowAndItsWidgets) {
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    for (int i = 0; i < 5; ++i) layout->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
    ControlPanelArea area(inner);
    area.setWidget(inner);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(300, 600);
    area.show();
    QApplication::processEvents();
    EXPECT_EQ(inner->height(), area.viewport()->height());  // fills the window
    EXPECT_EQ(inner->width(), area.viewport()->width());

    std::vector<QLabel*> rows;
    for (int i = 0; i < 80; ++i) {
        rows.push_back(new QLabel(QStringLiteral("edge_%1: 1").arg(i)));
        layout->addWidget(rows.back());
    }
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_GE(inner->height(), inner->sizeHint().height());
    EXPECT_GT(inner->height(), area.viewport()->height());
    for (const QLabel* row : rows) ASSERT_GE(row->height(), row->sizeHint().height()) << row->text().toStdString();
    EXPECT_GT(area.verticalScrollBar()->maximum(), 0);  // the rest is reached by scrolling
    EXPECT_EQ(inner->width(), area.viewport()->width());

    // A window taller than the rows need: the panel fills it.
    area.resize(300, inner->sizeHint().height() + 200);
    QApplication::processEvents();
    EXPECT_EQ(inner->height(), area.viewport()->height());
}

// The control-panel window as the scene makes it, with its progress row.
struct PanelWindow {
    ControlPanel* panel = new ControlPanel(nullptr);
    ControlPanelArea area{panel};
    JobProgressRow* row = nullptr;

    PanelWindow() {
        panel->setupTabs();
        area.setWidget(panel);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setMinimumWidth(panel->width());
        row = new JobProgressRow(nullptr, &area);
        area.setFooter(row);
    }
    PanelPage* page(int tab) const { return qobject_cast<PanelPage*>(panel->_tab->widget(tab)); }
};

// The rectangle of `w` in the window's coordinates.
QRect inWindow(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Each tab scrolls only as far as its own panel reaches: in a window where the shortest panel fits and
// the tallest does not, a panel that fits does not scroll and a longer one scrolls by what it needs
// beyond its page. The window itself never scrolls, and with any page scrolled to its end the tab
// names and the stop button stand in the window, outside the scrolled page.
TEST(ControlPanel, EachTabScrollsOnlyAsFarAsItsOwnPanel) {
    PanelWindow w;
    w.area.resize(w.panel->width(), 930);
    w.area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.area));
    QTabWidget* tabs = w.panel->_tab;
    QTabBar* names = tabs->tabBar();
    int shortest = INT_MAX, tallest = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        ASSERT_NE(w.page(i), nullptr);
        const QWidget* shown = w.page(i)->widget();
        const int needed = std::max(shown->sizeHint().height(), shown->minimumSizeHint().height());
        shortest = std::min(shortest, needed);
        tallest = std::max(tallest, needed);
    }
    ASSERT_LT(shortest + 40, tallest) << "the tabs differ in length";
    // Pages between the shortest and the tallest panel.
    const int chrome = w.area.height() - w.page(0)->viewport()->height();
    w.area.resize(w.area.width(), chrome + (shortest + tallest) / 2);
    QApplication::processEvents();

    int fits = 0, scrolls = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        PanelPage* page = w.page(i);
        QWidget* shown = page->widget();
        SCOPED_TRACE(qPrintable(tabs->tabText(i)));
        const int view = page->viewport()->height();
        // What its widgets need at their size.
        const int needed = std::max(shown->sizeHint().height(), shown->minimumSizeHint().height());
        QScrollBar* bar = page->verticalScrollBar();
        EXPECT_EQ(shown->height(), std::max(view, needed)) << "the panel's own height, not the tallest's";
        EXPECT_EQ(bar->maximum(), std::max(0, needed - view));
        fits += bar->maximum() == 0;
        scrolls += bar->maximum() > 0;
        EXPECT_EQ(shown->width(), page->viewport()->width());

        bar->setValue(bar->maximum());
        QApplication::processEvents();
        EXPECT_EQ(w.area.verticalScrollBar()->maximum(), 0) << "only the page scrolls";
        const QRect window = w.area.rect();
        EXPECT_TRUE(names->isVisible());
        EXPECT_FALSE(page->isAncestorOf(names));
        EXPECT_TRUE(window.contains(inWindow(names, &w.area)));
        for (int t = 0; t < tabs->count(); ++t) EXPECT_TRUE(names->rect().contains(names->tabRect(t))) << t;
        EXPECT_TRUE(w.row->_button_stop->isVisible());
        const QRect stop = inWindow(w.row->_button_stop, &w.area);
        EXPECT_TRUE(window.contains(stop));
        EXPECT_FALSE(stop.intersects(inWindow(w.area.viewport(), &w.area))) << "under the panel, not on it";
    }
    EXPECT_GE(fits, 1);
    EXPECT_GE(scrolls, 1);
}

// Placed as the scene places it, the window lies inside its screen's available area however tall it
// asks to be, and its stop button with it.
TEST(ControlPanelArea, IsPlacedInsideTheAvailableAreaOfItsScreen) {
    PanelWindow w;
    QScreen* screen = w.area.screen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    for (int asked : {available.height() / 2, available.height() + 330}) {
        SCOPED_TRACE(asked);
        w.area.placeOnScreen(QPoint(10, 10), QSize(w.panel->width(), asked));
        w.area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.area));
        QApplication::processEvents();
        const QRect frame = w.area.frameGeometry();
        const int framing = frame.height() - w.area.height();  // the window manager's title and borders
        EXPECT_TRUE(available.contains(frame));
        EXPECT_LE(frame.height(), available.height());
        EXPECT_EQ(frame.height(), std::min(asked + framing, available.height() - 2 * kPanelWindowMargin));
        const QRect stop(w.row->_button_stop->mapToGlobal(QPoint(0, 0)), w.row->_button_stop->size());
        EXPECT_TRUE(available.contains(stop));
    }
}

TEST(EditPanel, LoadSlidersAreSetWithoutRunningTheirSlots) {
    EditPanel panel(nullptr);
    QSignalSpy up(panel._slider_0, SIGNAL(valueChanged(int)));
    QSignalSpy down(panel._slider_1, SIGNAL(valueChanged(int)));
    panel.setLoadSliders(25, -13);
    EXPECT_EQ(up.count(), 0);
    EXPECT_EQ(down.count(), 0);
    EXPECT_EQ(panel._slider_0->value(), 25);
    EXPECT_EQ(panel._slider_1->value(), -13);
    EXPECT_EQ(panel._label_slider_0->text(), QStringLiteral("up load: 2.5"));
    EXPECT_EQ(panel._label_slider_1->text(), QStringLiteral("down load: -1.3"));
}

TEST(EditPanel, EdgeTypeRowsAreIndexedByTypeAndRebuiltFromRowTwelve) {
    EditPanel panel(nullptr);
    panel.clearEdgeTypeRows();
    EXPECT_EQ(panel._next_row, 12);
    panel.addEdgeTypeRow(0, 1.0);
    panel.addEdgeTypeRow(3, 0.5);
    panel.addEdgeTypeRow(4, 1.25);
    ASSERT_EQ(panel._edge_type_labels.size(), 5u);  // types 1 and 2 hold unshown empty labels
    EXPECT_EQ(panel._edge_type_labels[0]->text(), QStringLiteral("edge_0: 1"));
    EXPECT_EQ(panel._edge_type_labels[1]->text(), QString());
    EXPECT_EQ(panel._edge_type_labels[3]->text(), QStringLiteral("edge_3: 2"));
    EXPECT_EQ(panel._edge_type_labels[4]->text(), QStringLiteral("edge_4: off"));
    ASSERT_EQ(panel._edge_type_sliders.size(), 3u);
    EXPECT_EQ(panel._edge_type_sliders[0]->value(), 5);
    EXPECT_EQ(panel._edge_type_sliders[1]->value(), 10);
    EXPECT_EQ(panel._edge_type_sliders[2]->value(), 4);
    EXPECT_EQ(panel._edge_type_colorbars.size(), 3u);
    EXPECT_EQ(panel._next_row, 18);
    panel.clearEdgeTypeRows();
    EXPECT_TRUE(panel._edge_type_labels.empty());
    EXPECT_TRUE(panel._edge_type_sliders.empty());
    EXPECT_TRUE(panel._edge_type_colorbars.empty());
    EXPECT_EQ(panel._next_row, 12);
}

TEST(EditPanel, AHugeEdgeTypeIdFromALayerNameMakesNoPaddingLabels) {
    // A model layer "edge_100000" (or "edge_2000000000") names the type id.
    EditPanel panel(nullptr);
    panel.clearEdgeTypeRows();
    panel.addEdgeTypeRow(0, 1.0);
    panel.addEdgeTypeRow(100000, 1.0);
    ASSERT_EQ(panel._edge_type_labels.size(), 2u);
    EXPECT_EQ(panel._edge_type_labels[1]->text(), QStringLiteral("edge_100000: 1"));
    EXPECT_EQ(panel._edge_type_sliders.size(), 2u);
}

TEST(ElementLayerPanel, RefreshAndTwoListingsLeaveOneEmptyItemAndEachLayerOnce) {
    ElementLayerPanel panel(nullptr, nullptr);
    QSignalSpy changed(panel._cbbox_0, SIGNAL(currentIndexChanged(int)));
    for (int load = 0; load < 2; ++load) {
        panel.refresh();
        for (QComboBox* c : {panel._cbbox_0, panel._cbbox_1, panel._cbbox_2}) {
            EXPECT_EQ(c->count(), 1);
            EXPECT_EQ(c->itemText(0), QString());
        }
        panel.setLayerNames({"shops", "schools"});
        for (QComboBox* c : {panel._cbbox_0, panel._cbbox_1}) {
            ASSERT_EQ(c->count(), 3);
            EXPECT_EQ(c->itemText(0), QString());
            EXPECT_EQ(c->itemText(1), QStringLiteral("shops"));
            EXPECT_EQ(c->itemText(2), QStringLiteral("schools"));
        }
        EXPECT_EQ(panel._cbbox_2->count(), 1);
    }
    EXPECT_EQ(changed.count(), 0) << "no slot runs while the lists change";
}

TEST(RoutingSettingPanel, ItemsAreListedInEveryItemComboAndClearedToOneEmptyItem) {
    RoutingSettingPanel panel(nullptr);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Reciever Setting"));
    ASSERT_EQ(panel._cbbox_0->count(), 18);
    EXPECT_EQ(panel._cbbox_0->itemText(0), QStringLiteral("free"));
    EXPECT_EQ(panel._cbbox_0->itemText(1), QStringLiteral("10:30"));
    EXPECT_EQ(panel._cbbox_0->itemText(17), QStringLiteral("18:30"));
    ASSERT_EQ(panel._item_combos.size(), 9u);
    panel.clearItems();
    panel.addItem(QStringLiteral("bread"), nullptr);
    panel.addItem(QString(), nullptr);
    for (QComboBox* c : panel._item_combos) {
        ASSERT_EQ(c->count(), 2);
        EXPECT_EQ(c->itemText(1), QStringLiteral("bread"));
    }
    panel.clearItems();
    for (QComboBox* c : panel._item_combos) EXPECT_EQ(c->count(), 1);
    EXPECT_TRUE(panel._item_suppliers.empty());
}

}  // namespace
