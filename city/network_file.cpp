/*
 * Reads and writes the network file as one Qt data stream image, and turns a read file into new
 * nodes and edges. A Packet_City holds a plain snapshot (a Packet_Network plus directed flag,
 * element layers, flags and an optional grid picture); write streams it field by field and encode
 * and save route that stream into memory or a QSaveFile. Reading goes bytes, then parse through a
 * Reader that checks every count against the bytes left, then build, which validates the packet
 * and creates nodes, then edges, then each node's connections, then each element's nearest node. A
 * failed read leaves the packet empty; a failed build clears the network and layers of the output.
 */
#include "network_file.h"

#include <QBuffer>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "evaluation_slot.h"
#include "file_read.h"
#include "file_save.h"
#include "grid.h"
#include "model_conventions.h"
#include "network_file_picture.h"
#include "progress.h"
#include "segment.h"

namespace {

// The stream version fixes how QString, bool and double are laid out, so files stay readable
// whatever Qt writes them.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_12;

// Smallest sizes of the records, used to refuse counts the rest of the file cannot hold.
constexpr qint64 kMinNodeBytes = 3 * 4 + 3 * 8 + 4 * 4 + 1;
// Edge: three int32, two bool bytes, four doubles and the point count, 50 bytes with no points.
constexpr qint64 kMinEdgeBytes = 3 * 4 + 2 + 4 * 8 + 4;
// A layer: its name's length word and its element count.
constexpr qint64 kMinLayerBytes = 4 + 4;
constexpr qint64 kMinElementBytes = 4 + 8 * 8;
// The picture's 32-bit flag; a null picture takes nothing more.
constexpr qint64 kMinPictureBytes = 4;

// Qt's QString form: a 32-bit byte length (0xFFFFFFFF for a null string), then UTF-16 code units,
// which Reader::string reads back.
void writeString(QDataStream& out, const QString& s) {
    out << s;
}

void writePoint(QDataStream& out, const Point3d& p) {
    out << p.x << p.y << p.z;
}

// Sequential reader over the stream: every count is checked against the bytes left, and the first
// failure stops everything after it.
class Reader {
public:
    Reader(QDataStream& in, const QByteArray& bytes) : _in(in), _bytes(bytes) {}

    // Bytes the device still holds after the stream's position; every size check below compares
    // against this.
    qint64 left() const { return _in.device()->bytesAvailable(); }
    // True only while no reason was recorded and the stream itself has not failed.
    bool ok() const { return _error.isEmpty() && _in.status() == QDataStream::Ok; }
    const QString& error() const { return _error; }

    // Keeps the first reason only, so a later failure caused by the first does not hide its cause;
    // always returns false so callers can return it directly.
    bool fail(const QString& why) {
        if (_error.isEmpty()) _error = why;
        return false;
    }
    // Turns a stream failure after a read into the same "ends inside" reason as the size checks
    // give.
    bool check(const char* what) {
        if (_in.status() == QDataStream::Ok) return true;
        return fail(QString("the file ends inside the %1").arg(what));
    }
    // The size is checked before reading so the reason names the record being read rather than a
    // bare stream error.
    bool i32(qint32& v, const char* what) {
        if (left() < 4) return fail(QString("the file ends inside the %1").arg(what));
        _in >> v;
        return check(what);
    }
    bool f64(double& v, const char* what) {
        if (left() < 8) return fail(QString("the file ends inside the %1").arg(what));
        _in >> v;
        return check(what);
    }
    // Qt streams a bool as one byte; a byte other than 0 or 1 is refused rather than read as true.
    bool boolean(bool& v, const char* what) {
        if (left() < 1) return fail(QString("the file ends inside the %1").arg(what));
        quint8 b = 0;
        _in >> b;
        if (!check(what)) return false;
        if (b > 1) return fail(QString("a flag of the %1 is neither 0 nor 1").arg(what));
        v = b != 0;
        return true;
    }
    bool point(Point3d& p, const char* what) { return f64(p.x, what) && f64(p.y, what) && f64(p.z, what); }
    // A list count whose items take at least `minBytes` each.
    bool count(qint32& n, qint64 minBytes, const char* what) {
        if (!i32(n, what)) return false;
        if (n < 0) return fail(QString("negative %1 count %2").arg(what).arg(n));
        if (qint64(n) * minBytes > left())
            return fail(QString("%1 count %2 is more than the file holds").arg(what).arg(n));
        return true;
    }
    // Reads Qt's QString layout by hand: the length is in bytes, so it must be even and fit in
    // what is left. Example: "ab" is stored as 4, then two big-endian 16-bit units.
    bool string(QString& s, const char* what) {
        quint32 n = 0;
        if (left() < 4) return fail(QString("the file ends inside the %1").arg(what));
        _in >> n;
        if (!check(what)) return false;
        // The null-string marker gives a null QString, as Qt itself reads it.
        if (n == 0xFFFFFFFFu) {
            s = QString();
            return true;
        }
        if (n & 1u) return fail(QString("a text of the %1 has an odd length").arg(what));
        if (qint64(n) > left()) return fail(QString("a text of the %1 runs past the end of the file").arg(what));
        s = QString(int(n / 2), Qt::Uninitialized);
        if (n > 0) {
            if (_in.readRawData(reinterpret_cast<char*>(s.data()), int(n)) != int(n))
                return fail(QString("the file ends inside the %1").arg(what));
            // Swaps the UTF-16 units from big-endian to host order in place.
            qFromBigEndian<ushort>(s.data(), int(n / 2), s.data());
        }
        return true;
    }
    // `n` big-endian doubles in one read (the count was checked against the bytes left).
    bool rawDoubles(double* out, qint64 n, const char* what) {
        if (n == 0) return true;
        const qint64 bytes = n * 8;
        if (_in.readRawData(reinterpret_cast<char*>(out), int(bytes)) != bytes)
            return fail(QString("the file ends inside the %1").arg(what));
        quint64* u = reinterpret_cast<quint64*>(out);
        for (qint64 i = 0; i < n; ++i) u[i] = qFromBigEndian(u[i]);
        return true;
    }
    bool doubles(std::vector<double>& v, const char* what) {
        qint32 n = 0;
        if (!count(n, 8, what)) return false;
        v.resize(std::size_t(n));
        return rawDoubles(v.data(), n, what);
    }
    bool points(std::vector<Point3d>& v, const char* what) {
        // Lets the points be filled as one flat array of 3 × n doubles.
        static_assert(sizeof(Point3d) == 24, "a point is three doubles");
        qint32 n = 0;
        if (!count(n, 24, what)) return false;
        v.resize(std::size_t(n));
        return rawDoubles(reinterpret_cast<double*>(v.data()), qint64(n) * 3, what);
    }
    // A picture as Qt streams it: a 32-bit flag, 0 for a null picture, 1 followed by a PNG stream.
    // The PNG's chunks are walked here so that its end is known and its size checked before it is
    // decoded.
    bool picture(QImage& image) {
        qint32 flag = 0;
        if (!i32(flag, "grid picture")) return false;
        if (flag == 0) {
            image = QImage();
            return true;
        }
        if (flag != 1) return fail(QString("unknown grid picture flag %1").arg(flag));
        QIODevice* dev = _in.device();
        // The device's position is also the offset into _bytes, because the stream's buffer wraps
        // that same array; the walk reads the array directly.
        const qint64 start = dev->pos();
        const qint64 end = _bytes.size();
        const unsigned char* data = reinterpret_cast<const unsigned char*>(_bytes.constData());
        static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        if (end - start < 8 || std::memcmp(data + start, signature, 8) != 0)
            return fail("the grid picture is no PNG image");
        qint64 p = start + 8;
        bool first = true, done = false;
        quint32 w = 0, h = 0;
        int bitDepth = 8;
        while (!done) {
            if (end - p < 12) return fail("the grid picture ends early");
            const quint32 length = qFromBigEndian<quint32>(data + p);
            // A length above 2^31 − 1, or one that with its 12 bytes of framing runs past the end,
            // is refused before any pointer moves past the data.
            if (length > 0x7FFFFFFFu || qint64(length) > end - p - 12) return fail("the grid picture ends early");
            const unsigned char* type = data + p + 4;
            if (first) {
                if (std::memcmp(type, "IHDR", 4) != 0 || length < 13)
                    return fail("the grid picture has no header");
                w = qFromBigEndian<quint32>(data + p + 8);
                h = qFromBigEndian<quint32>(data + p + 12);
                bitDepth = data[p + 16];
                if (w == 0 || h == 0 || w > quint32(ModelConventions::kMaxPictureSide) ||
                    h > quint32(ModelConventions::kMaxPictureSide))
                    return fail(QString("the grid picture's size %1 x %2 is not accepted").arg(w).arg(h));
                first = false;
            }
            // The walk ends after the IEND chunk, leaving p just past its CRC, which is the PNG's
            // end.
            done = std::memcmp(type, "IEND", 4) == 0;
            p += 12 + qint64(length);
        }
        // Decoding costs what the header says, whatever the file holds: bounded by the PNG's size.
        QString why;
        // The cost check weighs the bytes the header promises to decode against the PNG's byte
        // size, p − start, before any decoding happens.
        if (!NetworkFilePicture::costAccepted(NetworkFilePicture::decodedBytes(w, h, bitDepth), p - start, w,
                                              h, &why))
            return fail(why);
        image = QImage::fromData(data + start, int(p - start), "PNG");
        if (image.isNull()) return fail("the grid picture cannot be decoded");
        // Decoding read from the array, not the stream, so the device is moved past the PNG by
        // hand for the fields after it.
        if (!dev->seek(p)) return fail("the grid picture ends early");
        return true;
    }

private:
    QDataStream& _in;
    const QByteArray& _bytes;
    QString _error;
};

bool finite(const Point3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A length or a cost: not NaN, not negative; a blocked direction is DBL_MAX.
bool usableAmount(double v) {
    return !std::isnan(v) && v >= 0.0;
}

}  // namespace

// Neighbour ids follow each node's _connections, giving the id at the edge's other end; if that
// end is null, the node's own id is written.
Packet_Network::Packet_Network(const cNetwork& network)
    : edge_types(network._edge_types), up_load(network._up_load), down_load(network._down_load) {
    nodes.reserve(network._nodes.size());
    for (const Node* n : network._nodes) {
        Packet_Node p;
        p.id = n->_id;
        p.tag = n->_tag;
        p.group = n->_group;
        p.pos = n->_pos;
        p.neighbours.reserve(n->_connections.size());
        for (const Edge* e : n->_connections) {
            const Node* other = e->_node_a == n ? e->_node_b : e->_node_a;
            p.neighbours.push_back(other ? other->_id : n->_id);
        }
        p.layer_values = n->_layer_values;
        p.texts = n->_texts;
        p.evaluations = n->_evaluations;
        p.active = n->_active;
        nodes.push_back(std::move(p));
    }
    edges.reserve(network._edges.size());
    for (const auto& kv : network._edges) {
        const Edge* e = kv.second;
        Packet_Edge p;
        p.node_a = e->_node_a->_id;
        p.node_b = e->_node_b->_id;
        p.type = e->_type;
        p.active = e->_active;
        p.manual = e->_manual;
        p.length = e->_length;
        p.cost_ab = e->_cost_ab;
        p.cost_ba = e->_cost_ba;
        p.stored_value = e->_stored_value;
        p.points = e->_file_points;
        edges.push_back(std::move(p));
    }
}

// Box and unit are taken only with a picture; without one they keep their defaults and no picture
// is written.
Packet_City::Packet_City(const cNetwork& network, bool directed, const QVector<ElementLayer>& layers,
                         const std::vector<bool>& flags, const QImage* picture, const gmtl::AABoxd& box,
                         double unit)
    : _network(network), _directed(directed), _layers(layers), _flags(flags) {
    if (picture) {
        _pictures.append(*picture);
        _box_min = box.getMin();
        _box_max = box.getMax();
        _unit = unit;
    }
}

// The order of fields here is the file format and must match parse field for field; no header or
// version is written.
void Packet_City::write(QDataStream& out) const {
    out.setVersion(kStreamVersion);
    out.setByteOrder(QDataStream::BigEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);

    out << qint32(_network.nodes.size());
    for (const Packet_Node& n : _network.nodes) {
        out << n.id << n.tag << n.group;
        writePoint(out, n.pos);
        out << qint32(n.neighbours.size());
        for (qint32 id : n.neighbours) out << id;
        out << qint32(n.layer_values.size());
        for (double v : n.layer_values) out << v;
        out << qint32(n.texts.size());
        for (const QString& t : n.texts) writeString(out, t);
        out << qint32(n.evaluations.size());
        for (double v : n.evaluations) out << v;
        out << n.active;
    }
    out << qint32(_network.edges.size());
    for (const Packet_Edge& e : _network.edges) {
        out << e.node_a << e.node_b << e.type << e.active << e.manual << e.length << e.cost_ab << e.cost_ba
            << e.stored_value;
        out << qint32(e.points.size());
        for (const Point3d& p : e.points) writePoint(out, p);
    }
    out << qint32(_network.edge_types.size());
    // Reverse iteration over the map writes the types in descending order; the reader accepts any
    // order but refuses a repeated type.
    for (auto it = _network.edge_types.rbegin(); it != _network.edge_types.rend(); ++it)
        out << qint32(it->first) << it->second;
    out << _network.up_load << _network.down_load;
    out << _directed;
    out << qint32(_layers.size());
    for (const ElementLayer& layer : _layers) {
        writeString(out, layer.name);
        out << qint32(layer.elements.size());
        for (const Element& e : layer.elements) {
            writeString(out, e._name);
            writePoint(out, e._pos);
            out << e._value;
            writePoint(out, e._source_pos);
        }
    }
    out << qint32(_flags.size());
    for (bool f : _flags) out << f;
    out << qint32(_pictures.size());
    for (const QImage& image : _pictures) {
        // As Qt streams a picture (a flag, then the PNG), within the bound the reader sets.
        const QByteArray png = image.isNull() ? QByteArray() : NetworkFilePicture::encode(image);
        out << qint32(png.isEmpty() ? 0 : 1);
        if (!png.isEmpty()) out.writeRawData(png.constData(), png.size());
    }
    writePoint(out, _box_min);
    writePoint(out, _box_max);
    out << _unit;
    // The percentages, after the part that older files end with.
    out << qint32(_layers.size());
    for (const ElementLayer& layer : _layers) {
        out << qint32(layer.elements.size());
        for (const Element& e : layer.elements) out << e._percentage;
    }
}

// The same bytes save writes, built in memory.
QByteArray Packet_City::encode() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    write(out);
    return bytes;
}

// Nothing reaches the target unless finishSave is told the stream wrote everything.
bool Packet_City::save(const QString& path, QString* error) const {
    auto failed = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (path.isEmpty()) return failed("no file name");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(QString("%1 cannot be written: %2").arg(path, fileErrorText(file)));
    QDataStream out(&file);
    write(out);
    QString why;
    if (!finishSave(file, out.status() == QDataStream::Ok, &why))
        return failed(QString("%1 could not be saved: %2").arg(path, why));
    return true;
}

bool Packet_City::read(const QString& path, QString* error) {
    *this = Packet_City();
    auto failed = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // A FIFO or a device is refused without waiting; the cap holds for the bytes actually read.
    const FileRead file = readRegularFile(path, kMaxNetworkFileBytes, QStringLiteral("a network file"));
    if (!file.ok()) return failed(file.why);
    return read(file.bytes, error);
}

bool Packet_City::read(const QByteArray& bytes, QString* error) {
    *this = Packet_City();
    // The const_cast is needed only to wrap the array; the buffer is opened read-only.
    QBuffer buffer(const_cast<QByteArray*>(&bytes));
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setVersion(kStreamVersion);
    in.setByteOrder(QDataStream::BigEndian);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    if (parse(in, bytes, error)) return true;
    *this = Packet_City();
    return false;
}

bool Packet_City::parse(QDataStream& in, const QByteArray& bytes, QString* error) {
    Reader r(in, bytes);
    auto failed = [&]() {
        // A failure with no recorded reason, a stream error seen only at the final check, is
        // reported as damage.
        if (error) *error = r.error().isEmpty() ? QString("the file is damaged") : r.error();
        return false;
    };
    qint32 n = 0;
    if (!r.count(n, kMinNodeBytes, "node")) return failed();
    for (qint32 i = 0; i < n; ++i) {
        Packet_Node p;
        qint32 c = 0;
        if (!r.i32(p.id, "node") || !r.i32(p.tag, "node") || !r.i32(p.group, "node") || !r.point(p.pos, "node"))
            return failed();
        if (!r.count(c, 4, "neighbour")) return failed();
        // Resizing after the count check keeps the allocation within what the file can hold.
        p.neighbours.resize(std::size_t(c));
        for (qint32& id : p.neighbours)
            if (!r.i32(id, "neighbour")) return failed();
        if (!r.doubles(p.layer_values, "layer value")) return failed();
        if (!r.count(c, 4, "node text")) return failed();
        p.texts.resize(std::size_t(c));
        for (QString& t : p.texts)
            if (!r.string(t, "node text")) return failed();
        if (!r.doubles(p.evaluations, "evaluation")) return failed();
        if (!r.boolean(p.active, "node")) return failed();
        _network.nodes.push_back(std::move(p));
    }
    if (!r.count(n, kMinEdgeBytes, "edge")) return failed();
    for (qint32 i = 0; i < n; ++i) {
        Packet_Edge e;
        if (!r.i32(e.node_a, "edge") || !r.i32(e.node_b, "edge") || !r.i32(e.type, "edge") ||
            !r.boolean(e.active, "edge") || !r.boolean(e.manual, "edge") || !r.f64(e.length, "edge") ||
            !r.f64(e.cost_ab, "edge") || !r.f64(e.cost_ba, "edge") || !r.f64(e.stored_value, "edge") ||
            !r.points(e.points, "edge point"))
            return failed();
        _network.edges.push_back(std::move(e));
    }
    // Each entry is a 4-byte type and an 8-byte weight.
    if (!r.count(n, 12, "edge type")) return failed();
    for (qint32 i = 0; i < n; ++i) {
        qint32 type = 0;
        double weight = 0.0;
        if (!r.i32(type, "edge type") || !r.f64(weight, "edge type")) return failed();
        // A repeated type would silently overwrite the first weight in the map, so it is refused.
        if (_network.edge_types.count(type)) {
            r.fail(QString("edge type %1 is listed twice").arg(type));
            return failed();
        }
        _network.edge_types[type] = weight;
    }
    if (!r.f64(_network.up_load, "slope factors") || !r.f64(_network.down_load, "slope factors") ||
        !r.boolean(_directed, "directed flag"))
        return failed();
    if (!r.count(n, kMinLayerBytes, "element layer")) return failed();
    for (qint32 i = 0; i < n; ++i) {
        ElementLayer layer;
        qint32 c = 0;
        if (!r.string(layer.name, "element layer") || !r.count(c, kMinElementBytes, "element")) return failed();
        for (qint32 j = 0; j < c; ++j) {
            Element e;
            if (!r.string(e._name, "element") || !r.point(e._pos, "element") || !r.f64(e._value, "element") ||
                !r.point(e._source_pos, "element"))
                return failed();
            layer.elements.append(e);
        }
        _layers.append(layer);
    }
    if (!r.count(n, 1, "evaluation flag")) return failed();
    _flags.resize(std::size_t(n));
    for (qint32 i = 0; i < n; ++i) {
        bool f = false;
        if (!r.boolean(f, "evaluation flag")) return failed();
        _flags[std::size_t(i)] = f;
    }
    if (!r.count(n, kMinPictureBytes, "grid picture")) return failed();
    // The format allows no picture or one; the count check alone would allow more.
    if (n > 1) {
        r.fail(QString("%1 grid pictures, at most one is possible").arg(n));
        return failed();
    }
    for (qint32 i = 0; i < n; ++i) {
        QImage image;
        if (!r.picture(image)) return failed();
        _pictures.append(image);
    }
    if (!r.point(_box_min, "grid box") || !r.point(_box_max, "grid box") || !r.f64(_unit, "grid unit"))
        return failed();

    // The percentages, absent from older files.
    _has_percentages = !in.atEnd();
    if (_has_percentages) {
        if (!r.count(n, 4, "percentage layer")) return failed();
        if (n != _layers.size()) {
            r.fail(QString("percentages for %1 element layers, the file has %2").arg(n).arg(_layers.size()));
            return failed();
        }
        for (ElementLayer& layer : _layers) {
            qint32 c = 0;
            if (!r.count(c, 8, "percentage")) return failed();
            if (c != layer.elements.size()) {
                r.fail(QString("percentages for %1 elements of layer %2, which has %3")
                           .arg(c)
                           .arg(layer.name)
                           .arg(layer.elements.size()));
                return failed();
            }
            for (Element& e : layer.elements)
                if (!r.f64(e._percentage, "percentage")) return failed();
        }
    }
    if (!r.ok()) return failed();
    // Bytes left after the last field are refused, not ignored.
    if (!in.atEnd()) {
        r.fail(QString("%1 unexpected byte(s) after the end").arg(r.left()));
        return failed();
    }
    return true;
}

// The network is cleared before filling; on failure both network and layers are cleared again, so
// out holds nothing partial.
bool Packet_City::build(NetworkFileContent& out, QString* error, Progress* progress) const {
    auto failed = [&](const QString& why) {
        if (error) *error = why;
        out.network.clear();
        out.layers.clear();
        return false;
    };
    out.network.clear();
    // The evaluation weights start at zero for every slot; the file does not store them.
    out.network._evaluation_weights.assign(kEvaluationSlotCount, 0.0);
    out.network._edge_types = _network.edge_types;
    out.network._up_load = _network.up_load;
    out.network._down_load = _network.down_load;

    // The grid first: it costs nothing to check.
    out.hasGrid = !_pictures.isEmpty();
    out.picture = out.hasGrid ? _pictures.front() : QImage();
    out.unit = _unit;
    out.box = gmtl::AABoxd(_box_min, _box_max);
    if (out.hasGrid) {
        // A saved unit is the one the grid had: never automatic, so never 0 or below.
        if (!std::isfinite(_unit) || _unit <= 0.0) return failed(QString("the grid unit %1 is not usable").arg(_unit));
        QString why;
        if (!Grid::canBuild(out.box, _unit, &why)) return failed(QString("the file's grid is not usable: %1").arg(why));
    }

    const std::size_t nodeCount = _network.nodes.size(), edgeCount = _network.edges.size();
    // Each node counts twice (created, then connected) and each edge once. Example: 10 nodes and
    // 15 edges give 35 steps.
    const double steps = double(2 * nodeCount + edgeCount);
    std::size_t step = 0;
    auto advance = [&]() {
        // The stop request and progress are looked at on steps 0, 4096, 8192 and so on, not on
        // every step.
        if ((step & 4095) == 0) {
            if (stopRequested(progress)) return false;
            setProgress(progress, steps > 0 ? double(step) / steps * 100.0 : 0.0);
        }
        ++step;
        return true;
    };
    const QString stopped = QStringLiteral("the load was stopped");

    // Node by id: a table over the range of ids when they are dense (as saved networks number
    // them), a hash map otherwise.
    qint64 minId = 0, maxId = -1;
    for (const Packet_Node& p : _network.nodes) {
        // While maxId is below minId no id was seen yet, so the first id seeds minId; later ids
        // take the minimum.
        minId = maxId < minId ? p.id : std::min<qint64>(minId, p.id);
        maxId = std::max<qint64>(maxId, p.id);
    }
    // Dense when the id span is under 4n + 16. Example: ids 0..999 for 1000 nodes span 999, so a
    // 1000-slot table is used; ids 0 and 10^9 for two nodes use the hash map. With no nodes maxId
    // < minId, so not dense.
    const bool dense = maxId >= minId && maxId - minId < qint64(4 * nodeCount + 16);
    std::vector<Node*> table(dense ? std::size_t(maxId - minId + 1) : 0, nullptr);
    std::unordered_map<qint32, Node*> byId;
    if (!dense) byId.reserve(nodeCount);
    auto remember = [&](qint32 id, Node* node) {
        // Both paths return false when the id is already taken, which the caller reports as a
        // repeated id.
        if (!dense) return byId.emplace(id, node).second;
        Node*& slot = table[std::size_t(id - minId)];
        if (slot) return false;
        slot = node;
        return true;
    };
    for (const Packet_Node& p : _network.nodes) {
        if (!advance()) return failed(stopped);
        if (!finite(p.pos)) return failed(QString("node %1 has no usable position").arg(p.id));
        Node* node = new Node(p.id, p.pos, p.tag);
        out.network._nodes.push_back(node);
        if (!remember(p.id, node)) return failed(QString("node id %1 is used twice").arg(p.id));
        node->_group = p.group;
        node->_active = p.active;
        // A list shorter than the layer count reads 0 beyond its end (Node::layerValue).
        node->_layer_values = p.layer_values;
        node->_texts = p.texts;
        // As saved, however many: a slot beyond the end reads 0 (NetworkTool::slotValue).
        node->_evaluations = p.evaluations;
    }
    auto lookup = [&](qint32 id) -> Node* {
        // Ids outside [minId, maxId] give null without touching the table.
        if (dense) return id < minId || id > maxId ? nullptr : table[std::size_t(id - minId)];
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    };
    // The edge of each pair of node ids, for the repeated-pair check and the connections.
    auto pairKey = [](qint32 a, qint32 b) {
        const quint32 lo = quint32(std::min(a, b)), hi = quint32(std::max(a, b));
        return (quint64(lo) << 32) | hi;
    };
    std::unordered_map<quint64, Edge*> byPair;
    byPair.reserve(edgeCount);
    for (const Packet_Edge& p : _network.edges) {
        if (!advance()) return failed(stopped);
        Node* a = lookup(p.node_a);
        Node* b = lookup(p.node_b);
        if (!a || !b)
            return failed(QString("an edge names node %1, which the file does not have").arg(a ? p.node_b : p.node_a));
        // Length must be finite; costs may be DBL_MAX or infinite for a blocked direction.
        if (!usableAmount(p.length) || !std::isfinite(p.length) || !usableAmount(p.cost_ab) ||
            !usableAmount(p.cost_ba))
            return failed(QString("the edge between nodes %1 and %2 has a negative or unusable length or cost")
                              .arg(p.node_a)
                              .arg(p.node_b));
        for (const Point3d& q : p.points)
            if (!finite(q))
                return failed(QString("the edge between nodes %1 and %2 has an unusable point").arg(p.node_a).arg(p.node_b));
        // The pair is claimed with a null placeholder first, so a repeated pair is found in the
        // same lookup; the new edge fills the slot.
        auto slot = byPair.emplace(pairKey(p.node_a, p.node_b), nullptr);
        if (!slot.second) return failed(QString("nodes %1 and %2 have two edges").arg(p.node_a).arg(p.node_b));
        Segment segment;
        segment._interior = p.points;
        // The file's costs, state, length and stored value replace whatever the constructor set,
        // right after the edge is placed in the map.
        Edge* e = new Edge(a, b, p.manual, p.type, segment, 0.0, 0.0);
        slot.first->second = e;
        // Written in the map's order, the edges arrive sorted: each goes in at the end.
        out.network._edges.emplace_hint(out.network._edges.end(), edgeKey(a, b), e);
        e->_end_values.clear();
        e->_cost_ab = p.cost_ab;
        e->_cost_ba = p.cost_ba;
        e->_active = p.active;
        e->_length = p.length;
        e->_stored_value = p.stored_value;
    }
    // Connections are made after all edges exist, in the order of the saved neighbour ids, and
    // every neighbour must share an edge with the node.
    for (std::size_t i = 0; i < nodeCount; ++i) {
        if (!advance()) return failed(stopped);
        const Packet_Node& p = _network.nodes[i];
        Node* node = out.network._nodes[i];
        node->_connections.reserve(p.neighbours.size());
        for (qint32 id : p.neighbours) {
            auto it = byPair.find(pairKey(p.id, id));
            Edge* e = it == byPair.end() ? nullptr : it->second;
            if (!e)
                return failed(QString("node %1 lists neighbour %2 without an edge between them").arg(p.id).arg(id));
            node->_connections.push_back(e);
        }
    }

    out.directed = _directed;
    out.flags = _flags;
    out.layers = _layers;
    // Every element at the node nearest to it in 3-D (the first of equals), over the positions
    // gathered in one array.
    const std::vector<Node*>& nodes = out.network._nodes;
    std::vector<Point3d> positions;
    // Positions are gathered only when there are elements to place.
    if (!out.layers.isEmpty()) {
        positions.reserve(nodes.size());
        for (const Node* node : nodes) positions.push_back(node->_pos);
    }
    for (ElementLayer& layer : out.layers) {
        for (Element& e : layer.elements) {
            if (stopRequested(progress)) return failed(stopped);
            std::size_t best = positions.size();
            double bestDistance = DBL_MAX;
            for (std::size_t i = 0; i < positions.size(); ++i) {
                const Point3d& q = positions[i];
                const double dx = q.x - e._pos.x, dy = q.y - e._pos.y, dz = q.z - e._pos.z;
                const double d = dx * dx + dy * dy + dz * dz;
                // Strict < keeps the first of equal distances. Example: an element at the origin
                // with nodes at (1,0,0) then (−1,0,0) goes to the first; the best == size test
                // seeds the search with node 0.
                if (best == positions.size() || d < bestDistance) {
                    best = i;
                    bestDistance = d;
                }
            }
            // With no nodes no index was chosen, so the element gets no nearest node.
            e._nearest = best < nodes.size() ? nodes[best] : nullptr;
        }
    }
    setProgress(progress, 100.0);
    return true;
}

// A fresh packet per load, so nothing outside out is touched when reading or building fails.
bool Packet_City::load(const QString& path, NetworkFileContent& out, QString* error, Progress* progress) {
    Packet_City packet;
    if (!packet.read(path, error)) return false;
    return packet.build(out, error, progress);
}
