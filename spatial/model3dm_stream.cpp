/*
 * Decodes the byte stream of a .3dm read into an EXONX_Model. A cursor walks the bytes as
 * little-endian values, refuses any read past the end and keeps the first failure message. decode
 * checks the "O3DM" mark and the version, then reads layers, materials and objects in that order.
 * Each object's geometry is appended to the list for its type, and the object records its position
 * there. The stream must finish with "END!" and nothing after it; on any failure the model is left
 * empty.
 */
#include "model3dm_stream.h"

#include <cstdint>
#include <cstring>

#include "exonx_model.h"

namespace {

// The stream must carry exactly this version; any other is refused, not read in part.
constexpr uint32_t kStreamVersion = 2;

// Sequential little-endian reader over a byte range; every access checks what is left.
class StreamCursor {
public:
    StreamCursor(const char* data, size_t size)
        : _p(reinterpret_cast<const unsigned char*>(data)), _left(size) {}

    size_t left() const { return _left; }

    bool bytes(void* out, size_t n) {
        // A short read leaves the cursor where it was and returns false, so every caller stops at
        // the first failure.
        if (n > _left) return fail("the stream ends early");
        std::memcpy(out, _p, n);
        _p += n;
        _left -= n;
        return true;
    }
    bool u8(uint8_t& v) { return bytes(&v, 1); }
    bool u32(uint32_t& v) {
        unsigned char b[4];
        if (!bytes(b, 4)) return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool i32(int& v) {
        uint32_t u;
        if (!u32(u)) return false;
        // The bits are taken as two's complement, so 0xFFFFFFFF becomes -1.
        v = static_cast<int32_t>(u);
        return true;
    }
    bool f64(double& v) {
        unsigned char b[8];
        if (!bytes(b, 8)) return false;
        uint64_t u = 0;
        // Bytes are gathered from last to first, so b[0] ends up least significant; the bit
        // pattern is then copied into the double unchanged.
        for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
        std::memcpy(&v, &u, 8);
        return true;
    }
    bool point(Point3d& p) { return f64(p.x) && f64(p.y) && f64(p.z); }
    bool rgb(std::array<int, 3>& c) {
        uint8_t b[3];
        if (!bytes(b, 3)) return false;
        c = {{b[0], b[1], b[2]}};
        return true;
    }
    bool str(QString& s) {
        uint32_t n;
        if (!u32(n)) return false;
        // The length is checked against the bytes left before the string is built, so a bad length
        // cannot read past the end.
        if (n > _left) return fail("a text runs past the end of the stream");
        s = QString::fromUtf8(reinterpret_cast<const char*>(_p), static_cast<int>(n));
        _p += n;
        _left -= n;
        return true;
    }
    // Reads a count of records each at least `minBytes` long; refuses counts the rest of the
    // stream cannot hold, so no absurd count ever reaches an allocation.
    bool count(uint32_t& n, size_t minBytes, const char* what) {
        if (!u32(n)) return false;
        // Dividing instead of multiplying cannot overflow. With 100 bytes left and minBytes 24,
        // any count above 4 is refused.
        if (minBytes > 0 && n > _left / minBytes) return fail(QString("absurd %1 count %2").arg(what).arg(n));
        return true;
    }
    bool fail(const QString& why) {
        // Only the first cause is kept, so later failures while the callers unwind do not hide it.
        if (_error.isEmpty()) _error = why;
        return false;
    }
    const QString& error() const { return _error; }

private:
    const unsigned char* _p;
    size_t _left;
    QString _error;
};

bool readPoints(StreamCursor& in, std::vector<Point3d>& points, const char* what) {
    uint32_t n;
    // Each point is three doubles, 24 bytes.
    if (!in.count(n, 24, what)) return false;
    points.resize(n);
    for (Point3d& p : points)
        if (!in.point(p)) return false;
    return true;
}

bool readCurve(StreamCursor& in, ModelCurve& c) {
    uint8_t kind, isPolyline;
    if (!in.u8(kind)) return false;
    // Only kinds up to CurveKind::Other pass, so the cast below always yields a declared
    // enumerator.
    if (kind > static_cast<uint8_t>(CurveKind::Other))
        return in.fail(QString("unknown curve kind %1").arg(kind));
    c.kind = static_cast<CurveKind>(kind);
    if (!in.point(c.start) || !in.point(c.end) || !in.u8(isPolyline)) return false;
    c.isPolyline = isPolyline != 0;
    if (!readPoints(in, c.polylinePoints, "polyline point")) return false;
    if (!c.isPolyline && !c.polylinePoints.empty())
        return in.fail("polyline points on a curve that is no polyline");
    uint32_t segments, ends;
    // The segment count is read plain, while the count of ends is bounded at 48 bytes each (two
    // points); the two counts must be equal.
    if (!in.u32(segments) || !in.count(ends, 48, "segment")) return false;
    if (segments > INT32_MAX || ends != segments) return in.fail("segment count and segment ends disagree");
    c.segmentCount = static_cast<int>(segments);
    c.segmentEnds.resize(ends);
    for (auto& e : c.segmentEnds)
        if (!in.point(e[0]) || !in.point(e[1])) return false;
    return readPoints(in, c.pointsAtIntegers, "curve point");
}

bool readMesh(StreamCursor& in, ModelMesh& m) {
    if (!readPoints(in, m.vertices, "mesh vertex")) return false;
    uint32_t nf;
    if (!in.count(nf, 16, "mesh face")) return false;
    m.faces.resize(nf);
    for (ModelMeshFace& f : m.faces) {
        for (int& v : f.v)
            if (!in.i32(v)) return false;
        // openNURBS stores every face with four corners; a triangle repeats its third corner.
        f.count = f.v[2] == f.v[3] ? 3 : 4;
    }
    return true;
}

bool decode(StreamCursor& in, EXONX_Model& model) {
    char magic[4];
    uint32_t version;
    if (!in.bytes(magic, 4) || std::memcmp(magic, "O3DM", 4) != 0) return in.fail("not a model stream");
    if (!in.u32(version)) return false;
    if (version != kStreamVersion) return in.fail(QString("unknown stream version %1").arg(version));
    if (!in.i32(model._archive_version)) return false;

    uint32_t n;
    // 16 is the smallest layer: index 4, empty name 4, visible 1, material 4, colour 3.
    if (!in.count(n, 16, "layer")) return false;
    model._layers.resize(n);
    for (ModelLayer& l : model._layers) {
        uint8_t visible;
        if (!in.i32(l.index) || !in.str(l.name) || !in.u8(visible) || !in.i32(l.renderMaterialIndex) ||
            !in.rgb(l.color))
            return false;
        l.visible = visible != 0;
    }

    // 4 bytes is the length field of an empty texture path.
    if (!in.count(n, 4, "material")) return false;
    model._materials.resize(n);
    for (ModelMaterial& m : model._materials)
        if (!in.str(m.texturePath)) return false;

    // 24 is the smallest object: type 1, five ints of 4 each, colour 3.
    if (!in.count(n, 24, "object")) return false;
    // Objects are pushed one by one as each is read, so the list is only reserved here.
    model._objects.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        ModelObject o;
        uint8_t type;
        int mode;
        if (!in.u8(type) || !in.i32(o.layerIndex) || !in.i32(mode) || !in.i32(o.materialSource) ||
            !in.i32(o.materialIndex) || !in.i32(o.colorSource) || !in.rgb(o.color))
            return false;
        o.hidden = mode == 1;  // openNURBS's hidden object mode
        switch (type) {
            case 0:
                o.type = ModelObjectType::Curve;
                // The index is the size of the typed list before the append; for example, the
                // third curve gets 2.
                o.geometryIndex = static_cast<int>(model._curves.size());
                model._curves.emplace_back();
                // The curve is appended before it is read, so a failure leaves a partial entry;
                // decodeModel3dmStream clears the model in that case.
                if (!readCurve(in, model._curves.back())) return false;
                break;
            case 1: {
                o.type = ModelObjectType::TextDot;
                o.geometryIndex = static_cast<int>(model._textDots.size());
                ModelTextDot dot;
                if (!in.point(dot.point) || !in.str(dot.text)) return false;
                model._textDots.push_back(dot);
                break;
            }
            case 2: {
                o.type = ModelObjectType::Point;
                o.geometryIndex = static_cast<int>(model._points.size());
                Point3d p;
                if (!in.point(p)) return false;
                model._points.push_back(p);
                break;
            }
            case 3:
                o.type = ModelObjectType::Mesh;
                o.geometryIndex = static_cast<int>(model._meshes.size());
                model._meshes.emplace_back();
                if (!readMesh(in, model._meshes.back())) return false;
                break;
            case 4: {
                o.type = ModelObjectType::Brep;
                o.geometryIndex = static_cast<int>(model._breps.size());
                ModelBrep b;
                if (!in.point(b.boxMin) || !in.point(b.boxMax)) return false;
                model._breps.push_back(b);
                break;
            }
            // No geometry follows for this type, and geometryIndex is not set here.
            case 5:
                o.type = ModelObjectType::Other;
                break;
            default:
                return in.fail(QString("unknown object type %1").arg(type));
        }
        model._objects.push_back(o);
    }

    if (!in.bytes(magic, 4) || std::memcmp(magic, "END!", 4) != 0)
        return in.fail("the stream has no end mark");
    // Trailing bytes after the end mark fail the whole stream.
    if (in.left() != 0) return in.fail("unexpected data after the end mark");
    return true;
}

}  // namespace

bool decodeModel3dmStream(const char* data, size_t size, EXONX_Model& model, QString& error) {
    // The model is cleared first because each geometryIndex is taken from the current list sizes.
    model.clear();
    StreamCursor in(data, size);
    if (decode(in, model)) return true;
    // A generic message is used when the cursor recorded none.
    error = in.error().isEmpty() ? QString("malformed stream") : in.error();
    // The model is cleared again, so a failed decode never leaves a partial model behind.
    model.clear();
    return false;
}
