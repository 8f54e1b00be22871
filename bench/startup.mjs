// Start-up time and memory of the kiosk against surf (a minimal WebKitGTK browser) and
// Chromium in kiosk mode, on the same page of a test portal on 127.0.0.1, measured in one run.
//
// For each program and run: the time from starting the process to the portal page's load
// event (the page reports it to the portal with a request), then, one second later, the PSS
// of the process and all its descendants (web, network, GPU and zygote processes included),
// plus any process started for the run that left the tree (Chromium's crash handlers): those
// name the run's own fresh folder on their command line.
// All draw into a window of the whole screen: the kiosk sizes itself; surf's and Chromium's
// windows (smaller on a bare X server, where no window manager applies full screen) are given
// the screen by bench/tools/fill_screen.c as soon as they are mapped, before the page is drawn.
// The programs take turns within each run, so a busy machine slows them alike.
//
// Prints the medians (with the range), the ratios of the kiosk to each peer, and the load
// average. Run through scripts/bench-startup.sh. Settings (environment):
//   QV_BENCH_RUNS      runs of each program (default 5)
//   QV_BENCH_PROGRAMS  which to measure, comma-separated (default kiosk,surf,chromium)
//   QV_BENCH_BUILDS    further kiosk builds to measure alongside, "name=/path/to/QuorvaneExam …",
//                      such as the build before a change (each is also compared with the peers)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import { dataFolders, removeFolders } from '../scripts/lib/kiosk.mjs';
import { memoryKB, processesMentioning, processTree } from '../scripts/lib/processes.mjs';

const fillScreen = process.env.QV_FILL_SCREEN;
const runs = Number(process.env.QV_BENCH_RUNS ?? 5);
const wanted = (process.env.QV_BENCH_PROGRAMS ?? 'kiosk,surf,chromium').split(',');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let loaded = null;
const server = http.createServer((req, res) => {
  if (req.url.startsWith('/__loaded')) {
    if (loaded) loaded(performance.now());
    res.writeHead(204); res.end(); return;
  }
  if (req.url.startsWith('/favicon.ico')) { res.writeHead(200, { 'content-type': 'image/x-icon' }); res.end(); return; }
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(`<!doctype html><html><head><meta charset="utf-8"><title>Portal</title></head>
<body><h1>Demo School</h1><p>Your tests</p><a href="/student/tests/101">Mathematics</a>
<script>addEventListener('load', () => fetch('/__loaded', { cache: 'no-store' }));</script></body></html>`);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const portal = `http://127.0.0.1:${server.address().port}`;

// Every process of the run: the tree below `pid` and those naming the run's folder.
function runProcesses(pid, folder) {
  return [...new Set([...processTree(pid), ...processesMentioning(folder)])];
}

// Starts fill_screen for the window class and waits until it listens for the window.
async function sizeWindowOf(windowClass) {
  const helper = spawn(fillScreen, [windowClass], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    helper.stdout.once('data', resolve);
    helper.once('exit', () => reject(new Error('fill_screen did not start')));
  });
  return helper;
}

function stopByPid(pids, signal) {
  for (const p of pids) {
    try { process.kill(p, signal); } catch { /* gone */ }
  }
}

async function measure({ command, args, env, windowClass, folder, cleanup }) {
  const helper = windowClass ? await sizeWindowOf(windowClass) : null;
  const done = new Promise((resolve) => { loaded = resolve; });
  const start = performance.now();
  const child = spawn(command, args, { env, stdio: 'ignore' });
  const exited = new Promise((r) => child.on('exit', r));
  const end = await Promise.race([done, sleep(30000).then(() => null)]);
  loaded = null;
  let pss = null;
  if (end !== null) {
    await sleep(1000);
    pss = runProcesses(child.pid, folder).reduce((sum, p) => sum + memoryKB(p).pss, 0) / 1024;
  }
  const left = runProcesses(child.pid, folder).filter((p) => p !== child.pid);
  child.kill(end === null ? 'SIGKILL' : 'SIGTERM');
  await Promise.race([exited, sleep(3000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  await sleep(300);
  stopByPid([...left, ...processesMentioning(folder)], 'SIGKILL');
  if (helper && helper.exitCode === null) helper.kill('SIGTERM');
  cleanup();
  if (end === null) throw new Error(`${command}: the page did not load within 30 s`);
  return { ms: end - start, pss };
}

function freshFolder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `qv-bench-${name}-`));
  return { folder, cleanup: () => fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }) };
}

function kiosk(binary) {
  return () => {
    const folders = dataFolders({ configure: { school: portal, pin: '1234' } });
    return { command: binary, args: [], env: folders.env, folder: folders.root, cleanup: () => removeFolders(folders) };
  };
}

const programs = {
  kiosk: kiosk(process.env.QV_KIOSK),
  ...Object.fromEntries((process.env.QV_BENCH_BUILDS ?? '').split(/\s+/).filter(Boolean).map((entry) => {
    const [name, binary] = entry.split('=');
    return [`kiosk ${name}`, kiosk(path.resolve(binary))];
  })),
  surf: () => {
    const { folder, cleanup } = freshFolder('surf');
    return { command: 'surf', args: [portal + '/'], env: { ...process.env, HOME: folder }, windowClass: 'surf', folder, cleanup };
  },
  // A fresh profile; as root Chromium runs only without its sandbox. The network switches keep
  // it from calling out of this closed network at start (see README).
  chromium: () => {
    const { folder, cleanup } = freshFolder('chromium');
    const args = ['--kiosk', '--no-sandbox', `--user-data-dir=${path.join(folder, 'profile')}`, '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic', portal + '/'];
    return { command: 'chromium', args, env: { ...process.env, HOME: folder }, windowClass: 'Chromium', folder, cleanup };
  },
};
const measured = Object.keys(programs).filter((name) => wanted.includes(name.split(' ')[0]));

const loadBefore = os.loadavg()[0];
const results = Object.fromEntries(measured.map((name) => [name, []]));
for (let i = 0; i < runs; i++) {
  for (const name of measured) results[name].push(await measure(programs[name]()));
}
server.close();

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const range = (xs) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;
const summary = {};
console.log(`medians of ${runs} interleaved runs (start -> portal page loaded; PSS of the process tree 1 s later)`);
for (const [name, rs] of Object.entries(results)) {
  const ms = rs.map((r) => r.ms), pss = rs.map((r) => r.pss);
  summary[name] = { ms: median(ms), pss: median(pss) };
  console.log(`  ${name.padEnd(20)} ${summary[name].ms.toFixed(0).padStart(6)} ms (${range(ms)})` +
              ` ${summary[name].pss.toFixed(0).padStart(6)} MB (${range(pss)})`);
}
for (const name of measured.filter((n) => n.startsWith('kiosk'))) {
  for (const peer of ['surf', 'chromium'].filter((p) => summary[p])) {
    console.log(`ratio ${name}/${peer}: time ${(summary[name].ms / summary[peer].ms).toFixed(2)},` +
                ` memory ${(summary[name].pss / summary[peer].pss).toFixed(2)}`);
  }
}
console.log(`load average (1 min): ${loadBefore.toFixed(1)} before, ${os.loadavg()[0].toFixed(1)} after, on ${os.cpus().length} cores`);
