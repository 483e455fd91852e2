/*
 * Holds the single installed quit question and asks it when edits would be lost. Without one,
 * askQuitQuestion prints a line and answers Discard. installQuitQuestionBox installs
 * showQuitQuestionBox, a modal warning box whose buttons map to Save, Discard and Cancel.
 */
#include "quit_question.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace {

QuitQuestion& installed() {
    // The function-local static is built on first use, so setQuitQuestion can be called before any
    // other setup.
    static QuitQuestion question;
    return question;
}

QString fileName(const QString& file) {
    const QString name = QFileInfo(file).fileName();
    // A path with no file part, such as one ending in a slash, is shown whole.
    return name.isEmpty() ? file : name;
}

}  // namespace

void setQuitQuestion(QuitQuestion question) {
    installed() = std::move(question);
}

QuitAnswer askQuitQuestion(EditsLoss loss, const QString& file) {
    // An empty std::function tests false, so setQuitQuestion({}) falls back to the printed line
    // and Discard.
    if (installed()) return installed()(loss, file);
    switch (loss) {
        case EditsLoss::Quit:
            std::printf(
                "the network has edits that are not saved; nobody to ask, the program ends without saving\n");
            break;
        case EditsLoss::Replace:
        case EditsLoss::Revert:
            std::printf("the network has edits that are not saved; nobody to ask, %s replaces them\n",
                        qPrintable(file));
            break;
    }
    return QuitAnswer::Discard;
}

QuitAnswer showQuitQuestionBox(EditsLoss loss, const QString& file) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Orlaquin"),
                    QStringLiteral("The network has changes that are not saved."));
    QString question;
    switch (loss) {
        case EditsLoss::Quit:
            question = QStringLiteral("Save them before the program ends?");
            break;
        case EditsLoss::Replace:
            question = QStringLiteral("Save them before %1 replaces the network?").arg(fileName(file));
            break;
        case EditsLoss::Revert:
            question =
                QStringLiteral("Save them before the network is read again from %1?").arg(fileName(file));
            break;
    }
    box.setInformativeText(question);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    QPushButton* save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(
        loss == EditsLoss::Quit ? QStringLiteral("Quit without saving") : QStringLiteral("Discard"),
        QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return QuitAnswer::Save;
    if (box.clickedButton() == discard) return QuitAnswer::Discard;
    // Any other outcome, including Cancel or Esc, answers Cancel.
    return QuitAnswer::Cancel;
}

void installQuitQuestionBox() {
    setQuitQuestion([](EditsLoss loss, const QString& file) { return showQuitQuestionBox(loss, file); });
}
