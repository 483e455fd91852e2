/*
 * Counts beep requests atomically and keeps one handler behind a mutex; requestBeep queues deliver
 * onto the application object's thread, which then runs the handler. With no application instance,
 * a request is only counted.
 */
#include "beep.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <mutex>

namespace {

std::mutex& beepMutex() {
    static std::mutex m;
    return m;
}

std::function<void()>& beepHandler() {
    static std::function<void()> h;
    return h;
}

std::atomic<int> requests{0};

void deliver() {
    // The handler is copied under the lock and called after it is released, so a handler that
    // calls setBeepHandler does not deadlock on the non-recursive mutex.
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(beepMutex());
        handler = beepHandler();
    }
    if (handler) handler();
}

}  // namespace

void setBeepHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(beepMutex());
    beepHandler() = std::move(handler);
}

void requestBeep() {
    ++requests;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &deliver, Qt::QueuedConnection);
}

int beepRequestCount() {
    return requests.load();
}
