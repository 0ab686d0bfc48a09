// Headless browsers for the web build's tests and benchmark: a static server for the site on
// 127.0.0.1, and Chromium or Firefox ESR in a fresh profile, driven by puppeteer-core (over the
// DevTools protocol or WebDriver BiDi). Everything started here is stopped by close().
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.gz': 'application/gzip',
               '.png': 'image/png', '.ico': 'image/vnd.microsoft.icon'};

// The engines the page is tested in. Chromium as root has no sandbox; neither engine may phone
// home or update itself while a test runs.
export const engines = [
    {name: 'chromium', browser: 'chrome', executable: '/usr/bin/chromium',
     args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync']},
    {name: 'firefox', browser: 'firefox', executable: '/usr/bin/firefox-esr', args: []},
];

// Serves the files of one folder, nothing outside it, on a free port of 127.0.0.1. `fault(name)`
// may answer a request (its path without the leading slash) badly, as a broken server or link
// would: {status} alone, {html: content type} a web page in the file's place, {body(bytes)}
// other bytes, {reset} or {stall} after half the body, {encoding} a Content-Encoding header. `requests` lists every path asked for.
// `link` ({bitsPerSecond, latencyMs}) shapes every answer as a slow link would: each one waits
// the latency, and all bodies share the link's rate.
export function serveFolder(folder, {fault = () => null, link = null} = {}) {
    const root = path.resolve(folder);
    const requests = [];
    // The link's answers in turn, a segment each, every few ms as much as its rate allows.
    const sending = [];
    let timer = null, credit = 0, last = 0;
    const tick = () => {
        const now = Date.now();
        credit = Math.min(credit + (now - last) * link.bitsPerSecond / 8000, 65536);
        last = now;
        while (sending.length && credit >= 1460) {
            const answer = sending.shift();
            const part = answer.bytes.subarray(answer.at, answer.at + 1460);
            answer.at += part.length;
            credit -= part.length;
            if (answer.at >= answer.bytes.length) answer.response.end(part);
            else answer.response.write(part), sending.push(answer);
        }
        if (!sending.length) clearInterval(timer), timer = null;
    };
    const paced = (response, bytes) => {
        if (!bytes.length) return response.end();
        sending.push({response, bytes, at: 0});
        response.on('close', () => { const i = sending.findIndex(a => a.response == response); if (i >= 0) sending.splice(i, 1); });
        if (!timer) last = Date.now(), timer = setInterval(tick, 5);
    };
    const server = http.createServer((request, response) => {
        if (link) setTimeout(() => answer(request, response), link.latencyMs);
        else answer(request, response);
    });
    const answer = (request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
        requests.push(name);
        const file = path.resolve(root, '.' + (name.endsWith('/') ? name + 'index.html' : name));
        const trouble = fault(name.slice(1)) || {};
        if (trouble.status) {
            response.writeHead(trouble.status, {'Content-Type': 'text/plain'}).end(`error ${trouble.status}`);
            return;
        }
        if (trouble.html) {
            response.writeHead(200, {'Content-Type': trouble.html}).end('<!DOCTYPE html>\n<html><title>Not found</title><p>No such page</html>');
            return;
        }
        if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        const type = types[path.extname(file)] || 'application/octet-stream';
        let bytes = fs.readFileSync(file);
        if (trouble.body) bytes = trouble.body(bytes);
        response.writeHead(200, {'Content-Type': type, 'Content-Length': bytes.length,
                                 ...(trouble.encoding ? {'Content-Encoding': trouble.encoding} : {})});
        if (trouble.reset || trouble.stall) {
            response.write(bytes.subarray(0, bytes.length >> 1));
            if (trouble.reset) setTimeout(() => request.socket.destroy(), 100);
            return;  // a stalled answer stays open until the server closes
        }
        if (request.method == 'HEAD') response.end();
        else if (link) paced(response, bytes);
        else response.end(bytes);
    };
    server.requests = requests;
    const close = server.close.bind(server);
    server.close = () => { close(); server.closeAllConnections(); clearInterval(timer); };
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}
// A value for a message: long strings (a canvas's pixels) shortened.
const brief = value => JSON.stringify(value, (key, v) => typeof v == 'string' && v.length > 200 ? `<${v.length} characters>` : v);

// Polls check() until it gives a value accepted by done(); fails naming what was awaited and
// the last value seen. No verdict rests on a fixed wait. A page that navigates (a reload on "Try
// again") has no context to ask until the new one is up: a state waited through, not a verdict.
const navigating = /Execution context was destroyed|Cannot find context|navigat|Inspected target/i;

export async function poll(what, check, done, timeoutMs = 120000) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
        let answered = true;
        try {
            last = await check();
        } catch (error) {
            if (!navigating.test(error.message)) throw error;
            answered = false;
            last = `the page navigating (${error.message})`;
        }
        if (answered && done(last)) return last;
        if (Date.now() > deadline)
            throw new Error(`timed out waiting for ${what}; last seen: ${brief(last)}`);
        await new Promise(resolve => setTimeout(resolve, 50));
    }
}

// puppeteer-core from the project's node_modules (scripts/install-npm.sh), or null with why not.
export async function loadPuppeteer() {
    try {
        return {puppeteer: (await import('puppeteer-core')).default};
    } catch (error) {
        return {why: `puppeteer-core is not installed (${error.code || error.message}); scripts/install-npm.sh installs it`};
    }
}

// One engine, headless, with one page; `env` is the browser's environment (an audio server's
// address, say). The page's console and uncaught errors are kept for a failure's message.
export async function openBrowser(puppeteer, engine, {width = 800, height = 600, env = process.env} = {}) {
    const browser = await puppeteer.launch({
        browser: engine.browser, executablePath: engine.executable, headless: true, env,
        args: [...engine.args, `--window-size=${width},${height}`], ignoreDefaultArgs: ['--mute-audio'],  // the sink hears it
        defaultViewport: {width, height}, protocolTimeout: 120000,
    });
    try {
        const page = (await browser.pages())[0] || await browser.newPage();
        const consoleLines = [], consoleErrors = [];
        page.on('console', message => {
            consoleLines.push(message.text());
            if (message.type() == 'error') consoleErrors.push(message.text());
        });
        page.on('pageerror', error => {
            consoleLines.push('exception: ' + error.message);
            consoleErrors.push('exception: ' + error.message);
        });
        return {
            page,
            consoleLines,
            consoleErrors,
            version: await browser.version(),
            evaluate: expression => page.evaluate(expression),
            close: () => browser.close().catch(() => browser.process()?.kill('SIGKILL')),
        };
    } catch (error) {
        await browser.close().catch(() => {});
        throw error;
    }
}

// A private PulseAudio server with a null sink, its socket in `dir`; {why} when it did not start.
export async function startPulse(dir) {
    const socket = path.join(dir, 'native');
    const env = {...process.env, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir, PULSE_STATE_PATH: dir, HOME: dir};
    delete env.PULSE_SERVER;
    const server = spawn('pulseaudio', ['-n', '--system=no', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
        '--log-target=stderr', '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
        '-L', 'module-null-sink sink_name=show rate=44100 format=s16le channels=2'], {env, stdio: ['ignore', 'ignore', 'pipe']});
    let log = '', ended = false;
    server.stderr.on('data', chunk => { log = (log + chunk).slice(-2000); });
    server.on('error', error => { log += error.message; ended = true; });
    server.on('exit', () => { ended = true; });
    const answers = () => new Promise(resolve => {
        const probe = net.connect(socket, () => { probe.destroy(); resolve(true); });
        probe.on('error', () => resolve(false));
    });
    const ready = await poll('PulseAudio to answer on its socket', async () => ended ? 'ended' : await answers(),
                             s => s === true || s == 'ended', 60000);
    if (ready == 'ended') return {why: 'PulseAudio did not start (scripts/install-deps.sh tests installs it): ' + log.trim()};
    return {address: 'unix:' + socket, stop: () => { if (!ended) server.kill('SIGKILL'); }};
}
