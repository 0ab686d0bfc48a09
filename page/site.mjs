// Lays out the web site beside the linked show: the data files under data/; each file that gzip
// makes a tenth smaller or more also as NAME.gz, which the page inflates itself, so that it
// travels compressed whatever the server does; the icon as the favicon; a still of the opening
// for link previews; and the page's script headed by the list of every file the page fetches,
// with its size and SHA-256, so that the page can tell a damaged or missing file.
// Usage: node site.mjs <site folder> <staged data folder> <page folder> <icons folder>
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [site, data, pageFolder, icons] = process.argv.slice(2);
if (!icons) {
    console.error('usage: site.mjs <site folder> <staged data folder> <page folder> <icons folder>');
    process.exit(2);
}

// Written under a temporary name and renamed: nothing under a final name unless complete.
function writeWhole(file, bytes) {
    fs.writeFileSync(file + '.part', bytes);
    fs.renameSync(file + '.part', file);
}

const sha256 = bytes => crypto.createHash('sha256').update(bytes).digest('hex');

const files = {};
function enter(name) {
    const bytes = fs.readFileSync(path.join(site, name));
    const entry = files[name] = {size: bytes.length, sha256: sha256(bytes)};
    const packed = zlib.gzipSync(bytes, {level: 9});
    const packedName = path.join(site, name + '.gz');
    if (packed.length * 10 <= bytes.length * 9) {
        writeWhole(packedName, packed);
        entry.packed = name + '.gz';
        entry.packedSize = packed.length;
    } else {
        fs.rmSync(packedName, {force: true});
    }
}

// The file names the page may fetch: plain ones only, as the show's are.
const plainName = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

fs.rmSync(path.join(site, 'data'), {recursive: true, force: true});
fs.rmSync(path.join(site, 'nuvdemo.data'), {force: true});  // left by an older build
fs.mkdirSync(path.join(site, 'data'));
for (const name of fs.readdirSync(data).sort()) {
    if (!plainName.test(name)) {
        console.error(`site.mjs: data file name ${JSON.stringify(name)} is not a plain name: left out`);
        continue;
    }
    fs.copyFileSync(path.join(data, name), path.join(site, 'data', name));
    enter('data/' + name);
}
enter('nuvdemo.js');
enter('nuvdemo.wasm');

// A PNG of 8-bit RGB rows, unfiltered.
function png(width, height, rgb) {
    const crcTable = Array.from({length: 256}, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc = bytes => {
        let c = 0xffffffff;
        for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, body) => {
        const out = Buffer.alloc(12 + body.length);
        out.writeUInt32BE(body.length, 0);
        out.write(type, 4, 'latin1');
        body.copy(out, 8);
        out.writeUInt32BE(crc(out.subarray(4, 8 + body.length)), 8 + body.length);
        return out;
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8, header[9] = 2;  // 8 bits a channel, RGB
    const rows = Buffer.alloc((3 * width + 1) * height);
    for (let y = 0; y < height; y++) rgb.copy(rows, y * (3 * width + 1) + 1, y * 3 * width, (y + 1) * 3 * width);
    return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                          chunk('IDAT', zlib.deflateSync(rows, {level: 9})), chunk('IEND', Buffer.alloc(0))]);
}

// The opening picture as the 16-bit screen shows it, when it is a plain 24-bit bitmap (the data
// set's is); otherwise no still.
function openingStill() {
    const file = path.join(data, 'nuv001.nuv');
    if (!fs.existsSync(file)) return null;
    const bmp = fs.readFileSync(file);
    if (bmp.length < 54 || bmp.toString('latin1', 0, 2) != 'BM' || bmp.readUInt16LE(28) != 24 || bmp.readUInt32LE(30) != 0)
        return null;
    const offset = bmp.readUInt32LE(10), width = bmp.readInt32LE(18), rawHeight = bmp.readInt32LE(22);
    const height = Math.abs(rawHeight), pitch = Math.ceil(width * 3 / 4) * 4;
    if (width <= 0 || width > 4096 || height == 0 || height > 4096 || offset + pitch * height > bmp.length) return null;
    const widen = (v, bits) => bits == 5 ? (v >> 3 << 3) | (v >> 5) : (v >> 2 << 2) | (v >> 6);
    const rgb = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; y++) {
        const row = offset + (rawHeight > 0 ? height - 1 - y : y) * pitch;
        for (let x = 0; x < width; x++) {
            const b = bmp[row + 3 * x], g = bmp[row + 3 * x + 1], r = bmp[row + 3 * x + 2];
            rgb[3 * (y * width + x)] = widen(r, 5), rgb[3 * (y * width + x) + 1] = widen(g, 6);
            rgb[3 * (y * width + x) + 2] = widen(b, 5);
        }
    }
    return png(width, height, rgb);
}

const still = openingStill();
if (still) writeWhole(path.join(site, 'still.png'), still);
for (const [from, to] of [['nuvdemo.ico', 'favicon.ico'], ['256x256/apps/nuvdemo.png', 'icon.png']])
    if (fs.existsSync(path.join(icons, from))) writeWhole(path.join(site, to), fs.readFileSync(path.join(icons, from)));

const script = fs.readFileSync(path.join(pageFolder, 'page.js'), 'utf8');
writeWhole(path.join(site, 'page.js'), `'use strict';\n// The files the page fetches, as the build made them.\nconst siteFiles = ${JSON.stringify(files)};\n\n${script}`);
