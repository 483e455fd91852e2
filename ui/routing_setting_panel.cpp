#include "routing_setting_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>

#include "panel_layout.h"

RoutingSettingPanel::RoutingSettingPanel(Scene* root) : QWidget(nullptr), _root(root) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("Reciever Setting"));
    layout->addWidget(new QLabel(QStringLiteral("delivery time")), 0, 1);
    _cbbox_0 = new QComboBox;
    _cbbox_0->addItem(QStringLiteral("free"));
    for (int minutes = 10 * 60 + 30; minutes <= 18 * 60 + 30; minutes += 30)
        _cbbox_0->addItem(
            QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0')));
    _cbbox_0->setCurrentIndex(0);
    layout->addWidget(_cbbox_0, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("delivery item")), 2, 1);
    for (int i = 0; i < 9; ++i) {
        auto* combo = new QComboBox;
        layout->addWidget(combo, 3 + i, 1);
        _item_combos.push_back(combo);
    }
}

void RoutingSettingPanel::clearItems() {
    for (QComboBox* combo : _item_combos) {
        const QSignalBlocker block(combo);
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
