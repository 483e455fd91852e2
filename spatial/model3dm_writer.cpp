#include "model3dm_writer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>

#include "exonx_model.h"
#include "file_save.h"

namespace {

constexpr quint32 kDescriptionVersion = 1;
// Largest model accepted from the bridge.
constexpr qint64 kMaxModelBytes = qint64(1) << 30;
constexpr int kMaxErrorBytes = 4096;

class Encoder {
public:
    void raw(const char* s, int n) { _out.append(s, n); }
    void u8(int v) { _out.append(char(v & 0xff)); }
    void u32(quint32 v) {
        char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
        _out.append(b, 4);
    }
    void i32(int v) { u32(static_cast<quint32>(v)); }
    void f64(double v) {
        quint64 u;
        std::memcpy(&u, &v, 8);
        char b[8];
        for (int i = 0; i < 8; ++i) b[i] = char((u >> (8 * i)) & 0xff);
        _out.append(b, 8);
    }
    void pt(const Point3d& p) {
        f64(p.x);
        f64(p.y);
        f64(p.z);
    }
    void rgb(const std::array<int, 3>& c) {
        for (int v : c) u8(std::clamp(v, 0, 255));
    }
    void str(const QString& s) {
        const QByteArray b = s.toUtf8();
        u32(quint32(b.size()));
        _out.append(b);
    }
    QByteArray& bytes() { return _out; }

private:
    QByteArray _out;
};

QString causeLine(const QByteArray& err) {
    const QStringList lines = QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts);
    for (int i = lines.size() - 1; i >= 0; --i)
        if (lines[i].contains(QRegularExpression("^\\w*Error\\b"))) return lines[i].trimmed();
    for (int i = lines.size() - 1; i >= 0; --i)
        if (!lines[i].trimmed().isEmpty() && !lines[i].startsWith("Node.js v")) return lines[i].trimmed();
    return QString();
}

}  // namespace

QByteArray encodeModelWriteDescription(const ModelWriteDescription& d) {
    Encoder e;
    e.raw("O3DW", 4);
    e.u32(kDescriptionVersion);
    e.str(d.notes);
    e.str(d.applicationName);
    e.str(d.applicationUrl);
    e.str(d.applicationDetails);
    e.u32(quint32(d.layers.size()));
    for (const ModelWriteLayer& l : d.layers) {
        e.str(l.name);
        e.rgb(l.color);
    }
    e.u32(quint32(d.objects.size()));
    for (const ModelWriteObject& o : d.objects) {
        e.u8(int(o.kind));
        e.i32(o.layer);
        e.u8(o.hasColor ? 1 : 0);
        e.rgb(o.color);
        switch (o.kind) {
            case ModelWriteKind::Polyline:
                e.u32(quint32(o.points.size()));
                for (const Point3d& p : o.points) e.pt(p);
                break;
            case ModelWriteKind::Disc:
                e.pt(o.points.empty() ? Point3d() : o.points.front());
                e.f64(o.radius);
                break;
            case ModelWriteKind::Text:
                e.pt(o.points.empty() ? Point3d() : o.points.front());
                e.str(o.text);
                break;
        }
    }
    e.raw("END!", 4);
    return e.bytes();
}

bool writeModel3dm(const ModelWriteDescription& description, const QString& path, QString* error, int timeoutMs) {
    auto failed = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (path.isEmpty()) return failed("no file name");
    const QString dir = EXONX_Model::bridgeDir();
    const QString script = dir + "/model3dm.js";
    if (!QFileInfo(script).isFile()) return failed(QString("the .3dm bridge is missing: no model3dm.js in %1").arg(dir));
    if (!QFileInfo(dir + "/node_modules/rhino3dm/package.json").isFile())
        return failed(QString("rhino3dm is not installed in %1/node_modules (run scripts/setup)").arg(dir));
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty()) return failed("Node.js (node) was not found on the PATH");

    // Opened first: a target that cannot be written is found before any work is done.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(QString("%1 cannot be written: %2").arg(path, fileErrorText(file)));

    QProcess proc;
    proc.setWorkingDirectory(dir);
    proc.start(node, {script, "write"});
    if (!proc.waitForStarted(30000)) {
        file.cancelWriting();
        proc.kill();
        proc.waitForFinished(5000);
        return failed(QString("Node.js could not be started: %1").arg(proc.errorString()));
    }
    proc.write(encodeModelWriteDescription(description));
    proc.closeWriteChannel();

    QByteArray out, err;
    QDeadlineTimer deadline(timeoutMs);
    auto take = [&]() {
        out.append(proc.readAllStandardOutput());
        err.append(proc.readAllStandardError());
        if (err.size() > kMaxErrorBytes) err = err.right(kMaxErrorBytes);
    };
    while (proc.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || out.size() > kMaxModelBytes) {
            proc.kill();
            proc.waitForFinished(5000);
            file.cancelWriting();
            return failed(deadline.hasExpired()
                              ? QString("the .3dm writer took longer than %1 s and was stopped").arg(timeoutMs / 1000.0)
                              : QString("the .3dm writer wrote more than %1 MiB and was stopped").arg(kMaxModelBytes >> 20));
        }
        proc.waitForFinished(int(std::min<qint64>(200, std::max<qint64>(1, deadline.remainingTime()))));
        take();
    }
    take();
    const QString message = causeLine(err);
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        file.cancelWriting();
        if (proc.exitStatus() != QProcess::NormalExit)
            return failed(QString("the .3dm writer died (%1)").arg(message.isEmpty() ? proc.errorString() : message));
        return failed(message.isEmpty() ? QString("the .3dm writer failed with exit code %1").arg(proc.exitCode())
                                        : message);
    }
    if (out.size() < 32 || !out.startsWith("3D Geometry File Format")) {
        file.cancelWriting();
        return failed("the .3dm writer gave no model");
    }
    QString why;
    if (!finishSave(file, file.write(out) == out.size(), &why))
        return failed(QString("%1 could not be saved: %2").arg(path, why));
    return true;
}
