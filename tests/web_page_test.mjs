// The web build in real headless Chromium: the page loads, starts on a click, shows the
// opening picture pixel for pixel as the native show draws it, draws trail and rings frames
// equal to the native show's at the same seed and count, and ends on Escape; with no audio at
// all it runs on the silent clock.
// Usage: node web_page_test.mjs <web build folder> <web_reference program> [thorough]
// Exits 77 (skipped) when there is no web build. "thorough" plays the music at its own speed
// and compares ten trail frames and ten rings frames (the whole show: about two minutes).
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {openBrowser, poll, serveFolder} from './web_cdp.mjs';

const [buildDir, referenceProgram, mode] = process.argv.slice(2);
const thorough = mode == 'thorough';
const site = path.join(buildDir, 'site');
if (!fs.existsSync(path.join(site, 'index.html'))) {
    console.log(`SKIPPED: no web build in ${site}; scripts/build-web.sh makes it`);
    process.exit(77);
}

const seed = 4242;
const scene = {opening: 0, sine_trail: 4, rings: 8};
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

async function startShow(browser, query) {
    await browser.call('Page.navigate', {url: `${origin}/?${query}`});
    await poll('the page to load and offer its start card', () => browser.evaluate('window.nuvdemo && nuvdemo.state'),
               state => state == 'ready');
    await browser.click('#start');
    await poll('the show to start and paint', () => browser.evaluate('({state: nuvdemo.state, paints: nuvdemo.paints})'),
               s => s.state == 'playing' && s.paints > 0);
}

async function endWithEscape(browser) {
    await browser.key('Escape', 27);
    await poll('Escape to end the show', () => browser.evaluate('nuvdemo.state'), state => state == 'ended');
    console.log('ok: Escape ended the show');
}

const server = await serveFolder(site);
const origin = `http://127.0.0.1:${server.address().port}`;
let browser;
let failed = false;
try {
    browser = await openBrowser();

    // At a quarter of the music's speed the opening picture stands for 27 s.
    await startShow(browser, `seed=${seed}&speed=0.25`);
    const opening = await browser.evaluate(grabScript);
    if (opening.acted != scene.opening) throw new Error(`the opening had passed before the canvas was read (scene ${opening.acted})`);
    expectSame('the opening picture on the canvas', opening, nativeScreen('opening'));
    await endWithEscape(browser);

    // The music eight times faster: the trail and then the rings within seconds.
    await startShow(browser, `seed=${seed}&speed=${thorough ? 1 : 8}`);
    const trails = await grabFrames(browser, 'sine-trail', scene.sine_trail, 'trailCalls', thorough ? 10 : 2);
    const rings = await grabFrames(browser, 'rings', scene.rings, 'frame', thorough ? 10 : 3);
    for (const trail of trails)
        expectSame(`sine-trail frame after ${trail.trailCalls} calls`, trail, nativeScreen('trail', trail.trailCalls));
    for (const frame of rings)
        expectSame(`rings frame at frame_count ${frame.frame - 1}`, frame, nativeScreen('rings', frame.frame - 1));
    await endWithEscape(browser);

    // A browser without any AudioContext: the silent clock still carries the show on.
    await browser.call('Page.addScriptToEvaluateOnNewDocument',
                       {source: 'delete window.AudioContext; delete window.webkitAudioContext;'});
    await startShow(browser, `seed=${seed}&speed=16`);
    const silent = await poll('the silent clock to move the show past its opening',
                              () => browser.evaluate('({acted: nuvdemo.acted, audio: typeof AudioContext, context: !!Module.sound.ctx})'),
                              s => s.acted > scene.opening);
    if (silent.audio != 'undefined' || silent.context) throw new Error('the page still had audio: ' + JSON.stringify(silent));
    console.log('ok: without audio the silent clock moved the show on');
    await endWithEscape(browser);
} catch (error) {
    failed = true;
    console.log('FAILED: ' + error.message);
    if (browser) console.log('page console:\n' + browser.consoleLines.slice(-20).join('\n'));
} finally {
    if (browser) browser.close();
    server.close();
    fs.rmSync(work, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
