// End to end on the real window: the San Francisco model dropped on the view, the routing base set
// with the "Routing" tab and a click, two suppliers added by clicks with their items typed in the
// "Reciever Setting" window, two delivery orders added by clicks and given those items there, and the
// mission routing started from the tab; the planned trip and its timetable drawn and saved as a
// picture. Needs an X display with OpenGL (xvfb-run) and ../shared/data; skipped without them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "eval_mode.h"
#include "graphics_view.h"
#include "mission.h"
#include "node.h"
#include "opengl_draw.h"
#include "pick.h"
#include "routing_panel.h"
#include "routing_setting_panel.h"
#include "scene.h"
#include "selection_mode.h"
#include "visual_panel.h"

namespace {


void click(GraphicsView* view, const Node* n) {
    const QPointF p(n->_screen_pos[0] + 2, n->_screen_pos[1] + 1);
    mouse(view, QEvent::MouseMove, p, Qt::NoButton);
    mouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, p, Qt::LeftButton);
}

using RoutingEndToEndGlTest = AppWindowTest;

TEST_F(RoutingEndToEndGlTest, ADeliveryTripWithTwoSuppliersIsPlannedOnTheSanFranciscoModel) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    onClose([this] {
        City* c = app()._city;
        {
            QMutexLocker lock(&c->_mutex);
            c->_routes.clear();
            c->_routing_missions.clear();
            for (Mission* m : c->_missions) delete m;
            c->_missions.clear();
        }
        if (windows->_routingsettingpanel) windows->_routingsettingpanel->hide();
    });
    ASSERT_TRUE(open(model));
    ASSERT_GT(city->_cnetwork._nodes.size(), 1000u);
    ASSERT_TRUE(stillFrame(scene));  // the nodes on the screen

    ControlPanel* panels = windows->_controlpanel;
    RoutingPanel* routing = panels->_routingpanel;
    RoutingSettingPanel* editor = windows->_routingsettingpanel;
    panels->showPanel(routing);
    ASSERT_TRUE(routing->_button_0->isVisible());
    const std::vector<Node*> nodes = spreadNodes(scene, 5, 120);
    ASSERT_EQ(nodes.size(), 5u);

    // The base node: "set routing base node" and a click.
    QTest::mouseClick(routing->_button_0, Qt::LeftButton);
    EXPECT_EQ(scene->_sel_mode, sel_mode_routing_base);
    click(view, nodes[0]);
    ASSERT_EQ(city->_root_node, nodes[0]);

    // Two suppliers: "add supplier", a click, then their items typed in the order window.
    QTest::mouseClick(routing->_button_9, Qt::LeftButton);
    EXPECT_EQ(scene->_sel_mode, sel_mode_add_supplier);
    auto supplier = [&](Node* n, const QString& items) -> Mission* {
        const size_t before = city->_missions.size();
        click(view, n);
        if (city->_missions.size() != before + 1) return nullptr;
        Mission* s = city->_missions.back();
        EXPECT_EQ(editor->_current_order, s);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->_lineedit_0->isVisible());
        EXPECT_FALSE(editor->_cbbox_0->isVisible());
        QTest::keyClicks(editor->_lineedit_0, items);
        return s;
    };
    Mission* bakery = supplier(nodes[1], QStringLiteral("bread"));
    Mission* farm = supplier(nodes[2], QStringLiteral("fish, milk"));
    ASSERT_TRUE(bakery && farm);
    EXPECT_EQ(bakery->_kind, int(Mission::supplier));
    EXPECT_EQ(bakery->_node, nodes[1]);
    EXPECT_EQ(farm->_node, nodes[2]);
    EXPECT_EQ(bakery->_items, std::set<QString>{"bread"});
    EXPECT_EQ(farm->_items, (std::set<QString>{"fish", "milk"}));
    QStringList listed;
    for (int i = 0; i < editor->_item_combos[0]->count(); ++i) listed << editor->_item_combos[0]->itemText(i);
    EXPECT_EQ(listed, (QStringList{"", "bread", "fish", "milk"}));
    EXPECT_TRUE(editor->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/routing_supplier_window.png")));

    // Two orders: "add delivery order", a click, then the time and the items in the order window.
    QTest::mouseClick(routing->_button_4, Qt::LeftButton);
    EXPECT_EQ(scene->_sel_mode, sel_mode_delivery_order);
    click(view, nodes[3]);
    ASSERT_EQ(city->_missions.size(), 3u);
    Mission* first = city->_missions[2];
    ASSERT_EQ(editor->_current_order, first);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->_cbbox_0->isVisible());
    EXPECT_FALSE(editor->_lineedit_0->isVisible());
    editor->_cbbox_0->setCurrentText(QStringLiteral("12:30"));
    editor->_item_combos[0]->setCurrentText(QStringLiteral("bread"));
    editor->_item_combos[1]->setCurrentText(QStringLiteral("fish"));
    EXPECT_EQ(first->_items, (std::set<QString>{"bread", "fish"}));
    EXPECT_EQ(first->_suppliers.size(), 2u);
    EXPECT_EQ(first->_start_time.time(), QTime(12, 30));

    click(view, nodes[4]);
    ASSERT_EQ(city->_missions.size(), 4u);
    Mission* second = city->_missions[3];
    ASSERT_EQ(editor->_current_order, second);
    editor->_item_combos[0]->setCurrentText(QStringLiteral("milk"));
    EXPECT_EQ(second->_suppliers.count(farm), 1u);
    EXPECT_TRUE(second->isFree());

    // "show routing elements", then "routing": the mission routing plans the trip.
    routing->_check_04->setChecked(true);
    const auto generation = city->jobGeneration();
    QTest::mouseClick(routing->_button_3, Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    EXPECT_EQ(city->jobGeneration(), generation + 1) << "exactly one job";
    EXPECT_EQ(city->_eval_mode, mode_routing_missions);
    ASSERT_EQ(city->_routing_missions.size(), 4u) << city->_status_text.get().toStdString();
    ASSERT_EQ(city->_routes.size(), 1u);
    EXPECT_GT(city->_routes[0]._cost, 0.0);
    // Each order comes after its suppliers; every stop has its time in the timetable.
    auto at = [&](const Mission* m) {
        return std::find(city->_routing_missions.begin(), city->_routing_missions.end(), m) -
               city->_routing_missions.begin();
    };
    EXPECT_LT(at(bakery), at(first));
    EXPECT_LT(at(farm), at(first));
    EXPECT_LT(at(farm), at(second));
    // Every stop is reached; the 12:30 order is kept (after a wait), a free order carries no status.
    for (const Mission* m : city->_routing_missions) EXPECT_TRUE(m->_arrival.isValid());
    EXPECT_TRUE(first->_schedule_status.startsWith(QStringLiteral("OK"))) << first->_schedule_status.toStdString();
    EXPECT_TRUE(second->_schedule_status.isEmpty());

    panels->_visualpanel->_check_17->setChecked(false);
    const QImage picture = grab(scene, view);
    panels->_visualpanel->_check_17->setChecked(true);
    EXPECT_TRUE(picture.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/routing_missions_sf.png")));
    EXPECT_TRUE(windows->_controlpanelarea->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/routing_tab.png")));
    EXPECT_TRUE(editor->grab().save(QStringLiteral(ORLAQUIN_BINARY_DIR "/routing_order_window.png")));
}

}  // namespace
