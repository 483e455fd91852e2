#pragma once
// While a FileSizeLimit lives, the process may write files of at most the given size: a write beyond
// it fails with EFBIG, the way a full disk fails a write (the signal such a write raises as well is
// ignored meanwhile). Nothing else may write a file then, the test's own output included.

#include <sys/resource.h>
#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &_before);
        rlimit limit = _before;
        limit.rlim_cur = bytes;
        _set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return _set; }

private:
    rlimit _before{};
    void (*_signal)(int) = nullptr;
    bool _set = false;
};
