// The web build in one real headless browser engine (Chromium or Firefox ESR): the page loads,
// starts on a click, shows the opening picture pixel for pixel as the native show draws it,
// draws trail and rings frames equal to the native show's at the same seed and count, plays to
// the end picture with and without an audio server, going on by the silent clock while the
// AudioContext's clock stands still, ends on Escape with a readable end card, and runs with no
// AudioContext at all.
// Usage: node web_page_test.mjs <web build folder> <web_reference program> <engine> [thorough]
// Exits 77 (skipped) when there is no web build, no such browser, no puppeteer-core or no
// PulseAudio. "thorough" plays the music at its own speed and compares ten trail frames and ten
// rings frames (the whole show: about two minutes).
import {execFileSync, spawn} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {engines, loadPuppeteer, openBrowser, poll, serveFolder, startPulse} from './web_browser.mjs';

const [buildDir, referenceProgram, engineName, mode] = process.argv.slice(2);
const thorough = mode == 'thorough';
const site = path.join(buildDir, 'site');
const engine = engines.find(e => e.name == engineName);
if (!engine) {
    console.log(`usage: web_page_test.mjs <web build> <web_reference> ${engines.map(e => e.name).join('|')} [thorough]`);
    process.exit(2);
}
function skip(why) {
    console.log(`SKIPPED (${engine.name}): ${why}`);
    process.exit(77);
}
if (!fs.existsSync(path.join(site, 'index.html'))) skip(`no web build in ${site}; scripts/build-web.sh makes it`);
if (!fs.existsSync(engine.executable)) skip(`no ${engine.executable}; scripts/install-deps.sh tests installs it`);
const {puppeteer, why} = await loadPuppeteer();
if (!puppeteer) skip(why);

// The native show's seed is unsigned 32-bit: a ten-digit seed must reach the page whole.
const seed = 4000004242;
const scene = {opening: 0, sine_trail: 4, second_picture: 5, rings: 8, end_picture: 9};
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvdemo-web-test-'));

// The native show's screen, 5-6-5, from the same data files the page was built with.
function nativeScreen(what, count) {
    const out = path.join(work, 'native.raw');
    const args = [buildDir, String(seed), what, ...(count === undefined ? [] : [String(count)]), out];
    execFileSync(referenceProgram, args, {env: {...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy'}});
    const bytes = fs.readFileSync(out);
    return new Uint16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
}

// The canvas and the show's state read together, between two passes of the show.
const grabScript = `(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return {acted: nuvdemo.acted, frame: nuvdemo.frame, trailCalls: nuvdemo.trailCalls,
            width: c.width, height: c.height, data: btoa(s)};
})()`;

// Canvas RGBA back to 5-6-5; every channel must be the 16-bit display's widening of its top bits.
function canvasTo565(grab) {
    const rgba = Buffer.from(grab.data, 'base64');
    const out = new Uint16Array(grab.width * grab.height);
    for (let i = 0; i < out.length; i++) {
        const r = rgba[4 * i] >> 3, g = rgba[4 * i + 1] >> 2, b = rgba[4 * i + 2] >> 3;
        if (rgba[4 * i] != (r << 3 | r >> 2) || rgba[4 * i + 1] != (g << 2 | g >> 4) ||
            rgba[4 * i + 2] != (b << 3 | b >> 2) || rgba[4 * i + 3] != 255)
            throw new Error(`canvas pixel ${i} is not a widened 5-6-5 colour: ${rgba.subarray(4 * i, 4 * i + 4).join(',')}`);
        out[i] = r << 11 | g << 5 | b;
    }
    return out;
}

function expectSame(what, grab, expected) {
    if (grab.width != 800 || grab.height != 600) throw new Error(`${what}: canvas is ${grab.width}x${grab.height}`);
    const shown = canvasTo565(grab);
    const differing = [];
    for (let i = 0; i < shown.length; i++)
        if (shown[i] != expected[i]) differing.push(i);
    if (differing.length) {
        const first = differing.slice(0, 5).map(i => `(${i % 800},${Math.floor(i / 800)}) web ${shown[i]} native ${expected[i]}`);
        throw new Error(`${what}: ${differing.length} pixels differ from the native show's, first: ${first.join('; ')}`);
    }
    console.log(`ok: ${what} equals the native show's, all 480000 pixels`);
}

const state = browser => browser.evaluate(`({state: nuvdemo.state, acted: nuvdemo.acted, clock: nuvdemo.clock,
    position: nuvdemo.position, silentSpells: nuvdemo.silentSpells, frame: nuvdemo.frame, paints: nuvdemo.paints,
    shown: nuvdemo.openingShownMs > 0})`);

// One frame of a scene, then up to `most` in all while the scene lasts; compared afterwards, so
// that a slow machine still sees the scene.
async function grabFrames(browser, what, sceneId, counter, most) {
    const grabs = [await poll(`a ${what} frame on the canvas`, () => browser.evaluate(grabScript), g => g.acted == sceneId)];
    while (grabs.length < most) {
        const next = await poll(`another ${what} frame, or the scene's end`, () => browser.evaluate(grabScript),
                                g => g.acted != sceneId || g[counter] > grabs[grabs.length - 1][counter]);
        if (next.acted != sceneId) break;
        grabs.push(next);
    }
    return grabs;
}

// With `heldContext`, the page's AudioContext must stand made and suspended before the click, so
// that the click's resume finds its output open.
async function startShow(browser, query, heldContext = false) {
    await browser.page.goto(`${origin}/?${query}`);
    await poll('the page to load and offer its start card', () => browser.evaluate('window.nuvdemo && nuvdemo.state'),
               state => state == 'ready');
    if (heldContext)
        await poll('the AudioContext made as the page loads and held suspended',
                   () => browser.evaluate('Module.sound && Module.sound.ctx && Module.sound.ctx.state'), s => s == 'suspended');
    await browser.page.click('#start');
    await poll('the show to start and paint', () => state(browser), s => s.state == 'playing' && s.paints > 0 && s.shown);
}

async function endWithEscape(browser) {
    await browser.page.keyboard.press('Escape');
    await poll('Escape to end the show', () => browser.evaluate('nuvdemo.state'), state => state == 'ended');
    console.log('ok: Escape ended the show');
}

// After the end picture and Escape: the end card's button stays off the picture's credits
// (rows 0 to 500 of the 800x600 picture) and the hint about Escape stays hidden.
async function checkEndCard(browser) {
    const card = await browser.evaluate(`(() => {
        const b = document.getElementById('start').getBoundingClientRect();
        const c = (document.getElementById('screen').style.display == 'none' ? document.getElementById('view')
                                                                              : document.getElementById('screen')).getBoundingClientRect();
        const hint = document.getElementById('hint');
        return {buttonTop: (b.top - c.top) * 600 / c.height, buttonBottom: (b.bottom - c.top) * 600 / c.height,
                text: document.getElementById('start').textContent, hintShown: hint.offsetParent !== null};
    })()`);
    if (!(card.buttonTop > 500 && card.buttonBottom < 600) || card.hintShown || !/watch again/.test(card.text))
        throw new Error('the end card hides the credits or shows a stale hint: ' + JSON.stringify(card));
    console.log(`ok: the end card's button covers picture rows ${card.buttonTop.toFixed(0)} to ${card.buttonBottom.toFixed(0)} only, no hint`);
}

// The opening picture, against the native show's.
async function openingAsNatively(browser) {
    // At a quarter of the music's speed the opening picture stands for 27 s.
    await startShow(browser, `seed=${seed}&speed=0.25`);
    const opening = await browser.evaluate(grabScript);
    if (opening.acted != scene.opening) throw new Error(`the opening had passed before the canvas was read (scene ${opening.acted})`);
    expectSame('the opening picture on the canvas', opening, nativeScreen('opening'));
    await endWithEscape(browser);
}

// The whole show, the music eight times faster, to the end picture: trail and rings frames
// against the native show's. Where the AudioContext's clock runs, the test suspends the context
// after the trail frames: the silent clock must carry the music's position on by two seconds
// or more, and the context must take over again once resumed. Where it never runs (no output
// device), the silent clock alone must carry the show to its end.
async function wholeShow(browser, expectAudio) {
    await startShow(browser, `seed=${seed}&speed=${thorough ? 1 : 8}`);
    const trails = await grabFrames(browser, 'sine-trail', scene.sine_trail, 'trailCalls', thorough ? 10 : 2);
    const before = expectAudio ? await poll('the AudioContext\'s clock to run the show', () => state(browser),
                                            s => s.clock == 'audio' || s.acted == scene.end_picture) : await state(browser);
    if (expectAudio && before.clock != 'audio') throw new Error('the AudioContext\'s clock did not run the show: ' + JSON.stringify(before));
    if (before.clock == 'audio') {
        if (before.acted == scene.end_picture) throw new Error('the show had ended before the context could be suspended: ' + JSON.stringify(before));
        await browser.evaluate('void Module.sound.ctx.suspend()');  // not awaited: the clocks tell
        const silent = await poll('the silent clock to carry the show on from the suspended context', () => state(browser),
                                  s => s.clock == 'silent' && s.position >= before.position + 2000);
        await browser.evaluate('void Module.sound.ctx.resume()');
        const back = await poll('the AudioContext to take the show back once resumed', () => state(browser), s => s.clock == 'audio');
        if (back.position < silent.position) throw new Error(`the position went back from ${silent.position} to ${back.position} ms`);
        console.log(`ok: with the AudioContext suspended at ${before.position} ms the silent clock carried the show on ` +
                    `(${silent.position} ms), and the context took it back at ${back.position} ms`);
    }
    const rings = await grabFrames(browser, 'rings', scene.rings, 'frame', thorough ? 10 : 3);
    const end = await poll('the end picture', () => state(browser), s => s.acted == scene.end_picture);
    console.log(`ok: the show played to the end picture, on the ${end.clock} clock (${end.silentSpells} silent spells)`);
    for (const trail of trails)
        expectSame(`sine-trail frame after ${trail.trailCalls} calls`, trail, nativeScreen('trail', trail.trailCalls));
    for (const frame of rings)
        expectSame(`rings frame at frame_count ${frame.frame - 1}`, frame, nativeScreen('rings', frame.frame - 1));
    await endWithEscape(browser);
    await checkEndCard(browser);
}

// Every way a download can fail ends on the failure card, in plain words naming what failed
// and never the toolchain's own text, with a button (focused) that tries again; tried again
// with the fault gone, the page loads. Packed files travel as NAME.gz.
const cut = bytes => bytes.subarray(0, bytes.length >> 1);
const loadFaults = [
    {what: 'the music answered 404', file: 'data/nuv000.nuv', fault: {status: 404},
     says: /^The show's data could not be loaded \(404\)\.$/},
    {what: 'the opening picture answered 500', file: 'data/nuv001.nuv.gz', fault: {status: 500},
     says: /^The show's data could not be loaded \(500\)\.$/},
    {what: 'the music reset half-way', file: 'data/nuv000.nuv', fault: {reset: true},
     says: /^The show's data could not be loaded \(the connection failed\)\.$/},
    {what: 'a picture stalled half-way', file: 'data/nuv002.nuv.gz', fault: {stall: true},
     says: /^The show's data could not be loaded \(nothing came for 15 s\)\.$/},
    {what: 'the music cut in half', file: 'data/nuv000.nuv', fault: {body: cut},
     says: /^The show's data could not be loaded \(nuv000\.nuv is \d+ bytes, not \d+\)\.$/},
    {what: 'the music empty', file: 'data/nuv000.nuv', fault: {body: () => Buffer.alloc(0)},
     says: /\(nuv000\.nuv is 0 bytes, not \d+\)/},
    {what: 'random bytes for the music', file: 'data/nuv000.nuv', fault: {body: bytes => crypto.randomBytes(bytes.length)},
     says: /\(nuv000\.nuv does not match its checksum\)/},
    {what: 'a web page for a picture', file: 'data/nuv001.nuv.gz', fault: {html: 'text/html'},
     says: /\(a web page came in place of nuv001\.nuv\)/},
    {what: 'a web page typed as data for the music', file: 'data/nuv000.nuv', fault: {html: 'application/octet-stream'},
     says: /\(a web page came in place of nuv000\.nuv\)/},
    {what: 'a later picture answered 404 while the show played', file: 'data/nuv004.nuv.gz', fault: {status: 404}, start: true,
     says: /^The show's data could not be loaded \(404\)\.$/},
    {what: 'the program answered 404', file: 'nuvdemo.js.gz', fault: {status: 404},
     says: /^The show's program could not be loaded \(404\)\.$/},
    {what: 'the compiled program damaged', file: 'nuvdemo.wasm.gz', fault: {body: bytes => Buffer.concat([cut(bytes), cut(bytes)])},
     says: /^The show's program could not be loaded \(nuvdemo\.wasm (is damaged|is \d+ bytes, not \d+|does not match its checksum)\)\.$/},
    {what: 'the page\'s script answered 404', file: 'page.js', fault: {status: 404},
     says: /^The show's page could not be loaded \(404\)\.$/},
];

const failureCard = browser => browser.evaluate(`(() => {
    const card = document.getElementById('card');
    return {failed: card.classList.contains('failed'), shown: card.style.display != 'none',
            says: document.getElementById('status').textContent, button: document.getElementById('start').textContent,
            focused: document.activeElement && document.activeElement.id, state: window.nuvdemo && nuvdemo.state};
})()`);

// A server that sends the packed files with Content-Encoding: gzip (as Apache may for .gz), so
// that the browser inflates them on the way: the page takes them as they come.
async function unpackedOnTheWay(browser) {
    faultFor = name => name.endsWith('.gz') ? {encoding: 'gzip'} : null;
    try {
        await browser.page.goto(`${faultOrigin}/?seed=${seed}`);
        await poll('the page to load files that the server unpacks on the way', () => browser.evaluate('window.nuvdemo && nuvdemo.state'),
                   state => state == 'ready' || state == 'failed');
        const loaded = await browser.evaluate('({state: nuvdemo.state, failure: nuvdemo.failure})');
        if (loaded.state != 'ready') throw new Error('files unpacked by the server on the way: ' + JSON.stringify(loaded));
    } finally {
        faultFor = null;
    }
    console.log('ok: packed files that the server unpacks on the way (Content-Encoding: gzip) load all the same');
}

async function loadFailures(browser) {
    for (const c of loadFaults) {
        activeFault = c;
        const began = Date.now();
        await browser.page.goto(`${faultOrigin}/?seed=${seed}`);
        if (c.start) {
            await poll('the start card', () => browser.evaluate('window.nuvdemo && nuvdemo.state'), state => state == 'ready');
            await browser.page.click('#start');
        }
        // Deadline: the 15 s stall and then some; the card must come by itself.
        const card = await poll(`the failure card when ${c.what}`, () => failureCard(browser),
                                s => s.failed && s.shown && s.says != '', 60000);
        if (!c.says.test(card.says) || /ASSERTIONS|Aborted|RuntimeError|emscripten|undefined/i.test(card.says))
            throw new Error(`${c.what}: the failure card says ${JSON.stringify(card.says)}, not ${c.says}`);
        if (card.button != 'Try again' || card.focused != 'start')
            throw new Error(`${c.what}: no focused "Try again" button: ${JSON.stringify(card)}`);
        activeFault = null;
        await browser.page.click('#start');
        await poll(`the page to load again after "Try again" (${c.what})`, () => browser.evaluate('window.nuvdemo && nuvdemo.state'),
                   state => state == 'ready');
        console.log(`ok: ${c.what}: "${card.says}" after ${((Date.now() - began) / 1000).toFixed(1)} s, and it loads on "Try again"`);
    }
}

// A good load keeps the page's conventions: a favicon and a still for link previews answered
// 200, a description, a labelled canvas, a live status, the start button focused, the note on
// the patterns, and no console errors.
async function pageManners(browser) {
    browser.consoleErrors.length = 0;
    await browser.page.goto(`${origin}/?seed=${seed}`);
    await poll('the page to load and offer its start card', () => browser.evaluate('window.nuvdemo && nuvdemo.state'),
               state => state == 'ready');
    const seen = await browser.evaluate(`(async () => {
        const answer = async selector => {
            const element = document.querySelector(selector);
            if (!element) return 'missing';
            const r = await fetch(element.href || element.content);
            return r.status + ' ' + r.headers.get('Content-Type');
        };
        return {favicon: await answer('link[rel=icon]'), still: await answer('meta[property="og:image"]'),
                description: (document.querySelector('meta[name=description]') || {}).content || '',
                canvas: document.getElementById('screen').getAttribute('aria-label') || '',
                live: document.getElementById('status').getAttribute('aria-live'), status: document.getElementById('status').textContent,
                focused: document.activeElement && document.activeElement.id, note: document.getElementById('note').textContent,
                hint: document.getElementById('hint').textContent};
    })()`);
    const problems = [];
    if (!/^200 image\//.test(seen.favicon)) problems.push('favicon ' + seen.favicon);
    if (!/^200 image\/png/.test(seen.still)) problems.push('link preview still ' + seen.still);
    if (seen.description.length < 20) problems.push('no description');
    if (!seen.canvas) problems.push('unlabelled canvas');
    if (seen.live != 'polite' || !/ready/.test(seen.status)) problems.push(`status ${seen.live} "${seen.status}"`);
    if (seen.focused != 'start') problems.push('start button not focused but ' + seen.focused);
    if (!/fast-moving, high-contrast patterns/.test(seen.note)) problems.push('no note on motion');
    if (!/Escape/.test(seen.hint)) problems.push('no word of Escape with a keyboard: ' + seen.hint);
    if (browser.consoleErrors.length) problems.push('console errors: ' + browser.consoleErrors.join(' | '));
    if (problems.length) throw new Error('the page\'s conventions: ' + problems.join('; '));
    // Asked for reduced motion, the note on the patterns gets more room (where the engine's
    // driver can emulate the request).
    const noteSize = () => browser.evaluate("parseFloat(getComputedStyle(document.getElementById('note')).fontSize)");
    const usualSize = await noteSize();
    let reducedSize = null;
    try {
        await browser.page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
        reducedSize = await noteSize();
        await browser.page.emulateMediaFeatures([]);
    } catch (error) {
        console.log(`(no reduced-motion emulation here: ${error.message.split('\n')[0]})`);
    }
    if (reducedSize !== null && !(reducedSize > usualSize))
        throw new Error(`the note on motion has no more room when reduced motion is asked for (${reducedSize} px, else ${usualSize} px)`);
    await browser.page.keyboard.press('Enter');  // the focused start button
    await poll('Enter on the focused button to start the show', () => state(browser), s => s.state == 'playing' && s.paints > 0 && s.shown);
    console.log(`ok: favicon, preview still, description, labels, live status, focus, motion note (${reducedSize === null ? 'reduced motion not emulated' : `${usualSize} px, ${reducedSize} px for reduced motion`}), no console errors; Enter starts`);
    await endWithEscape(browser);
}

// The music as heard: the pieces the page streamed equal a decode of the whole file (to a
// 16-bit step, as Firefox decodes), and the sink's monitor, recorded from before the click,
// first hears the music's first sample, not a later one: its first sound lines up with the
// music's first sound.
async function firstHeardSample(browser, pulseAddress) {
    const recorder = spawn('parec', ['-d', 'show.monitor', '--raw', '--format=s16le', '--rate=44100', '--channels=2', '--latency-msec=10'],
                           {env: {...process.env, PULSE_SERVER: pulseAddress}, stdio: ['ignore', 'pipe', 'pipe']});
    const recorded = [];
    let recorderLog = '';
    recorder.stdout.on('data', chunk => recorded.push(chunk));
    recorder.stderr.on('data', chunk => { recorderLog += chunk; });
    try {
        await poll('the monitor recording to begin', () => recorded.length > 0 || recorder.exitCode !== null, s => s, 30000);
        if (recorder.exitCode !== null) throw new Error('parec ended: ' + recorderLog);
        await startShow(browser, `seed=${seed}`, true);
        await poll('three seconds of music', () => state(browser), s => s.position >= 3000);
    } finally {
        recorder.kill('SIGTERM');
    }
    const music = await browser.evaluate(`(async () => {
        const whole = await new OfflineAudioContext(2, 1, 44100).decodeAudioData(Module.FS.readFile('/data/nuv000.nuv').buffer);
        const pieces = Module.preparedMusic ? Module.preparedMusic.pieces : [];
        let worst = 0, covered = 0;
        for (const piece of pieces)
            for (let c = 0; c < whole.numberOfChannels; c++) {
                const own = piece.buffer.getChannelData(c), all = whole.getChannelData(c);
                for (let i = 0; i < own.length; i++) worst = Math.max(worst, Math.abs(own[i] - all[piece.from + i]));
                if (c == 0) covered += own.length;
            }
        const head = Array.from(whole.getChannelData(0).subarray(0, 4 * 44100), v => Math.round(v * 32767));
        return {pieces: pieces.length, worst, covered, length: whole.length, head};
    })()`);
    await endWithEscape(browser);
    if (music.pieces < 3 || music.covered != music.length || !(music.worst <= 2 / 32768))
        throw new Error(`the streamed music is not the whole decode: ${music.pieces} pieces covering ${music.covered} of ` +
                        `${music.length} samples, differing by up to ${music.worst}`);
    const head = music.head;
    const bytes = Buffer.concat(recorded);
    const heard = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 2 << 1).filter((_, i) => i % 2 == 0);
    const loud = samples => samples.findIndex(v => Math.abs(v) > 200);
    const h0 = loud(heard), m0 = loud(head);
    if (h0 < 0 || m0 < 0)
        throw new Error(`no sound: first loud sample heard ${h0} (of ${heard.length} recorded, loudest ${heard.reduce((a, v) => Math.max(a, Math.abs(v)), 0)}), in the music ${m0}`);
    // The correlation of half a second from each one's first sound; the music against itself
    // half a second on shows that a later start would not pass for the first.
    const correlate = (a, a0, b, b0) => {
        let dot = 0, aa = 0, bb = 0;
        for (let k = 0; k < 22050 && a0 + k < a.length && b0 + k < b.length; k++) {
            dot += a[a0 + k] * b[b0 + k];
            aa += a[a0 + k] ** 2;
            bb += b[b0 + k] ** 2;
        }
        return dot / Math.sqrt(aa * bb || 1);
    };
    const correlation = correlate(heard, h0, head, m0), later = correlate(head, m0, head, m0 + 20727);
    if (!(later < 0.9)) throw new Error(`the music's first half second and the next look alike (${later.toFixed(3)}): no test`);
    if (!(correlation > 0.9))
        throw new Error(`the first sound heard is not the music's first: correlation ${correlation.toFixed(3)} ` +
                        `(heard from sample ${h0} of the recording, the music's first sound at its sample ${m0})`);
    console.log(`ok: the music streamed in ${music.pieces} pieces equal to the whole decode (within ${music.worst}); ` +
                `the monitor's first sound is the music's first (correlation ${correlation.toFixed(3)}; ${later.toFixed(3)} with 0.47 s on)`);
}

// A run-length opening picture of a kilobyte whose header claims 11584 x 11586 (under the
// bitmap check's bound): the show starts and the page's memory stays within what the screen
// shows, beside a start with the real picture.
function hostileBitmap() {
    const le = (v, n) => Array.from({length: n}, (_, i) => v >>> (8 * i) & 255);
    const palette = Array.from({length: 256 * 4}, (_, i) => (i * 37) & 255);
    const data = [];
    for (let row = 0; row < 16; row++) data.push(16, row, 0, 0);  // a run of 16, then the end of the line
    data.push(0, 1);
    const offset = 14 + 40 + palette.length;
    return [...'BM'].map(c => c.charCodeAt(0)).concat(le(offset + data.length, 4), le(0, 4), le(offset, 4),
        le(40, 4), le(11584, 4), le(11586, 4), le(1, 2), le(8, 2), le(1, 4), le(data.length, 4), le(2835, 4), le(2835, 4),
        le(256, 4), le(0, 4), palette, data);
}

async function hostilePicture(browser) {
    const memory = async replace => {
        await browser.page.goto(`${origin}/?seed=${seed}&speed=0.25`);
        await poll('the start card', () => browser.evaluate('window.nuvdemo && nuvdemo.state'), s => s == 'ready');
        if (replace) await browser.evaluate(`Module.FS.writeFile('/data/nuv001.nuv', new Uint8Array(${JSON.stringify(hostileBitmap())}))`);
        await browser.page.click('#start');
        const shown = await poll('the show to start and paint', () => browser.evaluate('({state: nuvdemo.state, paints: nuvdemo.paints, ' +
            'heap: Module.HEAPU8.length, startMs: nuvdemo.startMs, shown: nuvdemo.openingShownMs > 0})'), s => s.state == 'playing' && s.paints > 0 && s.shown);
        await endWithEscape(browser);
        return shown;
    };
    const usual = await memory(false), hostile = await memory(true);
    const mb = bytes => (bytes / 1048576).toFixed(1) + ' MB';
    if (hostile.heap >= 64 << 20)
        throw new Error(`the 11584 x 11586 picture took the show's memory to ${mb(hostile.heap)} (${mb(usual.heap)} with the real one)`);
    console.log(`ok: an 11584 x 11586 run-length opening: the show's memory ${mb(hostile.heap)} (${mb(usual.heap)} with the real ` +
                `picture), its start ${hostile.startMs.toFixed(0)} ms (${usual.startMs.toFixed(0)} ms)`);
}

// A phone: a tap starts the show, the card speaks of taps and not of Escape, a tap on the show
// brings up the close control and a tap on that ends the show. (Chromium: DevTools' touch
// emulation.)
async function phone(browser) {
    await browser.page.setViewport({width: 412, height: 915, isMobile: true, hasTouch: true, deviceScaleFactor: 2});
    try {
        await browser.page.goto(`${origin}/?seed=${seed}&speed=0.25`);
        const card = await poll('the start card on a phone', () => browser.evaluate(`({state: window.nuvdemo && nuvdemo.state,
            hint: document.getElementById('hint').textContent, button: document.getElementById('start').textContent})`),
            s => s.state == 'ready');
        if (/Escape/.test(card.hint) || !/Tap/.test(card.hint + card.button))
            throw new Error('the card does not fit a touch screen: ' + JSON.stringify(card));
        await browser.page.tap('#start');
        await poll('a tap to start the show', () => state(browser), s => s.state == 'playing' && s.paints > 0 && s.shown);
        await browser.page.touchscreen.tap(200, 450);
        await poll('a tap on the show to bring up the close control', () => browser.evaluate('!document.getElementById("close").hidden'), s => s);
        await browser.page.tap('#close');
        await poll('the close control to end the show', () => browser.evaluate('nuvdemo.state'), s => s == 'ended');
        console.log(`ok: on a phone the card says "${card.hint}", a tap starts the show and its close control ends it`);
    } finally {
        await browser.page.setViewport({width: 800, height: 600});
    }
}

// A browser without any AudioContext: the silent clock still carries the show on. Last, as the
// script stays for every later page.
async function noAudioContext(browser) {
    await browser.page.evaluateOnNewDocument('delete window.AudioContext; delete window.webkitAudioContext;');
    await startShow(browser, `seed=${seed}&speed=16`);
    const silent = await poll('the silent clock to move the show past its opening',
                              () => browser.evaluate('({acted: nuvdemo.acted, audio: typeof AudioContext, context: !!Module.sound.ctx})'),
                              s => s.acted > scene.opening);
    if (silent.audio != 'undefined' || silent.context) throw new Error('the page still had audio: ' + JSON.stringify(silent));
    console.log('ok: without audio the silent clock moved the show on');
    await endWithEscape(browser);
}

const server = await serveFolder(site);
const origin = `http://127.0.0.1:${server.address().port}`;
let activeFault = null;
let faultFor = null;  // a fault for every request, when set
const faultServer = await serveFolder(site, {fault: name => faultFor ? faultFor(name) :
                                                activeFault && activeFault.file == name ? activeFault.fault : null});
const faultOrigin = `http://127.0.0.1:${faultServer.address().port}`;
let browser, pulse;
let failed = false, skipped = '';
try {
    // No audio server at all: nowhere for either engine to find one.
    const quiet = {...process.env, XDG_RUNTIME_DIR: work, PULSE_SERVER: `unix:${work}/no-server`};
    const began = Date.now();
    browser = await openBrowser(puppeteer, engine, {env: quiet});
    console.log(`${engine.name} ${browser.version} without an audio server (started in ${Date.now() - began} ms)`);
    await pageManners(browser);
    await loadFailures(browser);
    await unpackedOnTheWay(browser);
    await hostilePicture(browser);
    await openingAsNatively(browser);
    await wholeShow(browser, false);
    if (engine.name == 'chromium') await phone(browser);
    await noAudioContext(browser);
    await browser.close();
    browser = null;

    // A PulseAudio server: the AudioContext's clock runs the show.
    const pulseDir = path.join(work, 'pulse');
    fs.mkdirSync(pulseDir);
    pulse = await startPulse(pulseDir);
    if (pulse.stop) {
        browser = await openBrowser(puppeteer, engine, {env: {...process.env, PULSE_SERVER: pulse.address}});
        console.log(`${engine.name} with a PulseAudio server`);
        await firstHeardSample(browser, pulse.address);
        await wholeShow(browser, true);
    } else {
        skipped = `SKIPPED (${engine.name}) with an audio server: ${pulse.why}`;
    }
} catch (error) {
    failed = true;
    console.log('FAILED: ' + error.message);
    if (browser) console.log('page console:\n' + browser.consoleLines.slice(-20).join('\n'));
} finally {
    if (browser) await browser.close();
    if (pulse && pulse.stop) pulse.stop();
    server.close();
    faultServer.close();
    fs.rmSync(work, {recursive: true, force: true});
}
if (skipped && !failed) console.log(skipped);
process.exit(failed ? 1 : skipped ? 77 : 0);
