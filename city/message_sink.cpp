/*
 * Passes every message through one mutex-guarded handler and a capped history. PostMessage records
 * the message first, then delivers it at once on the GUI thread or when no application exists, and
 * otherwise queues delivery onto the application's thread. SetMessageHandler swaps the handler
 * under the same mutex, and deliver copies it out before calling it.
 */
#include "message_sink.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kMaxRecorded = 1000;

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

MessageHandler& handlerSlot() {
    static MessageHandler h;
    return h;
}

QList<Message>& recorded() {
    static QList<Message> list;
    return list;
}

const char* levelName(MessageLevel level) {
    switch (level) {
        case MessageLevel::Information:
            return "information";
        case MessageLevel::Warning:
            return "warning";
        case MessageLevel::Critical:
            return "critical";
    }
    // Reached only for a level value outside the three named ones.
    return "message";
}

MessageHandler currentHandler() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    // A copy is returned so the handler runs outside the lock; a handler that posted a message
    // would otherwise block on this non-recursive mutex.
    return handlerSlot();
}

// Runs on the GUI thread (or wherever no application exists).
void deliver(const Message& m) {
    MessageHandler handler = currentHandler();
    if (handler) {
        handler(m);
    } else {
        std::printf("[%s] %s: %s\n", levelName(m.level), qPrintable(m.title), qPrintable(m.text));
        std::fflush(stdout);
    }
}

}  // namespace

void setMessageHandler(MessageHandler handler) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    handlerSlot() = std::move(handler);
}

void postMessage(MessageLevel level, const QString& title, const QString& text) {
    Message m{level, title, text};
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        QList<Message>& list = recorded();
        // Append then trim: with 1000 kept, the 1001st message drops the oldest.
        list.append(m);
        while (list.size() > kMaxRecorded) list.removeFirst();
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        deliver(m);
        return;
    }
    // Never create a widget off the GUI thread: hand the message over and go on at once.
    QMetaObject::invokeMethod(
        app, [m]() { deliver(m); }, Qt::QueuedConnection);
}

QList<Message> recordedMessages() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    // The caller gets a copy taken under the lock, unaffected by later posts.
    return recorded();
}

void clearRecordedMessages() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    recorded().clear();
}
