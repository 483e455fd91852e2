#pragma once

// Helpers shared by the application tests: the one App of the process, the sample model, and the
// wait for a job of the real view.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QPlainTextEdit>
#include <QThread>

#include "app.h"
#include "city.h"
#include "scene.h"

inline App& app() {
    return *static_cast<App*>(QCoreApplication::instance());
}

inline QString sampleModel() {
    return QStringLiteral(ORLAQUIN_SOURCE_DIR "/examples/sample_town.3dm");
}

// Waits until the job on the file `path` has ended and the scene has handled its finished().
inline bool waitForJob(const Scene* scene, const QString& path, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    City* city = app()._city;
    while (clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!city->isRunning() && city->jobGeneration() > 0 &&
            scene->handledJobGeneration() == city->jobGeneration() &&
            city->_filename == path)
            return true;
        QThread::msleep(10);
    }
    return false;
}
