// Start-up time and memory of the kiosk against surf (a minimal WebKitGTK browser) on the same
// page of a test portal on 127.0.0.1, measured in one run.
//
// For each program and run: the time from starting the process to the portal page's load
// event (the page reports it to the portal with a request), then, one second later, the PSS
// of the process and all its descendants (web and network processes included).
// Both draw into a window of the whole screen: the kiosk sizes itself, and surf's window (800
// by 600 on a bare X server) is given the screen by bench/tools/fill_screen.c as soon as it is
// mapped, before its page is drawn.
// Prints the medians and the ratios kiosk/surf. Run through bench/run.sh.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import { processTree } from '../tests/e2e/lib/processes.mjs';

const kiosk = process.env.QV_KIOSK;
const fillScreen = process.env.QV_FILL_SCREEN;
const runs = Number(process.env.QV_BENCH_RUNS ?? 5);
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

function pssMB(pid) {
  let kb = 0;
  for (const p of processTree(pid)) {
    try {
      const m = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) kb += Number(m[1]);
    } catch { /* gone */ }
  }
  return kb / 1024;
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

async function measure(command, args, env, windowClass) {
  const helper = windowClass ? await sizeWindowOf(windowClass) : null;
  const done = new Promise((resolve) => { loaded = resolve; });
  const start = performance.now();
  const child = spawn(command, args, { env, stdio: 'ignore' });
  const end = await Promise.race([done, sleep(30000).then(() => null)]);
  loaded = null;
  if (end === null) { child.kill('SIGKILL'); throw new Error(`${command}: the page did not load`); }
  await sleep(1000);
  const pss = pssMB(child.pid);
  const exited = new Promise((r) => child.on('exit', r));
  child.kill('SIGTERM');
  await Promise.race([exited, sleep(3000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  if (helper && helper.exitCode === null) helper.kill('SIGTERM');
  await sleep(300);
  return { ms: end - start, pss };
}

function kioskEnv() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bench-'));
  const env = { ...process.env, ProgramData: path.join(root, 'pd'), HOME: path.join(root, 'home') };
  delete env.XDG_DATA_HOME;
  fs.mkdirSync(env.ProgramData); fs.mkdirSync(env.HOME);
  execFileSync(kiosk, ['--configure', '--school', portal, '--pin', '1234'], { env });
  return env;
}

const programs = {
  kiosk: () => [kiosk, [], kioskEnv()],
  surf: () => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bench-surf-'));
    return ['surf', [portal + '/'], { ...process.env, HOME: home }, 'surf'];
  },
};

const results = Object.fromEntries(Object.keys(programs).map((k) => [k, []]));
for (let i = 0; i < runs; i++) {
  for (const [name, make] of Object.entries(programs)) {
    const [command, args, env, windowClass] = make();
    results[name].push(await measure(command, args, env, windowClass));
  }
}
server.close();

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const summary = Object.fromEntries(Object.entries(results).map(([name, rs]) =>
  [name, { ms: median(rs.map((r) => r.ms)), pss: median(rs.map((r) => r.pss)) }]));
console.log(`medians of ${runs} runs (start -> portal page loaded; PSS of the process tree)`);
for (const [name, m] of Object.entries(summary)) {
  console.log(`  ${name.padEnd(28)} ${m.ms.toFixed(0).padStart(6)} ms ${m.pss.toFixed(0).padStart(6)} MB`);
}
const surf = summary.surf;
for (const name of Object.keys(summary).filter((n) => n !== 'surf')) {
  console.log(`ratio ${name}/surf: time ${(summary[name].ms / surf.ms).toFixed(2)}, memory ${(summary[name].pss / surf.pss).toFixed(2)}`);
}
