// The web build in a headless browser (Chromium unless named), with a private PulseAudio:
// - start-up on three network profiles (none; 10 Mbit/s, 40 ms; 1.6 Mbit/s, 150 ms, a slow mobile
//   link), with the page's fast start and without it (&fast=0: every file raw and whole before
//   the start): bytes in when all that the start needs is in and by the first frame, the time
//   all that is in, the first frame and the music playing (from the page's first byte, the
//   button clicked as soon as the page offers it, which it does while loading; and with the
//   fast start once more, clicked after the card has been read for 2 s, the music playing from
//   the click), and when the later pictures are in against their cuts. Chromium's link is DevTools' network
//   emulation; Firefox's, which has none over WebDriver BiDi, is the test server's own pacing.
// - the rings' frame rate beside the native show's rings passes on SDL's dummy display, as
//   ratios from one run, and the download's size.
// Usage: node bench/web_bench.mjs <web build folder> <web_reference program> [chromium|firefox] [start|rings]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {engines, loadPuppeteer, openBrowser, poll, serveFolder, startPulse} from '../tests/web_browser.mjs';

const [buildDir, referenceProgram, engineName = 'chromium', part = 'all'] = process.argv.slice(2);
const site = path.join(buildDir, 'site');
const goalFps = 60;
const profiles = [
    {name: 'no throttling', link: null},
    {name: '10 Mbit/s, 40 ms', link: {bitsPerSecond: 10e6, latencyMs: 40}},
    {name: '1.6 Mbit/s, 150 ms', link: {bitsPerSecond: 1.6e6, latencyMs: 150}},
];
const cuts = {'data/nuv003.nuv': 54866, 'data/nuv004.nuv': 89207};  // ms of music

// What a visitor downloads, each file gzip-compressed as a web server would send it.
function downloadSize() {
    let raw = 0, compressed = 0;
    for (const name of ['index.html', 'page.js', 'nuvdemo.js', 'nuvdemo.wasm', ...fs.readdirSync(path.join(site, 'data'))
        .filter(name => !name.endsWith('.gz')).map(name => 'data/' + name)]) {
        const bytes = fs.readFileSync(path.join(site, name));
        raw += bytes.length;
        compressed += zlib.gzipSync(bytes, {level: 9}).length;
    }
    return {raw, compressed};
}

function nativeRingsRate() {
    const out = execFileSync(referenceProgram, [buildDir, '1', 'rings-rate', '600'],
        {env: {...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy', SDL12COMPAT_SYNC_TO_VBLANK: '0'}});
    return Number(out.toString());
}

const engine = engines.find(e => e.name == engineName);
const {puppeteer, why} = await loadPuppeteer();
if (!engine || !puppeteer || !['all', 'start', 'rings'].includes(part)) {
    console.log(!engine ? `no engine '${engineName}': ${engines.map(e => e.name).join(' or ')}` : puppeteer ? `no part '${part}'` : why);
    process.exit(2);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvdemo-web-bench-'));
const pulse = await startPulse(work);
// A fresh browser for every start-up, as a first visit: a second AudioContext in the same
// Firefox takes over a second and a half to start its clock once the first has closed.
const open = () => openBrowser(puppeteer, engine, {env: pulse.address ? {...process.env, PULSE_SERVER: pulse.address} : process.env});
let browser = await open();
const servers = [];
const serve = async options => { const s = await serveFolder(site, options); servers.push(s); return `http://127.0.0.1:${s.address().port}`; };

const read = () => browser.evaluate(`({state: nuvdemo.state, ready: nuvdemo.readyMs, first: nuvdemo.openingShownMs,
    bytes: nuvdemo.bytesBeforeFirstFrame, readyBytes: nuvdemo.bytesBeforeReady, playing: nuvdemo.playingMs, position: nuvdemo.position, arrived: nuvdemo.arrived,
    clockWait: nuvdemo.clockWaitMs, failure: nuvdemo.failure, fetched: nuvdemo.fetched, pieces: nuvdemo.pieces, now: performance.now()})`);

// The visitor clicks as soon as the page offers its button (it may be clicked while loading), or
// after reading the card for `readMs`.
async function startUp(origin, fast, link, readMs = 0) {
    await browser.close();
    browser = await open();
    cdp = null;
    const devtools = await throttle(link);
    await browser.page.goto(`${origin}/?seed=1&fast=${fast ? 1 : 0}`);
    const offered = await poll('the start button', () => browser.evaluate('window.nuvdemo && !document.getElementById("start").disabled && performance.now()'),
                               s => s, 300000);
    if (readMs) await poll('the visitor reading the card', () => browser.evaluate('performance.now()'), now => now >= offered + readMs, 300000);
    const clicked = await browser.evaluate('performance.now()');
    await browser.page.click('#start');
    const playing = await poll('the music playing', read, s => s.playing > 0 || s.state == 'failed', 300000);
    if (playing.state == 'failed') throw new Error('the page failed: ' + playing.failure);
    // The later pictures against their cuts: how long before the music reaches each they are in.
    const all = await poll('the later pictures', read, s => Object.keys(cuts).every(name => s.arrived[name]), 300000);
    const musicZero = playing.playing - playing.position;  // page ms at which the music was at 0, roughly
    const margins = Object.entries(cuts).map(([name, cut]) => ((musicZero + cut - all.arrived[name]) / 1000).toFixed(1));
    await browser.page.keyboard.press('Escape');
    if (process.env.WEB_BENCH_DETAIL) console.log(JSON.stringify({fetched: all.fetched, pieces: all.pieces.slice(0, 4), clockWait: all.clockWait}));
    return {...playing, margins, devtools, clicked};
}

let cdp = null;
async function throttle(link) {
    if (engine.name != 'chromium') return false;
    if (!cdp) {
        cdp = await browser.page.createCDPSession();
        await cdp.send('Network.enable');
        await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
    }
    await cdp.send('Network.emulateNetworkConditions', link ?
        {offline: false, latency: link.latencyMs, downloadThroughput: link.bitsPerSecond / 8, uploadThroughput: link.bitsPerSecond / 8} :
        {offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
    return true;
}

try {
    console.log(`browser                          ${browser.version}${pulse.address ? ', PulseAudio null sink' : ' (no PulseAudio: ' + pulse.why + ')'}`);
    if (part != 'rings') {
        const plain = await serve({});
        console.log('start-up, seconds from the first byte    bytes in when  by the first   all    first   music    after the   later pictures in,');
        console.log('                                          all is in          frame     in     frame   playing  click       s before their cuts');
        for (const profile of profiles) {
            const origin = engine.name == 'chromium' || !profile.link ? plain : await serve({link: profile.link});
            for (const [fast, readMs] of [[true, 0], [false, 0], [true, 2000]]) {
                const r = await startUp(origin, fast, profile.link, readMs);
                const label = `${profile.name}${profile.link ? r.devtools ? ' (DevTools)' : ' (server)' : ''}, ` +
                              `${fast ? 'fast start' : 'without'}${readMs ? `, card read ${readMs / 1000} s` : ''}`;
                console.log(`${label.padEnd(42)}${String(r.readyBytes).padStart(9)}  ${String(r.bytes).padStart(12)}  ${(r.ready / 1000).toFixed(2).padStart(6)} ` +
                            `${(r.first / 1000).toFixed(2).padStart(6)} ${(r.playing / 1000).toFixed(2).padStart(7)}  ` +
                            `${((r.playing - r.clicked) / 1000).toFixed(2).padStart(6)}      ${r.margins.join(', ')}`);
            }
        }
        await browser.close();
        browser = await open();
    }
    if (part != 'start') {
        await browser.page.goto(`${await serve({})}/?seed=1&speed=4`);
        await poll('the start card', () => browser.evaluate('window.nuvdemo && nuvdemo.state'), s => s == 'ready');
        await browser.page.click('#start');
        const rings = () => browser.evaluate('({acted: nuvdemo.acted, frame: nuvdemo.frame, passes: nuvdemo.ringPasses, passMs: nuvdemo.ringPassMs, now: performance.now(), startMs: nuvdemo.startMs})');
        const first = await poll('the rings', rings, s => s.acted == 8 && s.passes >= 30);
        const last = await poll('five seconds of rings', rings, s => s.acted != 8 || s.now - first.now >= 5000);
        const webFps = (last.frame - first.frame) / ((last.now - first.now) / 1000);
        const webPassMs = (last.passMs - first.passMs) / (last.passes - first.passes);
        const nativeRate = nativeRingsRate();
        const size = downloadSize();
        console.log(`web start-up (ring map and all)  ${first.startMs.toFixed(0)} ms`);
        console.log(`web rings frame rate             ${webFps.toFixed(1)} fps (goal >= ${goalFps}; a pass per animation frame)`);
        console.log(`web rings pass alone             ${webPassMs.toFixed(2)} ms (${(1000 / webPassMs).toFixed(0)} passes/s if unpaced)`);
        console.log(`native rings passes, dummy       ${nativeRate.toFixed(1)} passes/s`);
        console.log(`ratio web fps / native rate      ${(webFps / nativeRate).toFixed(2)}`);
        console.log(`ratio web pass / native pass     ${((1000 / webPassMs) / nativeRate).toFixed(2)} (speed of the same work)`);
        console.log(`site's files, raw                ${(size.raw / 1e6).toFixed(2)} MB, ${(size.compressed / 1e6).toFixed(2)} MB gzip-compressed`);
    }
} finally {
    await browser.close();
    for (const s of servers) s.close();
    if (pulse.stop) pulse.stop();
    fs.rmSync(work, {recursive: true, force: true});
}
