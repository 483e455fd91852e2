// The program's one Node.js process for .3dm models: kept between requests, started again when it
// ended, stopped at once when asked, and ended with the program.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

#include "exonx_model.h"
#include "model3dm_bridge.h"
#include "progress.h"

namespace {

const QString kGenerator = QStringLiteral(ORLAQUIN_FIXTURES_DIR "/generate_models.js");

// The reader's test models, written once per test program.
class Models {
public:
    static Models& get() {
        static Models m;
        return m;
    }
    QString path(int version) const { return _dir.filePath(QString("reader_v%1.3dm").arg(version)); }
    bool ok() const { return _ok; }

private:
    Models() {
        QProcess p;
        p.start(QStandardPaths::findExecutable("node"), {kGenerator, "reader", _dir.path()});
        _ok = p.waitForFinished(120000) && p.exitCode() == 0 && QFile::exists(path(5)) && QFile::exists(path(7));
        if (!_ok) ADD_FAILURE() << "fixture generator failed: " << p.readAllStandardError().constData();
    }
    QTemporaryDir _dir;
    bool _ok = false;
};

// A stand-in bridge folder with `script` as its model3dm.js, named by ORLAQUIN_MODEL3DM while it lives.
class FakeBridge {
public:
    explicit FakeBridge(const QByteArray& script) {
        const QString bridge = _dir.filePath("bridge");
        QDir().mkpath(bridge + "/node_modules/rhino3dm");
        write(bridge + "/node_modules/rhino3dm/package.json", "{}");
        write(bridge + "/model3dm.js", script);
        _had = qEnvironmentVariableIsSet("ORLAQUIN_MODEL3DM");
        _old = qgetenv("ORLAQUIN_MODEL3DM");
        qputenv("ORLAQUIN_MODEL3DM", bridge.toLocal8Bit());
    }
    ~FakeBridge() {
        if (_had)
            qputenv("ORLAQUIN_MODEL3DM", _old);
        else
            qunsetenv("ORLAQUIN_MODEL3DM");
    }
    QString file(const char* name) const { return _dir.filePath(name); }

private:
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir _dir;
    bool _had = false;
    QByteArray _old;
};

// The hello of the protocol, then `onRequest` for each request.
QByteArray fakeServe(const QByteArray& onRequest) {
    return "const frame = (k, b) => { const h = Buffer.alloc(5); h.write(k, 0, 'latin1');\n"
           "  h.writeUInt32LE(b.length, 1); process.stdout.write(Buffer.concat([h, b])); };\n"
           "const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v); return b; };\n"
           "frame('H', u32(1));\n"
           "process.stdin.on('data', () => { " +
           onRequest + " });\n";
}

// What a read found, for comparing two reads of one file.
QString digest(const EXONX_Model& m) {
    QStringList parts{QString::number(m._archive_version)};
    for (const ModelLayer& l : m._layers) parts << l.name;
    parts << QString::number(m._objects.size()) << QString::number(m._curves.size())
          << QString::number(m._meshes.size()) << QString::number(m._textDots.size());
    for (const ModelCurve& c : m._curves) parts << QString::number(c.start.x, 'g', 17) << QString::number(c.end.y, 'g', 17);
    for (const ModelMesh& mesh : m._meshes)
        for (const Point3d& p : mesh.vertices) parts << QString::number(p.z, 'g', 17);
    return parts.join(',');
}

QString readDigest(const QString& path) {
    EXONX_Model m;
    m.read(path);
    EXPECT_EQ(m._log, "Successfully read\n") << qPrintable(path);
    return digest(m);
}

bool processGone(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0;
}

TEST(Model3dmBridge, ReadsOfSeveralModelsShareOneProcessAndNothingElse) {
    ASSERT_TRUE(Models::get().ok());
    Model3dmBridge& bridge = Model3dmBridge::instance();
    bridge.shutdown();
    const int starts = bridge.processStarts();
    const QString first = readDigest(Models::get().path(7));
    const qint64 pid = bridge.processId();
    EXPECT_GT(pid, 0);
    const QString other = readDigest(Models::get().path(5));
    EXPECT_EQ(readDigest(Models::get().path(7)), first);  // nothing of the other model is left over
    EXPECT_NE(other, first);
    EXPECT_EQ(bridge.processStarts(), starts + 1);
    EXPECT_EQ(bridge.processId(), pid);
}

TEST(Model3dmBridge, AProcessKilledBetweenReadsIsStartedAgainForTheNextRead) {
    ASSERT_TRUE(Models::get().ok());
    Model3dmBridge& bridge = Model3dmBridge::instance();
    const QString expected = readDigest(Models::get().path(7));
    const qint64 pid = bridge.processId();
    const int starts = bridge.processStarts();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    EXPECT_EQ(readDigest(Models::get().path(7)), expected);
    EXPECT_EQ(bridge.processStarts(), starts + 1);
    EXPECT_NE(bridge.processId(), pid);
}

// A bridge that dies in the middle of its answer: the read fails and says so; the next read gets a
// process of its own and works.
TEST(Model3dmBridge, ABridgeThatDiesInARequestIsReportedAndTheNextReadWorks) {
    ASSERT_TRUE(Models::get().ok());
    const QString expected = readDigest(Models::get().path(7));
    {
        FakeBridge fake(fakeServe("frame('D', Buffer.from('O3DM')); process.kill(process.pid, 'SIGKILL');"));
        EXONX_Model m;
        m.read(Models::get().path(7));
        EXPECT_TRUE(m._log.startsWith("SErrors during reading\n")) << qPrintable(m._log);
        EXPECT_TRUE(m._log.contains("died")) << qPrintable(m._log);
        EXPECT_TRUE(m._objects.empty());
    }
    EXPECT_EQ(readDigest(Models::get().path(7)), expected);
}

// A stop asked for while the bridge works on the read ends the read without waiting for the bridge:
// this one would never answer. The read is known to be under way when its progress has moved.
TEST(Model3dmBridge, AStopDuringAReadEndsItWithoutWaitingForTheBridge) {
    ASSERT_TRUE(Models::get().ok());
    {
        FakeBridge fake(fakeServe("const p = Buffer.alloc(24); p.writeDoubleLE(0.5, 0); p.writeDoubleLE(0.6, 8);\n"
                                  "frame('P', p); setInterval(() => {}, 1000);"));
        EXONX_Model::setReadTimeoutMs(600000);
        Progress progress;
        EXONX_Model m;
        QElapsedTimer afterStop;
        qint64 took = -1;
        std::thread reader([&] {
            m.read(Models::get().path(7), &progress);
            took = afterStop.elapsed();
        });
        QElapsedTimer waited;
        waited.start();
        while (progress.value() < 40.0 && waited.elapsed() < 120000) QThread::msleep(5);
        EXPECT_GE(progress.value(), 40.0) << "the bridge never took the request";
        afterStop.start();
        progress.requestStop();
        reader.join();
        EXONX_Model::setReadTimeoutMs(120000);
        EXPECT_TRUE(m._log.startsWith("SErrors during reading\n")) << qPrintable(m._log);
        EXPECT_TRUE(m._log.contains("stopped")) << qPrintable(m._log);
        EXPECT_TRUE(m._objects.empty());
        // The bridge never answers: the read came back because of the stop alone, and without a wait
        // for the process (a guard against a hang, not a timing).
        EXPECT_LT(took, 10000);
    }
    // The stopped process is ended; the next read starts another.
    EXPECT_FALSE(readDigest(Models::get().path(7)).isEmpty());
}

TEST(Model3dmBridge, ShutdownEndsTheProcessAndALaterReadStartsOneAgain) {
    ASSERT_TRUE(Models::get().ok());
    Model3dmBridge& bridge = Model3dmBridge::instance();
    const QString expected = readDigest(Models::get().path(5));
    const qint64 pid = bridge.processId();
    ASSERT_GT(pid, 0);
    bridge.shutdown();
    EXPECT_EQ(bridge.processId(), 0);
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(readDigest(Models::get().path(5)), expected);
    EXPECT_GT(bridge.processId(), 0);
}

// The background start: the process is there before the first request, and that request uses it.
TEST(Model3dmBridge, WarmUpStartsTheProcessAheadOfTheFirstRead) {
    ASSERT_TRUE(Models::get().ok());
    Model3dmBridge& bridge = Model3dmBridge::instance();
    bridge.shutdown();
    const int starts = bridge.processStarts();
    bridge.warmUp();
    ASSERT_TRUE(bridge.waitIdle(300000));
    EXPECT_EQ(bridge.processStarts(), starts + 1);
    const qint64 pid = bridge.processId();
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(readDigest(Models::get().path(7)).isEmpty());
    EXPECT_EQ(bridge.processId(), pid);
    EXPECT_EQ(bridge.processStarts(), starts + 1);
    bridge.shutdown();
}

// After the background start the bridge keeps its process: one killed while idle is replaced without
// waiting for a request, and the next read uses the new one.
TEST(Model3dmBridge, AKeptProcessKilledWhileIdleIsReplacedInTheBackground) {
    ASSERT_TRUE(Models::get().ok());
    Model3dmBridge& bridge = Model3dmBridge::instance();
    bridge.shutdown();
    bridge.warmUp();
    ASSERT_TRUE(bridge.waitIdle(300000));
    const qint64 pid = bridge.processId();
    const int starts = bridge.processStarts();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    QElapsedTimer waited;
    waited.start();
    while ((bridge.processId() == pid || bridge.processId() == 0) && waited.elapsed() < 300000) QThread::msleep(10);
    ASSERT_TRUE(bridge.waitIdle(300000));
    const qint64 replaced = bridge.processId();
    EXPECT_GT(replaced, 0);
    EXPECT_NE(replaced, pid);
    EXPECT_EQ(bridge.processStarts(), starts + 1);
    EXPECT_FALSE(readDigest(Models::get().path(7)).isEmpty());
    EXPECT_EQ(bridge.processId(), replaced);
    EXPECT_EQ(bridge.processStarts(), starts + 1);
    bridge.shutdown();
}

}  // namespace
