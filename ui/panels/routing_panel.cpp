/*
 * Builds the routing panel and turns its buttons, check boxes and fields into changes of the
 * City's routing state. Most handlers stop the running job first, because they change node lists,
 * missions or routes that a job reads. The mission and network lists are changed under the City's
 * mutex, and touchDrawing is called afterwards. The panel works with the RoutingSettingPanel: it
 * refreshes that panel's supplier list and clears its current order once the order is no longer
 * among the City's missions. Routing, random orders and simulation are refused with a reason,
 * through sayWhyNothingHappened, when their inputs are missing.
 */
#include "routing_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QTime>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app.h"
#include "city.h"
#include "eval_mode.h"
#include "mission.h"
#include "network_tool.h"
#include "opengl_draw.h"
#include "panel_layout.h"
#include "panel_notice.h"
#include "routing_setting_panel.h"
#include "scene.h"
#include "selection_mode.h"

RoutingPanel::RoutingPanel(Scene* root, ControlPanel* owner) : ScenePanel(root, owner) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("Routing"));
    using K = PanelWidgetKind;
    // clang-format off
    buildPanel(this, layout, {
        {K::Button,   "_button_0", "set routing base node", 0, 0, 0, 0, 1, 2, "slot_button_0()"},
        {K::Button,   "_button_1", "add routing node", 0, 0, 0, 1, 1, 2, "slot_button_1()"},
        {K::Button,   "_button_2", "remove routing node", 0, 0, 0, 2, 1, 2, "slot_button_2()"},
        {K::Button,   "_button_3", "routing", 0, 0, 0, 3, 1, 2, "slot_button_3()"},
        {K::Check,    "_check_01", "round trip", 0, 0, 0, 4, 1, 2, "slot_check_01(int)"},
        {K::Check,    "_check_02", "by SA", 0, 0, 0, 5, 1, 2, "slot_check_02(int)"},
        {K::Check,    "_check_03", "by PRIM", 0, 0, 0, 12, 1, 2, "slot_check_03(int)"},
        {K::Check,    "_check_04", "show routing elements", 0, 0, 0, 14, 1, 2, "slot_check_04(int)"},
        {K::Label,    "_label_lineedit_0", "SA initial temperature", 0, 0, 0, 6, 1, 1},
        {K::LineEdit, "_lineedit_0", "", 0, 0, 0, 7, 1, 1, "slot_lineedit_0(QString)"},
        {K::Label,    "_label_lineedit_1", "SA final temperature", 0, 0, 0, 8, 1, 1},
        {K::LineEdit, "_lineedit_1", "", 0, 0, 0, 9, 1, 1, "slot_lineedit_1(QString)"},
        {K::Label,    "_label_lineedit_2", "SA cooling ratio", 0, 0, 0, 10, 1, 1},
        {K::LineEdit, "_lineedit_2", "", 0, 0, 0, 11, 1, 1, "slot_lineedit_2(QString)"},
        {K::Button,   "_button_4", "add delivery order", 0, 0, 0, 13, 1, 2, "slot_button_4()"},
        {K::Button,   "_button_5", "order", 0, 0, 0, 15, 1, 2, "slot_button_5()"},
        {K::Button,   "_button_6", "re-order", 0, 0, 0, 16, 1, 2, "slot_button_6()"},
        {K::Button,   "_button_7", "random order", 0, 0, 0, 17, 1, 2, "slot_button_7()"},
        {K::Button,   "_button_8", "simulation start", 0, 0, 0, 18, 1, 2, "slot_button_8()"},
        {K::Button,   "_button_9", "add supplier", 0, 0, 0, 19, 1, 2, "slot_button_9()"},
    },
    [this] {
        // Members are taken back before any slot is connected, since slots such as slot_check_02
        // read other members.
        _button_0 = panelWidget<QPushButton>(this, "_button_0");
        _button_1 = panelWidget<QPushButton>(this, "_button_1");
        _button_2 = panelWidget<QPushButton>(this, "_button_2");
        _button_3 = panelWidget<QPushButton>(this, "_button_3");
        _check_01 = panelWidget<QCheckBox>(this, "_check_01");
        _check_02 = panelWidget<QCheckBox>(this, "_check_02");
        _check_03 = panelWidget<QCheckBox>(this, "_check_03");
        _check_04 = panelWidget<QCheckBox>(this, "_check_04");
        _lineedit_0 = panelWidget<QLineEdit>(this, "_lineedit_0");
        _lineedit_1 = panelWidget<QLineEdit>(this, "_lineedit_1");
        _lineedit_2 = panelWidget<QLineEdit>(this, "_lineedit_2");
        _button_4 = panelWidget<QPushButton>(this, "_button_4");
        _button_5 = panelWidget<QPushButton>(this, "_button_5");
        _button_6 = panelWidget<QPushButton>(this, "_button_6");
        _button_7 = panelWidget<QPushButton>(this, "_button_7");
        _button_8 = panelWidget<QPushButton>(this, "_button_8");
        _button_9 = panelWidget<QPushButton>(this, "_button_9");
    });
    // clang-format on
    // The schedule's texts are set once connected, so the City takes them at start-up.
    _lineedit_0->setText(QStringLiteral("1000"));
    // The order of these texts matters. slot_lineedit_1 accepts 0.01 only below the current
    // initial temperature, and the line above sets that to 1000 if the City's final temperature
    // was under 1000.
    _lineedit_1->setText(QStringLiteral("0.01"));
    _lineedit_2->setText(QStringLiteral("0.99"));
}

void RoutingPanel::dropStaleCurrentOrder() {
    City* c = city();
    RoutingSettingPanel* editor = _routingsettingpanel;
    // Nothing to do without a City, an editor or a current order.
    if (!c || !editor || !editor->_current_order) return;
    // A current order that is gone from the City's missions, for example after deleteMissions or
    // compactOrders, is unset in the editor.
    if (std::find(c->_missions.begin(), c->_missions.end(), editor->_current_order) == c->_missions.end())
        editor->setCurrent(nullptr);
}

void RoutingPanel::slot_button_0() {
    City* c = city();
    if (!c) return;
    // The orders are deleted below: a running routing job must not be reading them.
    c->stopJob();
    _root->_sel_mode = sel_mode_routing_base;
    c->resetNodeRoot();  // which also empties the routes
    c->resetNodeSelection();
    c->clearRoutes();
    {
        // The pickup and destination lists are emptied under the City's mutex, as every list
        // change in this file is made.
        QMutexLocker lock(&c->_mutex);
        c->_network_pickups.clear();
        c->_network_destinations.clear();
    }
    // A new routing set-up: the orders go, and so do the suppliers made by clicks.
    c->deleteMissions();
    // The supplier list is rebuilt from the missions that remain, before the current order is
    // checked against them.
    if (RoutingSettingPanel* editor = _routingsettingpanel) editor->listSupplierItems(c->_missions);
    dropStaleCurrentOrder();
    {
        QMutexLocker lock(&c->_mutex);
        // The network's value display is switched off under the same mutex.
        NetworkTool::setDisplayValues(c->_cnetwork, false);
    }
    c->touchDrawing();
}

void RoutingPanel::slot_button_1() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    // Only the selection mode changes here; the routing data stays as it is.
    _root->_sel_mode = sel_mode_routing_add;
}

void RoutingPanel::slot_button_2() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    _root->_sel_mode = sel_mode_routing_remove;
}

void RoutingPanel::slot_button_3() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    // With routing elements shown, the button routes the missions and needs orders; otherwise it
    // routes the routing nodes.
    const bool missions = _root->_opengldraw && _root->_opengldraw->_show_routing_elements;
    // The visiting order needs the base and the routing nodes, the missions the base and the orders.
    const bool base = c->_root_node != nullptr;
    const bool points = missions ? !c->_missions.empty() : !c->_network_destinations.empty();
    const QString setBase = QStringLiteral("set the base with \"set routing base node\"");
    const QString addPoints =
        missions ? QStringLiteral("add orders with \"add delivery order\" or \"random order\"")
                 : QStringLiteral("add nodes with \"add routing node\"");
    const QString noPoints =
        missions ? QStringLiteral("no delivery order") : QStringLiteral("no routing node");
    QString why;
    // Traced: missions mode with a base and no orders gives "no delivery order; add orders with
    // "add delivery order" or "random order" first".
    if (!base && !points)
        why = QString("no routing base node and %1; %2 and %3 first").arg(noPoints, setBase, addPoints);
    else if (!base)
        why = QString("no routing base node; %1 first").arg(setBase);
    else if (!points)
        why = QString("%1; %2 first").arg(noPoints, addPoints);
    // Returning the void call ends the slot after the user is told; no job is requested.
    if (!why.isEmpty()) return sayWhyNothingHappened(c, _button_3->text(), why);
    c->requestJob(missions ? mode_routing_missions : mode_routing);
}

void RoutingPanel::slot_check_01(int) {
    City* c = city();
    if (!c) return;
    c->stopJob();
    c->_round_trip = _check_01->isChecked();
}

void RoutingPanel::slot_check_02(int) {
    City* c = city();
    if (!c) return;
    c->stopJob();
    if (_check_02->isChecked()) {
        // The two method boxes exclude each other. If PRIM was ticked, unticking it runs
        // slot_check_03, which sets method 0; the next line then sets method 1. If PRIM was not
        // ticked, no signal fires.
        _check_03->setChecked(false);
        c->_routing_method = 1;
    } else {
        c->_routing_method = 0;
    }
}

void RoutingPanel::slot_check_03(int) {
    City* c = city();
    if (!c) return;
    c->stopJob();
    if (_check_03->isChecked()) {
        // In the same way, unticking SA first runs its slot, which sets method 0, and then method
        // 2 is stored.
        _check_02->setChecked(false);
        c->_routing_method = 2;
    } else {
        c->_routing_method = 0;
    }
}

void RoutingPanel::slot_check_04(int) {
    City* c = city();
    if (c) c->stopJob();
    // This flag also decides whether the routing button routes missions or routing nodes.
    if (_root && _root->_opengldraw) _root->_opengldraw->_show_routing_elements = _check_04->isChecked();
}

// The schedule fields: a number that keeps the schedule valid (0 < final < initial, 0 < ratio < 1)
// replaces the value, anything else leaves the schedule as it was.
void RoutingPanel::slot_lineedit_0(QString str) {
    City* c = city();
    bool ok = false;
    const double x = str.toDouble(&ok);
    // The negated comparison also refuses a NaN. With a final temperature of 0.01, "0" is refused
    // and "500" is taken.
    if (!c || !ok || !(c->_sa_final_temperature < x)) return;
    c->setAnnealingSchedule(x, c->_sa_final_temperature, c->_sa_cooling_ratio);
}

void RoutingPanel::slot_lineedit_1(QString str) {
    City* c = city();
    bool ok = false;
    const double x = str.toDouble(&ok);
    // The value must lie below the current initial temperature: with an initial temperature of
    // 1000, "2000" is refused.
    if (!c || !ok || !(x < c->_sa_initial_temperature)) return;
    c->setAnnealingSchedule(c->_sa_initial_temperature, x, c->_sa_cooling_ratio);
}

void RoutingPanel::slot_lineedit_2(QString str) {
    City* c = city();
    bool ok = false;
    const double x = str.toDouble(&ok);
    // Any parsed ratio reaches setAnnealingSchedule, together with both temperatures as they
    // stand.
    if (!c || !ok) return;
    c->setAnnealingSchedule(c->_sa_initial_temperature, c->_sa_final_temperature, x);
}

void RoutingPanel::slot_button_4() {
    if (_root) _root->_sel_mode = sel_mode_delivery_order;
}

void RoutingPanel::slot_button_5() {
    City* c = city();
    if (!c) return;
    c->stopJob();  // a routing job reads the mission lists
    {
        QMutexLocker lock(&c->_mutex);
        // The routing order starts as a copy of the mission list, and orderRoutingPoints then
        // rearranges that copy. Both steps happen under the mutex.
        c->_routing_missions = c->_missions;
        NetworkTool::orderRoutingPoints(c->_routing_missions);
    }
    c->touchDrawing();
}

void RoutingPanel::slot_button_6() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    {
        QMutexLocker lock(&c->_mutex);
        // Changes the order of the routing copy under the mutex; the mission list itself stays as
        // it is.
        NetworkTool::swapNextMission(c->_routing_missions);
    }
    c->touchDrawing();
}

void RoutingPanel::slot_button_7() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    // Only suppliers that offer something can be drawn; without one, or without nodes, nothing changes.
    std::vector<Mission*> suppliers;
    for (Mission* m : c->_missions)
        if (m->_kind == Mission::supplier && !m->_items.empty()) suppliers.push_back(m);
    const std::vector<Node*>& nodes = c->_cnetwork._nodes;
    // The network is checked first, so when both the network and the suppliers are missing the
    // user hears about the network.
    if (nodes.empty())
        return sayWhyNothingHappened(c, QStringLiteral("random order"),
                                     QStringLiteral("no network is loaded"));
    if (suppliers.empty())
        return sayWhyNothingHappened(
            c, QStringLiteral("random order"),
            QStringLiteral("no supplier offers items, so no delivery order can be drawn"));

    // Old orders are removed only after both checks pass, so a refused draw leaves the existing
    // orders untouched.
    c->compactOrders();  // also empties them from the routing order
    dropStaleCurrentOrder();
    {
        QMutexLocker lock(&c->_mutex);
        c->_routing_missions.clear();
    }
    c->clearRoutes();

    // At most kRandomOrderCount distinct nodes are picked; a network with fewer nodes gives one
    // order per node.
    const int count = std::min<int>(kRandomOrderCount, int(nodes.size()));
    std::vector<Node*> picked;
    while (int(picked.size()) < count) {
        // Repeated nodes are rejected and drawn again. The loop ends because count never exceeds
        // the number of nodes, so with 3 nodes and a count of 3 it draws until all three are
        // picked.
        Node* n = nodes[size_t(std::rand()) % nodes.size()];
        if (std::find(picked.begin(), picked.end(), n) == picked.end()) picked.push_back(n);
    }

    QComboBox* times = _routingsettingpanel ? _routingsettingpanel->_cbbox_0 : nullptr;
    const QDate today = QDate::currentDate();
    std::vector<Mission*> orders;
    for (Node* n : picked) {
        Mission* order = Mission::freeOrder(n, today);
        // rand() % 4 + 1 gives 1 to 4 draws, and each draw takes a random item from a random
        // supplier that offers items.
        const int draws = std::rand() % 4 + 1;
        for (int i = 0; i < draws; ++i) {
            Mission* s = suppliers[size_t(std::rand()) % suppliers.size()];
            auto item = s->_items.begin();
            // Every supplier kept above has items, so this modulus is never by zero.
            std::advance(item, std::rand() % int(s->_items.size()));
            order->_items.insert(*item);
            order->_suppliers.insert(s);
        }
        // A time is drawn from the settings panel's combo box; without that box, or when it is
        // empty, the order stays "free".
        const QString t = (times && times->count() > 0) ? times->itemText(std::rand() % times->count())
                                                          : QStringLiteral("free");
        if (t != QLatin1String("free")) {
            const QStringList hm = t.split(QLatin1Char(':'));
            if (hm.size() == 2) {
                // "9:30" splits into 9 and 30, which gives a window from 09:30 today to 10:00,
                // since 1800000 ms is 30 minutes. A text that does not split into exactly two
                // parts leaves the times as freeOrder set them.
                order->_start_time = QDateTime(today, QTime(hm[0].toInt(), hm[1].toInt(), 0));
                order->_end_time = order->_start_time.addMSecs(1800000);
            }
        }
        orders.push_back(order);
    }
    // All the new orders are handed to the City in one call.
    c->addMissions(orders);
}

void RoutingPanel::slot_button_8() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    // The simulation is refused only when all three are missing; any one of the base, routing
    // nodes or orders lets it start.
    if (!c->_root_node && c->_network_destinations.empty() && c->_missions.empty())
        return sayWhyNothingHappened(
            c, _button_8->text(),
            QStringLiteral("nothing to simulate: no routing base node, no routing node and "
                           "no delivery order; set them in this tab first"));
    c->requestJob(mode_simulation);
}

void RoutingPanel::slot_button_9() {
    // Only the selection mode changes; unlike most handlers here, it stops no job.
    if (_root) _root->_sel_mode = sel_mode_add_supplier;
}
