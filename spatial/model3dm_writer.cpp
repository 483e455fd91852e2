#include "model3dm_writer.h"

#include <unistd.h>

#include <QSaveFile>
#include <algorithm>
#include <cstring>

#include "file_save.h"
#include "model3dm_bridge.h"
#include "progress.h"

namespace {

constexpr quint32 kDescriptionVersion = 1;
// The file is written and put on the disk in pieces of this size.
constexpr qint64 kSavePiece = qint64(4) << 20;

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
    void reserve(qint64 n) { _out.reserve(int(std::min<qint64>(n, 0x7fff0000))); }
    QByteArray& bytes() { return _out; }

private:
    QByteArray _out;
};

}  // namespace

QByteArray encodeModelWriteDescription(const ModelWriteDescription& d) {
    Encoder e;
    qint64 size = 1024;
    for (const ModelWriteLayer& l : d.layers) size += 8 + l.name.size();
    for (const ModelWriteObject& o : d.objects) size += 24 + 24 * qint64(o.points.size()) + o.text.size();
    e.reserve(size);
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

bool writeModel3dm(const ModelWriteDescription& description, const QString& path, QString* error, int timeoutMs,
                   Progress* progress, double from) {
    auto failed = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (path.isEmpty()) return failed("no file name");

    // Opened first: a target that cannot be written is found before any work is done. Nothing
    // reaches the target before the whole model is there (a stop or a failure leaves it as it was).
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(QString("%1 cannot be written: %2").arg(path, fileErrorText(file)));

    Model3dmBridge::Answer answer = Model3dmBridge::instance().write(encodeModelWriteDescription(description),
                                                                     progress, from, 95.0, timeoutMs);
    if (answer.outcome != Model3dmBridge::Outcome::Done) {
        file.cancelWriting();
        return failed(answer.cause);
    }
    const QByteArray& out = answer.data;
    if (out.size() < 32 || !out.startsWith("3D Geometry File Format")) {
        file.cancelWriting();
        return failed("the .3dm writer gave no model");
    }
    if (stopRequested(progress)) {
        file.cancelWriting();
        return failed("the export was stopped");
    }
    // The file goes out in pieces, each on the disk before the next (the commit's own flush to the
    // disk would otherwise be one long wait): the progress moves on and a stop is looked at between
    // them.
    bool written = true;
    for (qint64 at = 0; at < out.size() && written; at += kSavePiece) {
        if (stopRequested(progress)) {
            file.cancelWriting();
            return failed("the export was stopped");
        }
        const qint64 n = std::min<qint64>(kSavePiece, out.size() - at);
        written = file.write(out.constData() + at, n) == n && file.flush();
        if (written) ::fdatasync(file.handle());
        setProgress(progress, 95.0 + 4.9 * double(at + n) / double(out.size()));
    }
    QString why;
    if (!finishSave(file, written, &why)) return failed(QString("%1 could not be saved: %2").arg(path, why));
    setProgress(progress, 100.0);
    return true;
}
