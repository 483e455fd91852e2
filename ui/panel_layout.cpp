/*
 * Helpers shared by the control panels: the window setup and grid layout each panel starts with,
 * and a grey note for controls still to come.
 */
#include "panel_layout.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

QGridLayout* setupPanel(QWidget* panel, const QString& title) {
    panel->setWindowFlags(Qt::WindowStaysOnTopHint);
    panel->setWindowTitle(title);
    // Created without a parent; setLayout below makes the panel its owner.
    auto* layout = new QGridLayout;
    layout->setAlignment(Qt::AlignTop);
    panel->setLayout(layout);
    return layout;
}

void addPendingNote(QGridLayout* layout, int row) {
    auto* note = new QLabel(QStringLiteral("(the controls of this tab are not available yet)"));
    note->setStyleSheet(QStringLiteral("color: grey"));
    layout->addWidget(note, row, 1);
}
