#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>

#include "message_sink.h"
#include "settings_test_util.h"

namespace {

struct HandlerGuard {
    ~HandlerGuard() {
        setMessageHandler({});
        clearRecordedMessages();
    }
};

TEST(MessageSink, WithoutHandlerRecordsInOrder) {
    HandlerGuard guard;
    clearRecordedMessages();
    postMessage(MessageLevel::Warning, "could not open", "a.ini");
    postMessage(MessageLevel::Critical, "Qt Script", "script syntax error screen");
    const QList<Message> m = recordedMessages();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].title, "could not open");
    EXPECT_EQ(m[1].text, "script syntax error screen");
}

TEST(MessageSink, GuiThreadMessageGoesStraightToTheHandler) {
    HandlerGuard guard;
    int shown = 0;
    setMessageHandler([&](const Message& m) {
        EXPECT_EQ(m.title, "Qt Script");
        ++shown;
    });
    postMessage(MessageLevel::Critical, "Qt Script", "x");
    EXPECT_EQ(shown, 1);
}

// A message from the worker is never shown on the worker: it reaches the handler on the GUI thread.
TEST(MessageSink, WorkerMessageIsShownOnTheGuiThread) {
    // Messages that earlier tests' workers left queued reach the handler that was set before.
    QCoreApplication::processEvents();
    HandlerGuard guard;
    clearRecordedMessages();
    QThread* shownOn = nullptr;
    int shown = 0;
    setMessageHandler([&](const Message& m) {
        if (m.text != "script syntax error area_analyze") return;
        shownOn = QThread::currentThread();
        ++shown;
    });
    std::thread worker(
        []() { postMessage(MessageLevel::Critical, "Qt Script", "script syntax error area_analyze"); });
    worker.join();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(recordedMessages().size(), 1);  // recorded at once
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
}

}  // namespace
