/*
 * Builds the visualize tab on a panel grid layout holding only a pending note.
 */
#include "visual_panel.h"

#include <QGridLayout>

#include "panel_layout.h"

VisualPanel::VisualPanel(Scene* root) : QWidget(nullptr), _root(root) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("visualize"));
    addPendingNote(layout, 0);
}
