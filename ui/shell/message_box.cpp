/*
 * Turns each sink message into a box that stays on top, lets the caller go on at once, deletes
 * itself when closed and does not end the program. Installing sends every later message through
 * it.
 */
#include "message_box.h"

#include <QMessageBox>

#include "message_sink.h"

void showMessageBox(const Message& m) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (m.level) {
        case MessageLevel::Information:
            icon = QMessageBox::Information;
            break;
        case MessageLevel::Warning:
            icon = QMessageBox::Warning;
            break;
        case MessageLevel::Critical:
            icon = QMessageBox::Critical;
            break;
    }
    auto* box = new QMessageBox(icon, m.title, m.text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box is not counted as closing the last window, so the application does not quit
    // on it.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    box->setModal(false);
    box->show();
}

void installMessageBoxHandler() {
    setMessageHandler([](const Message& m) { showMessageBox(m); });
}
