#pragma once

// Lets the message sink show its messages as modal message boxes with no parent (GUI thread only;
// messages from the worker reach it queued).
void installMessageBoxHandler();
