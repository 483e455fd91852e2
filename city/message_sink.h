#pragma once

#include <QList>
#include <QString>
#include <functional>

// Every message box of the program goes through this sink. On the GUI thread the installed handler
// shows the box; a message posted from any other thread is passed to the GUI thread and shown there.
// Without a handler (tests, headless runs) messages are only recorded and written to standard output,
// so nothing ever waits on a modal box.

enum class MessageLevel { Information, Warning, Critical };

struct Message {
    MessageLevel level = MessageLevel::Information;
    QString title;
    QString text;
};

using MessageHandler = std::function<void(const Message&)>;

// Installs the handler that shows a message on the GUI thread (the user interface installs one that
// opens a QMessageBox); an empty handler returns to recording and logging only.
void setMessageHandler(MessageHandler handler);

// Records the message at once and shows it through the handler on the GUI thread (queued when posted
// from another thread). Safe from any thread.
void postMessage(MessageLevel level, const QString& title, const QString& text);

// The messages posted so far (the most recent 1000), oldest first, and a way to forget them.
QList<Message> recordedMessages();
void clearRecordedMessages();
