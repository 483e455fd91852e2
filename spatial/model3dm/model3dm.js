#!/usr/bin/env node
// Reads and writes .3dm models with openNURBS (rhino3dm) for Orlaquin.
//
//   node model3dm.js read <path> <maxBytes>
//                                   streams what Orlaquin uses of the model to stdout; only a regular
//                                   file of at most maxBytes bytes is read
//   node model3dm.js write          reads a model description from stdin and writes the model, file
//                                   version 5, to stdout
//
// Exit codes: 0 done, 1 the file could not be read as a model (or the model could not be written),
// 2 the file could not be opened, 3 bad usage or the bridge itself failed. The cause goes to stderr
// as one line.
//
// Read stream (little endian; str = u32 byte length + UTF-8 bytes; pt = 3 x f64, model coordinates;
// rgb = 3 x u8):
//   header   "O3DM" u32 version(=2) i32 archiveVersion
//   layers   u32 count, then per layer: i32 index, str name, u8 visible, i32 renderMaterialIndex,
//            rgb colour
//   materials u32 count, then per material (table order): str first bitmap texture path
//   objects  u32 count, then per object in file order:
//            u8 type, i32 layerIndex, i32 mode, i32 materialSource, i32 materialIndex,
//            i32 colorSource, rgb objectColor, geometry:
//     type 0 curve:   u8 kind, pt start, pt end, u8 isPolyline, u32 n + n pt (polyline points),
//                     u32 segmentCount, u32 m + m x (pt, pt) (segment starts and ends),
//                     u32 k + k pt (PointAt(i) for i = 0 .. k - 1)
//     type 1 text dot: pt, str text
//     type 2 point:   pt
//     type 3 mesh:    u32 vertexCount + vertices as pt, u32 faceCount + faces as 4 x i32
//     type 4 brep:    pt boxMin, pt boxMax
//     type 5 other:   nothing
//   trailer  "END!"
// Nothing is decided here about what counts: the reader applies every rule.
//
// Write description (stdin, little endian, the same str, pt and rgb):
//   header   "O3DW" u32 version(=1) str notes, str applicationName, str applicationUrl,
//            str applicationDetails
//   layers   u32 count, then per layer: str name, rgb colour
//   objects  u32 count, then per object: u8 kind, i32 layer, u8 hasColour, rgb colour, then
//     kind 0 polyline: u32 n + n pt
//     kind 1 disc:     pt centre, f64 radius (a trimmed plane bounded by the circle, normal (0, 0, 1))
//     kind 2 text:     pt, str text
//   trailer  "END!"
'use strict';

const fs = require('fs');
const path = require('path');

const STREAM_VERSION = 2;
const DESCRIPTION_VERSION = 1;
const CHUNK = 1 << 20;

const TYPE = {curve: 0, textDot: 1, point: 2, mesh: 3, brep: 4, other: 5};
const KIND = {nurbs: 0, polyline: 1, polyCurve: 2, line: 3, arc: 4, other: 5};

class Fail extends Error {
    constructor(message, code) {
        super(message);
        this.code = code;
    }
}

// Buffered writer: fills fixed chunks and hands each full chunk to stdout; waits for the pipe to
// drain between objects, so memory stays bounded however large the model is.
class StreamWriter {
    constructor(out) {
        this.out = out;
        this.blocked = false;
        this.fresh();
    }
    fresh() {
        this.buf = Buffer.allocUnsafe(CHUNK);
        this.pos = 0;
    }
    flush() {
        if (this.pos === 0) return;
        if (!this.out.write(this.buf.subarray(0, this.pos))) this.blocked = true;
        this.fresh();
    }
    need(n) {
        if (this.pos + n > CHUNK) this.flush();
    }
    async drain() {
        if (!this.blocked) return;
        await new Promise((resolve) => this.out.once('drain', resolve));
        this.blocked = false;
    }
    u8(v) {
        this.need(1);
        this.buf.writeUInt8(v, this.pos);
        this.pos += 1;
    }
    u32(v) {
        this.need(4);
        this.buf.writeUInt32LE(v >>> 0, this.pos);
        this.pos += 4;
    }
    i32(v) {
        this.need(4);
        this.buf.writeInt32LE(Number.isInteger(v) ? v | 0 : -1, this.pos);
        this.pos += 4;
    }
    f64(v) {
        this.need(8);
        this.buf.writeDoubleLE(typeof v === 'number' ? v : NaN, this.pos);
        this.pos += 8;
    }
    pt(p) {
        this.need(24);
        const ok = Array.isArray(p) && p.length >= 3;
        this.buf.writeDoubleLE(ok ? p[0] : NaN, this.pos);
        this.buf.writeDoubleLE(ok ? p[1] : NaN, this.pos + 8);
        this.buf.writeDoubleLE(ok ? p[2] : NaN, this.pos + 16);
        this.pos += 24;
    }
    rgb(c) {
        const ok = c && typeof c === 'object';
        for (const k of ['r', 'g', 'b']) this.u8(ok && Number.isInteger(c[k]) ? c[k] & 0xff : 0);
    }
    str(s) {
        const b = Buffer.from(typeof s === 'string' ? s : '', 'utf8');
        this.u32(b.length);
        if (b.length > CHUNK) {
            this.flush();
            if (!this.out.write(b)) this.blocked = true;
            return;
        }
        this.need(b.length);
        b.copy(this.buf, this.pos);
        this.pos += b.length;
    }
    raw(s) {
        this.need(s.length);
        this.buf.write(s, this.pos, 'latin1');
        this.pos += s.length;
    }
    end() {
        this.flush();
        return new Promise((resolve) => this.out.write(Buffer.alloc(0), resolve));
    }
}

function release(...objects) {
    for (const o of objects)
        if (o && typeof o.delete === 'function') o.delete();
}

function enumValue(e) {
    if (e && typeof e === 'object' && 'value' in e) return e.value;
    return typeof e === 'number' ? e : -1;
}

function curveKind(rh, c) {
    if (c instanceof rh.PolylineCurve) return KIND.polyline;
    if (c instanceof rh.PolyCurve) return KIND.polyCurve;
    if (c instanceof rh.LineCurve) return KIND.line;
    if (c instanceof rh.ArcCurve) return KIND.arc;
    if (c instanceof rh.NurbsCurve) return KIND.nurbs;
    return KIND.other;
}

function writeCurve(rh, w, c) {
    const kind = curveKind(rh, c);
    w.u8(kind);
    w.pt(c.pointAtStart);
    w.pt(c.pointAtEnd);

    let pline = null;
    if (c.isPolyline()) pline = c.tryGetPolyline();
    w.u8(pline ? 1 : 0);
    const n = pline ? pline.count : 0;
    w.u32(n);
    for (let i = 0; i < n; i++) w.pt(pline.get(i));
    release(pline);

    let segments = 0;
    if (kind === KIND.polyCurve) segments = c.segmentCount;
    w.u32(segments);
    w.u32(segments);
    for (let i = 0; i < segments; i++) {
        const s = c.segmentCurve(i);
        w.pt(s ? s.pointAtStart : null);
        w.pt(s ? s.pointAtEnd : null);
        release(s);
    }

    let k = 0;
    if (kind === KIND.polyline) k = c.pointCount;
    else if (kind === KIND.polyCurve) k = segments;
    w.u32(k);
    for (let i = 0; i < k; i++) w.pt(c.pointAt(i));
}

function writeMesh(w, m) {
    const vertices = m.vertices();
    const faces = m.faces();
    const nv = vertices.count;
    w.u32(nv);
    for (let i = 0; i < nv; i++) w.pt(vertices.point3dAt(i));
    const nf = faces.count;
    w.u32(nf);
    for (let i = 0; i < nf; i++) {
        const f = faces.get(i);
        w.need(16);
        for (let j = 0; j < 4; j++) {
            w.buf.writeInt32LE(Number.isInteger(f[j]) ? f[j] | 0 : -1, w.pos);
            w.pos += 4;
        }
    }
    release(vertices, faces);
}

// What a file that is no regular file is.
function kindOf(stats) {
    if (stats.isDirectory()) return 'a folder';
    if (stats.isFIFO()) return 'a FIFO';
    if (stats.isCharacterDevice() || stats.isBlockDevice()) return 'a device';
    if (stats.isSocket()) return 'a socket';
    return 'not a regular file';
}

// The bytes of the model file. Only a regular file is read: it is opened without waiting (a FIFO
// would wait for a writer) and its type is checked on the opened file. At most maxBytes bytes are
// read, counted as they come, so a file that claims a smaller size is stopped too.
function readModelFile(file, maxBytes) {
    let fd;
    try {
        fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    } catch (e) {
        throw new Fail(`cannot open ${file}: ${e.code || e.message}`, 2);
    }
    try {
        const stats = fs.fstatSync(fd);
        if (!stats.isFile()) throw new Fail(`it is ${kindOf(stats)}`, 2);
        const tooLarge = () => new Fail(`it holds more than the ${maxBytes} bytes a .3dm model may hold`, 2);
        if (stats.size > maxBytes) throw tooLarge();
        let buf = Buffer.allocUnsafe(Math.min(stats.size, maxBytes) + 1);
        let total = 0;
        for (;;) {
            if (total === buf.length) {
                if (total > maxBytes) throw tooLarge();
                const bigger = Buffer.allocUnsafe(Math.min(buf.length * 2, maxBytes + 1));
                buf.copy(bigger, 0, 0, total);
                buf = bigger;
            }
            const n = fs.readSync(fd, buf, total, buf.length - total, null);
            if (n === 0) break;
            total += n;
        }
        if (total > maxBytes) throw tooLarge();
        return buf.subarray(0, total);
    } catch (e) {
        if (e instanceof Fail) throw e;
        throw new Fail(`cannot read ${file}: ${e.code || e.message}`, 2);
    } finally {
        fs.closeSync(fd);
    }
}

async function read(file, maxBytes) {
    let bytes = readModelFile(file, maxBytes);

    const rhino3dm = require('rhino3dm');
    const rh = await rhino3dm();
    const model = rh.File3dm.fromByteArray(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length));
    bytes = null;
    if (!model) throw new Fail('openNURBS could not read the file as a .3dm model', 1);

    const w = new StreamWriter(process.stdout);
    w.raw('O3DM');
    w.u32(STREAM_VERSION);
    w.i32(model.archiveVersion);

    const layers = model.layers();
    w.u32(layers.count);
    for (let i = 0; i < layers.count; i++) {
        const l = layers.get(i);
        w.i32(Number.isInteger(l.index) ? l.index : i);
        w.str(l.name);
        w.u8(l.visible ? 1 : 0);
        w.i32(l.renderMaterialIndex);
        w.rgb(l.color);
        release(l);
    }

    const materials = model.materials();
    w.u32(materials.count);
    for (let i = 0; i < materials.count; i++) {
        const m = materials.get(i);
        const t = m ? m.getBitmapTexture() : null;
        w.str(t ? t.fileName : '');
        release(t, m);
    }

    const objects = model.objects();
    const count = objects.count;
    w.u32(count);
    for (let i = 0; i < count; i++) {
        const o = objects.get(i);
        const a = o.attributes();
        const g = o.geometry();
        let type = TYPE.other;
        if (g instanceof rh.Curve) type = TYPE.curve;
        else if (g instanceof rh.TextDot) type = TYPE.textDot;
        else if (g instanceof rh.Point) type = TYPE.point;
        else if (g instanceof rh.Mesh) type = TYPE.mesh;
        else if (g instanceof rh.Brep) type = TYPE.brep;
        w.u8(type);
        w.i32(a.layerIndex);
        w.i32(enumValue(a.mode));
        w.i32(enumValue(a.materialSource));
        w.i32(a.materialIndex);
        w.i32(enumValue(a.colorSource));
        w.rgb(a.objectColor);
        if (type === TYPE.curve) {
            writeCurve(rh, w, g);
        } else if (type === TYPE.textDot) {
            w.pt(g.point);
            w.str(g.text);
        } else if (type === TYPE.point) {
            w.pt(g.location);
        } else if (type === TYPE.mesh) {
            writeMesh(w, g);
        } else if (type === TYPE.brep) {
            const box = g.getBoundingBox(true);
            w.pt(box.min);
            w.pt(box.max);
            release(box);
        }
        release(g, a, o);
        await w.drain();
    }
    w.raw('END!');
    await w.end();
}

// Sequential little-endian reader of the write description; every access checks what is left.
class DescriptionReader {
    constructor(buf) {
        this.buf = buf;
        this.pos = 0;
    }
    need(n) {
        if (this.pos + n > this.buf.length) throw new Fail('the model description ends early', 3);
    }
    u8() {
        this.need(1);
        return this.buf.readUInt8(this.pos++);
    }
    u32() {
        this.need(4);
        const v = this.buf.readUInt32LE(this.pos);
        this.pos += 4;
        return v;
    }
    i32() {
        this.need(4);
        const v = this.buf.readInt32LE(this.pos);
        this.pos += 4;
        return v;
    }
    f64() {
        this.need(8);
        const v = this.buf.readDoubleLE(this.pos);
        this.pos += 8;
        return v;
    }
    pt() {
        return [this.f64(), this.f64(), this.f64()];
    }
    rgb() {
        const r = this.u8(), g = this.u8(), b = this.u8();
        return {r, g, b, a: 255};
    }
    str() {
        const n = this.u32();
        this.need(n);
        const s = this.buf.toString('utf8', this.pos, this.pos + n);
        this.pos += n;
        return s;
    }
    count(minBytes, what) {
        const n = this.u32();
        if (n * minBytes > this.buf.length - this.pos) throw new Fail(`absurd ${what} count ${n}`, 3);
        return n;
    }
    magic(m) {
        this.need(4);
        const s = this.buf.toString('latin1', this.pos, this.pos + 4);
        this.pos += 4;
        if (s !== m) throw new Fail(`the model description has no ${m} mark`, 3);
    }
}

async function readStdin() {
    const chunks = [];
    for await (const chunk of process.stdin) chunks.push(chunk);
    return Buffer.concat(chunks);
}

async function write() {
    const d = new DescriptionReader(await readStdin());
    d.magic('O3DW');
    const version = d.u32();
    if (version !== DESCRIPTION_VERSION) throw new Fail(`unknown description version ${version}`, 3);

    const rhino3dm = require('rhino3dm');
    const rh = await rhino3dm();
    const model = new rh.File3dm();
    // rhino3dm has no access to the notes: they are read and not written.
    d.str();
    model.applicationName = d.str();
    model.applicationUrl = d.str();
    model.applicationDetails = d.str();
    model.revision = model.revision + 1;

    const layerCount = d.count(7, 'layer');
    const layerIndex = [];
    for (let i = 0; i < layerCount; i++) {
        const name = d.str();
        const index = model.layers().addLayer(name, d.rgb());
        if (!Number.isInteger(index) || index < 0) throw new Fail(`the layer "${name}" could not be added`, 1);
        layerIndex.push(index);
    }

    const objects = model.objects();
    const objectCount = d.count(13, 'object');
    for (let i = 0; i < objectCount; i++) {
        const kind = d.u8();
        const layer = d.i32();
        const hasColour = d.u8();
        const colour = d.rgb();
        if (layer < 0 || layer >= layerIndex.length) throw new Fail(`object ${i} names layer ${layer}`, 3);
        const a = new rh.ObjectAttributes();
        a.layerIndex = layerIndex[layer];
        if (hasColour) {
            a.colorSource = rh.ObjectColorSource.ColorFromObject;
            a.objectColor = colour;
        }
        let id = null;
        if (kind === 0) {
            const n = d.count(24, 'polyline point');
            const points = [];
            for (let j = 0; j < n; j++) points.push(d.pt());
            const curve = new rh.PolylineCurve(points);
            id = objects.add(curve, a);
            release(curve);
        } else if (kind === 1) {
            const centre = d.pt();
            const radius = d.f64();
            const circle = new rh.Circle(centre, radius);
            const arc = rh.ArcCurve.createFromCircle(circle);
            const plane = rh.Plane.worldXY();
            plane.origin = centre;
            const brep = arc ? rh.Brep.createTrimmedPlane(plane, arc) : null;
            if (!brep) throw new Fail(`no disc of radius ${radius} at ${centre.join(', ')}`, 1);
            id = objects.add(brep, a);
            release(brep, arc);
        } else if (kind === 2) {
            const at = d.pt();
            const text = d.str();
            id = objects.addTextDot(text, at, a);
        } else {
            throw new Fail(`unknown object kind ${kind}`, 3);
        }
        release(a);
        if (!id || /^[0-]+$/.test(id)) throw new Fail(`object ${i} could not be added`, 1);
    }
    d.magic('END!');
    if (d.pos !== d.buf.length) throw new Fail('unexpected data after the model description', 3);

    const options = new rh.File3dmWriteOptions();
    options.version = 5;
    const bytes = model.toByteArrayOptions(options);
    if (!bytes || bytes.length === 0) throw new Fail('openNURBS could not write the model', 1);
    await new Promise((resolve, reject) =>
        process.stdout.write(Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length), (e) => (e ? reject(e) : resolve())));
}

async function main() {
    const args = process.argv.slice(2);
    if (args.length === 1 && args[0] === 'write') return write();
    const maxBytes = Number(args[2]);
    if (args.length !== 3 || args[0] !== 'read' || !Number.isSafeInteger(maxBytes) || maxBytes < 0)
        throw new Fail('usage: model3dm.js read <path> <maxBytes> | model3dm.js write', 3);
    await read(path.resolve(args[1]), maxBytes);
}

main().then(
    () => {
        process.exitCode = 0;
    },
    (e) => {
        const code = e instanceof Fail ? e.code : 1;
        const message = e instanceof Error ? e.message : String(e);
        process.stderr.write(`${message.split('\n')[0].slice(0, 500)}\n`);
        process.exitCode = code;
    });
