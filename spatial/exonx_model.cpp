#include "exonx_model.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "file_read.h"
#include "model3dm_stream.h"
#include "progress.h"

namespace {

std::atomic<int> g_read_timeout_ms{120000};

// Largest stream accepted from the bridge; a bigger one means a runaway script.
constexpr qint64 kMaxStreamBytes = qint64(1) << 30;
// Only the end of the script's error output is kept for the message.
constexpr int kMaxErrorBytes = 4096;

const char* const kScriptName = "model3dm.js";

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

// Runs the bridge on `path`. Returns 0 with the stream in `out`, 2 when the script could not open
// the file, and 1 for every other failure, with the cause in `cause`.
int runBridge(const QString& path, QByteArray& out, QString& cause, const Progress* progress) {
    const QString dir = EXONX_Model::bridgeDir();
    const QString script = dir + "/" + kScriptName;
    if (!QFileInfo(script).isFile()) {
        cause = QString("the .3dm bridge is missing: no %1 in %2").arg(kScriptName, dir);
        return 1;
    }
    if (!QFileInfo(dir + "/node_modules/rhino3dm/package.json").isFile()) {
        cause = QString("rhino3dm is not installed in %1/node_modules (run scripts/setup)").arg(dir);
        return 1;
    }
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty()) {
        cause = "Node.js (node) was not found on the PATH";
        return 1;
    }

    QProcess proc;
    proc.setWorkingDirectory(dir);
    proc.start(node, {script, "read", path, QString::number(kMaxModelFileBytes)}, QIODevice::ReadOnly);
    if (!proc.waitForStarted(30000)) {
        cause = QString("Node.js could not be started: %1").arg(proc.errorString());
        proc.kill();
        proc.waitForFinished(5000);
        return 1;
    }

    QByteArray err;
    auto take = [&]() {
        out.append(proc.readAllStandardOutput());
        err.append(proc.readAllStandardError());
        if (err.size() > kMaxErrorBytes) err = err.right(kMaxErrorBytes);
    };
    QDeadlineTimer deadline(g_read_timeout_ms.load());
    while (proc.state() != QProcess::NotRunning) {
        const bool stop = stopRequested(progress);
        if (stop || deadline.hasExpired() || out.size() > kMaxStreamBytes) {
            cause =
                stop ? QString("the read was stopped")
                : deadline.hasExpired()
                    ? QString("the reader took longer than %1 s and was stopped")
                          .arg(g_read_timeout_ms / 1000.0)
                    : QString("the reader wrote more than %1 MiB and was stopped").arg(kMaxStreamBytes >> 20);
            proc.kill();
            proc.waitForFinished(5000);
            out.clear();
            return 1;
        }
        proc.waitForFinished(
            static_cast<int>(std::min<qint64>(200, std::max<qint64>(1, deadline.remainingTime()))));
        take();
    }
    take();

    const QString message = causeLine(err);
    if (proc.exitStatus() != QProcess::NormalExit) {
        cause = QString("the reader died (%1)").arg(message.isEmpty() ? proc.errorString() : message);
        return 1;
    }
    if (proc.exitCode() != 0) {
        cause =
            message.isEmpty() ? QString("the reader failed with exit code %1").arg(proc.exitCode()) : message;
        return proc.exitCode() == 2 ? 2 : 1;
    }
    return 0;
}

}  // namespace

QString EXONX_Model::bridgeDir() {
    const QByteArray env = qgetenv("ORLAQUIN_MODEL3DM");
    if (!env.isEmpty()) return QFile::decodeName(env);
    return QStringLiteral(ORLAQUIN_MODEL3DM_DIR);
}

int EXONX_Model::readTimeoutMs() {
    return g_read_timeout_ms.load();
}

void EXONX_Model::setReadTimeoutMs(int ms) {
    g_read_timeout_ms.store(std::max(1, ms));
}

void EXONX_Model::read(QString path, const Progress* progress) {
    clear();
    _log.clear();
    auto say = [this](const QString& line) {
        _log += line + "\n";
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    };
    // The path, then the reason on a line of its own.
    auto unableToOpen = [&](const QString& why) {
        say("  Unable to open file.");
        say(path);
        if (!why.isEmpty()) say("  " + why);
    };

    // A FIFO or a device is refused here without waiting for it; the bridge checks the file it opens
    // again and reads at most the same cap.
    const FileRead file = checkRegularFile(path, kMaxModelFileBytes, QStringLiteral("a .3dm model"));
    if (!file.ok()) {
        unableToOpen(file.why);
        return;
    }

    QByteArray stream;
    QString cause;
    int result = runBridge(QFileInfo(path).absoluteFilePath(), stream, cause, progress);
    if (result == 0 &&
        !decodeModel3dmStream(stream.constData(), static_cast<size_t>(stream.size()), *this, cause))
        result = 1;
    if (result == 2) {
        unableToOpen(cause);
        return;
    }
    if (result != 0) {
        clear();
        say("SErrors during reading");
        say("  " + cause);
        return;
    }
    say("Successfully read");
    _file_path = path;
    _folder = QFileInfo(path).absoluteDir();
}

void EXONX_Model::clear() {
    _layers.clear();
    _materials.clear();
    _objects.clear();
    _curves.clear();
    _textDots.clear();
    _points.clear();
    _meshes.clear();
    _breps.clear();
    _archive_version = 0;
}

const ModelLayer* EXONX_Model::layerFromIndex(int index) const {
    if (index < 0) return nullptr;
    // A file's layer table lists the layers by index, so the position is the index; a model put
    // together by other means may not, and is searched.
    if (static_cast<size_t>(index) < _layers.size() && _layers[index].index == index) return &_layers[index];
    for (const ModelLayer& l : _layers)
        if (l.index == index) return &l;
    return nullptr;
}

bool EXONX_Model::counts(const ModelObject& object) const {
    const ModelLayer* layer = layerFromIndex(object.layerIndex);
    return layer && layer->visible && !object.hidden;
}

const ModelMaterial* EXONX_Model::renderMaterial(const ModelObject& object) const {
    int index = object.materialIndex;
    if (object.materialSource == 0) {  // from the layer
        const ModelLayer* layer = layerFromIndex(object.layerIndex);
        index = layer ? layer->renderMaterialIndex : -1;
    }
    if (index < 0 || static_cast<size_t>(index) >= _materials.size()) return nullptr;
    return &_materials[index];
}
