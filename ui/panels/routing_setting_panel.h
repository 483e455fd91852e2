#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <set>
#include <vector>

class Mission;
class QComboBox;
class QLabel;
class QLineEdit;
class Scene;

// The delivery-order editor: a separate top-level window, hidden until a delivery-order or supplier
// click shows it. For an order it offers a delivery time and nine item choices; the items are the ones
// the supplier missions offer, listed again after every network generation and whenever a supplier's
// items change. For a supplier it shows instead one field of the items the supplier offers, names
// separated by commas. The choices apply to the mission that the last click created.
class RoutingSettingPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoutingSettingPanel(Scene* root);

    // Empties the nine item combos to one empty item each and forgets the suppliers.
    void clearItems();
    // Lists an item offered by a supplier in the nine item combos (an empty name is ignored).
    void addItem(const QString& item, Mission* supplier);
    // Adds the item and every supplier that offers it to the current order (nothing is removed); an
    // item no supplier offers, no current mission, or a current supplier changes nothing.
    void applyItem(const QString& item);
    // Lists again the items of every supplier of `missions` (clearItems, then addItem per item), and
    // forgets the current mission when it is not among them. The caller holds the City's _mutex, or
    // no job runs.
    void listSupplierItems(const std::vector<Mission*>& missions);
    // Makes `mission` (an order, a supplier, or none) the one the window edits, and shows the widgets
    // of its kind: the items field for a supplier, the delivery time and item choices otherwise.
    void setCurrent(Mission* mission);

    // The item names of a comma-separated list: each name trimmed, empty names left out.
    static std::set<QString> parseItemList(const QString& text);
    // The field's text for a set of item names.
    static QString itemListText(const std::set<QString>& items);

    Scene* _root;
    Mission* _current_order = nullptr;  // the order or supplier being edited
    QComboBox* _cbbox_0 = nullptr;
    // _cbbox_1 .. _cbbox_9
    std::vector<QComboBox*> _item_combos;
    QLabel* _label_lineedit_0 = nullptr;
    QLineEdit* _lineedit_0 = nullptr;  // the items of the current supplier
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
    // The items field: the current supplier offers the names of the text; the item lists follow.
    void slot_lineedit_0(QString str);

private:
    void applyCombo(int index);
    // The current mission, or null when there is none or it has been deleted (then it is forgotten).
    Mission* current();
    // Sets the delivery time and item boxes to what the current order holds (its time, its items one
    // per box), without applying anything; with no current order, "free" and empty boxes.
    void showOrderChoices();
    // The widgets of an order (delivery time, item choices), hidden while a supplier is edited.
    std::vector<QWidget*> _order_widgets;
};
