// Memory of the kiosk under a headless cage (the exam session) against the kiosk under Xvfb.
//
// For each display and run: start the kiosk as an unprivileged user, wait for the portal
// page's load event (the page reports it with a request), then one second later read the PSS
// of the kiosk and all its descendants (web and network processes), and of the display server
// (Xvfb; cage and, when it runs, Xwayland). Under cage the kiosk is started by the session
// script, as the exam session starts it. Prints the medians and the ratios cage/Xvfb. Run
// through scripts/bench-session.sh.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createPortal } from '../demo/portal.mjs';
import { listProcesses, processTree } from '../scripts/lib/processes.mjs';

const kiosk = process.env.QV_KIOSK;
const sessionScript = process.env.QV_SESSION_SCRIPT;
const runs = Number(process.env.QV_BENCH_RUNS ?? 5);
const uid = 65534;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let loaded = null;
const portal = createPortal({
  routes: [(req, res, url) => {
    if (url.pathname === '/__loaded') { if (loaded) loaded(performance.now()); res.writeHead(204); res.end(); return true; }
    if (url.pathname !== '/') return false;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(`<!doctype html><html><head><meta charset="utf-8"><title>Portal</title></head>
<body><h1>Demo School</h1><p>Your tests</p><a href="/student/tests/101">Mathematics</a>
<script>addEventListener('load', () => fetch('/__loaded', { cache: 'no-store' }));</script></body></html>`);
    return true;
  }],
});
const portalUrl = await portal.listen(0, '127.0.0.1');

const programData = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bench-pd-'));
fs.chmodSync(programData, 0o755);
execFileSync(kiosk, ['--configure', '--school', portalUrl, '--pin', '1234'], { env: { ProgramData: programData } });

function folderOfUser(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `qv-bench-${name}-`));
  fs.chownSync(folder, uid, uid);
  fs.chmodSync(folder, 0o700);
  return folder;
}

function pssMB(pids) {
  let kb = 0;
  for (const pid of pids) {
    try {
      const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) kb += Number(m[1]);
    } catch { /* gone */ }
  }
  return kb / 1024;
}

const isKiosk = (pid) => { try { return fs.readlinkSync(`/proc/${pid}/exe`) === kiosk; } catch { return false; } };
const nameOf = (pid) => { try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return ''; } };

// { file, args, env, display(pid) -> pids of the display server }
const displays = {
  Xvfb: (home, runtime) => ({
    file: 'setpriv', args: [`--reuid=${uid}`, `--regid=${uid}`, '--clear-groups', kiosk],
    env: { PATH: '/usr/bin:/bin', DISPLAY: process.env.DISPLAY, HOME: home, XDG_RUNTIME_DIR: runtime, ProgramData: programData },
    server: () => listProcesses().filter((p) => nameOf(p.pid) === 'Xvfb' && p.ppid === process.ppid).map((p) => p.pid),
  }),
  cage: (home, runtime) => ({
    file: 'setpriv', args: [`--reuid=${uid}`, `--regid=${uid}`, '--clear-groups', sessionScript, kiosk],
    env: {
      PATH: '/usr/bin:/bin', HOME: home, XDG_RUNTIME_DIR: runtime, ProgramData: programData,
      WLR_BACKENDS: 'headless', WLR_RENDERER: 'pixman', WLR_LIBINPUT_NO_DEVICES: '1',
    },
    server: (root) => processTree(root).filter((pid) => ['cage', 'Xwayland'].includes(nameOf(pid))),
  }),
};

async function measure(name) {
  const home = folderOfUser('home');
  const runtime = folderOfUser('runtime');
  const how = displays[name](home, runtime);
  const done = new Promise((resolve) => { loaded = resolve; });
  const start = performance.now();
  const child = spawn(how.file, how.args, { env: how.env, stdio: 'ignore' });
  const end = await Promise.race([done, sleep(30000).then(() => null)]);
  loaded = null;
  if (end === null) { child.kill('SIGKILL'); throw new Error(`${name}: the page did not load`); }
  await sleep(1000);
  const tree = processTree(child.pid);
  const kioskPid = tree.find(isKiosk);
  const result = { ms: end - start, kiosk: pssMB(processTree(kioskPid)), server: pssMB(how.server(child.pid)) };
  const exited = new Promise((r) => child.on('exit', r));
  child.kill(name === 'cage' ? 'SIGHUP' : 'SIGTERM');
  await Promise.race([exited, sleep(5000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  await sleep(500);
  return result;
}

const results = { Xvfb: [], cage: [] };
for (let i = 0; i < runs; i++) {
  for (const name of Object.keys(results)) results[name].push(await measure(name));
}
await portal.close();

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const summary = Object.fromEntries(Object.entries(results).map(([name, rs]) => [name, {
  ms: median(rs.map((r) => r.ms)), kiosk: median(rs.map((r) => r.kiosk)),
  server: median(rs.map((r) => r.server)), total: median(rs.map((r) => r.kiosk + r.server)),
}]));
console.log(`medians of ${runs} runs (start -> portal page loaded; PSS of the kiosk's process tree, of the display server, of both)`);
for (const [name, m] of Object.entries(summary)) {
  console.log(`  ${name.padEnd(6)} ${m.ms.toFixed(0).padStart(6)} ms  kiosk ${m.kiosk.toFixed(0).padStart(4)} MB  display ${m.server.toFixed(0).padStart(4)} MB  both ${m.total.toFixed(0).padStart(4)} MB`);
}
const { cage, Xvfb } = summary;
console.log(`ratio cage/Xvfb: time ${(cage.ms / Xvfb.ms).toFixed(2)}, kiosk memory ${(cage.kiosk / Xvfb.kiosk).toFixed(2)}, with the display server ${(cage.total / Xvfb.total).toFixed(2)}`);
