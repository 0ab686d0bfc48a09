// Headless Chromium for the web build's tests and benchmark: a static server for the site on
// 127.0.0.1, the browser in a fresh profile, and a small DevTools-protocol client over a
// WebSocket of our own (Node 20 has none built in). Everything started here is stopped by close().
import {spawn} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream'};

// Serves the files of one folder, nothing outside it, on a free port of 127.0.0.1.
export function serveFolder(folder) {
    const root = path.resolve(folder);
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
        const file = path.resolve(root, '.' + (name.endsWith('/') ? name + 'index.html' : name));
        if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
        fs.createReadStream(file).pipe(response);
    });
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

// A client WebSocket: the handshake, masked text frames out, frames in (fragments joined).
function openSocket(url, onMessage) {
    const {hostname, port, pathname} = new URL(url);
    return new Promise((resolve, reject) => {
        const socket = net.connect(Number(port), hostname);
        const key = crypto.randomBytes(16).toString('base64');
        let buffer = Buffer.alloc(0), upgraded = false, fragments = [];
        socket.on('error', reject);
        socket.on('connect', () => socket.write(
            `GET ${pathname} HTTP/1.1\r\nHost: ${hostname}:${port}\r\nUpgrade: websocket\r\n` +
            `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`));
        socket.on('data', chunk => {
            buffer = Buffer.concat([buffer, chunk]);
            if (!upgraded) {
                const end = buffer.indexOf('\r\n\r\n');
                if (end < 0) return;
                if (!/^HTTP\/1\.1 101/.test(buffer.subarray(0, end).toString())) {
                    reject(new Error('WebSocket refused: ' + buffer.subarray(0, end)));
                    return;
                }
                upgraded = true;
                buffer = buffer.subarray(end + 4);
                resolve(send);
            }
            while (buffer.length >= 2) {
                const opcode = buffer[0] & 15, fin = buffer[0] & 128;
                let length = buffer[1] & 127, at = 2;
                if (length == 126) { if (buffer.length < 4) return; length = buffer.readUInt16BE(2); at = 4; }
                else if (length == 127) { if (buffer.length < 10) return; length = Number(buffer.readBigUInt64BE(2)); at = 10; }
                if (buffer.length < at + length) return;
                const payload = buffer.subarray(at, at + length);
                buffer = buffer.subarray(at + length);
                if (opcode == 9) send(payload, 10);
                if (opcode == 0 || opcode == 1) {
                    fragments.push(payload);
                    if (fin) { onMessage(Buffer.concat(fragments).toString()); fragments = []; }
                }
            }
        });
        function send(data, opcode = 1) {
            const payload = Buffer.from(data);
            const mask = crypto.randomBytes(4);
            const header = payload.length < 126 ? Buffer.from([128 | opcode, 128 | payload.length])
                : payload.length < 65536 ? Buffer.from([128 | opcode, 128 | 126, payload.length >> 8, payload.length & 255])
                : Buffer.concat([Buffer.from([128 | opcode, 128 | 127]), (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(payload.length)); return b; })()]);
            for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i & 3];
            socket.write(Buffer.concat([header, mask, payload]));
        }
        send.close = () => socket.destroy();
    });
}

// Headless Chromium in a fresh profile with one page, driven through the DevTools protocol.
export async function openBrowser(width = 800, height = 600) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvdemo-chromium-'));
    const browser = spawn('/usr/bin/chromium', [
        '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        `--user-data-dir=${profile}`, '--remote-debugging-port=0', `--window-size=${width},${height}`,
        'about:blank'], {detached: true, stdio: ['ignore', 'ignore', 'pipe']});
    let browserLog = '';
    browser.stderr.on('data', chunk => { browserLog = (browserLog + chunk).slice(-4000); });
    const stop = () => {
        try { process.kill(-browser.pid, 'SIGKILL'); } catch (e) {}
        fs.rmSync(profile, {recursive: true, force: true});
    };
    try {
        const portFile = path.join(profile, 'DevToolsActivePort');
        const port = (await poll('Chromium to open its DevTools port',
            () => fs.existsSync(portFile) ? fs.readFileSync(portFile, 'utf8').split('\n')[0] : browserLog.slice(-300),
            text => /^[0-9]+$/.test(text), 60000));
        const targets = await poll('the browser\'s first page', () => new Promise(resolve => {
            http.get(`http://127.0.0.1:${port}/json/list`, response => {
                let body = '';
                response.on('data', c => body += c);
                response.on('end', () => { try { resolve(JSON.parse(body)); } catch (e) { resolve([]); } });
            }).on('error', () => resolve([]));
        }), list => list.some(t => t.type == 'page'), 60000);
        const page = targets.find(t => t.type == 'page');
        let next = 1;
        const pending = new Map(), consoleLines = [];
        const send = await openSocket(page.webSocketDebuggerUrl, text => {
            const message = JSON.parse(text);
            if (message.id && pending.has(message.id)) {
                const {resolve, reject} = pending.get(message.id);
                pending.delete(message.id);
                if (message.error) reject(new Error(JSON.stringify(message.error)));
                else resolve(message.result);
            } else if (message.method == 'Runtime.consoleAPICalled') {
                consoleLines.push(message.params.args.map(a => a.value).join(' '));
            } else if (message.method == 'Runtime.exceptionThrown') {
                consoleLines.push('exception: ' + JSON.stringify(message.params.exceptionDetails.exception?.description));
            }
        });
        const call = (method, params = {}) => new Promise((resolve, reject) => {
            const id = next++;
            pending.set(id, {resolve, reject});
            send(JSON.stringify({id, method, params}));
        });
        await call('Runtime.enable');
        await call('Page.enable');
        return {
            call,
            consoleLines,
            async evaluate(expression) {
                const result = await call('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
                if (result.exceptionDetails) throw new Error('page script failed: ' + JSON.stringify(result.exceptionDetails));
                return result.result.value;
            },
            async click(selector) {
                const box = await this.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
                for (const type of ['mousePressed', 'mouseReleased'])
                    await call('Input.dispatchMouseEvent', {type, x: box[0], y: box[1], button: 'left', clickCount: 1});
            },
            async key(name, code) {
                for (const type of ['rawKeyDown', 'keyUp'])
                    await call('Input.dispatchKeyEvent', {type, key: name, code: name, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code});
            },
            close() { send.close(); stop(); },
        };
    } catch (error) {
        stop();
        throw error;
    }
}
