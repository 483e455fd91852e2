#pragma once

#include <functional>

// The question asked before the program ends while the network has edits that are not saved. The
// program installs the message box (installQuitQuestionBox) when it has a screen to show it on;
// without an installed question (tests, headless runs) nobody is asked and the answer is Quit, so
// nothing ever waits on a box there.

enum class QuitAnswer {
    Save,    // save the network, then quit
    Quit,    // quit without saving
    Cancel,  // do not quit
};

using QuitQuestion = std::function<QuitAnswer()>;

// Installs the question (empty: none; the answer is then Quit).
void setQuitQuestion(QuitQuestion question);
// Asks the installed question.
QuitAnswer askQuitQuestion();

// The question as a modal box with the buttons "Save", "Quit without saving" and "Cancel" (Esc and
// closing the box cancel).
QuitAnswer showQuitQuestionBox();
void installQuitQuestionBox();
