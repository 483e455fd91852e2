#pragma once

#include <QApplication>

class City;

// The application object. Its construction creates the script engine and evaluates
// "var/setting.ini"; its destruction stops a running job and waits for it before the engine goes.
class App : public QApplication {
    Q_OBJECT

public:
    App(int& argc, char** argv);
    ~App() override;

    // Creates the one City (its thread is not started). The City lives until the process ends.
    void createCity();

    City* _city = nullptr;
};
