#pragma once

#include <functional>

// The end-of-job beep. The worker only asks for it; the handler that the user interface installs
// (QApplication::beep) runs on the GUI thread. Without a handler a request is only counted.

void setBeepHandler(std::function<void()> handler);
// Asks the GUI thread to beep; safe from any thread, never blocks.
void requestBeep();
// Number of beeps requested so far (for tests and logs).
int beepRequestCount();
