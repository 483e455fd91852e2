/*
 * Builds the "area" tab as a panel whose layout holds only the note that its controls are not
 * available.
 */
#include "area_panel.h"

#include <QGridLayout>

#include "panel_layout.h"

AreaPanel::AreaPanel(Scene* root) : QWidget(nullptr), _root(root) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("area"));
    addPendingNote(layout, 0);
}
