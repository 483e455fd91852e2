#pragma once

// Helpers shared by the application tests: the one App of the process, the sample model, and the
// wait for a job of the real view.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTextEdit>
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

// Waits until the job has ended and the scene has handled its finished(): a data board that names
// the file is not enough, since an earlier load of the same file wrote it too.
inline bool waitForJob(const Scene* scene, const QString& path, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    City* city = app()._city;
    while (clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!city->isRunning() && city->jobGeneration() > 0 &&
            scene->handledJobGeneration() == city->jobGeneration() &&
            scene->_databoard->toPlainText().contains(path))
            return true;
        QThread::msleep(10);
    }
    return false;
}
