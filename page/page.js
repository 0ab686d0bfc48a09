// The page around the show: it fetches the show's files itself (each checked against the size
// and SHA-256 the build recorded, packed ones inflated here), shows how far it has got, and
// says plainly when a file cannot be had; a card to click (browsers start sound only after a
// gesture); the canvas scaled to the window with 4:3 kept; keys to the show, full screen on F
// or a double click, a close control for touch. window.nuvdemo tells the show's state to anyone
// watching (the tests do).
'use strict';

const nuvdemo = window.nuvdemo = {state: 'loading', acted: -1, frame: 0, passMs: 0, paints: 0, trailCalls: 0, startMs: 0,
                                   ringPasses: 0, ringPassMs: 0, clock: 'none', silentSpells: 0,
                                   position: 0, loaded: 0, toLoad: 0, failure: '', clockWaitMs: 0, arrived: {}, fetched: {}, pieces: [],
                                   calledMs: 0, openingShownMs: 0};
const screenCanvas = document.getElementById('screen');
const screenContext = screenCanvas.getContext('2d');
const view = document.getElementById('view');
const viewContext = view.getContext('2d');
const stage = document.getElementById('stage');
const card = document.getElementById('card');
const startButton = document.getElementById('start');
const hint = document.getElementById('hint');
const status = document.getElementById('status');
const closeButton = document.getElementById('close');

// The address may carry a seed (0 to 4294967295, as nuvcapture takes) and a music speed, for
// tests: ?seed=7&speed=8. Another seed is ignored, and the show seeds from the time.
const address = new URLSearchParams(location.search);
const seedText = address.get('seed') || '';
const seed = /^[0-9]+$/.test(seedText) && Number(seedText) <= 4294967295 ? seedText : null;
const speed = Math.min(16, Math.max(0.25, Number(address.get('speed')) || 1));
// &fast=0 loads as a page without a fast start would, for the benchmark's comparison: every file
// as it is, all of them and the whole music decoded before the start card.
const fastStart = address.get('fast') != '0';

// A touch screen without a keyboard gets no word of Escape, but a close control.
const touchOnly = matchMedia('(pointer: coarse)').matches;
hint.textContent = touchOnly ? 'Tap the show to close it · a double tap: full screen'
                             : 'Escape ends the show · F or a double click: full screen';

let scaleMode = 'crisp';  // crisp: the canvas itself at a whole multiple; sharp: via the view

// Fills the window with 4:3 kept. A whole number of device pixels a screen pixel: nearest
// neighbour. Larger but not whole: nearest up to the next whole multiple, then smoothed down
// to the window, so edges stay sharp. Smaller than the screen: smoothed.
function layout() {
    const ratio = window.devicePixelRatio || 1;
    const fit = Math.min(innerWidth / 800, innerHeight / 600);
    const device = fit * ratio;
    const whole = Math.round(device);
    const width = (800 * fit) + 'px', height = (600 * fit) + 'px';
    if (Math.abs(device - whole) < 1e-3 && whole >= 1) {
        scaleMode = 'crisp';
        screenCanvas.classList.add('crisp');
    } else if (device > 1) {
        scaleMode = 'sharp';
        view.width = 800 * Math.ceil(device);
        view.height = 600 * Math.ceil(device);
        viewContext.imageSmoothingEnabled = false;
    } else {
        scaleMode = 'smooth';
        screenCanvas.classList.remove('crisp');
    }
    const shown = scaleMode == 'sharp' ? view : screenCanvas;
    const hidden = scaleMode == 'sharp' ? screenCanvas : view;
    shown.style.display = 'block';
    hidden.style.display = 'none';
    shown.style.width = width;
    shown.style.height = height;
    if (scaleMode == 'sharp') viewContext.drawImage(screenCanvas, 0, 0, view.width, view.height);
    if (nuvdemo.state == 'ended') placeEndButton(fit);
}
addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);
layout();

function toggleFullScreen() {
    if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
        return;
    }
    stage.requestFullscreen().then(() => {
        // In full screen Escape should reach the show, not only leave full screen.
        if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
    }, () => {});
}

// SDL 1.2 key symbols: Escape 27, printable keys their lower-case ASCII code, the rest unknown.
function keySymbol(event) {
    if (event.key == 'Escape') return 27;
    if (event.key.length == 1 && event.key.charCodeAt(0) < 128) return event.key.toLowerCase().charCodeAt(0);
    return 0;
}

function onKey(event, down) {
    if (nuvdemo.state != 'playing') return;
    if (down && (event.key == 'f' || event.key == 'F')) toggleFullScreen();
    Module._web_key_event(down ? 1 : 0, keySymbol(event));
    if (event.key == 'Escape') event.preventDefault();
}
// Enter or Space takes the card's button, wherever the focus is.
addEventListener('keydown', event => {
    if ((event.key == 'Enter' || event.key == ' ') && nuvdemo.state != 'playing' && card.style.display != 'none' &&
        !startButton.disabled && startButton.onclick) {
        event.preventDefault();
        startButton.click();
    }
});
addEventListener('keydown', event => onKey(event, true));
addEventListener('keyup', event => onKey(event, false));
stage.addEventListener('dblclick', toggleFullScreen);

// By touch: a tap on the show brings up the close control for a few seconds (inside the stage,
// so that it shows in full screen too).
let closeShownUntil = 0;
stage.addEventListener('pointerup', event => {
    if (nuvdemo.state != 'playing' || event.pointerType == 'mouse' || event.target == closeButton) return;
    closeButton.hidden = false;
    closeShownUntil = performance.now() + 4000;
    setTimeout(() => { if (performance.now() >= closeShownUntil) closeButton.hidden = true; }, 4100);
});
closeButton.addEventListener('click', () => {
    closeButton.hidden = true;
    if (nuvdemo.state == 'playing') Module._web_quit_event();
});

// Closing the tab: the show's close request, and the music stops at once.
addEventListener('pagehide', () => {
    if (nuvdemo.state == 'playing') Module._web_quit_event();
    if (Module.sound && Module.sound.ctx) Module.sound.ctx.close().catch(() => {});
});

// On the end card the button stands low on the end picture (rows 530 to 565 of 600, where it
// draws nothing), clear of the credits above it.
function placeEndButton(fit) {
    const bottom = (innerHeight + 600 * fit) / 2;
    startButton.classList.add('again');
    startButton.style.top = Math.max(0, bottom - 52 * fit - startButton.offsetHeight / 2) + 'px';
}

function say(text) {
    status.textContent = text;
}

function showCard(text, action) {
    startButton.textContent = text;
    startButton.disabled = false;
    startButton.onclick = action;
    card.style.display = 'flex';
    startButton.focus();
}

// The failure card: what went wrong in plain words, and a button to try again. A failure while
// the show plays ends the show first; its end then leaves this card up.
function fail(text) {
    if (nuvdemo.state == 'failed') return;
    const playing = nuvdemo.state == 'playing';
    nuvdemo.state = 'failed';
    nuvdemo.failure = text;
    if (playing) Module._web_quit_event();
    if (Module.sound && Module.sound.ctx) Module.sound.ctx.close().catch(() => {});
    card.classList.add('failed');
    hint.style.display = 'none';
    say(text);
    showCard('Try again', () => location.reload());
}

// --- Fetching the show's files -----------------------------------------------------------------

const stallMs = 15000;  // no byte for this long: the download has failed
const canInflate = typeof DecompressionStream == 'function' && fastStart;

class LoadFailure extends Error {}

function whatFile(name) {
    return name.startsWith('data/') ? 'The show\'s data' : 'The show\'s program';
}

function failure(name, why) {
    return new LoadFailure(`${whatFile(name)} could not be loaded (${why.replace(/data\//g, '')}).`);
}

const sha256 = bytes => crypto.subtle && crypto.subtle.digest ?
    crypto.subtle.digest('SHA-256', bytes).then(hash => hex(new Uint8Array(hash))) : Promise.resolve(sha256Here(bytes));
const hex = bytes => Array.from(bytes, b => b.toString(16).padStart(2, '0')).join('');

// SHA-256 in script, for a page served without a secure context (no crypto.subtle there).
function sha256Here(bytes) {
    const k = new Uint32Array(64), h = new Uint32Array(8);
    const fraction = (x, root) => (Math.pow(x, 1 / root) % 1) * 4294967296 >>> 0;
    for (let n = 2, found = 0; found < 64; n++) {
        let prime = true;
        for (let d = 2; d * d <= n; d++) if (n % d == 0) { prime = false; break; }
        if (!prime) continue;
        if (found < 8) h[found] = fraction(n, 2);
        k[found++] = fraction(n, 3);
    }
    const length = bytes.length, padded = new Uint8Array(((length + 8) >> 6) + 1 << 6);
    padded.set(bytes);
    padded[length] = 0x80;
    const tail = new DataView(padded.buffer);
    tail.setUint32(padded.length - 8, Math.floor(length / 0x20000000));
    tail.setUint32(padded.length - 4, length * 8 >>> 0);
    const w = new Uint32Array(64), r = (x, n) => x >>> n | x << (32 - n);
    for (let at = 0; at < padded.length; at += 64) {
        for (let i = 0; i < 16; i++) w[i] = tail.getUint32(at + 4 * i);
        for (let i = 16; i < 64; i++) {
            const s0 = r(w[i - 15], 7) ^ r(w[i - 15], 18) ^ w[i - 15] >>> 3;
            const s1 = r(w[i - 2], 17) ^ r(w[i - 2], 19) ^ w[i - 2] >>> 10;
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        let [a, b, c, d, e, f, g, hh] = h;
        for (let i = 0; i < 64; i++) {
            const t1 = hh + (r(e, 6) ^ r(e, 11) ^ r(e, 25)) + (e & f ^ ~e & g) + k[i] + w[i] >>> 0;
            const t2 = (r(a, 2) ^ r(a, 13) ^ r(a, 22)) + (a & b ^ a & c ^ b & c) >>> 0;
            hh = g, g = f, f = e, e = d + t1 >>> 0, d = c, c = b, b = a, a = t1 + t2 >>> 0;
        }
        [a, b, c, d, e, f, g, hh].forEach((v, i) => { h[i] += v; });
    }
    return hex(new Uint8Array(Array.from(h).flatMap(v => [v >>> 24, v >>> 16 & 255, v >>> 8 & 255, v & 255])));
}

const startsLikeHtml = bytes => /^\s*<(!doctype|html|head|body|\?xml)/i.test(new TextDecoder().decode(bytes.subarray(0, 64)));

async function inflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Whole file `name` of the site, checked; `progress(bytes)` hears of every chunk as it comes in
// and `chunk(bytes)` gets each one (the music's streaming); `gate(bytes so far)` may pause the
// reading with a promise. A packed copy (NAME.gz) is fetched where the browser can inflate it;
// a server that unpacks it on the way (Content-Encoding) is fine too. Rejects with a
// LoadFailure in plain words.
async function download(name, {progress = () => {}, chunk = null, gate = null} = {}) {
    const entry = siteFiles[name];
    if (!entry) throw failure(name, `${name} is not part of this build`);
    const packed = entry.packed && canInflate && !chunk;
    const controller = new AbortController();
    let stalled = false, timer = 0;
    const watch = () => {
        clearTimeout(timer);
        timer = setTimeout(() => { stalled = true; controller.abort(); }, stallMs);
    };
    const why = error => error instanceof LoadFailure ? error :
        failure(name, stalled ? `nothing came for ${stallMs / 1000} s` : 'the connection failed');
    watch();
    try {
        const response = await fetch(packed ? entry.packed : name, {signal: controller.signal, cache: 'no-cache'});
        if (!response.ok) throw failure(name, String(response.status));
        if (/^text\/html/i.test(response.headers.get('Content-Type') || ''))
            throw failure(name, `a web page came in place of ${name}`);
        const reader = response.body.getReader();
        const parts = [];
        let got = 0;
        for (;;) {
            const pause = gate && gate(got);
            if (pause) {
                clearTimeout(timer);  // the pause is the page's, not the link's
                await pause;
                watch();
            }
            const {done, value} = await reader.read();
            if (done) break;
            watch();
            parts.push(value);
            got += value.length;
            progress(value.length);
            if (chunk) chunk(value, got);
            // (a packed file the server unpacks on the way comes at its full size)
            if (got > entry.size + (1 << 20)) throw failure(name, `${name} is too long`);
        }
        clearTimeout(timer);
        let bytes = new Uint8Array(got);
        for (let at = 0, i = 0; i < parts.length; at += parts[i++].length) bytes.set(parts[i], at);
        if (startsLikeHtml(bytes)) throw failure(name, `a web page came in place of ${name}`);
        if (packed && bytes[0] == 0x1f && bytes[1] == 0x8b) {
            try { bytes = await inflate(bytes); } catch (error) { throw failure(name, `${name} is damaged`); }
        }
        if (bytes.length != entry.size) throw failure(name, `${name} is ${bytes.length} bytes, not ${entry.size}`);
        if (await sha256(bytes) != entry.sha256) throw failure(name, `${name} does not match its checksum`);
        nuvdemo.fetched[name] = performance.now();
        return bytes;
    } catch (error) {
        throw why(error);
    } finally {
        clearTimeout(timer);
    }
}

// --- Loading, then the start card --------------------------------------------------------------

// What the show needs before it can start; the later pictures come in the background, long
// before their cuts.
const music = 'data/nuv000.nuv';
const musicHead = 128 << 10;  // bytes of music read before the start: 5 s at 192 kbit/s
const pictures = Object.keys(siteFiles).filter(name => name.startsWith('data/') && name != music);
const startFiles = ['nuvdemo.js', 'nuvdemo.wasm', ...pictures.filter(name => fastStart ? /nuv00[12]\.nuv$/.test(name) : true)];
const laterFiles = pictures.filter(name => !startFiles.includes(name));
const transferSize = name => siteFiles[name] ? (siteFiles[name].packed && canInflate ? siteFiles[name].packedSize : siteFiles[name].size) : 0;
nuvdemo.toLoad = startFiles.reduce((sum, name) => sum + transferSize(name), 0) +
                 (fastStart ? Math.min(transferSize(music), musicHead) : transferSize(music));

// Bytes the browser has had from the server so far: this page and its script, and what the
// loader below has fetched.
function bytesIn() {
    return performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
        .filter(entry => entry.initiatorType != 'fetch')
        .reduce((sum, entry) => sum + (entry.transferSize || entry.encodedBodySize || 0), 0) + nuvdemo.loaded;
}

// The card tells how far loading has got; it may be clicked at any time (the show then starts
// as soon as it is in), so that the audio's own start-up runs beside the loading.
function showProgress(bytes) {
    nuvdemo.loaded += bytes;
    if (nuvdemo.state != 'loading' && nuvdemo.state != 'starting') return;
    const percent = Math.min(99, Math.floor(nuvdemo.loaded * 100 / Math.max(1, nuvdemo.toLoad)));
    startButton.textContent = nuvdemo.state == 'starting' ? `Starting · loading ${percent} %` :
                              `${touchOnly ? 'Tap' : 'Click'} to start · loading ${percent} %`;
}

let runtimeReady;
const runtime = new Promise(resolve => { runtimeReady = resolve; });

// The show's files in its file system, as the native show finds them in its data folder.
function putFile(name, bytes) {
    if (!Module.FS.analyzePath('/data').exists) Module.FS.mkdir('/data');
    Module.FS.writeFile('/' + name, bytes);
    nuvdemo.arrived[name] = performance.now();  // ms since the page began
}

function loadProgram(source) {
    return new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
        script.onload = resolve;
        script.onerror = () => reject(failure('nuvdemo.js', 'it would not run'));
        document.body.appendChild(script);
    });
}

// In turn, so that what the start needs has the link to itself: the program and the two
// pictures that start-up loads; then the music, its first seconds before the start card and
// the rest once the show plays (or a few seconds later, before a server gives up on an idle
// answer); the later pictures once the show plays.
const musicPauseMs = 5000;
let showStarts, loaded;
const allLoaded = new Promise(resolve => { loaded = resolve; });
const showStarted = new Promise(resolve => { showStarts = resolve; });
const delay = ms => new Promise(resolve => setTimeout(resolve, ms));

async function load() {
    const fetched = {};
    const wanted = startFiles.map(name => download(name, {progress: showProgress}).then(bytes => { fetched[name] = bytes; }));
    const stream = streamMusic(siteFiles[music] ? siteFiles[music].size : 0);
    if (fastStart) await Promise.all(wanted);
    let paused = false;
    const gate = got => fastStart && got >= musicHead && !paused ? (paused = true, Promise.race([showStarted, delay(musicPauseMs)])) : null;
    const musicIn = download(music, {progress: showProgress, chunk: stream.take, gate});
    musicIn.then(bytes => runtime.then(() => { putFile(music, bytes); return stream.complete(bytes); }),
                 error => fail(error.message));
    await Promise.all(wanted);
    Module.wasmBytes = fetched['nuvdemo.wasm'];
    await loadProgram(fetched['nuvdemo.js']);
    await runtime;
    for (const name of startFiles.filter(name => name.startsWith('data/'))) putFile(name, fetched[name]);
    showStarted.then(() => {
        for (const name of laterFiles) download(name).then(bytes => putFile(name, bytes), error => fail(error.message));
    });
    await stream.ready;
    if (stream.pieces.length) Module.preparedMusic = stream;
    nuvdemo.readyMs = performance.now();
    nuvdemo.bytesBeforeReady = bytesIn();
    loaded();
    if (nuvdemo.state != 'loading') return;
    nuvdemo.state = 'ready';
    say('The show is ready to start.');
    showCard(touchOnly ? 'Tap to start' : 'Click to start', start);
}

// --- The music, streamed ------------------------------------------------------------------------

// MP3 frames: where each begins, the samples a frame makes, and from the encoder's tag (LAME's,
// in the first frame) the samples a whole decode trims at the start and at the end. Null for
// anything else, which is then decoded whole once it is in.
const mp3Rates = [[0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
                  [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]];
const decoderDelay = 529;  // samples an MP3 decoder puts before the first encoded one

function mp3Frame(bytes, at) {
    if (at + 4 > bytes.length || bytes[at] != 0xff || (bytes[at + 1] & 0xe0) != 0xe0) return null;
    const version = bytes[at + 1] >> 3 & 3, layer = bytes[at + 1] >> 1 & 3;
    const rateIndex = bytes[at + 2] >> 4, sampleIndex = bytes[at + 2] >> 2 & 3, padding = bytes[at + 2] >> 1 & 1;
    if (layer != 1 || version == 1 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) return null;
    const first = version == 3;  // MPEG-1; else 2 or 2.5
    const rate = [44100, 48000, 32000][sampleIndex] / (first ? 1 : version == 2 ? 2 : 4);
    const bitRate = mp3Rates[first ? 1 : 0][rateIndex] * 1000;
    return {length: Math.floor((first ? 144 : 72) * bitRate / rate) + padding, samples: first ? 1152 : 576, rate};
}

function mp3Tag(bytes, frame) {
    for (const at of [13, 21, 36]) {  // after the side information: MPEG-2 mono, MPEG-2 stereo or MPEG-1 mono, MPEG-1 stereo
        const id = String.fromCharCode(...bytes.subarray(at, at + 4));
        if (id != 'Xing' && id != 'Info') continue;
        const flags = bytes[at + 7];
        const lame = at + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        if (!(flags & 1) || lame + 24 > frame.length || !/^[A-Za-z]{4}/.test(String.fromCharCode(...bytes.subarray(lame, lame + 4))))
            return null;
        const frames = (bytes[at + 8] << 24 | bytes[at + 9] << 16 | bytes[at + 10] << 8 | bytes[at + 11]) >>> 0;
        const delay = bytes[lame + 21] << 4 | bytes[lame + 22] >> 4, padding = (bytes[lame + 22] & 15) << 8 | bytes[lame + 23];
        return {frames, delay, padding};
    }
    return null;
}

// The music as pieces of decoded sound, each a few seconds, decoded as the bytes come in: each
// piece from a few frames before its own (an MP3 frame leans on the ones before it), keeping only
// its own frames' samples, which are then the samples a decode of the whole file gives. The first
// piece's last samples are held against the second's first, and a stream that disagrees is
// decoded whole instead. `stream.pieces`: {from (sample), buffer}; `stream.onPiece` hears of
// each; `stream.ready` once two pieces (or the whole) are in.
function streamMusic(size) {
    const bytes = new Uint8Array(size);
    const stream = {path: music, pieces: [], onPiece: null, length: 0, whole: false};
    const starts = [];  // each frame's first byte
    let got = 0, parsedTo = 0, tag = null, frame = null, nextFrame = 0, streaming = true, firstTail = null;
    let decoding = Promise.resolve(), decoder = null, isReady;
    stream.ready = new Promise(resolve => { isReady = resolve; });
    try { decoder = new OfflineAudioContext(2, 1, 44100); } catch (error) { streaming = false; }
    const decode = (from, to) => decoder.decodeAudioData(bytes.slice(starts[from], to < starts.length ? starts[to] : got).buffer);
    const end = () => stream.pieces.length ? stream.pieces.at(-1).from + stream.pieces.at(-1).buffer.length : 0;
    const add = (from, decoded, own, keep) => {
        const buffer = new AudioBuffer({length: keep, numberOfChannels: decoded.numberOfChannels, sampleRate: decoded.sampleRate});
        for (let c = 0; c < decoded.numberOfChannels; c++) buffer.copyToChannel(decoded.getChannelData(c).subarray(own, own + keep), c);
        stream.pieces.push({from, buffer});
        nuvdemo.pieces.push([Math.round(performance.now()), got]);  // when, and the bytes in by then
        if (stream.onPiece) stream.onPiece(stream.pieces.at(-1));
        if (stream.pieces.length >= 2) isReady();
    };
    // Frames [first, last) of the file (the tag's frame is 0): the whole decode's samples from
    // first * samples - skip on. The first piece starts at the tag, as a whole decode does, and
    // decodes two frames more than it keeps (a decoder trims the end of what it is given).
    async function piece(first, last, final) {
        const spf = frame.samples, skip = spf + tag.delay + decoderDelay;
        const decoded = await decode(first == 0 ? 0 : Math.max(0, first - 4), first == 0 ? last + 2 : last);
        const from = first == 0 ? 0 : first * spf - skip;
        let keep = (last - first) * spf - (first == 0 ? skip : 0);
        if (final) keep -= Math.max(0, tag.padding - decoderDelay);
        const own = first == 0 ? 0 : decoded.length - (last - first) * spf;
        if (own < 0 || own + keep > decoded.length || keep <= 0 || from != end()) throw new Error('a short piece');
        if (first == 0) {
            firstTail = decoded.getChannelData(0).slice(keep, keep + 1024);
        } else if (firstTail) {
            const head = decoded.getChannelData(0);
            for (let i = 0; i < firstTail.length; i++)
                if (!(Math.abs(head[own + i] - firstTail[i]) <= 1 / 16384)) throw new Error('pieces that disagree');
            firstTail = null;
        }
        add(from, decoded, own, keep);
    }
    const seconds = frames => frames * frame.samples / frame.rate;
    // The pieces that the frames in so far make: 1 s, then 2, 4 and 8 s, then 8 s each.
    function more(final) {
        while (streaming) {
            const first = nextFrame, wanted = first == 0 ? 1 : Math.min(8, 2 * seconds(first));
            let last = first + Math.ceil(wanted / seconds(1));
            if ((first == 0 ? last + 3 : last + 1) > starts.length && !final) return;
            const isLast = last >= starts.length - (first == 0 ? 2 : 0);
            if (isLast) last = starts.length;
            nextFrame = last;
            decoding = decoding.then(() => streaming && piece(first, last, isLast));
            decoding.catch(() => { streaming = false; });
            if (isLast) return;
        }
    }
    stream.take = (chunk, total) => {
        if (total > bytes.length) streaming = false;
        if (!streaming) return;
        bytes.set(chunk, total - chunk.length);
        got = total;
        if (!fastStart) streaming = false;
        if (!frame && streaming) {
            frame = mp3Frame(bytes, 0);
            if (frame && got >= frame.length) {
                tag = mp3Tag(bytes, frame);
                streaming = !!tag;
                if (tag) stream.length = Math.floor((tag.frames * frame.samples - tag.delay - tag.padding) * 1000 / frame.rate);
            } else {
                frame = null;
                streaming = got < 4096;
                return;
            }
        }
        for (let f; (f = mp3Frame(bytes, parsedTo)) && parsedTo + f.length <= got; parsedTo += f.length) starts.push(parsedTo);
        more(false);
    };
    // The whole file, checked: the last piece; or, where streaming would not do, the rest of the
    // music from one decode of it all.
    stream.complete = async whole => {
        if (streaming) more(true);
        try { await decoding; } catch (error) {}
        if (!streaming && decoder) {
            try {
                const all = await decoder.decodeAudioData(whole.slice().buffer);
                const from = Math.min(end(), all.length);
                if (from < all.length) add(from, all, from, all.length - from);
            } catch (error) {
                // Not a stream this browser decodes: the sound layer keeps the opening.
            }
        }
        const last = stream.pieces.at(-1);
        stream.length = last ? Math.floor((last.from + last.buffer.length) * 1000 / last.buffer.sampleRate) : 0;
        stream.whole = true;
        isReady();
    };
    return stream;
}

// --- The start: waiting for the audio clock, then the show -------------------------------------

const clockDeadlineMs = 4000;  // the AudioContext's clock given this long to start moving
// Seconds the clock must have run to count as moving: Chromium's may tick once at the start
// (to 0.012 s) and then stand for a second or more.
const clockRunS = 0.04;

// The AudioContext, made as the page loads and held suspended until the visitor's click resumes
// it: Firefox then opens its output meanwhile and its clock moves within 0.35 s of the click, where
// one made within the click took 0.65 s (Chromium opens its output at the resume either way, in
// 1.7 s on PulseAudio here).
function makeAudioContext() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || Module.sound) return;
    let ctx;
    try {
        ctx = new Context({sampleRate: 44100, latencyHint: 'interactive'});
    } catch (error) {
        try { ctx = new Context(); } catch (error2) { return; }
    }
    Module.sound = {streams: {}, next: 1, ctx};
    if (ctx.state == 'running') ctx.suspend().catch(() => {});  // where the browser lets it run unasked
}

// Resolves once the context's clock moves (the card stays meanwhile), or at the deadline, after
// which the silent clock may carry the show.
function audioClockMoving() {
    makeAudioContext();
    if (!Module.sound) return Promise.resolve();
    const ctx = Module.sound.ctx;
    ctx.resume().catch(() => {});  // after a suspend the page asked for, whether or not it has settled
    const began = performance.now(), at = ctx.currentTime;
    return new Promise(resolve => {
        const look = () => {
            nuvdemo.clockWaitMs = performance.now() - began;
            if (ctx.currentTime - at >= clockRunS) return resolve(Module.sound.clockMoved = true);
            if (nuvdemo.clockWaitMs >= clockDeadlineMs) return resolve(Module.sound.clockMoved = false);
            setTimeout(look, 4);
        };
        look();
    });
}

async function start() {
    if (nuvdemo.state != 'loading' && nuvdemo.state != 'ready') return;
    const loading = nuvdemo.state == 'loading';
    startButton.disabled = true;
    nuvdemo.state = 'starting';
    startButton.textContent = 'Starting…';
    if (loading) showProgress(0);
    await Promise.all([audioClockMoving(), allLoaded]);
    if (nuvdemo.state != 'starting') return;
    say('The show is playing.');
    nuvdemo.state = 'playing';
    const began = nuvdemo.calledMs = performance.now();
    Module.callMain(seed === null ? [] : [seed]);
    nuvdemo.startMs = performance.now() - began;  // start-up: the ring map above all
    showStarts();
}

// The card stays over the opening until the music is first heard, so that the two come together:
// the show presents its opening as it starts the music, which is heard its output's latency later
// (and the page starts it a little ahead). Where the position does not move (music the browser
// cannot decode), the opening is shown after a second all the same.
const openingWaitsMs = 1000;
function showOpeningWhenHeard() {
    if (nuvdemo.openingShownMs || nuvdemo.state != 'playing') return;
    if (!(nuvdemo.position > 0) && performance.now() - nuvdemo.calledMs < openingWaitsMs) return;
    card.style.display = 'none';
    nuvdemo.openingShownMs = performance.now();
}

function ended() {
    closeButton.hidden = true;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    if (Module.sound && Module.sound.ctx) Module.sound.ctx.close().catch(() => {});
    stage.classList.remove('hide-cursor');
    if (nuvdemo.state == 'failed') return;
    nuvdemo.state = 'ended';
    hint.style.display = 'none';
    say('The show has ended.');
    showCard('The show has ended: watch again', () => location.reload());
    layout();
}

var Module = {
    musicSpeed: speed,
    // The program fetched and checked above, compiled here.
    instantiateWasm(imports, receive) {
        WebAssembly.instantiate(Module.wasmBytes, imports).then(
            result => receive(result.instance, result.module),
            () => fail('The show\'s program could not start in this browser.'));
        return {};
    },
    onRuntimeInitialized() { runtimeReady(); },
    onExit: ended,
    onAbort() {
        if (nuvdemo.state == 'playing') nuvdemo.state = 'aborted';
        fail('The show stopped: something went wrong in its program.');
    },
    print() {},
    printErr(text) { console.warn(text); },
    page: {
        displayOpened(width, height) {
            screenCanvas.width = width;
            screenCanvas.height = height;
            layout();
        },
        paint(rgba, width, height) {
            screenContext.putImageData(new ImageData(rgba, width, height), 0, 0);
            if (!nuvdemo.paints) nuvdemo.firstFrameMs = performance.now(), nuvdemo.bytesBeforeFirstFrame = bytesIn();
            if (scaleMode == 'sharp') viewContext.drawImage(screenCanvas, 0, 0, view.width, view.height);
            nuvdemo.paints++;
        },
        displayClosed() {},
        showCursor(on) { stage.classList.toggle('hide-cursor', !on); },
        report(acted, frame, passMs) {
            nuvdemo.acted = acted;
            nuvdemo.frame = frame;
            nuvdemo.passMs = passMs;
            if (acted == Module.scenes.sine_trail) nuvdemo.trailCalls++;
            if (acted == Module.scenes.rings) nuvdemo.ringPasses++, nuvdemo.ringPassMs += passMs;
            const clock = Module.sound ? Module.sound.clock || 'none' : 'none';
            nuvdemo.position = Module.sound ? Module.sound.position || 0 : 0;  // ms of music
            if (nuvdemo.position > 0 && !nuvdemo.playingMs) nuvdemo.playingMs = performance.now();
            showOpeningWhenHeard();
            if (clock == 'silent' && nuvdemo.clock == 'audio') nuvdemo.silentSpells++;
            nuvdemo.clock = clock;
        },
    },
};

window.addEventListener('unhandledrejection', event => {
    if (event.reason instanceof LoadFailure) fail(event.reason.message);
});
say('The show is loading.');
startButton.textContent = touchOnly ? 'Tap to start · loading 0 %' : 'Click to start · loading 0 %';
startButton.disabled = false;
startButton.onclick = start;
startButton.focus();
makeAudioContext();
load().catch(error => fail(error instanceof LoadFailure ? error.message : 'The show could not be loaded.'));
