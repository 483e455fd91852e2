#pragma once

#include <unistd.h>

#include <cstdio>

// Sends the measures' console lines to /dev/null while on, so that the benchmark's own table stays
// readable; off gives the terminal back.
inline void quiet(bool on) {
    static int saved = -1;
    std::fflush(stdout);
    if (on && saved < 0) {
        saved = dup(1);
        if (!std::freopen("/dev/null", "w", stdout)) return;
    } else if (!on && saved >= 0) {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        saved = -1;
    }
}
