#pragma once

#include <QWidget>
#include <map>
#include <vector>

class Mission;
class QComboBox;
class Scene;

// The delivery-order editor: a separate top-level window, hidden until a delivery-order click
// shows it. Offers a delivery time and nine item choices; the items are the ones the supplier
// missions offer, listed again after every network generation. A choice is not applied to any order.
class RoutingSettingPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoutingSettingPanel(Scene* root);

    // Empties the nine item combos to one empty item each and forgets the suppliers.
    void clearItems();
    // Lists an item offered by a supplier in the nine item combos (an empty name is ignored).
    void addItem(const QString& item, Mission* supplier);

    Scene* _root;
    Mission* _current_order = nullptr;
    QComboBox* _cbbox_0 = nullptr;
    // _cbbox_1 .. _cbbox_9
    std::vector<QComboBox*> _item_combos;
    // Item name -> the suppliers that offer it, in the order they were listed.
    std::map<QString, std::vector<Mission*>> _item_suppliers;
};
