#include "settings_store.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QSet>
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
#include <new>
#include <thread>

#include "file_read.h"
#include "message_sink.h"

namespace {

const std::vector<ScriptKey> kKeys = {
    // var/setting.ini
    {"show_texture", ScriptGetter::Bool},
    {"hit_range", ScriptGetter::Int},
    {"show_node_info", ScriptGetter::Bool},
    {"defaultview_interpolate", ScriptGetter::Int},
    {"screen_frame", ScriptGetter::Bool},
    {"screen", ScriptGetter::IntArray},
    {"circle_scale", ScriptGetter::Number},
    {"size_max_circle", ScriptGetter::Number},
    {"deform_speed", ScriptGetter::Number},
    {"opac_map", ScriptGetter::Number},
    {"black_background", ScriptGetter::Bool},
    {"wheel_scale", ScriptGetter::Float},
    {"max_pagerank_steps", ScriptGetter::Int},
    {"finesegments", ScriptGetter::Number},
    {"split_segment", ScriptGetter::Number},
    {"area_analyze", ScriptGetter::StringList},
    {"auto_save", ScriptGetter::Bool},
    {"beep", ScriptGetter::Bool},
    // camera files
    {"camType", ScriptGetter::Int},
    {"camEye", ScriptGetter::NumberArray},
    {"camLookAt", ScriptGetter::NumberArray},
    {"camUp", ScriptGetter::NumberArray},
    {"camLensAngle", ScriptGetter::Number},
    {"camAspect", ScriptGetter::Number},
    {"camFarZ", ScriptGetter::Number},
    {"camNearZ", ScriptGetter::Number},
    {"orthoZoom", ScriptGetter::Number},
};

bool isArrayGetter(ScriptGetter g) {
    return g == ScriptGetter::NumberArray || g == ScriptGetter::IntArray || g == ScriptGetter::StringList;
}

// Converts one value inside the engine, where every exception can be caught: first the size check
// (nested arrays no deeper than maxDepth, at most maxElements elements and maxChars string characters
// in all), then either the array's elements (primitives and dates as they are, other objects as
// undefined, a symbol fails) or the scalar conversions. The result is {ok: false} when the value cannot
// be converted; an interrupted conversion returns undefined.
const char* const kConverterSource = R"JS(
(function (v, asArray, maxDepth, maxElements, maxChars) {
    var elementCount = 0, charCount = 0;
    function fits(x, depth) {
        if (typeof x === 'string') {
            charCount += x.length;
            return charCount <= maxChars;
        }
        if (!Array.isArray(x)) return true;
        if (depth >= maxDepth) return false;
        var n = x.length;
        elementCount += n;
        if (elementCount > maxElements) return false;
        for (var i = 0; i < n; ++i)
            if (!fits(x[i], depth + 1)) return false;
        return true;
    }
    // The value as the script wrote it, for messages: numbers, booleans, null and undefined in their
    // own words, a string in double quotes, an array in brackets; cut at maxText characters.
    function written(x, depth) {
        var t = typeof x;
        if (t === 'string') return JSON.stringify(x);
        if (Array.isArray(x)) {
            if (depth > 2) return '[...]';
            var parts = [];
            for (var i = 0; i < x.length && i < 8; ++i) parts.push(written(x[i], depth + 1));
            if (x.length > 8) parts.push('...');
            return '[' + parts.join(', ') + ']';
        }
        if (t === 'object' && x !== null) return x instanceof Date ? String(x) : 'an object';
        if (t === 'function') return 'a function';
        return String(x);
    }
    function writtenText(x) {
        var maxText = 80;
        try {
            var s = written(x, 0);
            return s.length > maxText ? s.slice(0, maxText - 3) + '...' : s;
        } catch (e) {
            return typeof x;
        }
    }
    try {
        if (!fits(v, 0)) return {ok: false};
        var text = writtenText(v);
        if (asArray) {
            if (!Array.isArray(v)) return {ok: true, isNull: v === null, isArray: false, text: text};
            var elements = [];
            for (var i = 0; i < v.length; ++i) {
                var e = v[i], t = typeof e;
                if (t === 'symbol') return {ok: false};
                var keep = t !== 'function' && (t !== 'object' || e === null || e instanceof Date);
                elements.push(keep ? e : undefined);
            }
            return {ok: true, isNull: false, isArray: true, elements: elements, text: text};
        }
        var n = Number(v);
        return {ok: true, isNull: v === null, isArray: Array.isArray(v), b: !!v, n: n, i: n | 0, text: text};
    } catch (e) {
        return {ok: false};
    }
})
)JS";

// One key as the getters see it: the engine's conversions, taken on the GUI thread.
struct SnapshotValue {
    bool defined = false;  // a script gave the key a value (undefined counts as none)
    bool bad = false;      // the value could not be converted safely
    bool isNull = false;
    bool isArray = false;
    bool asBool = false;
    double asNumber = std::numeric_limits<double>::quiet_NaN();
    int asInt = 0;
    QVariantList elements;  // the array's elements, when isArray
    QString text = QStringLiteral("undefined");  // the value as the script wrote it
};

struct Snapshot {
    bool loaded = false;
    bool settingsMissing = false;  // the settings file could not be read: undefined keys read as defaults
    bool settingsFailed = false;   // the settings file stopped with an error: undefined keys read as defaults
    QHash<QString, SnapshotValue> values;
};

// The engine belongs to the GUI thread; only the evaluation and the create/destroy pair use it.
QJSEngine* scriptEngine = nullptr;
QJSValue converter;  // kConverterSource compiled in scriptEngine
// The values of the keys that could not be converted, as the last snapshot found them: while a key
// keeps such a value it stays bad without another conversion or message.
QHash<QString, QJSValue> badValues;

std::mutex snapshotMutex;
Snapshot snapshot;          // guarded by snapshotMutex
QSet<QString> unknownKeys;  // getter names outside the key table, noted once; guarded by snapshotMutex

std::atomic<int> timeoutMs{5000};
std::atomic<qint64> memoryLimit{qint64(256) << 20};

bool inKeyTable(const QString& name) {
    for (const ScriptKey& key : kKeys)
        if (name == QLatin1String(key.name)) return true;
    return false;
}

// What a getter reads for a key.
struct Lookup {
    bool loaded = false;
    bool settingsMissing = false;
    bool settingsFailed = false;
    SnapshotValue value;
};

Lookup lookup(const QString& name) {
    Lookup result;
    std::lock_guard<std::mutex> lock(snapshotMutex);
    result.loaded = snapshot.loaded;
    result.settingsMissing = snapshot.settingsMissing;
    result.settingsFailed = snapshot.settingsFailed;
    auto it = snapshot.values.constFind(name);
    if (it != snapshot.values.constEnd()) {
        result.value = it.value();
    } else if (!inKeyTable(name) && !unknownKeys.contains(name)) {
        unknownKeys.insert(name);
        std::printf("settings: \"%s\" is not in the key table; it reads as undefined\n", qPrintable(name));
        std::fflush(stdout);
    }
    return result;
}

// The thread on which scripts are evaluated: the application's, or without one the engine's.
QThread* scriptThread() {
    if (QCoreApplication* app = QCoreApplication::instance()) return app->thread();
    return scriptEngine ? scriptEngine->thread() : nullptr;
}

// Resident size of the process in bytes (0 where unknown).
qint64 residentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    return read == 2 ? qint64(resident) * qint64(sysconf(_SC_PAGESIZE)) : 0;
}

// Interrupts the engine when a watched stretch of script runs longer than the timeout or lets the
// process grow by more than the memory limit. One thread serves every stretch of one evaluation.
class EvaluationWatchdog {
public:
    enum class Reason { None, Time, Memory };

    explicit EvaluationWatchdog(QJSEngine* engine) : _engine(engine) {
        _thread = std::thread([this]() { run(); });
    }
    ~EvaluationWatchdog() {
        {
            std::lock_guard<std::mutex> lock(_m);
            _quit = true;
        }
        _cv.notify_all();
        _thread.join();
        _engine->setInterrupted(false);
    }

    void arm(int ms, qint64 memoryBytes) {
        std::lock_guard<std::mutex> lock(_m);
        _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        _memoryLimit = memoryBytes;
        _startMemory = residentBytes();
        _armed = true;
        _reason = Reason::None;
        _cv.notify_all();
    }

    // Ends the stretch; why it was interrupted, if it was. The engine is usable again afterwards.
    Reason disarm() {
        std::lock_guard<std::mutex> lock(_m);
        _armed = false;
        _engine->setInterrupted(false);
        return _reason;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(_m);
        while (!_quit) {
            if (!_armed || _reason != Reason::None) {
                _cv.wait(lock);
                continue;
            }
            _cv.wait_for(lock, std::chrono::milliseconds(5));
            if (!_armed || _quit || _reason != Reason::None) continue;
            if (std::chrono::steady_clock::now() >= _deadline)
                _reason = Reason::Time;
            else if (_memoryLimit > 0 && _startMemory > 0 && residentBytes() - _startMemory > _memoryLimit)
                _reason = Reason::Memory;
            if (_reason != Reason::None) _engine->setInterrupted(true);
        }
    }

    QJSEngine* _engine;
    std::mutex _m;
    std::condition_variable _cv;
    bool _quit = false;
    bool _armed = false;
    Reason _reason = Reason::None;
    std::chrono::steady_clock::time_point _deadline;
    qint64 _memoryLimit = 0;
    qint64 _startMemory = 0;
    std::thread _thread;
};

void showCritical(const QString& text) {
    postMessage(MessageLevel::Critical, "Qt Script", text);
}

QString stopText(const QString& path, EvaluationWatchdog::Reason reason) {
    if (reason == EvaluationWatchdog::Reason::Memory)
        return QString("%0: evaluation stopped: the script took more than %1 MB of memory")
            .arg(path)
            .arg(memoryLimit / (1 << 20));
    return QString("%0: evaluation stopped after %1 s: the script ran too long")
        .arg(path)
        .arg(timeoutMs / 1000.0);
}

// Converts one key of the global object; `stopped` records why the watchdog stopped the conversion.
SnapshotValue convertKey(const ScriptKey& key, EvaluationWatchdog& watchdog,
                         EvaluationWatchdog::Reason& stopped) {
    SnapshotValue s;
    const QString name = QString::fromLatin1(key.name);
    QJSValue v, result;
    bool outOfMemory = false, knownBad = false;
    watchdog.arm(timeoutMs, memoryLimit);
    try {
        // Reading the property may run a getter that the script defined: it is watched as well.
        v = scriptEngine->globalObject().property(name);
        s.defined = !v.isUndefined();
        const auto bad = badValues.constFind(name);
        knownBad = bad != badValues.constEnd() && bad.value().strictlyEquals(v);
        if (!knownBad) badValues.remove(name);
        if (s.defined && !knownBad)
            result = converter.call({v, QJSValue(isArrayGetter(key.getter)), QJSValue(kScriptValueMaxDepth),
                                     QJSValue(kScriptValueMaxElements), QJSValue(kScriptValueMaxChars)});
    } catch (const std::exception&) {  // std::bad_alloc above all
        outOfMemory = true;
    }
    const EvaluationWatchdog::Reason reason = watchdog.disarm();
    if (reason != EvaluationWatchdog::Reason::None) stopped = reason;
    if (knownBad) {
        s.bad = true;
        return s;
    }
    if (!s.defined && !outOfMemory) return s;
    if (outOfMemory || reason != EvaluationWatchdog::Reason::None || !result.isObject() ||
        !result.property("ok").toBool()) {
        s.bad = true;
        badValues.insert(name, v);
        // A stopped conversion is reported once, with the evaluation.
        if (reason == EvaluationWatchdog::Reason::None)
            showCritical(QString("script syntax error %1").arg(name));
        return s;
    }
    s.isNull = result.property("isNull").toBool();
    s.isArray = result.property("isArray").toBool();
    s.text = result.property("text").toString();
    if (isArrayGetter(key.getter)) {
        if (s.isArray) {
            const QJSValue elements = result.property("elements");
            const quint32 n = elements.property("length").toUInt();
            s.elements.reserve(int(n));
            for (quint32 i = 0; i < n; ++i) s.elements.append(elements.property(i).toVariant());
        }
    } else {
        s.asBool = result.property("b").toBool();
        s.asNumber = result.property("n").toNumber();
        s.asInt = result.property("i").toInt();
    }
    return s;
}

// Copies every key of the table into the snapshot.
void takeSnapshot(EvaluationWatchdog& watchdog, EvaluationWatchdog::Reason& stopped) {
    QHash<QString, SnapshotValue> values;
    for (const ScriptKey& key : kKeys)
        values.insert(QString::fromLatin1(key.name), convertKey(key, watchdog, stopped));
    std::lock_guard<std::mutex> lock(snapshotMutex);
    snapshot.loaded = true;
    snapshot.values = std::move(values);
}

bool onScriptThread(const QString& path) {
    QThread* thread = scriptThread();
    if (thread && thread == QThread::currentThread()) return true;
    // The engine belongs to the GUI thread; other threads read the settings through the getters.
    std::printf("evaluateScriptFile: \"%s\" not evaluated: %s\n", qPrintable(path),
                thread ? "called off the GUI thread" : "no script engine");
    std::fflush(stdout);
    return false;
}

bool evaluate(const QString& path, bool settingsFile) {
    if (!onScriptThread(path)) return false;
    if (!scriptEngine) {
        std::printf("evaluateScriptFile: \"%s\" not evaluated: no script engine\n", qPrintable(path));
        std::fflush(stdout);
        return false;
    }
    // A FIFO or a device is refused without waiting for it; the cap holds for the bytes actually read.
    const FileRead file =
        readRegularFile(path, kMaxScriptFileBytes, QStringLiteral("a settings or camera file"));
    if (!file.ok()) {
        bool settingsMissing = false;
        {
            std::lock_guard<std::mutex> lock(snapshotMutex);
            if (settingsFile)
                snapshot.settingsMissing = true;
            else
                settingsMissing = snapshot.settingsMissing;
        }
        if (settingsMissing) {
            // The user has been told that the settings file is missing; this follows from it.
            std::printf("could not open %s: %s\n", qPrintable(path), qPrintable(file.why));
            std::fflush(stdout);
        } else {
            // A missing file is named alone; any other refusal says why.
            postMessage(MessageLevel::Warning, "could not open",
                        file.status == FileReadStatus::Missing
                            ? path
                            : QStringLiteral("%1 was not read: %2.").arg(path, file.why));
        }
        return false;
    }
    QTextStream in(file.bytes);
    in.setCodec("UTF-8");
    const QString text = in.readAll();

    EvaluationWatchdog watchdog(scriptEngine);
    EvaluationWatchdog::Reason stopped = EvaluationWatchdog::Reason::None;
    QJSValue result;
    watchdog.arm(timeoutMs, memoryLimit);
    QString thrown;
    try {
        result = scriptEngine->evaluate(text, path, 1);
    } catch (const std::bad_alloc&) {
        thrown = QStringLiteral("out of memory");
    } catch (const std::exception& e) {
        thrown = QString::fromLocal8Bit(e.what());
    }
    stopped = watchdog.disarm();
    const bool scriptError =
        stopped == EvaluationWatchdog::Reason::None && thrown.isEmpty() && result.isError();
    // The settings that a failed settings file did not set keep their defaults: the one message about
    // the file says so, and no reader adds a message of its own about them.
    const bool failed = scriptError || !thrown.isEmpty() || stopped != EvaluationWatchdog::Reason::None;
    if (settingsFile) {
        std::lock_guard<std::mutex> lock(snapshotMutex);
        snapshot.settingsFailed = failed;
    }
    const QString defaultsNote = settingsFile && failed
                                     ? QStringLiteral("\nThe settings it does not set keep their defaults.")
                                     : QString();
    if (scriptError) {
        showCritical(
            QString("%0:%1: %2").arg(path).arg(result.property("lineNumber").toInt()).arg(result.toString()) +
            defaultsNote);
    }
    if (!thrown.isEmpty())
        showCritical(QString("%0: evaluation stopped: %1").arg(path, thrown) + defaultsNote);
    takeSnapshot(watchdog, stopped);
    if (stopped != EvaluationWatchdog::Reason::None) showCritical(stopText(path, stopped) + defaultsNote);
    return true;
}

}  // namespace

const std::vector<ScriptKey>& scriptKeys() {
    return kKeys;
}

void createScriptEngine() {
    if (scriptEngine) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        std::printf("createScriptEngine: refused off the GUI thread\n");
        std::fflush(stdout);
        return;
    }
    scriptEngine = new QJSEngine;
    converter = scriptEngine->evaluate(QString::fromLatin1(kConverterSource));
}

void destroyScriptEngine() {
    {
        std::lock_guard<std::mutex> lock(snapshotMutex);
        snapshot = Snapshot();
    }
    converter = QJSValue();
    badValues.clear();
    delete scriptEngine;
    scriptEngine = nullptr;
}

void setScriptTimeout(int milliseconds) {
    timeoutMs = milliseconds;
}
int scriptTimeout() {
    return timeoutMs;
}

void setScriptMemoryLimit(qint64 bytes) {
    memoryLimit = bytes;
}
qint64 scriptMemoryLimit() {
    return memoryLimit;
}

bool evaluateScriptFile(const QString& path) {
    return evaluate(path, false);
}

bool loadSettingsFile(const QString& path) {
    return evaluate(path, true);
}

namespace {

// A key that reads as the default passed at the read: a bad value, or one that no script defines while
// the settings file is missing or stopped with an error.
bool readsAsDefault(const Lookup& l) {
    return l.value.bad || ((l.settingsMissing || l.settingsFailed) && !l.value.defined);
}

}  // namespace

bool scriptSettingsRead() {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    return snapshot.loaded || snapshot.settingsMissing;
}

bool scriptDefined(const QString& name) {
    return lookup(name).value.defined;
}

QString scriptValueText(const QString& name) {
    return lookup(name).value.text;
}

bool scriptBool(const QString& name, bool defaultValue) {
    const Lookup l = lookup(name);
    if (readsAsDefault(l)) return defaultValue;
    if (!l.loaded) return false;
    return l.value.isNull ? defaultValue : l.value.asBool;
}

double scriptNumber(const QString& name, double defaultValue) {
    const Lookup l = lookup(name);
    if (readsAsDefault(l)) return defaultValue;
    if (!l.loaded) return 0.0;
    return l.value.isNull ? defaultValue : l.value.asNumber;
}

float scriptFloat(const QString& name, float defaultValue) {
    const Lookup l = lookup(name);
    if (readsAsDefault(l)) return defaultValue;
    if (!l.loaded) return 0.0f;
    return l.value.isNull ? defaultValue : static_cast<float>(l.value.asNumber);
}

int scriptInt(const QString& name, int defaultValue) {
    const Lookup l = lookup(name);
    if (readsAsDefault(l)) return defaultValue;
    if (!l.loaded) return 0;
    return l.value.isNull ? defaultValue : l.value.asInt;
}

namespace {

// The array's elements, or null (with the message unless quiet) when the key holds no array.
const QVariantList* arrayElements(const Lookup& l, const QString& name, bool quiet) {
    if (!l.loaded || readsAsDefault(l)) return nullptr;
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
