#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

class Progress;

// The one Node.js process that reads and writes .3dm models for the whole program (the bridge
// script spatial/model3dm/model3dm.js, "serve"). It is started at the first request, or earlier by
// warmUp(), and kept: a read or a write pays only its own work, not the start of Node.js and of
// openNURBS's WebAssembly.
//
// Requests come from any thread and are answered one at a time. The process belongs to a thread of
// the bridge's own, which writes each request to its stdin as a frame and reads the answer's frames
// (progress, data, end) from its stdout; the path of a read travels as data, never through a shell.
// A request that is asked to stop through its Progress returns at once; the bridge thread then ends
// the process, which starts again for the next request. A process that has died (or was killed) is
// started again: after warmUp() at once in the background, otherwise by the next request; a request
// that saw it die fails with a message that says so. The bridge and node are looked up for every request (ORLAQUIN_MODEL3DM, PATH): a
// process started from another folder or node is replaced.
//
// shutdown() ends the process and the thread; it runs by itself when the QCoreApplication goes, and
// node also ends on its own when its stdin closes (the program ended in any way).
class Model3dmBridge {
public:
    enum class Outcome { Done, CannotOpen, Failed, Stopped };
    struct Answer {
        Outcome outcome = Outcome::Failed;
        QByteArray data;  // the read stream, or the written file's bytes
        QString cause;    // why it did not end Done
    };

    static Model3dmBridge& instance();

    // Reads the model at `path` (absolute) into the stream of the bridge script. `progress` (may be
    // null) is asked for a stop and given the read's progress from `from` to `to` per cent.
    Answer read(const QString& path, qint64 maxBytes, Progress* progress, double from, double to, int timeoutMs);
    // Writes the model of `description` (encodeModelWriteDescription); the answer's data is the file.
    Answer write(const QByteArray& description, Progress* progress, double from, double to, int timeoutMs);

    // Starts the process now, in the background, and lets it compile and size what the first read
    // and the first export need; the process is then started again by itself whenever it ended
    // (stopped, died, retired). Returns at once.
    void warmUp();
    // Ends the process (stdin closed, then killed after a short wait) and the bridge thread; a later
    // request starts both again.
    void shutdown();

    // How many node processes the bridge has started, and the one running now (0 without one).
    int processStarts() const { return _starts.load(); }
    qint64 processId() const { return _pid.load(); }
    // Waits until no request is being served or started (for tests); false after `timeoutMs`.
    bool waitIdle(int timeoutMs);

    Model3dmBridge(const Model3dmBridge&) = delete;
    Model3dmBridge& operator=(const Model3dmBridge&) = delete;

private:
    Model3dmBridge();
    ~Model3dmBridge();
    Answer request(char command, const QByteArray& data, Progress* progress, double from, double to,
                   int timeoutMs, const QString& what);

    struct Impl;
    Impl* _impl;
    std::atomic<int> _starts{0};
    std::atomic<qint64> _pid{0};
    friend struct Impl;
};
