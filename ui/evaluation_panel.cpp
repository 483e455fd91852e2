/*
 * Builds the total-evaluation tab: a titled panel layout whose row 0 holds a note.
 */
#include "evaluation_panel.h"

#include <QGridLayout>

#include "panel_layout.h"

EvaluationPanel::EvaluationPanel(Scene* root) : QWidget(nullptr), _root(root) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("evaluation(total)"));
    addPendingNote(layout, 0);
}
