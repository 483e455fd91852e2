/*
 * Builds the element-layer tab as three label-and-combo pairs in grid column 1, each combo
 * starting with one empty item. The two other methods later reset or refill the combos with their
 * signals blocked.
 */
#include "element_layer_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "panel_layout.h"

ElementLayerPanel::ElementLayerPanel(Scene* root, ControlPanel* owner)
    : QWidget(nullptr), _root(root), _owner(owner) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("element layer(s)"));
    int row = 0;
    const char* labels[] = {"origin(s) from layer", "destination(s) from layer",
                            "apply element value on layer"};
    QComboBox** combos[] = {&_cbbox_0, &_cbbox_1, &_cbbox_2};
    // Each pass fills two grid rows, the label above its combo, so the combos land on rows 1, 3
    // and 5.
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(QString::fromLatin1(labels[i])), row++, 1);
        *combos[i] = new QComboBox;
        (*combos[i])->addItem(QString());
        layout->addWidget(*combos[i], row++, 1);
    }
}

void ElementLayerPanel::refresh() {
    for (QComboBox* combo : {_cbbox_0, _cbbox_1, _cbbox_2}) {
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItem(QString());
    }
}

void ElementLayerPanel::setLayerNames(const QStringList& names) {
    // The attribute combo is not refilled here and keeps its items.
    for (QComboBox* combo : {_cbbox_0, _cbbox_1}) {
        const QSignalBlocker block(combo);
        while (combo->count() > 1) combo->removeItem(combo->count() - 1);
        if (combo->count() == 0) combo->addItem(QString());
        combo->setItemText(0, QString());
        combo->addItems(names);
    }
}
