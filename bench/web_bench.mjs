// The web build's speed in the rings, in a headless browser (Chromium unless named), beside the
// native show's rings passes on SDL's dummy display, as ratios from one run; and the download's
// size compressed.
// Usage: node bench/web_bench.mjs <web build folder> <web_reference program> [chromium|firefox]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {engines, loadPuppeteer, openBrowser, poll, serveFolder} from '../tests/web_browser.mjs';

const [buildDir, referenceProgram, engineName = 'chromium'] = process.argv.slice(2);
const site = path.join(buildDir, 'site');
const goalFps = 60;

// What a visitor downloads, each file gzip-compressed as a web server would send it.
function downloadSize() {
    let raw = 0, compressed = 0;
    for (const name of ['index.html', 'page.js', 'nuvdemo.js', 'nuvdemo.wasm', 'nuvdemo.data']) {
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
if (!engine || !puppeteer) {
    console.log(engine ? why : `no engine '${engineName}': ${engines.map(e => e.name).join(' or ')}`);
    process.exit(2);
}
const server = await serveFolder(site);
const browser = await openBrowser(puppeteer, engine);
try {
    console.log(`browser                          ${browser.version}`);
    await browser.page.goto(`http://127.0.0.1:${server.address().port}/?seed=1&speed=4`);
    await poll('the start card', () => browser.evaluate('window.nuvdemo && nuvdemo.state'), s => s == 'ready');
    await browser.page.click('#start');
    const read = () => browser.evaluate('({acted: nuvdemo.acted, frame: nuvdemo.frame, passes: nuvdemo.ringPasses, passMs: nuvdemo.ringPassMs, now: performance.now(), startMs: nuvdemo.startMs})');
    const first = await poll('the rings', read, s => s.acted == 8 && s.passes >= 30);
    const last = await poll('five seconds of rings', read, s => s.acted != 8 || s.now - first.now >= 5000);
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
    console.log(`download                         ${(size.raw / 1e6).toFixed(2)} MB, ${(size.compressed / 1e6).toFixed(2)} MB gzip-compressed`);
} finally {
    await browser.close();
    server.close();
}
