#pragma once
// Things that are no regular file, under the name a reader expects: a FIFO, a link to /dev/zero (a
// device that never ends and reports the size 0), a folder and a link to /dev/null. Every reader
// refuses each of them at once with a reason naming what it is.
//
// A reader that opened the FIFO the blocking way would wait for a writer for ever; FifoUnblocker
// plays that writer after a while, so such a fault fails the test instead of hanging it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct NonRegularFile {
    const char* what;  // "FIFO", "link to /dev/zero", ...
    QString path;
    QString why;  // the reason a reader gives: "it is a FIFO", ...
};

// The four things, each under `name` in a folder of its own inside `dir`.
inline std::vector<NonRegularFile> makeNonRegularFiles(const QTemporaryDir& dir, const QString& name) {
    std::vector<NonRegularFile> made;
    auto place = [&](const char* folder) {
        const QString sub = dir.filePath(QString::fromLatin1(folder));
        QDir().mkpath(sub);
        return sub + QLatin1Char('/') + name;
    };
    const QString fifo = place("fifo");
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    made.push_back({"FIFO", fifo, QStringLiteral("it is a FIFO")});
    const QString zero = place("zero");
    QFile::link(QStringLiteral("/dev/zero"), zero);
    made.push_back({"link to /dev/zero", zero, QStringLiteral("it is a device")});
    const QString folder = place("folder");
    QDir().mkpath(folder);
    made.push_back({"folder", folder, QStringLiteral("it is a folder")});
    const QString null = place("null");
    QFile::link(QStringLiteral("/dev/null"), null);
    made.push_back({"link to /dev/null", null, QStringLiteral("it is a device")});
    return made;
}

// While it lives, opens the FIFO for writing (and closes it again) once `after` has passed: a reader
// blocked in opening it is released and reads an empty file.
class FifoUnblocker {
public:
    explicit FifoUnblocker(const QString& fifo, std::chrono::milliseconds after = std::chrono::seconds(5))
        : _path(QFile::encodeName(fifo)), _thread([this, after] { run(after); }) {}
    ~FifoUnblocker() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _done = true;
        }
        _wake.notify_all();
        _thread.join();
    }
    // A reader had to be released: it waited on the FIFO.
    bool released() const { return _released; }

private:
    void run(std::chrono::milliseconds after) {
        std::unique_lock<std::mutex> lock(_mutex);
        if (_wake.wait_for(lock, after, [this] { return _done; })) return;
        // Without a reader this open fails at once (ENXIO); with a blocked one it releases it.
        while (!_done) {
            const int fd = ::open(_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                _released = true;
            }
            _wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return _done; });
        }
    }

    QByteArray _path;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _done = false;
    std::atomic<bool> _released{false};
    std::thread _thread;
};
