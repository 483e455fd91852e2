#!/usr/bin/env node
// Reads and writes .3dm models with openNURBS (rhino3dm) for Orlaquin.
//
//   node model3dm.js serve          answers requests on stdin for as long as stdin stays open (the
//                                   program keeps one such bridge for its whole life; see below)
//   node model3dm.js read <path> <maxBytes>
//                                   streams what Orlaquin uses of the model to stdout; only a regular
//                                   file of at most maxBytes bytes is read
//   node model3dm.js write          reads a model description from stdin and writes the model, file
//                                   version 5, to stdout
//
// Exit codes of read and write: 0 done, 1 the file could not be read as a model (or the model could
// not be written), 2 the file could not be opened, 3 bad usage or the bridge itself failed. The cause
// goes to stderr as one line.
//
// Serving (little endian throughout). A request is u32 length + body, body = u8 command + data:
//   'R' read:  f64 maxBytes, str path          answered with the read stream as data
//   'W' write: the write description           answered with the .3dm file's bytes as data
//   'U' warm up: nothing                       reads and writes a small model, answered with nothing
// The bridge answers with frames, u8 kind + u32 length + payload:
//   'H' once, when openNURBS is loaded: u32 protocol version
//   'P' progress of the request: f64 done (0..1), f64 next step (0..1), f64 expected ms to it (0: unknown)
//   'D' the next bytes of the answer's data
//   'K' the request is done: u8 retiring
//   'E' the request failed: u8 code (as the exit codes), u8 retiring, str cause
// A bridge that says it is retiring ends after that answer (its memory has grown, or a failure may
// have left openNURBS in a bad state); so does one whose stdin ends. Requests are answered one at a
// time and share nothing: every model is made and deleted within its request.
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
// Write description (the request's data, little endian, the same str, pt and rgb):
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
const PROTOCOL_VERSION = 1;
const CHUNK = 1 << 20;
// Largest request accepted; a longer one is no request of Orlaquin's.
const MAX_REQUEST = 1 << 30;
// A bridge whose memory has grown past this retires after its answer: openNURBS's memory never
// shrinks, and the next bridge starts small.
const RETIRE_RSS = 768 * 1024 * 1024;
// Least time between two progress frames.
const PROGRESS_MS = 50;

const TYPE = {curve: 0, textDot: 1, point: 2, mesh: 3, brep: 4, other: 5};
const KIND = {nurbs: 0, polyline: 1, polyCurve: 2, line: 3, arc: 4, other: 5};

class Fail extends Error {
    constructor(message, code) {
        super(message);
        this.code = code;
    }
}

// Where the bytes of an answer go: straight to stdout (the one-shot commands), or to stdout as data
// frames (serving), or nowhere (warming up).
class RawSink {
    write(buf) {
        return process.stdout.write(buf);
    }
    drained() {
        return new Promise((resolve) => process.stdout.once('drain', resolve));
    }
}

class FrameSink extends RawSink {
    write(buf) {
        if (buf.length === 0) return true;
        process.stdout.write(frameHeader('D', buf.length));
        return process.stdout.write(buf);
    }
}

class NullSink {
    write() {
        return true;
    }
    drained() {
        return Promise.resolve();
    }
}

function frameHeader(kind, length) {
    const h = Buffer.allocUnsafe(5);
    h.writeUInt8(kind.charCodeAt(0), 0);
    h.writeUInt32LE(length >>> 0, 1);
    return h;
}

function sendFrame(kind, payload) {
    process.stdout.write(Buffer.concat([frameHeader(kind, payload.length), payload]));
}

// Progress of one request, sent as 'P' frames at most every PROGRESS_MS (a step's start always).
class Progress {
    constructor(send) {
        this.send = send;
        this.last = 0;
    }
    step(done, next, expectedMs) {
        if (!this.send) return;
        const b = Buffer.allocUnsafe(24);
        b.writeDoubleLE(done, 0);
        b.writeDoubleLE(next, 8);
        b.writeDoubleLE(expectedMs || 0, 16);
        sendFrame('P', b);
        this.last = Date.now();
    }
    // Within a step from `from` to `to`: i of n done.
    within(from, to, i, n) {
        if (!this.send || Date.now() - this.last < PROGRESS_MS) return;
        const done = from + (to - from) * (n > 0 ? i / n : 1);
        this.step(done, Math.min(to, done + (to - from) / 50), 0);
    }
}

const noProgress = new Progress(null);

// Buffered writer: fills fixed chunks and hands each full chunk to its sink; waits for the sink to
// drain between objects, so memory stays bounded however large the model is.
class StreamWriter {
    constructor(sink) {
        this.out = sink;
        this.blocked = false;
        this.fresh();
    }
    fresh() {
        this.buf = Buffer.allocUnsafe(CHUNK);
        this.view = new DataView(this.buf.buffer, this.buf.byteOffset, CHUNK);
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
        await this.out.drained();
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
        this.view.setFloat64(this.pos, typeof v === 'number' ? v : NaN, true);
        this.pos += 8;
    }
    pt(p) {
        this.need(24);
        const ok = Array.isArray(p) && p.length >= 3;
        this.view.setFloat64(this.pos, ok ? p[0] : NaN, true);
        this.view.setFloat64(this.pos + 8, ok ? p[1] : NaN, true);
        this.view.setFloat64(this.pos + 16, ok ? p[2] : NaN, true);
        this.pos += 24;
    }
    rgb(c) {
        this.need(3);
        const ok = c && typeof c === 'object';
        this.buf.writeUInt8(ok && Number.isInteger(c.r) ? c.r & 0xff : 0, this.pos);
        this.buf.writeUInt8(ok && Number.isInteger(c.g) ? c.g & 0xff : 0, this.pos + 1);
        this.buf.writeUInt8(ok && Number.isInteger(c.b) ? c.b & 0xff : 0, this.pos + 2);
        this.pos += 3;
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
    }
}

function release(...objects) {
    for (const o of objects)
        if (o && typeof o.delete === 'function') o.delete();
}

// The model's tables have a delete(index) of their own; the handle is freed as every other one.
function releaseTable(...tables) {
    for (const t of tables) {
        const handle = t && Object.getPrototypeOf(Object.getPrototypeOf(t));
        if (handle && typeof handle.delete === 'function') handle.delete.call(t);
    }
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
    // All vertices in one call across to openNURBS, in double precision.
    const points = vertices.toPoint3dArray();
    const nv = points.length;
    w.u32(nv);
    for (let i = 0; i < nv; i++) w.pt(points[i]);
    const nf = faces.count;
    w.u32(nf);
    for (let i = 0; i < nf; i++) {
        const f = faces.get(i);
        w.need(16);
        for (let j = 0; j < 4; j++) {
            w.view.setInt32(w.pos, Number.isInteger(f[j]) ? f[j] | 0 : -1, true);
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

let rhinoModule = null;
async function openNurbs() {
    if (!rhinoModule) rhinoModule = await require('rhino3dm')();
    return rhinoModule;
}

// Roughly how long openNURBS takes to parse or to write so many bytes, for the progress between two
// frames while it works.
const parseMs = (bytes) => bytes / 20000;
const writeMs = (objects) => objects / 20;

// Reads the model in `bytes` and streams it to `sink`.
async function streamModel(rh, bytes, sink, progress) {
    progress.step(0.02, 0.45, parseMs(bytes.length));
    const model = rh.File3dm.fromByteArray(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length));
    if (!model) throw new Fail('openNURBS could not read the file as a .3dm model', 1);
    try {
        progress.step(0.45, 0.46, 0);
        const w = new StreamWriter(sink);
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
        releaseTable(layers);

        const materials = model.materials();
        w.u32(materials.count);
        for (let i = 0; i < materials.count; i++) {
            const m = materials.get(i);
            const t = m ? m.getBitmapTexture() : null;
            w.str(t ? t.fileName : '');
            release(t, m);
        }
        releaseTable(materials);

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
            progress.within(0.46, 1, i, count);
            await w.drain();
        }
        releaseTable(objects);
        w.raw('END!');
        w.end();
    } finally {
        release(model);
    }
}

async function read(file, maxBytes, sink, progress) {
    const bytes = readModelFile(file, maxBytes);
    await streamModel(await openNurbs(), bytes, sink, progress);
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
        this.need(24);
        const p = [this.buf.readDoubleLE(this.pos), this.buf.readDoubleLE(this.pos + 8),
                   this.buf.readDoubleLE(this.pos + 16)];
        this.pos += 24;
        return p;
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

// Makes the model of the description in `buf` and writes it, file version 5, to `sink`.
async function writeModel(rh, buf, sink, progress) {
    const d = new DescriptionReader(buf);
    d.magic('O3DW');
    const version = d.u32();
    if (version !== DESCRIPTION_VERSION) throw new Fail(`unknown description version ${version}`, 3);

    const model = new rh.File3dm();
    // One set of attributes, filled anew for every object: the table keeps a copy of them.
    const a = new rh.ObjectAttributes();
    try {
        // rhino3dm has no access to the notes: they are read and not written.
        d.str();
        model.applicationName = d.str();
        model.applicationUrl = d.str();
        model.applicationDetails = d.str();
        model.revision = model.revision + 1;

        const layerCount = d.count(7, 'layer');
        const layerIndex = [];
        const layers = model.layers();
        for (let i = 0; i < layerCount; i++) {
            const name = d.str();
            const index = layers.addLayer(name, d.rgb());
            if (!Number.isInteger(index) || index < 0) throw new Fail(`the layer "${name}" could not be added`, 1);
            layerIndex.push(index);
        }
        releaseTable(layers);

        const objects = model.objects();
        const objectCount = d.count(13, 'object');
        const fromLayer = rh.ObjectColorSource.ColorFromLayer;
        const fromObject = rh.ObjectColorSource.ColorFromObject;
        const plane = rh.Plane.worldXY();
        for (let i = 0; i < objectCount; i++) {
            const kind = d.u8();
            const layer = d.i32();
            const hasColour = d.u8();
            const colour = d.rgb();
            if (layer < 0 || layer >= layerIndex.length) throw new Fail(`object ${i} names layer ${layer}`, 3);
            a.layerIndex = layerIndex[layer];
            a.colorSource = hasColour ? fromObject : fromLayer;
            a.objectColor = hasColour ? colour : {r: 0, g: 0, b: 0, a: 255};
            let id = null;
            if (kind === 0) {
                const n = d.count(24, 'polyline point');
                const points = new Array(n);
                for (let j = 0; j < n; j++) points[j] = d.pt();
                id = objects.addPolyline(points, a);
            } else if (kind === 1) {
                const centre = d.pt();
                const radius = d.f64();
                const circle = new rh.Circle(centre, radius);
                const arc = rh.ArcCurve.createFromCircle(circle);
                plane.origin = centre;
                const brep = arc ? rh.Brep.createTrimmedPlane(plane, arc) : null;
                if (!brep) throw new Fail(`no disc of radius ${radius} at ${centre.join(', ')}`, 1);
                id = objects.add(brep, a);
                release(brep, arc, circle);
            } else if (kind === 2) {
                const at = d.pt();
                const text = d.str();
                id = objects.addTextDot(text, at, a);
            } else {
                throw new Fail(`unknown object kind ${kind}`, 3);
            }
            if (!id || /^[0-]+$/.test(id)) throw new Fail(`object ${i} could not be added`, 1);
            progress.within(0, 0.6, i, objectCount);
        }
        releaseTable(objects);
        d.magic('END!');
        if (d.pos !== d.buf.length) throw new Fail('unexpected data after the model description', 3);

        progress.step(0.6, 0.95, writeMs(objectCount));
        const options = new rh.File3dmWriteOptions();
        options.version = 5;
        const bytes = model.toByteArrayOptions(options);
        release(options);
        if (!bytes || bytes.length === 0) throw new Fail('openNURBS could not write the model', 1);
        progress.step(0.95, 1, 0);
        const out = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length);
        for (let at = 0; at < out.length; at += 4 * CHUNK) {
            if (!sink.write(out.subarray(at, Math.min(out.length, at + 4 * CHUNK)))) await sink.drained();
            progress.within(0.95, 1, at, out.length);
        }
    } finally {
        release(a, model);
    }
}

// A small model with every kind of object the reader and the export know, written and read again:
// the code of both is compiled and the memory they take is there before the first real request.
async function warmUp(rh) {
    const model = new rh.File3dm();
    const objects = model.objects();
    const layers = model.layers();
    layers.addLayer('street', {r: 0, g: 0, b: 0, a: 255});
    releaseTable(layers);
    for (let i = 0; i < 400; i++) {
        const c = new rh.PolylineCurve([[i, 0, 0], [i + 1, 1, 0], [i + 2, 0, 1]]);
        objects.add(c, null);
        release(c);
        const l = new rh.LineCurve([0, i, 0], [1, i, 0]);
        objects.add(l, null);
        release(l);
        objects.addTextDot(`dot ${i}`, [i, 1, 0], null);
    }
    for (let i = 0; i < 400; i++) {
        const m = new rh.Mesh();
        const v = m.vertices(), f = m.faces();
        v.useDoublePrecisionVertices = true;
        for (let j = 0; j < 40; j++) v.add(i + j * 0.25, (j % 7) * 0.5, (j % 3) * 0.125);
        for (let j = 0; j + 3 < 40; j += 2) {
            if (j % 4) f.addTriFace(j, j + 1, j + 2);
            else f.addQuadFace(j, j + 1, j + 2, j + 3);
        }
        objects.add(m, null);
        release(v, f, m);
        const box = new rh.BoundingBox([i, 0, 0], [i + 1, 2, 3]);
        const b = rh.Brep.createFromBoundingBox(box);
        objects.add(b, null);
        release(b, box);
    }
    releaseTable(objects);
    const options = new rh.File3dmWriteOptions();
    options.version = 7;
    const bytes = model.toByteArrayOptions(options);
    release(options, model);
    for (let round = 0; round < 3; round++)
        await streamModel(rh, Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length), new NullSink(), noProgress);

    const e = new Encoder();
    e.raw('O3DW');
    e.u32(DESCRIPTION_VERSION);
    for (const s of ['..', 'Orlaquin', '', '']) e.str(s);
    e.u32(1);
    e.str('edge');
    e.rgb(0, 0, 0);
    e.u32(900);
    for (let i = 0; i < 300; i++) {
        e.obj(0, 0, i % 2, 1, 2, 3);
        e.u32(3);
        for (let j = 0; j < 3; j++) e.pt(i, j, 0);
        e.obj(1, 0, 1, 4, 5, 6);
        e.pt(i, 0, 0);
        e.f64(1 + (i % 5));
        e.obj(2, 0, 0, 0, 0, 0);
        e.pt(i, 0, 0);
        e.str(`${i}`);
    }
    e.raw('END!');
    await writeModel(rh, e.bytes(), new NullSink(), noProgress);
}

// Writer of the little-endian description for the warm-up.
class Encoder {
    constructor() {
        this.parts = [];
    }
    push(n, f) {
        const b = Buffer.allocUnsafe(n);
        f(b);
        this.parts.push(b);
    }
    raw(s) {
        this.parts.push(Buffer.from(s, 'latin1'));
    }
    u8(v) {
        this.push(1, (b) => b.writeUInt8(v, 0));
    }
    u32(v) {
        this.push(4, (b) => b.writeUInt32LE(v, 0));
    }
    f64(v) {
        this.push(8, (b) => b.writeDoubleLE(v, 0));
    }
    pt(x, y, z) {
        this.f64(x);
        this.f64(y);
        this.f64(z);
    }
    rgb(r, g, b) {
        this.u8(r);
        this.u8(g);
        this.u8(b);
    }
    str(s) {
        const b = Buffer.from(s, 'utf8');
        this.u32(b.length);
        this.parts.push(b);
    }
    obj(kind, layer, hasColour, r, g, b) {
        this.u8(kind);
        this.u32(layer);
        this.u8(hasColour);
        this.rgb(r, g, b);
    }
    bytes() {
        return Buffer.concat(this.parts);
    }
}

// Requests from stdin, one body at a time; null once stdin has ended.
class RequestReader {
    constructor(input) {
        this.chunks = [];
        this.size = 0;
        this.ended = false;
        this.wake = null;
        input.on('data', (c) => {
            this.chunks.push(c);
            this.size += c.length;
            this.poke();
        });
        input.on('end', () => {
            this.ended = true;
            this.poke();
        });
        input.on('error', () => {
            this.ended = true;
            this.poke();
        });
    }
    poke() {
        if (this.wake) {
            const w = this.wake;
            this.wake = null;
            w();
        }
    }
    take(n) {
        const all = this.chunks.length === 1 ? this.chunks[0] : Buffer.concat(this.chunks);
        const out = all.subarray(0, n);
        this.chunks = all.length > n ? [all.subarray(n)] : [];
        this.size -= n;
        return out;
    }
    async next() {
        for (;;) {
            if (this.size >= 4) {
                const head = this.chunks[0].length >= 4 ? this.chunks[0] : Buffer.concat(this.chunks);
                const n = head.readUInt32LE(0);
                if (n === 0 || n > MAX_REQUEST) throw new Fail(`a request of ${n} bytes`, 3);
                if (this.size >= 4 + n) {
                    this.take(4);
                    return this.take(n);
                }
            }
            if (this.ended) return null;
            await new Promise((resolve) => (this.wake = resolve));
        }
    }
}

async function serve() {
    const rh = await openNurbs();
    const hello = Buffer.allocUnsafe(4);
    hello.writeUInt32LE(PROTOCOL_VERSION, 0);
    sendFrame('H', hello);
    const requests = new RequestReader(process.stdin);
    for (;;) {
        const body = await requests.next();
        if (body === null) break;
        const progress = new Progress(sendFrame);
        let retire = false;
        let failure = null;
        try {
            const command = String.fromCharCode(body[0]);
            if (command === 'R') {
                if (body.length < 9) throw new Fail('a read request without its data', 3);
                const maxBytes = body.readDoubleLE(1);
                const d = new DescriptionReader(body.subarray(9));
                const file = d.str();
                if (!Number.isSafeInteger(maxBytes) || maxBytes < 0 || file === '')
                    throw new Fail('a read request without a file or a size', 3);
                await read(path.resolve(file), maxBytes, new FrameSink(), progress);
            } else if (command === 'W') {
                await writeModel(rh, body.subarray(1), new FrameSink(), progress);
            } else if (command === 'U') {
                await warmUp(rh);
            } else {
                throw new Fail(`unknown request ${body[0]}`, 3);
            }
        } catch (e) {
            failure = e;
            // What openNURBS did before an unforeseen error is not known: the next request gets a
            // fresh bridge.
            if (!(e instanceof Fail)) retire = true;
        }
        if (process.memoryUsage().rss > RETIRE_RSS) retire = true;
        if (failure) {
            const message = Buffer.from(causeOf(failure), 'utf8');
            const b = Buffer.allocUnsafe(6 + message.length);
            b.writeUInt8(failure instanceof Fail ? failure.code : 1, 0);
            b.writeUInt8(retire ? 1 : 0, 1);
            b.writeUInt32LE(message.length, 2);
            message.copy(b, 6);
            sendFrame('E', b);
        } else {
            sendFrame('K', Buffer.from([retire ? 1 : 0]));
        }
        if (retire) break;
    }
    await new Promise((resolve) => process.stdout.write(Buffer.alloc(0), resolve));
    process.exit(0);
}

function causeOf(e) {
    const message = e instanceof Error ? e.message : String(e);
    return message.split('\n')[0].slice(0, 500);
}

async function main() {
    const args = process.argv.slice(2);
    if (args.length === 1 && args[0] === 'serve') return serve();
    if (args.length === 1 && args[0] === 'write') {
        const sink = new RawSink();
        await writeModel(await openNurbs(), await readStdin(), sink, noProgress);
        await new Promise((resolve) => process.stdout.write(Buffer.alloc(0), resolve));
        return;
    }
    const maxBytes = Number(args[2]);
    if (args.length !== 3 || args[0] !== 'read' || !Number.isSafeInteger(maxBytes) || maxBytes < 0)
        throw new Fail('usage: model3dm.js serve | model3dm.js read <path> <maxBytes> | model3dm.js write', 3);
    await read(path.resolve(args[1]), maxBytes, new RawSink(), noProgress);
    await new Promise((resolve) => process.stdout.write(Buffer.alloc(0), resolve));
}

main().then(
    () => {
        process.exitCode = 0;
    },
    (e) => {
        const code = e instanceof Fail ? e.code : 1;
        process.stderr.write(`${causeOf(e)}\n`);
        process.exitCode = code;
    });
