/*
 * Maps each message level to the matching QMessageBox call with the message's title and text; any
 * level other than the three listed shows nothing.
 */
#include "message_box.h"

#include <QMessageBox>

#include "message_sink.h"

void installMessageBoxHandler() {
    setMessageHandler([](const Message& m) {
        switch (m.level) {
            case MessageLevel::Information:
                QMessageBox::information(nullptr, m.title, m.text);
                break;
            case MessageLevel::Warning:
                QMessageBox::warning(nullptr, m.title, m.text);
                break;
            case MessageLevel::Critical:
                QMessageBox::critical(nullptr, m.title, m.text);
                break;
        }
    });
}
