/*
 * Starts the Qt application: registers the compiled resources and window icon, sends messages to
 * modal boxes and beeps to the system beep, runs the settings script, then shows an empty window.
 */
#include <QApplication>
#include <QIcon>
#include <QMainWindow>

#include "beep.h"
#include "message_box.h"
#include "settings_store.h"

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(":/icon"));
    installMessageBoxHandler();
    setBeepHandler([]() { QApplication::beep(); });
    createScriptEngine();
    evaluateScriptFile("var/setting.ini");
    QMainWindow window;
    window.setWindowTitle("Orlaquin");
    window.resize(1024, 768);
    window.show();
    const int result = app.exec();
    // Torn down only after the event loop returns.
    destroyScriptEngine();
    return result;
}
