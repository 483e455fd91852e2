#pragma once

#include <QWidget>
#include <map>
#include <vector>

class Mission;
class QComboBox;
class Scene;

// The delivery-order editor: a separate top-level window, hidden until a delivery-order click
// shows it. Offers a delivery time and nine item choices; the items are the ones the supplier
// missions offer, listed again after every network generation. The choices apply to the order that
// the last delivery-order click created.
class RoutingSettingPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoutingSettingPanel(Scene* root);

    // Empties the nine item combos to one empty item each and forgets the suppliers.
    void clearItems();
    // Lists an item offered by a supplier in the nine item combos (an empty name is ignored).
    void addItem(const QString& item, Mission* supplier);
    // Adds the item and every supplier that offers it to the current order (nothing is removed); an
    // item no supplier offers, or no current order, changes nothing.
    void applyItem(const QString& item);

    Scene* _root;
    Mission* _current_order = nullptr;
    QComboBox* _cbbox_0 = nullptr;
    // _cbbox_1 .. _cbbox_9
    std::vector<QComboBox*> _item_combos;
    // Item name -> the suppliers that offer it, in the order they were listed.
    std::map<QString, std::vector<Mission*>> _item_suppliers;

public slots:
    // The delivery time: "free" (03:00 on the order's day) or a half-hour window starting today.
    void slot_cbbox_0(int val);
    void slot_cbbox_1(int val);
    void slot_cbbox_2(int val);
    void slot_cbbox_3(int val);
    void slot_cbbox_4(int val);
    void slot_cbbox_5(int val);
    void slot_cbbox_6(int val);
    void slot_cbbox_7(int val);
    void slot_cbbox_8(int val);
    void slot_cbbox_9(int val);

private:
    void applyCombo(int index);
};
