#pragma once
// The X display of a test program, reached before Qt tries it. Under heavy load the virtual X
// server of xvfb-run now and then refuses a connection for a moment; Qt's xcb platform then ends the
// program at start-up, and the offscreen platform quietly goes without OpenGL. The program tries
// the display a few times first, with growing pauses, and goes on either way: a display that stays
// out of reach fails the tests as before.

#include <QLibrary>
#include <QString>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

// Whether the X display named by DISPLAY can be opened; true without DISPLAY (nothing to reach).
inline bool reachXDisplay(int attempts = 12) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return true;
    QLibrary x11(QStringLiteral("X11"), 6);
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(x11.resolve("XOpenDisplay"));
    const auto close = reinterpret_cast<Close>(x11.resolve("XCloseDisplay"));
    if (!open || !close) return true;  // no Xlib: Qt reports whatever happens
    // A server that drops the new connection at once would end the program with SIGPIPE when the
    // probe closes it: the probe ignores that signal and puts the old handling back.
    struct IgnorePipe {
        void (*before)(int) = std::signal(SIGPIPE, SIG_IGN);
        ~IgnorePipe() { std::signal(SIGPIPE, before); }
    } ignorePipe;
    unsigned long pause = 100;
    for (int i = 0; i < attempts; ++i) {
        if (void* display = open(name)) {
            close(display);
            if (i > 0) std::fprintf(stderr, "X display %s reached at attempt %d\n", name, i + 1);
            return true;
        }
        std::fprintf(stderr, "X display %s not reached (attempt %d of %d)\n", name, i + 1, attempts);
        QThread::msleep(pause);
        pause = std::min<unsigned long>(pause * 2, 3000);
    }
    std::fprintf(stderr, "X display %s could not be reached\n", name);
    return false;
}
