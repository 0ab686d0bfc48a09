// Headless browsers for the web build's tests and benchmark: a static server for the site on
// 127.0.0.1, and Chromium or Firefox ESR in a fresh profile, driven by puppeteer-core (over the
// DevTools protocol or WebDriver BiDi). Everything started here is stopped by close().
import fs from 'node:fs';
import http from 'node:http';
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
// other bytes, {reset} or {stall} after half the body. `requests` lists every path asked for.
export function serveFolder(folder, {fault = () => null} = {}) {
    const root = path.resolve(folder);
    const requests = [];
    const server = http.createServer((request, response) => {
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
        response.writeHead(200, {'Content-Type': type, 'Content-Length': bytes.length});
        if (trouble.reset || trouble.stall) {
            response.write(bytes.subarray(0, bytes.length >> 1));
            if (trouble.reset) setTimeout(() => request.socket.destroy(), 100);
            return;  // a stalled answer stays open until the server closes
        }
        response.end(request.method == 'HEAD' ? undefined : bytes);
    });
    server.requests = requests;
    const close = server.close.bind(server);
    server.close = () => { close(); server.closeAllConnections(); };
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}
// A value for a message: long strings (a canvas's pixels) shortened.
const brief = value => JSON.stringify(value, (key, v) => typeof v == 'string' && v.length > 200 ? `<${v.length} characters>` : v);

// Polls check() until it gives a value accepted by done(); fails naming what was awaited and
// the last value seen. No verdict rests on a fixed wait.
export async function poll(what, check, done, timeoutMs = 120000) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
        last = await check();
        if (done(last)) return last;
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
        args: [...engine.args, `--window-size=${width},${height}`], 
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
