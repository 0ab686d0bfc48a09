// The page's cuts against the music as heard, from outside the page: a private PulseAudio's null
// sink is recorded through its monitor while the whole show plays in a headless browser, and each
// cut's frame (the time the page hands it to the compositor: the end of the animation frame that
// paints it) is held against the time the sink plays the music at the cut. Both clocks are the
// machine's wall clock: the page's performance.timeOrigin + now(), and for the recording, the
// times its chunks come in while the music plays, their lower envelope fitted by ten-second
// windows to a line (the sink's clock strays from the machine's by tens of parts per million).
// That envelope still holds the monitor's own delay, so the heard times may be late by a few ms.
// The music's first sample is found in the recording by its sound, the recording's left channel
// against the music's (a mono downmix of a music that fades in crosses a level later than its
// left channel does: 50 ms here). With and without the fast start (&fast=0).
// With a nuvcapture, the effects' motion too: each trail frame the page hands over (rows 150, 300
// and 450, every eighth pixel, as the native sync_check reads the screen) found among the frames
// of a 60 fps lossless master, and the rings' frames counted, against the music heard. And the
// opening shown (the card taken off it) against the music's first sample heard.
// Usage: node bench/web_sync.mjs <web build folder> [chromium|firefox] [nuvcapture]
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {engines, loadPuppeteer, openBrowser, poll, serveFolder, startPulse} from '../tests/web_browser.mjs';

const [buildDir, engineName = 'chromium', nuvcapture] = process.argv.slice(2);
const engine = engines.find(e => e.name == engineName);
const {puppeteer, why} = await loadPuppeteer();
if (!engine || !puppeteer || !buildDir) {
    console.log(!engine ? `no engine '${engineName}'` : why || 'usage: web_sync.mjs <web build folder> [chromium|firefox]');
    process.exit(2);
}
const rate = 44100;
// The cuts: the timeline's thresholds (ms of music), and the scene whose frame shows it: a
// picture's first pass, or for the trail and the rings the pass before their first, which
// clears the screen.
const cuts = [{name: 'first picture', at: 6803, scene: 1, clears: false}, {name: 'sine trail', at: 20503, scene: 4, clears: true},
              {name: 'second picture', at: 54866, scene: 5, clears: false}, {name: 'rings', at: 61739, scene: 8, clears: true},
              {name: 'end picture', at: 89207, scene: 9, clears: false}];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvdemo-web-sync-'));
const pulse = await startPulse(work);
if (!pulse.address) {
    console.log(pulse.why);
    process.exit(2);
}
const server = await serveFolder(path.join(buildDir, 'site'));
const masterFps = 60, sampleRows = [150, 300, 450];

// A frame's sample as the 16-bit screen holds it, from 8-bit red, green and blue.
const to565 = (r, g, b) => (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;

// The master's frames through the end picture's cut (its first 92 s), each one's sample: the rows cut out by
// FFmpeg's own filters, read as RGB.
function sampleMaster() {
    const master = path.join(work, 'master.mkv');
    const made = spawnSync(nuvcapture, ['--lossless', '--fps', String(masterFps), '--seconds', '92', '--seed', '1',
                                        '--data', path.join(buildDir, 'data'), '-o', master], {stdio: 'ignore'});
    if (made.status != 0) return null;
    const rows = sampleRows.map((y, i) => `[s${i}]crop=800:1:0:${y}[r${i}]`).join(';');
    const filter = `[0:v]split=3[s0][s1][s2];${rows};[r0][r1][r2]vstack=3`;
    const decoded = spawnSync('ffmpeg', ['-v', 'error', '-i', master, '-filter_complex', filter, '-f', 'rawvideo',
                                         '-pix_fmt', 'rgb24', '-'], {maxBuffer: 1 << 30});
    fs.rmSync(master, {force: true});
    if (decoded.status != 0) return null;
    const frameBytes = 800 * 3 * 3, samples = [];
    for (let at = 0; at + frameBytes <= decoded.stdout.length; at += frameBytes) {
        const sample = [];
        for (let row = 0; row < 3; row++)
            for (let x = 0; x < 800; x += 8) {
                const i = at + (row * 800 + x) * 3;
                sample.push(to565(decoded.stdout[i], decoded.stdout[i + 1], decoded.stdout[i + 2]));
            }
        samples.push(sample.join(','));
    }
    return samples;
}
const origin = `http://127.0.0.1:${server.address().port}`;

// Wall-clock ms at which the recording's frame i was played: the chunks' lower envelope, from a
// second after the music's start on (before it the sink stands idle and the monitor sends little).
function recordingClock(allChunks, from) {
    const chunks = allChunks.filter(chunk => chunk.frames >= from + rate);
    const points = [];
    for (let from = 0; from < chunks.length;) {
        const windowEnd = chunks[from].frames + 10 * rate;
        let best = Infinity, at = from;
        for (; at < chunks.length && chunks[at].frames < windowEnd; at++)
            best = Math.min(best, chunks[at].ms - chunks[at].frames * 1000 / rate);
        points.push({x: (chunks[from].frames + Math.min(windowEnd, chunks[at - 1].frames)) / 2, y: best});
        from = at;
    }
    const n = points.length, mx = points.reduce((s, p) => s + p.x, 0) / n, my = points.reduce((s, p) => s + p.y, 0) / n;
    const slope = n > 1 ? points.reduce((s, p) => s + (p.x - mx) * (p.y - my), 0) / (points.reduce((s, p) => s + (p.x - mx) ** 2, 0) || 1) : 0;
    return frame => my + slope * (frame - mx) + frame * 1000 / rate;
}

// Where the music's first sample is in the recording (its left channel), in frames: the first
// loud sample of each, then the offset within a few ms that makes half a second of the two
// agree best, as the sink plays the music sample for sample.
function musicStart(heard, music) {
    const loud = samples => samples.findIndex(v => Math.abs(v) > 200);
    const h0 = loud(heard), m0 = loud(music);
    let best = h0 - m0, bestDifference = Infinity;
    for (let start = h0 - m0 - 441; start <= h0 - m0 + 441; start++) {
        let difference = 0;
        for (let k = m0; k < m0 + rate / 2 && k < music.length && start + k < heard.length; k++)
            difference += Math.abs(heard[start + k] - music[k]);
        if (difference < bestDifference) bestDifference = difference, best = start;
    }
    return best;
}

// A least-squares line's slope.
function slope(xs, ys) {
    const n = xs.length, mx = xs.reduce((a, b) => a + b, 0) / n, my = ys.reduce((a, b) => a + b, 0) / n;
    let sxy = 0, sxx = 0;
    for (let i = 0; i < n; i++) sxy += (xs[i] - mx) * (ys[i] - my), sxx += (xs[i] - mx) ** 2;
    return sxx ? sxy / sxx : 0;
}

// The trail's frames handed over, found in the master (where its sample is the master's one frame
// of that look), and the rings' frames, a second of music heard; each trail frame's offset from
// the master's moment for it.
function motion(paints, heardMs) {
    const lines = [];
    const rings = paints.filter(([acted]) => acted == 8).map(([, at]) => heardMs(at) / 1000);
    if (masterFrame) {
        const trail = paints.filter(([acted]) => acted == 4);
        const found = trail.filter(([, , sample]) => masterFrame.has(sample))
            .map(([, at, sample]) => ({heard: heardMs(at), frame: masterFrame.get(sample)}));
        const looked = trail.length;
        if (found.length > 1) {
            const offsets = found.map(f => f.heard - f.frame * 1000 / masterFps), sorted = [...offsets].sort((a, b) => a - b);
            const within = offsets.filter(o => Math.abs(o) <= 1000 / masterFps).length;
            lines.push(`trail, master: ${found.length} of ${looked} frames found, ` +
                       `${slope(found.map(f => f.heard / 1000), found.map(f => f.frame)).toFixed(2)} master frames a second ` +
                       `of music heard (the master: ${masterFps})`);
            lines.push(`trail, offset: seen ${offsets[0].toFixed(1)} ms after the master has it at the first, ` +
                       `${offsets[offsets.length - 1].toFixed(1)} at the last, median ${sorted[sorted.length >> 1].toFixed(1)}; ` +
                       `${within} of ${offsets.length} within a frame`);
        } else {
            lines.push(`trail, master: no frame handed over is one of the master's (${looked} looked for)`);
        }
    }
    if (rings.length > 1)
        lines.push(`rings: ${slope(rings, rings.map((_, i) => i)).toFixed(2)} frames a second of music heard`);
    return lines;
}

// A cut's frame as the page shows it, held against the master's first frame that looks the same
// (from a second before the cut on: the scene before it looks otherwise): the music heard as the
// page hands it over less the master's moment for it, ms.
function cutAgainstMaster(cut, shown, heardMs) {
    if (!masterSamples || !shown) return NaN;
    for (let i = Math.max(0, Math.floor((cut.at - 1000) * masterFps / 1000)); i < masterSamples.length; i++)
        if (masterSamples[i] == shown[2]) return heardMs(shown[1]) - i * 1000 / masterFps;
    return NaN;
}

async function run(fast) {
    const recorder = spawn('parec', ['-d', 'show.monitor', '--raw', '--format=s16le', `--rate=${rate}`, '--channels=2', '--latency-msec=5'],
                           {env: {...process.env, PULSE_SERVER: pulse.address}, stdio: ['ignore', 'pipe', 'ignore']});
    const chunks = [], parts = [];
    let frames = 0;
    recorder.stdout.on('data', chunk => {
        parts.push(chunk);
        frames += chunk.length / 4;
        chunks.push({frames, ms: performance.timeOrigin + performance.now()});
    });
    const browser = await openBrowser(puppeteer, engine, {env: {...process.env, PULSE_SERVER: pulse.address}});
    try {
        await poll('the recording to begin', () => chunks.length > 0, s => s, 30000);
        await browser.page.evaluateOnNewDocument(`window.paintsSeen = [];
            window.addEventListener('load', () => {
                const paint = Module.page.paint, report = Module.page.report;
                let painted = false;
                let sample = '';
                Module.page.paint = function (rgba) {
                    paint.apply(this, arguments);
                    painted = true;
                    const values = [];
                    for (const y of ${JSON.stringify(sampleRows)})
                        for (let x = 0; x < 800; x += 8) {
                            const i = (y * 800 + x) * 4;
                            values.push((rgba[i] >> 3) << 11 | (rgba[i + 1] >> 2) << 5 | rgba[i + 2] >> 3);
                        }
                    sample = values.join(',');
                };
                Module.page.report = function (acted) {
                    report.apply(this, arguments);
                    if (painted) paintsSeen.push([acted, performance.timeOrigin + performance.now(), sample]);
                    painted = false;
                };
            });`);
        await browser.page.goto(`${origin}/?seed=1&fast=${fast ? 1 : 0}`);
        await poll('the start card', () => browser.evaluate('window.nuvdemo && nuvdemo.state'), s => s == 'ready', 120000);
        await browser.page.click('#start');
        await poll('the end picture, and two seconds more', () => browser.evaluate('nuvdemo.position'), p => p >= 91500, 300000);
        const paints = await browser.evaluate('paintsSeen');
        const openingShown = await browser.evaluate('performance.timeOrigin + nuvdemo.openingShownMs');
        const music = await browser.evaluate(`(async () => {
            const whole = await new OfflineAudioContext(1, 1, 44100).decodeAudioData(Module.FS.readFile('/data/nuv000.nuv').buffer);
            return Array.from(whole.getChannelData(0).subarray(0, 2 * 44100), v => Math.round(v * 32767));
        })()`);
        recorder.kill('SIGTERM');
        const bytes = Buffer.concat(parts);
        const heard = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 2 << 1).filter((_, i) => i % 2 == 0);
        const start = musicStart(heard, music), clock = recordingClock(chunks, start);
        const shownAt = cuts.map(cut => {
            const first = paints.findIndex(([acted]) => acted == cut.scene);
            return paints[cut.clears ? first - 1 : first];
        });
        const errors = cuts.map((cut, i) => shownAt[i] ? shownAt[i][1] - clock(start + cut.at * rate / 1000) : NaN);
        // The music heard at a wall-clock ms: the recording's clock, inverted (it is a line).
        const zero = clock(start), perMs = (clock(start + rate) - zero) / 1000;
        const heardMs = at => (at - zero) / perMs;
        return {errors, againstMaster: cuts.map((cut, i) => cutAgainstMaster(cut, shownAt[i], heardMs)),
                opening: openingShown - zero, motion: motion(paints, heardMs)};
    } finally {
        recorder.kill('SIGTERM');
        await browser.close();
    }
}

// The master's samples, and each trail look the master has once, by its frame.
let masterSamples = null, masterFrame = null;
if (nuvcapture) {
    masterSamples = sampleMaster();
    if (masterSamples) {
        const times = new Map();
        for (const s of masterSamples) times.set(s, (times.get(s) || 0) + 1);
        masterFrame = new Map();
        masterSamples.forEach((s, i) => { if (times.get(s) == 1) masterFrame.set(s, i); });
    } else {
        console.log('no master: nuvcapture or ffmpeg failed');
    }
}

try {
    console.log(`${engine.name}: each cut's frame against the music at the cut as heard, ms (+: the frame later); ` +
                `"vs master": against the master's frame of the cut`);
    console.log(`${''.padEnd(12)}${cuts.map(c => c.name.padStart(16)).join('')}     median    worst`);
    for (const fast of [true, false]) {
        const {errors, againstMaster, opening, motion} = await run(fast);
        const row = (label, values) => {
            const sorted = values.map(Math.abs).sort((a, b) => a - b);
            console.log(`${label.padEnd(12)}${values.map(e => e.toFixed(1).padStart(16)).join('')}` +
                        `${sorted[2].toFixed(1).padStart(11)}${sorted[4].toFixed(1).padStart(9)}`);
        };
        row(fast ? 'fast start' : 'without', errors);
        if (masterSamples) row('  vs master', againstMaster);
        console.log(`${''.padEnd(12)}the opening shown ${opening.toFixed(1)} ms after the music's first sample is heard`);
        for (const line of motion) console.log(`${''.padEnd(12)}${line}`);
    }
} finally {
    server.close();
    pulse.stop();
    fs.rmSync(work, {recursive: true, force: true});
}
