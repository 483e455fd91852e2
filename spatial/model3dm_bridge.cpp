#include "model3dm_bridge.h"

#include <fcntl.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "exonx_model.h"
#include "progress.h"

namespace {

const char* const kScriptName = "model3dm.js";
constexpr quint32 kProtocolVersion = 1;
// Largest answer accepted from the bridge; a bigger one means a runaway script.
constexpr qint64 kMaxAnswerBytes = qint64(1) << 30;
// Largest frame: data comes in chunks of a few MiB.
constexpr quint32 kMaxFrameBytes = 64u << 20;
// Size asked for the pipes to and from the process.
constexpr int kPipeBytes = 1 << 20;
// Only the end of the script's error output is kept for the message.
constexpr int kMaxErrorBytes = 4096;
// How often the bridge thread and a waiting requester look at a stop, the time and the pipes.
constexpr int kPollMs = 20;
// How often an idle bridge looks whether its kept process still runs.
constexpr int kIdleCheckMs = 250;
// Time the process has to start and load openNURBS before a warm-up gives up.
constexpr int kStartMs = 120000;

// The line of the script's error output that names the cause: the bridge writes one line; an
// uncaught exception makes Node print a trace, whose "...Error: ..." line says what happened.
QString causeLine(const QByteArray& err) {
    const QStringList lines = QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts);
    for (int i = lines.size() - 1; i >= 0; --i)
        if (lines[i].contains(QRegularExpression("^\\w*Error\\b"))) return lines[i].trimmed();
    for (int i = lines.size() - 1; i >= 0; --i)
        if (!lines[i].trimmed().isEmpty() && !lines[i].startsWith("Node.js v")) return lines[i].trimmed();
    return QString();
}

quint32 u32At(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

double f64At(const char* p) {
    quint64 u = 0;
    for (int i = 7; i >= 0; --i) u = u << 8 | static_cast<unsigned char>(p[i]);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

void putU32(QByteArray& out, quint32 v) {
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    out.append(b, 4);
}

void putF64(QByteArray& out, double v) {
    quint64 u;
    std::memcpy(&u, &v, 8);
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = char((u >> (8 * i)) & 0xff);
    out.append(b, 8);
}

// The bridge's process with pipes of 1 MiB (as large as an unprivileged process may make them)
// instead of 64 KiB: an answer of many MiB goes across in a few reads, not in one per 64 KiB, each of
// which waits for both processes to be scheduled on a busy machine.
class BridgeProcess : public QProcess {
protected:
    void setupChildProcess() override {
        for (int fd : {0, 1}) ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    }
};

// Where the bridge is, or why it cannot run.
struct Setup {
    QString dir, script, node, problem;
};

Setup lookUp() {
    Setup s;
    s.dir = EXONX_Model::bridgeDir();
    s.script = s.dir + "/" + kScriptName;
    if (!QFileInfo(s.script).isFile())
        s.problem = QString("the .3dm bridge is missing: no %1 in %2").arg(kScriptName, s.dir);
    else if (!QFileInfo(s.dir + "/node_modules/rhino3dm/package.json").isFile())
        s.problem = QString("rhino3dm is not installed in %1/node_modules (run scripts/setup)").arg(s.dir);
    else if ((s.node = QStandardPaths::findExecutable("node")).isEmpty())
        s.problem = "Node.js (node) was not found on the PATH";
    return s;
}

}  // namespace

struct Model3dmBridge::Impl : QThread {
    explicit Impl(Model3dmBridge* owner) : _owner(owner) {}

    Model3dmBridge* _owner;

    // Shared with the requesters, under _m.
    QMutex _m;
    QWaitCondition _cv;
    bool _quit = false;
    bool _keepWarm = false;
    bool _warmFailed = false;
    bool _hasRequest = false;
    bool _busy = false;  // the thread serves a request or starts the process
    std::atomic<bool> _cancel{false};
    quint64 _nextId = 0;
    quint64 _requestId = 0;
    char _command = 0;
    QByteArray _data;
    int _timeoutMs = 0;
    QString _what;
    Setup _setup;
    quint64 _answeredId = 0;
    Answer _answer;
    // The running request's progress: done, the next step, its expected time, since when.
    double _done = 0.0, _next = 0.0, _expectedMs = 0.0;
    QElapsedTimer _sinceStep;

    // The thread's own.
    QProcess* _proc = nullptr;
    QString _procScript, _procNode;
    QByteArray _in;
    int _inPos = 0;
    QByteArray _err;

    void run() override;
    Answer serve(char command, const QByteArray& data, int timeoutMs, const QString& what, const Setup& setup);
    bool warm();
    // Starts the process for `setup` unless one runs for it; false with the cause otherwise.
    bool ensureProcess(const Setup& setup, const QDeadlineTimer& deadline, const QString& what, QString& cause,
                       bool& timedOut);
    // Takes what the process has written so far.
    void takeOutput() {
        _in.append(_proc->readAllStandardOutput());
        _err.append(_proc->readAllStandardError());
        if (_err.size() > kMaxErrorBytes) _err = _err.right(kMaxErrorBytes);
    }
    // The next complete frame, if any.
    bool nextFrame(char& kind, QByteArray& payload, bool& bad) {
        if (_in.size() - _inPos < 5) return false;
        const char* p = _in.constData() + _inPos;
        const quint32 n = u32At(p + 1);
        if (n > kMaxFrameBytes) {
            bad = true;
            return false;
        }
        if (quint32(_in.size() - _inPos - 5) < n) return false;
        kind = p[0];
        payload = QByteArray(p + 5, int(n));
        _inPos += 5 + int(n);
        if (_inPos > (1 << 20) && _inPos * 2 > _in.size()) {
            _in.remove(0, _inPos);
            _inPos = 0;
        }
        return true;
    }
    // Why the process ended, for a message.
    QString endCause(const QString& what) {
        const QString message = causeLine(_err);
        if (_proc->exitStatus() != QProcess::NormalExit)
            return QString("the %1 died (%2)").arg(what, message.isEmpty() ? _proc->errorString() : message);
        if (!message.isEmpty()) return message;
        return QString("the %1 ended with exit code %2").arg(what).arg(_proc->exitCode());
    }
    // Ends the process: asked to end by closing its stdin when `gently`, else (or when it does not
    // end soon) killed.
    void endProcess(bool gently) {
        if (!_proc) return;
        if (_proc->state() != QProcess::NotRunning) {
            if (gently) {
                _proc->closeWriteChannel();
                _proc->waitForFinished(1000);
            }
            if (_proc->state() != QProcess::NotRunning) {
                _proc->kill();
                _proc->waitForFinished(5000);
            }
        }
        delete _proc;
        _proc = nullptr;
        _owner->_pid.store(0);
        _in.clear();
        _inPos = 0;
        _err.clear();
    }
    void setStep(double done, double next, double expectedMs) {
        QMutexLocker lock(&_m);
        _done = done;
        _next = next;
        _expectedMs = expectedMs;
        _sinceStep.start();
    }
};

void Model3dmBridge::Impl::run() {
    QMutexLocker lock(&_m);
    for (;;) {
        while (!_quit && !_hasRequest && !(_keepWarm && !_warmFailed && !_proc)) {
            if (!_keepWarm || !_proc) {
                _cv.wait(&_m);
                continue;
            }
            // A kept process that ends while idle (killed, say) is replaced at once, not by the
            // next request.
            if (_cv.wait(&_m, kIdleCheckMs)) continue;
            _proc->waitForFinished(0);
            if (_proc->state() != QProcess::NotRunning) continue;
            takeOutput();
            std::printf("the .3dm bridge had ended (%s); it is started again\n", qPrintable(endCause("bridge")));
            std::fflush(stdout);
            endProcess(false);
        }
        if (_quit) break;
        _busy = true;
        if (!_hasRequest) {
            lock.unlock();
            const bool ok = warm();
            lock.relock();
            if (!ok) _warmFailed = true;
            _busy = false;
            _cv.wakeAll();
            continue;
        }
        _hasRequest = false;
        const quint64 id = _requestId;
        const char command = _command;
        const QByteArray data = std::move(_data);
        _data.clear();
        const int timeoutMs = _timeoutMs;
        const QString what = _what;
        const Setup setup = _setup;
        lock.unlock();
        Answer answer = serve(command, data, timeoutMs, what, setup);
        lock.relock();
        // A stop concerns only the request it was asked for, whose requester has gone.
        if (_cancel.exchange(false)) answer = Answer();
        _warmFailed = false;
        _answer = std::move(answer);
        _answeredId = id;
        _busy = false;
        _cv.wakeAll();
    }
    lock.unlock();
    endProcess(true);
}

bool Model3dmBridge::Impl::ensureProcess(const Setup& setup, const QDeadlineTimer& deadline, const QString& what,
                                         QString& cause, bool& timedOut) {
    if (_proc) {
        _proc->waitForFinished(0);  // notices a process that ended while the bridge was idle
        if (_proc->state() == QProcess::NotRunning) {
            takeOutput();
            std::printf("the .3dm bridge had ended (%s); it is started again\n", qPrintable(endCause("bridge")));
            std::fflush(stdout);
            endProcess(false);
        } else if (_procScript != setup.script || _procNode != setup.node) {
            endProcess(true);
        }
    }
    if (_proc) return true;

    _proc = new BridgeProcess;
    _proc->setWorkingDirectory(setup.dir);
    _proc->start(setup.node, {setup.script, "serve"});
    if (!_proc->waitForStarted(30000)) {
        cause = QString("Node.js could not be started: %1").arg(_proc->errorString());
        endProcess(false);
        return false;
    }
    _procScript = setup.script;
    _procNode = setup.node;
    ++_owner->_starts;
    _owner->_pid.store(_proc->processId());
    // The bridge says hello once openNURBS is loaded.
    bool ended = false;
    for (;;) {
        char kind;
        QByteArray payload;
        bool bad = false;
        if (nextFrame(kind, payload, bad)) {
            if (kind == 'H' && payload.size() == 4 && u32At(payload.constData()) == kProtocolVersion) return true;
            bad = true;
        }
        if (bad) {
            cause = QString("the %1 answered out of protocol (is %2 the bridge of this program?)").arg(what, setup.script);
            endProcess(false);
            return false;
        }
        if (ended) {
            cause = endCause(what);
            endProcess(false);
            return false;
        }
        if (_cancel.load() || _quit || deadline.hasExpired()) {
            timedOut = deadline.hasExpired();
            endProcess(false);
            return false;
        }
        if (!_proc->waitForReadyRead(kPollMs) && _proc->state() == QProcess::NotRunning) ended = true;
        takeOutput();
    }
}

Model3dmBridge::Answer Model3dmBridge::Impl::serve(char command, const QByteArray& data, int timeoutMs,
                                                   const QString& what, const Setup& setup) {
    Answer a;
    const QDeadlineTimer deadline(timeoutMs);
    const QString tooLong = QString("the %1 took longer than %2 s and was stopped").arg(what).arg(timeoutMs / 1000.0);
    setStep(0.0, 0.02, 0.0);
    bool timedOut = false;
    // A process that was already running may have ended just before the request reached it (killed,
    // say): when it ends without a word of answer, the request goes once more to a new one.
    const bool wasRunning = _proc != nullptr;
    if (!ensureProcess(setup, deadline, what, a.cause, timedOut)) {
        if (_cancel.load() || _quit) a.outcome = Outcome::Stopped;
        if (timedOut) a.cause = tooLong;
        return a;
    }
    const bool mayRetry = wasRunning && _proc;
    bool answered = false;
    QByteArray frame;
    frame.reserve(data.size() + 5);
    putU32(frame, quint32(data.size() + 1));
    frame.append(command);
    frame.append(data);
    _proc->write(frame);
    frame.clear();

    bool ended = false;
    for (;;) {
        char kind;
        QByteArray payload;
        bool bad = false;
        while (nextFrame(kind, payload, bad)) {
            answered = true;
            if (kind == 'P' && payload.size() == 24) {
                setStep(f64At(payload.constData()), f64At(payload.constData() + 8), f64At(payload.constData() + 16));
            } else if (kind == 'D') {
                if (a.data.size() + payload.size() > kMaxAnswerBytes) {
                    a.cause = QString("the %1 wrote more than %2 MiB and was stopped").arg(what).arg(kMaxAnswerBytes >> 20);
                    a.data.clear();
                    endProcess(false);
                    return a;
                }
                a.data.append(payload);
            } else if (kind == 'K' && payload.size() == 1) {
                if (payload.at(0) != 0) endProcess(true);  // retiring
                a.outcome = Outcome::Done;
                return a;
            } else if (kind == 'E' && payload.size() >= 6 && u32At(payload.constData() + 2) == quint32(payload.size() - 6)) {
                a.data.clear();
                a.outcome = payload.at(0) == char(2) ? Outcome::CannotOpen : Outcome::Failed;
                a.cause = QString::fromUtf8(payload.constData() + 6, payload.size() - 6);
                if (payload.at(1) != 0) endProcess(true);
                return a;
            } else {
                bad = true;
                break;
            }
        }
        if (bad) {
            a.data.clear();
            a.cause = QString("the %1 answered out of protocol").arg(what);
            endProcess(false);
            return a;
        }
        if (ended) {
            // Everything it wrote before it ended has been handled.
            a.data.clear();
            a.cause = endCause(what);
            if (mayRetry && !answered) {
                std::printf("the .3dm bridge ended before it answered (%s); the request goes to a new one\n",
                            qPrintable(a.cause));
                std::fflush(stdout);
                endProcess(false);
                return serve(command, data, int(std::max<qint64>(1, deadline.remainingTime())), what, setup);
            }
            endProcess(false);
            return a;
        }
        if (_cancel.load() || _quit || deadline.hasExpired()) {
            a.data.clear();
            if (deadline.hasExpired() && !_cancel.load()) {
                a.cause = tooLong;
            } else {
                a.outcome = Outcome::Stopped;
            }
            endProcess(false);
            return a;
        }
        if (!_proc->waitForReadyRead(kPollMs) && _proc->state() == QProcess::NotRunning) ended = true;
        takeOutput();
    }
}

bool Model3dmBridge::Impl::warm() {
    const Setup setup = lookUp();
    if (!setup.problem.isEmpty()) {
        std::printf("the .3dm bridge was not started: %s\n", qPrintable(setup.problem));
        std::fflush(stdout);
        return false;
    }
    const Answer a = serve('U', QByteArray(), kStartMs, QStringLiteral("bridge"), setup);
    if (a.outcome == Outcome::Done) return true;
    if (a.outcome != Outcome::Stopped) {
        std::printf("the .3dm bridge could not be started: %s\n", qPrintable(a.cause));
        std::fflush(stdout);
    }
    return false;
}

Model3dmBridge& Model3dmBridge::instance() {
    // Never destroyed: it outlives every caller, and shutdown() ends its thread and process.
    static Model3dmBridge* bridge = new Model3dmBridge;
    return *bridge;
}

Model3dmBridge::Model3dmBridge() : _impl(new Impl(this)) {
    if (QCoreApplication::instance()) qAddPostRoutine([] { Model3dmBridge::instance().shutdown(); });
}

Model3dmBridge::~Model3dmBridge() {
    shutdown();
    delete _impl;
}

Model3dmBridge::Answer Model3dmBridge::read(const QString& path, qint64 maxBytes, Progress* progress, double from,
                                            double to, int timeoutMs) {
    QByteArray data;
    putF64(data, double(maxBytes));
    const QByteArray name = path.toUtf8();
    putU32(data, quint32(name.size()));
    data.append(name);
    return request('R', data, progress, from, to, timeoutMs, QStringLiteral("reader"));
}

Model3dmBridge::Answer Model3dmBridge::write(const QByteArray& description, Progress* progress, double from,
                                             double to, int timeoutMs) {
    return request('W', description, progress, from, to, timeoutMs, QStringLiteral(".3dm writer"));
}

Model3dmBridge::Answer Model3dmBridge::request(char command, const QByteArray& data, Progress* progress, double from,
                                               double to, int timeoutMs, const QString& what) {
    Answer stopped;
    stopped.outcome = Outcome::Stopped;
    stopped.cause = command == 'R' ? QStringLiteral("the read was stopped") : QStringLiteral("the export was stopped");
    Answer a;
    const Setup setup = lookUp();
    if (!setup.problem.isEmpty()) {
        a.cause = setup.problem;
        return a;
    }
    Impl& d = *_impl;
    QMutexLocker lock(&d._m);
    if (!d.isRunning()) d.start();
    // One request at a time.
    while (d._busy || d._hasRequest) {
        if (stopRequested(progress)) return stopped;
        d._cv.wait(&d._m, kPollMs);
    }
    const quint64 id = ++d._nextId;
    d._requestId = id;
    d._command = command;
    d._data = data;
    d._timeoutMs = std::max(1, timeoutMs);
    d._what = what;
    d._setup = setup;
    d._cancel.store(false);
    d._hasRequest = true;
    d._done = 0.0;
    d._next = 0.0;
    d._expectedMs = 0.0;
    d._sinceStep.start();
    d._cv.wakeAll();
    while (d._answeredId != id) {
        if (stopRequested(progress)) {
            if (d._hasRequest && d._requestId == id) {
                d._hasRequest = false;  // not taken yet
                d._data.clear();
            } else {
                d._cancel.store(true);  // the bridge thread ends the process
            }
            return stopped;
        }
        if (progress) {
            // Between two frames the bar moves on toward the next step, never reaching it.
            const double tau = std::max(300.0, d._expectedMs);
            const double ease = 1.0 - std::exp(-double(d._sinceStep.elapsed()) / tau);
            const double f = std::clamp(d._done + (d._next - d._done) * ease, 0.0, 1.0);
            progress->set(from + (to - from) * f);
        }
        d._cv.wait(&d._m, kPollMs);
    }
    a = std::move(d._answer);
    d._answer = Answer();
    if (progress && a.outcome == Outcome::Done) progress->set(to);
    return a;
}

void Model3dmBridge::warmUp() {
    Impl& d = *_impl;
    QMutexLocker lock(&d._m);
    d._keepWarm = true;
    d._warmFailed = false;
    if (!d._busy) d._cancel.store(false);
    if (!d.isRunning()) d.start();
    d._cv.wakeAll();
}

bool Model3dmBridge::waitIdle(int timeoutMs) {
    Impl& d = *_impl;
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&d._m);
    while (d._busy || d._hasRequest || (d.isRunning() && d._keepWarm && !d._warmFailed && _pid.load() == 0)) {
        if (deadline.hasExpired()) return false;
        d._cv.wait(&d._m, kPollMs);
    }
    return true;
}

void Model3dmBridge::shutdown() {
    Impl& d = *_impl;
    {
        QMutexLocker lock(&d._m);
        if (!d.isRunning()) return;
        d._quit = true;
        d._keepWarm = false;
        d._cancel.store(true);
        d._cv.wakeAll();
    }
    d.wait();
    QMutexLocker lock(&d._m);
    d._quit = false;
    d._cancel.store(false);
    d._hasRequest = false;
    d._busy = false;
}
