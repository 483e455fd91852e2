#include "app.h"

#include "city.h"
#include "settings_store.h"

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    createScriptEngine();
    loadSettingsFile(QStringLiteral("var/setting.ini"));
}

App::~App() {
    // A job reads settings and the network: it must have ended before the engine is destroyed.
    if (_city) _city->stopJob();
    destroyScriptEngine();
}

void App::createCity() {
    if (!_city) _city = new City;
}
