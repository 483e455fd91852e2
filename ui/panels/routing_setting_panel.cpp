/*
 * Edits one delivery mission at a time in its own window: an order gets a delivery-time box and
 * nine item boxes, and a supplier gets one comma-separated item field. setCurrent picks the
 * mission and the widgets that show. The boxes and the field are filled with signals blocked, so
 * showing a mission never writes back into it. listSupplierItems rebuilds the nine boxes from the
 * suppliers' items and records, per item, the suppliers offering it. The box slots then write into
 * the mission that current() returns, after it checks under the City's _mutex that the mission is
 * still listed.
 */
#include "routing_setting_panel.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QStringList>
#include <QTime>
#include <algorithm>

#include "app.h"
#include "city.h"
#include "mission.h"
#include "panel_layout.h"
#include "scene.h"

RoutingSettingPanel::RoutingSettingPanel(Scene* root) : QWidget(nullptr), _root(root) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("Reciever Setting"));
    auto* timeLabel = new QLabel(QStringLiteral("delivery time"));
    layout->addWidget(timeLabel, 0, 1);
    _order_widgets.push_back(timeLabel);
    _cbbox_0 = new QComboBox;
    _cbbox_0->addItem(QStringLiteral("free"));
    // Half-hour starts from 10:30 to 18:30 give 17 entries after "free". 660 minutes gives
    // "11:00": the minutes are padded to two digits, so showOrderChoices finds the entry by its
    // "h:mm" text.
    for (int minutes = 10 * 60 + 30; minutes <= 18 * 60 + 30; minutes += 30)
        _cbbox_0->addItem(
            QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0')));
    layout->addWidget(_cbbox_0, 1, 1);
    _order_widgets.push_back(_cbbox_0);
    panelConnect(_cbbox_0, "currentIndexChanged(int)", this, "slot_cbbox_0(int)");
    _cbbox_0->setCurrentIndex(0);
    auto* itemLabel = new QLabel(QStringLiteral("delivery item"));
    layout->addWidget(itemLabel, 2, 1);
    _order_widgets.push_back(itemLabel);
    for (int i = 0; i < 9; ++i) {
        auto* combo = new QComboBox;
        layout->addWidget(combo, 3 + i, 1);
        _item_combos.push_back(combo);
        _order_widgets.push_back(combo);
        // Box i is wired to slot_cbbox_<i+1>, which calls applyCombo(i): box 0 goes to
        // slot_cbbox_1 and box 8 to slot_cbbox_9.
        const QByteArray slot = QByteArray("slot_cbbox_") + QByteArray::number(i + 1) + "(int)";
        panelConnect(combo, "currentIndexChanged(int)", this, slot.constData());
    }
    // The supplier's items, shown in place of the order's widgets while a supplier is edited.
    _label_lineedit_0 = new QLabel(QStringLiteral("supplied items (separated by commas)"));
    layout->addWidget(_label_lineedit_0, 12, 1);
    _lineedit_0 = new QLineEdit;
    layout->addWidget(_lineedit_0, 13, 1);
    panelConnect(_lineedit_0, "textChanged(QString)", this, "slot_lineedit_0(QString)");
    // Starts with no mission: the order widgets show, the field is hidden, the time is "free" and
    // every item box is at index 0.
    setCurrent(nullptr);
}

// " b, a ,, b" gives {"a", "b"}: names are trimmed, empty ones dropped, duplicates merged and the
// rest sorted by the set.
std::set<QString> RoutingSettingPanel::parseItemList(const QString& text) {
    std::set<QString> items;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) items.insert(name);
    }
    return items;
}

QString RoutingSettingPanel::itemListText(const std::set<QString>& items) {
    QStringList names;
    for (const QString& item : items) names << item;
    return names.join(QStringLiteral(", "));
}

void RoutingSettingPanel::setCurrent(Mission* mission) {
    _current_order = mission;
    const bool supplier = mission && mission->_kind == Mission::supplier;
    for (QWidget* w : _order_widgets) w->setVisible(!supplier);
    _label_lineedit_0->setVisible(supplier);
    _lineedit_0->setVisible(supplier);
    // Blocked so that filling the field does not run slot_lineedit_0, which would rewrite the
    // supplier's items and list them again.
    const QSignalBlocker block(_lineedit_0);
    _lineedit_0->setText(supplier ? itemListText(mission->_items) : QString());
    showOrderChoices();
}

void RoutingSettingPanel::showOrderChoices() {
    const Mission* order =
        _current_order && _current_order->_kind != Mission::supplier ? _current_order : nullptr;
    {
        const QSignalBlocker block(_cbbox_0);
        int time = 0;  // "free"
        // A time not among the entries gives -1 from findText, which leaves the box with no
        // selection.
        if (order && !order->isFree())
            time = _cbbox_0->findText(order->_start_time.time().toString(QStringLiteral("h:mm")));
        _cbbox_0->setCurrentIndex(time);
    }
    // The order's items, one per box in name order; the other boxes on the empty item.
    auto item = order ? order->_items.begin() : std::set<QString>::const_iterator();
    for (QComboBox* combo : _item_combos) {
        const QSignalBlocker block(combo);
        int index = 0;
        // An item no longer listed gives -1, so the box falls back to the empty item. The iterator
        // still moves on, and items past the ninth are not shown.
        if (order && item != order->_items.end()) index = std::max(0, combo->findText(*item++));
        combo->setCurrentIndex(index);
    }
}

Mission* RoutingSettingPanel::current() {
    if (!_current_order) return nullptr;
    // Without a Scene or a City, known stays false and the mission is forgotten.
    City* city = _root ? _root->_app._city : nullptr;
    bool known = false;
    if (city) {
        QMutexLocker lock(&city->_mutex);
        known = std::find(city->_missions.begin(), city->_missions.end(), _current_order) !=
                city->_missions.end();
    }
    if (!known) setCurrent(nullptr);
    return _current_order;
}

void RoutingSettingPanel::listSupplierItems(const std::vector<Mission*>& missions) {
    // Forgotten first, so that showOrderChoices below does not read a mission that is no longer in
    // the list.
    if (_current_order && std::find(missions.begin(), missions.end(), _current_order) == missions.end())
        setCurrent(nullptr);
    clearItems();
    for (Mission* m : missions)
        if (m->_kind == Mission::supplier)
            for (const QString& item : m->_items) addItem(item, m);
    showOrderChoices();
}

void RoutingSettingPanel::slot_lineedit_0(QString str) {
    Mission* supplier = current();
    City* city = _root ? _root->_app._city : nullptr;
    if (!supplier || supplier->_kind != Mission::supplier || !city) return;
    QMutexLocker lock(&city->_mutex);  // the overlay lists the items in the timetable
    supplier->_items = parseItemList(str);
    // Relisting runs under the lock, as listSupplierItems requires. While a supplier is current,
    // its showOrderChoices resets the order boxes to "free" and empty.
    listSupplierItems(city->_missions);
    city->touchDrawing();
}

void RoutingSettingPanel::clearItems() {
    for (QComboBox* combo : _item_combos) {
        const QSignalBlocker block(combo);
        // The empty first item is what index 0 means in showOrderChoices and applyItem: no item.
        combo->clear();
        combo->addItem(QString());
    }
    _item_suppliers.clear();
}

void RoutingSettingPanel::addItem(const QString& item, Mission* supplier) {
    if (item.isEmpty()) return;
    for (QComboBox* combo : _item_combos) {
        const QSignalBlocker block(combo);
        combo->addItem(item);
    }
    std::vector<Mission*>& suppliers = _item_suppliers[item];
    if (std::find(suppliers.begin(), suppliers.end(), supplier) == suppliers.end())
        suppliers.push_back(supplier);
}

void RoutingSettingPanel::applyItem(const QString& item) {
    const auto found = _item_suppliers.find(item);
    // The empty item is never a key, because addItem skips empty names, so choosing it changes
    // nothing.
    if (found == _item_suppliers.end()) return;
    Mission* order = current();
    if (!order || order->_kind == Mission::supplier) return;
    for (Mission* supplier : found->second) order->_suppliers.insert(supplier);
    order->_items.insert(item);
}

void RoutingSettingPanel::slot_cbbox_0(int) {
    Mission* order = current();
    if (!order || order->_kind == Mission::supplier) return;
    const QString t = _cbbox_0->currentText();
    // "free" only moves the start to 03:00 on its own date; the end time is left as it was.
    if (t == QLatin1String("free")) {
        order->_start_time.setTime(QTime(3, 0, 0));
        return;
    }
    const QStringList hm = t.split(QLatin1Char(':'));
    if (hm.size() != 2) return;
    // "14:30" gives a start of today at 14:30 and an end 30 minutes later, at 15:00.
    order->_start_time = QDateTime(QDate::currentDate(), QTime(hm[0].toInt(), hm[1].toInt(), 0));
    order->_end_time = order->_start_time.addMSecs(30 * 60 * 1000);
}

void RoutingSettingPanel::applyCombo(int index) {
    // index runs from 0 to 8, one for each of slot_cbbox_1 to slot_cbbox_9.
    applyItem(_item_combos[size_t(index)]->currentText());
}

void RoutingSettingPanel::slot_cbbox_1(int) { applyCombo(0); }
void RoutingSettingPanel::slot_cbbox_2(int) { applyCombo(1); }
void RoutingSettingPanel::slot_cbbox_3(int) { applyCombo(2); }
void RoutingSettingPanel::slot_cbbox_4(int) { applyCombo(3); }
void RoutingSettingPanel::slot_cbbox_5(int) { applyCombo(4); }
void RoutingSettingPanel::slot_cbbox_6(int) { applyCombo(5); }
void RoutingSettingPanel::slot_cbbox_7(int) { applyCombo(6); }
void RoutingSettingPanel::slot_cbbox_8(int) { applyCombo(7); }
void RoutingSettingPanel::slot_cbbox_9(int) { applyCombo(8); }
