#include "settings_store.h"

#include <QFile>
#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QJSValueIterator>
#include <QTextStream>
#include <QThread>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

#include "message_sink.h"

namespace {

// One global of the script as the getters see it: the engine's conversions, taken on the GUI thread.
struct SnapshotValue {
    bool isNull = false;
    bool isArray = false;
    bool asBool = false;
    double asNumber = 0.0;
    int asInt = 0;
    QVariantList elements;  // the array's elements, when isArray
};

struct Snapshot {
    bool loaded = false;
    QHash<QString, SnapshotValue> values;
};

// The engine belongs to the GUI thread; only evaluateScriptFile and the create/destroy pair use it.
QJSEngine* scriptEngine = nullptr;

std::mutex snapshotMutex;
Snapshot snapshot;  // guarded by snapshotMutex

std::atomic<int> timeoutMs{5000};

// What a getter reads for a key: not loaded, or the key's value (undefined when the script has none).
struct Lookup {
    bool loaded = false;
    SnapshotValue value;
};

// The engine's conversions of undefined: false, NaN and 0.
SnapshotValue undefinedValue() {
    SnapshotValue v;
    v.asBool = false;
    v.asNumber = std::numeric_limits<double>::quiet_NaN();
    v.asInt = 0;
    return v;
}

Lookup lookup(const QString& name) {
    Lookup result;
    std::lock_guard<std::mutex> lock(snapshotMutex);
    result.loaded = snapshot.loaded;
    if (!result.loaded) return result;
    auto it = snapshot.values.constFind(name);
    result.value = it == snapshot.values.constEnd() ? undefinedValue() : it.value();
    return result;
}

void takeSnapshot() {
    Snapshot next;
    next.loaded = true;
    QJSValueIterator it(scriptEngine->globalObject());
    while (it.hasNext()) {
        it.next();
        const QJSValue v = it.value();
        SnapshotValue s;
        s.isNull = v.isNull();
        s.isArray = v.isArray();
        s.asBool = v.toBool();
        s.asNumber = v.toNumber();
        s.asInt = v.toInt();
        if (s.isArray) s.elements = v.toVariant().toList();
        next.values.insert(it.name(), s);
    }
    std::lock_guard<std::mutex> lock(snapshotMutex);
    snapshot = std::move(next);
}

// Interrupts the engine when an evaluation runs longer than the timeout.
class EvaluationWatchdog {
public:
    EvaluationWatchdog(QJSEngine* engine, int ms) : _engine(engine) {
        _thread = std::thread([this, ms]() {
            std::unique_lock<std::mutex> lock(_m);
            if (!_cv.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return _done; })) {
                _fired = true;
                _engine->setInterrupted(true);
            }
        });
    }
    ~EvaluationWatchdog() { finish(); }
    // Stops the watch; true when the evaluation was interrupted.
    bool finish() {
        {
            std::lock_guard<std::mutex> lock(_m);
            _done = true;
        }
        _cv.notify_all();
        if (_thread.joinable()) _thread.join();
        return _fired;
    }

private:
    QJSEngine* _engine;
    std::mutex _m;
    std::condition_variable _cv;
    bool _done = false;
    bool _fired = false;
    std::thread _thread;
};

void showCritical(const QString& text) {
    postMessage(MessageLevel::Critical, "Qt Script", text);
}

}  // namespace

void createScriptEngine() {
    if (!scriptEngine) scriptEngine = new QJSEngine;
}

void destroyScriptEngine() {
    {
        std::lock_guard<std::mutex> lock(snapshotMutex);
        snapshot = Snapshot();
    }
    delete scriptEngine;
    scriptEngine = nullptr;
}

void setScriptTimeout(int milliseconds) {
    timeoutMs = milliseconds;
}
int scriptTimeout() {
    return timeoutMs;
}

bool evaluateScriptFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        postMessage(MessageLevel::Warning, "could not open", path);
        return false;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    const QString text = in.readAll();
    file.close();

    createScriptEngine();
    if (QThread::currentThread() != scriptEngine->thread()) {
        // The engine belongs to the GUI thread; other threads read the settings through the getters.
        std::printf("evaluateScriptFile: \"%s\" not evaluated: called off the GUI thread\n",
                    qPrintable(path));
        return false;
    }
    QJSValue result;
    bool interrupted = false;
    {
        EvaluationWatchdog watchdog(scriptEngine, timeoutMs);
        result = scriptEngine->evaluate(text, path, 1);
        interrupted = watchdog.finish();
    }
    scriptEngine->setInterrupted(false);
    if (!interrupted && result.isError()) {
        showCritical(
            QString("%0:%1: %2").arg(path).arg(result.property("lineNumber").toInt()).arg(result.toString()));
    }
    // Converting an object runs its own valueOf/toString: the snapshot is watched as well.
    {
        EvaluationWatchdog watchdog(scriptEngine, timeoutMs);
        takeSnapshot();
        interrupted = watchdog.finish() || interrupted;
    }
    scriptEngine->setInterrupted(false);
    if (interrupted) {
        showCritical(QString("%0: evaluation stopped after %1 s: the script ran too long")
                         .arg(path)
                         .arg(timeoutMs / 1000.0));
    }
    return true;
}

bool scriptBool(const QString& name, bool defaultValue) {
    const Lookup l = lookup(name);
    if (!l.loaded) return false;
    return l.value.isNull ? defaultValue : l.value.asBool;
}

double scriptNumber(const QString& name, double defaultValue) {
    const Lookup l = lookup(name);
    if (!l.loaded) return 0.0;
    return l.value.isNull ? defaultValue : l.value.asNumber;
}

float scriptFloat(const QString& name, float defaultValue) {
    const Lookup l = lookup(name);
    if (!l.loaded) return 0.0f;
    return l.value.isNull ? defaultValue : static_cast<float>(l.value.asNumber);
}

int scriptInt(const QString& name, int defaultValue) {
    const Lookup l = lookup(name);
    if (!l.loaded) return 0;
    return l.value.isNull ? defaultValue : l.value.asInt;
}

namespace {

// The array's elements, or null (with the message unless quiet) when the key holds no array.
const QVariantList* arrayElements(const Lookup& l, const QString& name, bool quiet) {
    if (!l.loaded) return nullptr;
    if (l.value.isArray) return &l.value.elements;
    if (!quiet) showCritical(QString("script syntax error %1").arg(name));
    return nullptr;
}

}  // namespace

std::vector<double> scriptNumberArray(const QString& name, bool quiet) {
    const Lookup l = lookup(name);
    std::vector<double> out;
    if (const QVariantList* list = arrayElements(l, name, quiet)) {
        out.reserve(list->size());
        for (const QVariant& v : *list) out.push_back(v.toDouble());
    }
    return out;
}

std::vector<int> scriptIntArray(const QString& name, bool quiet) {
    const Lookup l = lookup(name);
    std::vector<int> out;
    if (const QVariantList* list = arrayElements(l, name, quiet)) {
        out.reserve(list->size());
        for (const QVariant& v : *list) out.push_back(v.toInt());
    }
    return out;
}

QStringList scriptStringList(const QString& name, bool quiet) {
    const Lookup l = lookup(name);
    QStringList out;
    if (const QVariantList* list = arrayElements(l, name, quiet)) {
        for (const QVariant& v : *list) out.append(v.toString());
    }
    return out;
}
