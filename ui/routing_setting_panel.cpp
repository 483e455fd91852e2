/*
 * Edits the delivery order held in _current_order: one combo sets its delivery time, and nine
 * combos each pick an item. clearItems and addItem fill the item combos with their signals
 * blocked, so listing items never changes the order. A user's pick goes through a numbered slot to
 * applyCombo and applyItem, which add the item and its suppliers to the order.
 */
#include "routing_setting_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>

#include "mission.h"

#include "panel_layout.h"

RoutingSettingPanel::RoutingSettingPanel(Scene* root) : QWidget(nullptr), _root(root) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("Reciever Setting"));
    layout->addWidget(new QLabel(QStringLiteral("delivery time")), 0, 1);
    _cbbox_0 = new QComboBox;
    _cbbox_0->addItem(QStringLiteral("free"));
    // The starts run from 10:30 to 18:30 inclusive, giving 17 entries after "free". Minutes are
    // zero-padded, so 630 shows as "10:30" and 660 as "11:00".
    for (int minutes = 10 * 60 + 30; minutes <= 18 * 60 + 30; minutes += 30)
        _cbbox_0->addItem(
            QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0')));
    layout->addWidget(_cbbox_0, 1, 1);
    panelConnect(_cbbox_0, "currentIndexChanged(int)", this, "slot_cbbox_0(int)");
    _cbbox_0->setCurrentIndex(0);
    layout->addWidget(new QLabel(QStringLiteral("delivery item")), 2, 1);
    for (int i = 0; i < 9; ++i) {
        auto* combo = new QComboBox;
        layout->addWidget(combo, 3 + i, 1);
        _item_combos.push_back(combo);
        // Combo i is wired to slot_cbbox_{i+1}: the first combo goes to slot_cbbox_1(int), which
        // calls applyCombo(0).
        const QByteArray slot = QByteArray("slot_cbbox_") + QByteArray::number(i + 1) + "(int)";
        panelConnect(combo, "currentIndexChanged(int)", this, slot.constData());
    }
}

void RoutingSettingPanel::clearItems() {
    for (QComboBox* combo : _item_combos) {
        const QSignalBlocker block(combo);
        combo->clear();
        // Each combo keeps a blank entry at index 0. addItem never stores an empty name, so
        // applyItem finds no suppliers for it and changes nothing.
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
    // operator[] makes an empty list the first time a name is seen. A supplier already listed for
    // that name is not added twice.
    std::vector<Mission*>& suppliers = _item_suppliers[item];
    if (std::find(suppliers.begin(), suppliers.end(), supplier) == suppliers.end())
        suppliers.push_back(supplier);
}

void RoutingSettingPanel::applyItem(const QString& item) {
    const auto found = _item_suppliers.find(item);
    if (found == _item_suppliers.end() || !_current_order) return;
    for (Mission* supplier : found->second) _current_order->_suppliers.insert(supplier);
    _current_order->_items.insert(item);
}

void RoutingSettingPanel::slot_cbbox_0(int) {
    if (!_current_order) return;
    const QString t = _cbbox_0->currentText();
    if (t == QLatin1String("free")) {
        _current_order->_start_time.setTime(QTime(3, 0, 0));
        return;
    }
    const QStringList hm = t.split(QLatin1Char(':'));
    if (hm.size() != 2) return;
    // For example, "14:30" gives today 14:30 to 15:00. Only this branch sets the end time, so
    // "free" keeps the earlier end and the start's date.
    _current_order->_start_time = QDateTime(QDate::currentDate(), QTime(hm[0].toInt(), hm[1].toInt(), 0));
    _current_order->_end_time = _current_order->_start_time.addMSecs(30 * 60 * 1000);
}

void RoutingSettingPanel::applyCombo(int index) {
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
