#pragma once

#include <QString>
#include <functional>

// The question asked before the network's edits that are not saved would be lost: before the program
// ends, before a dropped file replaces the network and before "Revert Street" reads it again. The
// program installs the message box (installQuitQuestionBox) when it has a screen to show it on;
// without an installed question (tests, headless runs) nobody is asked and the answer is Discard, so
// nothing ever waits on a box there.

// What would lose the edits.
enum class EditsLoss {
    Quit,     // the program ends
    Replace,  // a dropped file replaces the network
    Revert,   // the network is read again from its file
};

enum class QuitAnswer {
    Save,     // save the network, then go on
    Discard,  // go on without saving
    Cancel,   // do not go on: the network and its edits stay
};

// Asked with what would lose the edits and the file that would replace the network (empty on quit).
using QuitQuestion = std::function<QuitAnswer(EditsLoss loss, const QString& file)>;

// Installs the question (empty: none; the answer is then Discard).
void setQuitQuestion(QuitQuestion question);
// Asks the installed question.
QuitAnswer askQuitQuestion(EditsLoss loss = EditsLoss::Quit, const QString& file = QString());

// The question as a modal box "The network has changes that are not saved." with the buttons "Save",
// "Quit without saving" (on quit) or "Discard" (otherwise) and "Cancel" (Esc and closing the box
// cancel); the informative line names what would happen and the file.
QuitAnswer showQuitQuestionBox(EditsLoss loss = EditsLoss::Quit, const QString& file = QString());
void installQuitQuestionBox();
