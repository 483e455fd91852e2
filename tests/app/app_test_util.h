#pragma once

// Helpers shared by the application tests: the one App of the process, the sample model, the wait
// for a job of the real view, and the wait for a still view.
//
// The waits wait for the event they need (a handled job, a still picture, a painted frame), never
// for a stretch of time: on a loaded machine frames come late. Their deadlines only end a test that
// hangs.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QString>
#include <QThread>
#include <QWidget>
#include <functional>

#include "app.h"
#include "city.h"
#include "graphics_view.h"
#include "opengl_draw.h"
#include "scene.h"

// Deadline of the waits below.
constexpr int kEventWaitMs = 300000;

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

// Processes events until `done` holds; false when the deadline passed first.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = kEventWaitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        if (clock.elapsed() > timeoutMs) return false;
        QThread::msleep(5);
    }
}

// Waits until nothing on the screen moves by itself (a running job, a camera flight, the node
// animation) and what an ended job sent to the scene has been handled. Frames go on meanwhile: the
// animations advance with them.
inline bool waitUntilStill(const Scene* scene, int timeoutMs = kEventWaitMs) {
    City* city = app()._city;
    auto still = [&] {
        return !(city && city->isRunning()) && !scene->_interpolating &&
               !(scene->_opengldraw && scene->_opengldraw->_animating);
    };
    // Still twice, with the events of a job that has just ended processed in between.
    return waitFor([&] { return still() && (QCoreApplication::processEvents(), still()); }, timeoutMs);
}

// Waits until the view is still, then paints one frame at once: every node's and edge's screen
// position is then that of the still picture.
inline bool stillFrame(Scene* scene, int timeoutMs = kEventWaitMs) {
    if (!waitUntilStill(scene, timeoutMs)) return false;
    if (scene->_view) scene->_view->viewport()->repaint();
    return true;
}
