// The end of the program: Esc and closing the main window ask before unsaved edits are lost.
#include <QApplication>

#include "app.h"
#include "city.h"
#include "quit_question.h"
#include "scene.h"
#include "screen_shot.h"

bool Scene::confirmQuit() {
    City* city = _app._city;
    if (!city || !city->hasUnsavedEdits()) return true;
    switch (askQuitQuestion()) {
        case QuitAnswer::Quit:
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
    city->stopJob();  // a job writes what is saved; the program ends anyway
    city->saveNetwork(name);
    // A failed save has said why; the edits are kept and the program stays.
    return !city->hasUnsavedEdits();
}

bool Scene::quitProgram() {
    if (!confirmQuit()) return false;
    _camera.save(QStringLiteral("var/camera.ini"), QString());
    _quit_confirmed = true;
    QApplication::closeAllWindows();
    _quit_confirmed = false;
    return true;
}
