#include "model3dm_writer.h"

#include <unistd.h>

#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "file_save.h"
#include "model3dm_bridge.h"
#include "progress.h"

namespace {

constexpr quint32 kDescriptionVersion = 1;
// The share of the write's progress for encoding the description.
constexpr double kEncodePercent = 2.0;
// The file is written and put on the disk in pieces of this size.
constexpr qint64 kSavePiece = qint64(4) << 20;

// Little-endian bytes into one buffer that grows by doubling.
class Encoder {
public:
    void raw(const char* s, int n) { std::memcpy(room(n), s, std::size_t(n)); }
    void u8(int v) { *room(1) = char(v & 0xff); }
    void u32(quint32 v) { qToLittleEndian(v, room(4)); }
    void i32(int v) { u32(static_cast<quint32>(v)); }
    void f64(double v) {
        quint64 u;
        std::memcpy(&u, &v, 8);
        qToLittleEndian(u, room(8));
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
        raw(b.constData(), b.size());
    }
    void reserve(qint64 n) { _out.resize(int(std::min<qint64>(n, kMaxBuffer))); }
    QByteArray bytes() {
        _out.resize(_size);
        return _out;
    }

private:
    static constexpr qint64 kMaxBuffer = 0x7fff0000;
    char* room(int n) {
        if (_size + n > _out.size()) _out.resize(int(std::min(kMaxBuffer, std::max<qint64>(_size + n, 2 * qint64(_out.size())))));
        char* p = _out.data() + _size;
        _size += n;
        return p;
    }
    QByteArray _out;
    int _size = 0;
};

}  // namespace

namespace {

// The description's bytes; with `release`, each object's points and text are freed once encoded (a
// description of 100,000s of objects otherwise takes a long moment to free all at once, after the
// progress has reached its end).
QByteArray encode(ModelWriteDescription& d, bool release, Progress* progress, double from, double to) {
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
    std::size_t done = 0;
    for (ModelWriteObject& o : d.objects) {
        if ((++done & 4095) == 0) {
            if (stopRequested(progress)) return QByteArray();
            setProgress(progress, from + (to - from) * double(done) / double(d.objects.size()));
        }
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
        if (release) {
            std::vector<Point3d>().swap(o.points);
            o.text = QString();
        }
    }
    if (release) std::vector<ModelWriteObject>().swap(d.objects);
    e.raw("END!", 4);
    return e.bytes();
}

}  // namespace

QByteArray encodeModelWriteDescription(const ModelWriteDescription& d, Progress* progress, double from, double to) {
    return encode(const_cast<ModelWriteDescription&>(d), false, progress, from, to);
}

bool writeModel3dm(ModelWriteDescription&& description, const QString& path, QString* error, int timeoutMs,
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

    // The description's bytes take the first part of the way to the bridge's 95 %.
    const double encoded = std::min(from + kEncodePercent, 95.0);
    const QByteArray bytes = encode(description, true, progress, from, encoded);
    if (stopRequested(progress)) {
        file.cancelWriting();
        return failed("the export was stopped");
    }
    Model3dmBridge::Answer answer = Model3dmBridge::instance().write(bytes, progress, encoded, 95.0, timeoutMs);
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
