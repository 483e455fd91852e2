/*
 * Builds the Routing tab as a titled panel that holds only the pending note.
 */
#include "routing_panel.h"

#include <QGridLayout>

#include "panel_layout.h"

RoutingPanel::RoutingPanel(Scene* root) : QWidget(nullptr), _root(root) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("Routing"));
    addPendingNote(layout, 0);
}
