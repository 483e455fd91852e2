// The mouse wheel over the control-panel window: a slider, spin box or combo box that the cursor
// passes over keeps its value and the panel scrolls; only a control with the keyboard focus takes the
// wheel. Every such control of every tab is tried with wheel events as the window system delivers them.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "control_panel.h"
#include "control_panel_area.h"
#include "wheel_guard.h"

namespace {

// A wheel notch at the widget's centre, marked as coming from the window system (so that it gives
// focus by the focus policy and travels up to the parents as a real one does).
void wheel(QWidget* w, int delta) {
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(local, QPointF(w->mapToGlobal(local.toPoint())), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::sendEvent(w, &e);
}

// The control's value: a slider's or spin box's value, a combo box's index.
int valueOf(QWidget* w) {
    if (auto* s = qobject_cast<QAbstractSlider*>(w)) return s->value();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
    if (auto* b = qobject_cast<QAbstractSpinBox*>(w)) return b->text().toInt();
    return 0;
}

// A notch that can move the control: downwards (the next item, a smaller value) unless it is
// already at that end.
int movingDelta(QWidget* w) {
    if (auto* s = qobject_cast<QAbstractSlider*>(w)) return s->value() == s->minimum() ? 120 : -120;
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex() + 1 < c->count() ? -120 : 120;
    return 120;
}

bool canMove(QWidget* w) {
    if (auto* s = qobject_cast<QAbstractSlider*>(w)) return s->minimum() < s->maximum();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->count() > 1;
    return true;
}

TEST(WheelGuard, OnlyAFocusedControlTakesTheWheelElseThePanelScrolls) {
    auto* panel = new ControlPanel(nullptr);
    panel->setupTabs();
    ControlPanelArea area(panel);
    area.setWidget(panel);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(panel->width() + 30, 300);  // short, so that most tabs scroll
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QApplication::setActiveWindow(&area);
    ASSERT_EQ(QApplication::activeWindow(), &area);

    int tried = 0, onScrolling = 0, scrolled = 0, taken = 0;
    for (int tab = 0; tab < panel->_tab->count(); ++tab) {
        panel->_tab->setCurrentIndex(tab);
        QApplication::processEvents();
        const QString name = panel->_tab->tabText(tab);
        // Each tab scrolls in a page of its own.
        auto* page = qobject_cast<QScrollArea*>(panel->_tab->widget(tab));
        ASSERT_NE(page, nullptr);
        QScrollBar* bar = page->verticalScrollBar();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!WheelGuard::guards(w) || !w->isVisibleTo(&area)) continue;
            SCOPED_TRACE(qPrintable(name + " / " + w->objectName() + " " + w->metaObject()->className()));
            ++tried;
            EXPECT_NE(w->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "the wheel gives no focus";
            area.setFocus();
            page->ensureWidgetVisible(w);
            QApplication::processEvents();
            const int before = valueOf(w);
            const int barBefore = bar->value();
            wheel(w, bar->value() == bar->maximum() ? 120 : -120);
            EXPECT_EQ(valueOf(w), before) << "an unfocused control keeps its value";
            EXPECT_FALSE(w->hasFocus());
            if (bar->maximum() > 0) {
                ++onScrolling;
                EXPECT_NE(bar->value(), barBefore) << "the panel scrolls instead";
                scrolled += bar->value() != barBefore;
            } else {
                EXPECT_EQ(area.verticalScrollBar()->value(), 0) << "a tab that fits does not scroll";
            }

            // With the focus the control takes the wheel.
            page->ensureWidgetVisible(w);
            w->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ASSERT_TRUE(w->hasFocus());
            if (!canMove(w)) continue;
            const int focusedBefore = valueOf(w);
            const int barFocused = bar->value();
            wheel(w, movingDelta(w));
            EXPECT_NE(valueOf(w), focusedBefore) << "a focused control takes the wheel";
            EXPECT_EQ(bar->value(), barFocused);
            taken += valueOf(w) != focusedBefore;
        }
    }
    // The visual tab alone has seven sliders and a combo box. A tab that fits its page (the element
    // layers' three combo boxes) does not scroll; every other one scrolls under each control.
    EXPECT_GE(tried, 20);
    EXPECT_GE(onScrolling, 15);
    EXPECT_EQ(scrolled, onScrolling);
    EXPECT_GE(taken, 10);
}

// The tab names at the panel's left: the wheel over them scrolls the shown tab and leaves the shown
// tab, also while the tab bar has the keyboard focus (the window gives it when it is activated).
TEST(WheelGuard, TheWheelOverTheTabNamesScrollsThePanel) {
    auto* panel = new ControlPanel(nullptr);
    panel->setupTabs();
    ControlPanelArea area(panel);
    area.setWidget(panel);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(panel->width() + 30, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QApplication::setActiveWindow(&area);
    QTabBar* tabs = panel->_tab->tabBar();
    panel->_tab->setCurrentIndex(6);  // "Routing", longer than its page
    QApplication::processEvents();
    auto* page = qobject_cast<QScrollArea*>(panel->_tab->currentWidget());
    ASSERT_NE(page, nullptr);
    QScrollBar* bar = page->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (bool focused : {false, true}) {
        if (focused)
            tabs->setFocus(Qt::TabFocusReason);
        else
            area.setFocus();
        ASSERT_EQ(tabs->hasFocus(), focused);
        bar->setValue(0);
        for (int delta : {-120, -120, 120}) {
            const int barBefore = bar->value();
            wheel(tabs, delta);
            EXPECT_EQ(panel->_tab->currentIndex(), 6) << focused;
            EXPECT_NE(bar->value(), barBefore) << focused;
        }
    }
}

}  // namespace
