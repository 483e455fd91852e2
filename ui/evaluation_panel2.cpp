/*
 * Builds the specified-evaluation tab: a titled panel whose row 0 holds a note.
 */
#include "evaluation_panel2.h"

#include <QGridLayout>

#include "panel_layout.h"

EvaluationPanel2::EvaluationPanel2(Scene* root) : QWidget(nullptr), _root(root) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("evaluation(specify)"));
    addPendingNote(layout, 0);
}
