#pragma once

#include <QString>

class QGridLayout;
class QWidget;

// What every control panel does first: no parent, stays on top, its title (which is also the text
// of its tab), and a top-aligned grid layout whose widgets go one per row into column 1.
QGridLayout* setupPanel(QWidget* panel, const QString& title);

// A grey line that says the panel's controls are still to come (for panels not built yet).
void addPendingNote(QGridLayout* layout, int row);
