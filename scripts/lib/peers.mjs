// What the benchmarks that set the kiosk beside its peers share: how each program is started on
// a portal's page (the kiosk with fresh data folders, surf, Chromium in kiosk mode with a fresh
// profile), the full-screen window the peers are given, and their processes, found by pid.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { dataFolders, removeFolders } from './kiosk.mjs';
import { processesMentioning, processTree } from './processes.mjs';

// Every process of a program's run: the tree below `pid` and those naming the run's folder
// (Chromium's crash handlers leave the tree).
export function runProcesses(pid, folder) {
  return [...new Set([...processTree(pid), ...processesMentioning(folder)])];
}

// Starts bench/tools/fill_screen (built at `fillScreen`) for the window class and waits until it
// listens for the window.
async function sizeWindowOf(fillScreen, windowClass) {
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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts one of programsOn's programs (`made`: what its function gave), its window given the
// whole screen by fill_screen at `fillScreen` where it has a window class. `started` is the
// time (performance.now()) of the program's start, after fill_screen's.
export async function startRun(made, fillScreen) {
  const helper = made.windowClass ? await sizeWindowOf(fillScreen, made.windowClass) : null;
  const started = performance.now();
  const child = spawn(made.command, made.args, { env: made.env, stdio: 'ignore' });
  const exited = new Promise((r) => child.on('exit', r));
  return { ...made, helper, child, exited, started };
}

// Ends a run that startRun started, by pid: the program with SIGTERM (SIGKILL if `hung`, or if it
// is still there 3 s later), then whatever of its processes is left, and removes its folder.
export async function endRun(run, hung = false) {
  const { child, exited, folder, helper } = run;
  const left = runProcesses(child.pid, folder).filter((p) => p !== child.pid);
  child.kill(hung ? 'SIGKILL' : 'SIGTERM');
  await Promise.race([exited, sleep(3000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  await sleep(300);
  stopByPid([...left, ...processesMentioning(folder)], 'SIGKILL');
  if (helper && helper.exitCode === null) helper.kill('SIGTERM');
  run.cleanup();
}

function freshFolder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `qv-bench-${name}-`));
  return { folder, cleanup: () => fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }) };
}

function kiosk(binary, portal) {
  return () => {
    const folders = dataFolders({ configure: { school: portal, pin: '1234' } });
    return { command: binary, args: [], env: folders.env, folder: folders.root, cleanup: () => removeFolders(folders) };
  };
}

// The programs to measure on `portal` (an address on 127.0.0.1), by name: "kiosk" (the build at
// $QV_KIOSK), "kiosk <name>" for each further build in $QV_BENCH_BUILDS ("name=/path/to/QuorvaneExam
// …"), "surf" and "chromium"; those whose first word is in `wanted`. Each is a function that
// makes the run's fresh folder and gives { command, args, env, windowClass, folder, cleanup }.
export function programsOn(portal, wanted) {
  const programs = {
    kiosk: kiosk(process.env.QV_KIOSK, portal),
    ...Object.fromEntries((process.env.QV_BENCH_BUILDS ?? '').split(/\s+/).filter(Boolean).map((entry) => {
      const [name, binary] = entry.split('=');
      return [`kiosk ${name}`, kiosk(path.resolve(binary), portal)];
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
  return Object.fromEntries(Object.entries(programs).filter(([name]) => wanted.includes(name.split(' ')[0])));
}

// The one-page portal on 127.0.0.1 the programs are measured on: its page tells the portal when
// its load event has fired, with a request. `nextLoad()` gives a promise of the time
// (performance.now()) of the next such report.
export async function onePagePortal() {
  let loaded = null;
  const server = http.createServer((req, res) => {
    if (req.url.startsWith('/__loaded')) {
      if (loaded) { loaded(performance.now()); loaded = null; }
      res.writeHead(204); res.end(); return;
    }
    if (req.url.startsWith('/favicon.ico')) { res.writeHead(200, { 'content-type': 'image/x-icon' }); res.end(); return; }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(`<!doctype html><html><head><meta charset="utf-8"><title>Portal</title></head>
<body><h1>Demo School</h1><p>Your tests</p><a href="/student/tests/101">Mathematics</a>
<script>addEventListener('load', () => fetch('/__loaded', { cache: 'no-store' }));</script></body></html>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    address: `http://127.0.0.1:${server.address().port}`,
    nextLoad: () => new Promise((resolve) => { loaded = resolve; }),
    forgetLoad: () => { loaded = null; },
    close: () => server.close(),
  };
}
