// What would lose the user's edits asks first: the end of the program (Esc, closing the main window), a
// dropped file that replaces the network, and "Revert Street".
#include <QApplication>

#include "app.h"
#include "city.h"
#include "quit_question.h"
#include "scene.h"
#include "screen_shot.h"

bool Scene::confirmEditsLoss(EditsLoss loss, const QString& file) {
    City* city = _app._city;
    if (!city || !city->hasUnsavedEdits()) return true;
    switch (askQuitQuestion(loss, file)) {
        case QuitAnswer::Discard:
            return true;
        case QuitAnswer::Cancel:
            return false;
        case QuitAnswer::Save:
            break;
    }
    // The network file, as the edit panel's "Save Street" writes it.
    const QString name = askSaveFileName(QStringLiteral("Save Street"), QStringLiteral("network (*.ntwk2)"),
                                         QStringLiteral("ntwk2"));
    if (name.isEmpty()) return false;
    city->stopJob();  // a job writes what is saved; what follows replaces or ends it anyway
    city->saveNetwork(name);
    // A failed save has said why; the edits are kept.
    return !city->hasUnsavedEdits();
}

bool Scene::confirmQuit() {
    return confirmEditsLoss(EditsLoss::Quit, QString());
}

bool Scene::quitProgram() {
    if (!confirmQuit()) return false;
    _camera.save(QStringLiteral("var/camera.ini"), QString());
    _quit_confirmed = true;
    QApplication::closeAllWindows();
    _quit_confirmed = false;
    return true;
}
