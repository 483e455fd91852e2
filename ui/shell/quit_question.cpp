/*
 * Keeps one installed quit question in a function-local static and calls it when asked; with none
 * installed it prints a note and answers Quit. The box version asks with three buttons and maps
 * the clicked one to an answer.
 */
#include "quit_question.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace {

// The static is built on first use, so setting and asking need no set-up call and work in either
// order.
QuitQuestion& installed() {
    static QuitQuestion question;
    return question;
}

}  // namespace

void setQuitQuestion(QuitQuestion question) {
    installed() = std::move(question);
}

QuitAnswer askQuitQuestion() {
    // An empty std::function tests false here, so installing an empty question also falls through
    // to Quit.
    if (installed()) return installed()();
    std::printf("the network has edits that are not saved; nobody to ask, the program ends without saving\n");
    return QuitAnswer::Quit;
}

QuitAnswer showQuitQuestionBox() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Orlaquin"),
                    QStringLiteral("The network has changes that are not saved."));
    box.setInformativeText(QStringLiteral("Save them before the program ends?"));
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    QPushButton* save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit without saving"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return QuitAnswer::Save;
    if (box.clickedButton() == quit) return QuitAnswer::Quit;
    // Cancel, Esc and the box's close button all end here, as does any button that is neither Save
    // nor Quit.
    return QuitAnswer::Cancel;
}

void installQuitQuestionBox() {
    setQuitQuestion([] { return showQuitQuestionBox(); });
}
