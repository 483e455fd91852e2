/*
 * Builds the tab through the shared panel set-up and adds the pending note to its layout.
 */
#include "shortest_path_panel.h"

#include <QGridLayout>

#include "panel_layout.h"

ShortesetPathPanel::ShortesetPathPanel(Scene* root) : QWidget(nullptr), _root(root) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("shortest path"));
    addPendingNote(layout, 0);
}
