// The page around the show: a card to click (browsers start sound only after a gesture), the
// canvas scaled to the window with 4:3 kept, keys to the show, full screen on F or a double
// click. window.nuvdemo tells the show's state to anyone watching (the tests do).
'use strict';

const nuvdemo = window.nuvdemo = {state: 'loading', acted: -1, frame: 0, passMs: 0, paints: 0, trailCalls: 0, startMs: 0,
                                   ringPasses: 0, ringPassMs: 0, clock: 'none', silentSpells: 0,
                                   position: 0};
const screenCanvas = document.getElementById('screen');
const screenContext = screenCanvas.getContext('2d');
const view = document.getElementById('view');
const viewContext = view.getContext('2d');
const stage = document.getElementById('stage');
const card = document.getElementById('card');
const startButton = document.getElementById('start');
const hint = document.getElementById('hint');

// The address may carry a seed (0 to 4294967295, as nuvcapture takes) and a music speed, for
// tests: ?seed=7&speed=8. Another seed is ignored, and the show seeds from the time.
const address = new URLSearchParams(location.search);
const seedText = address.get('seed') || '';
const seed = /^[0-9]+$/.test(seedText) && Number(seedText) <= 4294967295 ? seedText : null;
const speed = Math.min(16, Math.max(0.25, Number(address.get('speed')) || 1));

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
addEventListener('keydown', event => onKey(event, true));
addEventListener('keyup', event => onKey(event, false));
stage.addEventListener('dblclick', toggleFullScreen);

// Closing the tab: the show's close request, and the music stops at once.
addEventListener('pagehide', () => {
    if (nuvdemo.state == 'playing') Module._web_quit_event();
    if (Module.sound && Module.sound.ctx) Module.sound.ctx.close().catch(() => {});
});

// On the end card the button stands on the picture's last line (rows 530 to 565 of 600: the end
// picture's "press Escape", stale once the show has ended), clear of the credits above it.
function placeEndButton(fit) {
    const bottom = (innerHeight + 600 * fit) / 2;
    startButton.classList.add('again');
    startButton.style.top = Math.max(0, bottom - 52 * fit - startButton.offsetHeight / 2) + 'px';
}

function showCard(text, action) {
    startButton.textContent = text;
    startButton.disabled = false;
    startButton.onclick = action;
    card.style.display = 'flex';
}

function start() {
    card.style.display = 'none';
    nuvdemo.state = 'playing';
    const began = performance.now();
    Module.callMain(seed === null ? [] : [seed]);  // within the click, so sound may start
    nuvdemo.startMs = performance.now() - began;  // start-up: the ring map above all
}

function ended() {
    nuvdemo.state = 'ended';
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    if (Module.sound && Module.sound.ctx) Module.sound.ctx.close().catch(() => {});
    stage.classList.remove('hide-cursor');
    hint.style.display = 'none';
    showCard('The show has ended: watch again', () => location.reload());
    layout();
}

var Module = {
    musicSpeed: speed,
    onRuntimeInitialized() {
        nuvdemo.state = 'ready';
        showCard('Click to start', start);
    },
    onExit: ended,
    onAbort(what) {
        nuvdemo.state = 'failed';
        showCard('The show could not run: ' + what, () => location.reload());
    },
    page: {
        displayOpened(width, height) {
            screenCanvas.width = width;
            screenCanvas.height = height;
            layout();
        },
        paint(rgba, width, height) {
            screenContext.putImageData(new ImageData(rgba, width, height), 0, 0);
            if (scaleMode == 'sharp') viewContext.drawImage(screenCanvas, 0, 0, view.width, view.height);
            nuvdemo.paints++;
        },
        displayClosed() {},
        showCursor(on) { stage.classList.toggle('hide-cursor', !on); },
        report(acted, frame, passMs) {
            nuvdemo.acted = acted;
            nuvdemo.frame = frame;
            nuvdemo.passMs = passMs;
            if (acted == 4) nuvdemo.trailCalls++;  // passes of the sine trail's scene
            if (acted == 8) nuvdemo.ringPasses++, nuvdemo.ringPassMs += passMs;
            const clock = Module.sound ? Module.sound.clock : 'none';
            nuvdemo.position = Module.sound ? Module.sound.position || 0 : 0;  // ms of music
            if (clock == 'silent' && nuvdemo.clock == 'audio') nuvdemo.silentSpells++;
            nuvdemo.clock = clock;
        },
    },
};
