#!/usr/bin/env node
// Writes the sample model examples/sample_town.3dm and its ground picture sample_town_map.png:
// a small town of 8 x 8 blocks with two-way and one-way streets, a rail line, footpaths, shops,
// schools, stations, parking lots, box buildings and a picture frame carrying the map.
//
//   node examples/generate_example.js [out-dir]      (default: the folder of this script)
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const bridge = process.env.ORLAQUIN_MODEL3DM || path.join(__dirname, '..', 'spatial', 'model3dm');
const rhino3dm = require(path.join(bridge, 'node_modules', 'rhino3dm'));

const BLOCKS = 8;      // blocks per side
const BLOCK = 80;      // metres between street centre lines
const SIZE = BLOCKS * BLOCK;
const MAP_NAME = 'sample_town_map.png';

// --- a tiny PNG writer (8-bit RGB, no interlace) ---------------------------------------------
const CRC_TABLE = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        t[n] = c >>> 0;
    }
    return t;
})();

function crc32(buf) {
    let c = 0xffffffff;
    for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
}

function png(width, height, rgb) {
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(width, 0);
    ihdr.writeUInt32BE(height, 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // colour type RGB
    const raw = Buffer.alloc((width * 3 + 1) * height);
    for (let y = 0; y < height; y++) rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
        chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))
    ]);
}

// The map: parks and plots on a pale ground, streets drawn over it. North (model +y) is up.
function mapImage(px) {
    const rgb = Buffer.alloc(px * px * 3);
    const scale = px / SIZE;
    const set = (x, y, c) => {
        if (x < 0 || y < 0 || x >= px || y >= px) return;
        const i = (y * px + x) * 3;
        rgb[i] = c[0];
        rgb[i + 1] = c[1];
        rgb[i + 2] = c[2];
    };
    for (let y = 0; y < px; y++) {
        for (let x = 0; x < px; x++) {
            const bx = Math.floor(x / scale / BLOCK), by = Math.floor((px - 1 - y) / scale / BLOCK);
            const park = (bx === 2 && by === 5) || (bx === 5 && by === 2);
            set(x, y, park ? [170, 205, 150] : [236, 230, 214]);
        }
    }
    const road = [255, 255, 255];
    for (let i = 0; i <= BLOCKS; i++) {
        const c = Math.round(i * BLOCK * scale);
        for (let t = 0; t < px; t++)
            for (let w = -3; w <= 3; w++) {
                set(c + w, t, road);
                set(t, px - 1 - (c + w), road);
            }
    }
    return png(px, px, rgb);
}

// --- the model ---------------------------------------------------------------------------------
function addLayer(rh, file, name, material) {
    const l = new rh.Layer();
    l.name = name;
    l.visible = true;
    if (material !== undefined) l.renderMaterialIndex = material;
    return file.layers().add(l);
}

function attrs(rh, layer, material) {
    const a = new rh.ObjectAttributes();
    a.layerIndex = layer;
    if (material !== undefined) {
        a.materialSource = rh.ObjectMaterialSource.MaterialFromObject;
        a.materialIndex = material;
    }
    return a;
}

function boxMesh(rh, x0, y0, x1, y1, h) {
    const m = new rh.Mesh();
    const v = m.vertices();
    const corners = [[x0, y0], [x1, y0], [x1, y1], [x0, y1]];
    for (const [x, y] of corners) v.add(x, y, 0);
    for (const [x, y] of corners) v.add(x, y, h);
    const f = m.faces();
    for (let i = 0; i < 4; i++) {
        const j = (i + 1) % 4;
        f.addQuadFace(i, j, j + 4, i + 4);  // walls
    }
    f.addTriFace(4, 5, 6);  // roof
    f.addTriFace(4, 6, 7);
    return m;
}

// A pseudo-random sequence of our own, so the model is the same on every run.
function lcg(seed) {
    let s = seed >>> 0;
    return () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296;
}

function townModel(rh) {
    const file = new rh.File3dm();
    const map = new rh.Material();
    map.name = 'map';
    map.setBitmapTextureFilename(MAP_NAME);
    const mapIndex = file.materials().add(map);

    const street = addLayer(rh, file, 'street');
    const oneway = addLayer(rh, file, 'oneway');
    const rail = addLayer(rh, file, 'rail');
    const foot = addLayer(rh, file, 'edge_2');
    const stations = addLayer(rh, file, 'stations');
    const shops = addLayer(rh, file, 'element_shops');
    const schools = addLayer(rh, file, 'element_schools');
    const parking = addLayer(rh, file, 'parking');
    const buildings = addLayer(rh, file, 'buildings');
    const frame = addLayer(rh, file, 'pictureframe');
    const o = file.objects();
    const at = (i) => i * BLOCK;

    // Streets from junction to junction. Row 4 runs one way eastward, column 6 one way southward.
    for (let i = 0; i <= BLOCKS; i++) {
        for (let j = 0; j < BLOCKS; j++) {
            const eastward = i === 4;
            o.add(new rh.LineCurve([at(j), at(i), 0], [at(j + 1), at(i), 0]), attrs(rh, eastward ? oneway : street));
            const southward = i === 6;
            if (southward)
                o.add(new rh.LineCurve([at(i), at(j + 1), 0], [at(i), at(j), 0]), attrs(rh, oneway));
            else
                o.add(new rh.LineCurve([at(i), at(j), 0], [at(i), at(j + 1), 0]), attrs(rh, street));
        }
    }
    // A diagonal avenue across two blocks, drawn as a polyline with a bend.
    o.add(new rh.PolylineCurve([[at(1), at(1), 0], [at(2) - 10, at(2) - 30, 0], [at(3), at(3), 0]]),
          attrs(rh, street));
    // A rail line along the south edge, joining the grid at both ends.
    o.add(new rh.PolylineCurve([[at(0), at(0), 0], [at(2), -40, 0], [at(6), -40, 0], [at(8), at(0), 0]]),
          attrs(rh, rail));
    // Footpaths across the two parks.
    o.add(new rh.LineCurve([at(2), at(5), 0], [at(3), at(6), 0]), attrs(rh, foot));
    o.add(new rh.LineCurve([at(5), at(2), 0], [at(6), at(3), 0]), attrs(rh, foot));

    // Stations exactly on junctions; shops, schools and parking 2 m off theirs.
    o.addTextDot('Central', [at(4), at(4), 0], attrs(rh, stations));
    o.addTextDot('West', [at(0), at(4), 0], attrs(rh, stations));
    o.addTextDot('East', [at(8), at(4), 0], attrs(rh, stations));
    const rand = lcg(7);
    for (let k = 0; k < 12; k++) {
        const i = 1 + Math.floor(rand() * 7), j = 1 + Math.floor(rand() * 7);
        o.addTextDot(`shop ${k + 1},W`, [at(i) + 2, at(j), 0], attrs(rh, shops));
    }
    [[1, 6], [6, 1], [3, 3]].forEach(([i, j], k) =>
        o.addTextDot(`school ${k + 1}`, [at(i), at(j) + 2, 0], attrs(rh, schools)));
    [[2, 2, 60], [5, 6, 35], [7, 3, 80], [1, 7, 50]].forEach(([i, j, p], k) =>
        o.addTextDot(`P${k + 1},${p}`, [at(i) + 2, at(j) + 2, 0], attrs(rh, parking)));

    // Two box buildings in each block but the parks, 8 to 30 m high.
    for (let i = 0; i < BLOCKS; i++) {
        for (let j = 0; j < BLOCKS; j++) {
            if ((i === 2 && j === 5) || (i === 5 && j === 2)) continue;
            const x = at(i), y = at(j);
            const h1 = 8 + Math.floor(rand() * 22), h2 = 8 + Math.floor(rand() * 22);
            o.add(boxMesh(rh, x + 10, y + 10, x + 38, y + 70, h1), attrs(rh, buildings));
            o.add(boxMesh(rh, x + 42, y + 10, x + 70, y + 70, h2), attrs(rh, buildings));
        }
    }

    // The picture frame: a flat box under the whole town, rendering with the map material.
    o.add(rh.Brep.createFromBoundingBox(new rh.BoundingBox([0, 0, -1], [SIZE, SIZE, 0])),
          attrs(rh, frame, mapIndex));
    return file;
}

async function main() {
    const out = process.argv[2] || __dirname;
    fs.mkdirSync(out, {recursive: true});
    const rh = await rhino3dm();
    const options = new rh.File3dmWriteOptions();
    options.version = 7;
    const bytes = townModel(rh).toByteArrayOptions(options);
    if (!bytes || bytes.length === 0) throw new Error('could not write the sample model');
    fs.writeFileSync(path.join(out, 'sample_town.3dm'), bytes);
    fs.writeFileSync(path.join(out, MAP_NAME), mapImage(1024));
}

main().catch((e) => {
    process.stderr.write(`${(e && e.message ? e.message : String(e)).split('\n')[0]}\n`);
    process.exitCode = 1;
});
