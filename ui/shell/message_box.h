#pragma once

struct Message;

// Lets the message sink show its messages as message boxes (GUI thread only; messages from the
// worker reach it queued). The boxes are not modal: the caller goes on at once, so no message (one
// during start-up included) ever holds up the program; each box closes with its OK button.
void installMessageBoxHandler();
// Shows one message as such a box.
void showMessageBox(const Message& m);
