// The web build's data staging (scripts/stage-web-data.sh) takes regular files and links to
// them, and refuses at once, without hanging or filling memory, whatever else is in the folder.
// Usage: node web_data_test.mjs <repository folder>
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const script = path.join(process.argv[2], 'scripts', 'stage-web-data.sh');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvdemo-web-data-'));
const picture = 'BM' + 'x'.repeat(100);

// Each case adds one entry beside a good file; null: staged as the good file is.
const cases = [
    {name: 'only regular files', add: () => {}, refused: null},
    {name: 'a link to a regular file', add: dir => fs.symlinkSync(path.join(dir, 'nuv001.nuv'), path.join(dir, 'nuv002.nuv')), refused: null},
    {name: 'a FIFO', add: dir => execFileSync('mkfifo', [path.join(dir, 'nuv002.nuv')]), refused: 'nuv002.nuv'},
    {name: 'a link to /dev/zero', add: dir => fs.symlinkSync('/dev/zero', path.join(dir, 'nuv002.nuv')), refused: 'nuv002.nuv'},
    {name: 'a dangling link', add: dir => fs.symlinkSync(path.join(dir, 'gone'), path.join(dir, 'nuv002.nuv')), refused: 'nuv002.nuv'},
    {name: 'a folder', add: dir => fs.mkdirSync(path.join(dir, 'nuv002.nuv')), refused: 'nuv002.nuv'},
    {name: 'a hidden FIFO', add: dir => execFileSync('mkfifo', [path.join(dir, '.pipe')]), refused: '.pipe'},
    {name: 'a file of 256 MiB and a byte (sparse)', add: dir => {
        fs.writeFileSync(path.join(dir, 'nuv000.nuv'), '');
        fs.truncateSync(path.join(dir, 'nuv000.nuv'), (256 << 20) + 1);
    }, refused: 'nuv000.nuv'},
];

let failures = 0;
for (const c of cases) {
    const dir = path.join(work, c.name.replace(/[^a-z0-9]+/g, '_'));
    const data = path.join(dir, 'data'), stage = path.join(dir, 'stage');
    fs.mkdirSync(data, {recursive: true});
    fs.writeFileSync(path.join(data, 'nuv001.nuv'), picture);
    c.add(data);
    // A deadline against hanging, far beyond what copying two small files takes.
    const run = spawnSync('bash', [script, data, stage], {encoding: 'utf8', timeout: 60000, killSignal: 'SIGKILL'});
    let problem = '';
    if (run.error || run.signal) {
        problem = `did not finish within a minute (${run.error ? run.error.code : run.signal})`;
    } else if (c.refused) {
        if (run.status != 1 || !run.stderr.includes(c.refused))
            problem = `expected a refusal naming ${c.refused}, got exit ${run.status}: ${run.stderr.trim()}`;
    } else if (run.status != 0) {
        problem = `expected success, got exit ${run.status}: ${run.stderr.trim()}`;
    } else {
        for (const name of fs.readdirSync(data)) {
            const staged = path.join(stage, name);
            if (!fs.lstatSync(staged).isFile() || fs.readFileSync(staged, 'utf8') != picture)
                problem = `${name} was not staged as a regular file with the picture's bytes`;
        }
    }
    if (problem) failures++;
    console.log(`${problem ? 'FAILED' : 'ok'}: ${c.name}${problem ? ': ' + problem : ''}`);
}
fs.rmSync(work, {recursive: true, force: true});
console.log(`${cases.length - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
