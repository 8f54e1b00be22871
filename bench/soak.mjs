// Soak benchmark: the real kiosk for the length of an exam against a busy portal on 127.0.0.1.
//
// The portal's page moves on to the next test page every 200 ms and, on every page, sets or
// removes a few of its `cbt-held-<id>` keys in localStorage (ids 1 to 20, answers of up to
// 2 kB), as a candidate racing through papers offline would. The kiosk does what it always
// does: it records each page, runs the held scan on every load and every 20 s, checks for
// updates once, probes the network from the bar.
//
// Before and after the busy time the kiosk rests on a quiet page of the same portal (the same
// test page without its script, waiting on a request that the portal answers only when the
// busy time starts): after QV_SOAK_SETTLE seconds (20) the CPU time of its process tree is taken
// over QV_SOAK_REST seconds (60), so that what the exam leaves behind shows as CPU at rest.
//
// Every 10 s of the busy time it samples the PSS of the kiosk's whole process tree, and its
// dirty private memory, which other programs on the machine do not move (see memoryKB). At the
// end it prints the growth over the second half (median of the last three samples against the
// median of the first three of the second half), the same per process, the CPU at rest before
// and after, and the processes of the tree at the end of the last rest against those at the
// start of the first; then it ends the kiosk and reports how long its web and network
// processes took to follow.
//
//   node bench/soak.mjs [minutes]   (default 10; run through scripts/bench-soak.sh)
import fs from 'node:fs';
import os from 'node:os';
import { createPortal } from '../demo/portal.mjs';
import { dataFolders, removeFolders, startKiosk } from '../scripts/lib/kiosk.mjs';
import { cpuTicks, listProcesses, memoryKB, processTree, ticksPerSecond } from '../scripts/lib/processes.mjs';

const minutes = Number(process.argv[2] ?? 10);
if (!(minutes > 0)) throw new Error(`not a duration in minutes: ${process.argv[2]}`);
const sampleEvery = 10000;
const settle = Number(process.env.QV_SOAK_SETTLE ?? 20);
const restFor = Number(process.env.QV_SOAK_REST ?? 60);
if (!(settle >= 0) || !(restFor > 0)) throw new Error('QV_SOAK_SETTLE or QV_SOAK_REST is not a number of seconds');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The quiet page the kiosk rests on before and after the busy time: the same test page, whose
// only script waits for the portal to say that the busy time starts.
function restPage(n) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Test ${n}</title></head>
<body><h1>Test ${n}</h1><form><label>1. <input name="q0"></label><label>2. <input name="q1"></label>
<button type="submit">Submit answers</button></form><p id="status">Answers held on this computer.</p>
<script>fetch('/soak/go', { cache: 'no-store' }).then(() => { location.href = '/student/tests/${n % 50 + 1}'; });</script>
</body></html>`;
}

// One test page; it changes the held keys and moves on after 200 ms.
function soakPage(n) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Test ${n}</title></head>
<body><h1>Test ${n}</h1><form><label>1. <input name="q0"></label><label>2. <input name="q1"></label>
<button type="submit">Submit answers</button></form><p id="status">Answers held on this computer.</p>
<script>
(() => {
  for (let i = 0; i < 3; i++) {
    const key = 'cbt-held-' + (1 + Math.floor(Math.random() * 20));
    if (Math.random() < 0.5) {
      localStorage.setItem(key, JSON.stringify({ q0: 'x'.repeat(Math.floor(Math.random() * 2048)), at: Date.now() }));
    } else {
      localStorage.removeItem(key);
    }
  }
  setTimeout(() => { location.href = '/student/tests/' + (${n} % 50 + 1); }, 200);
})();
</script></body></html>`;
}

let pages = 0;
let busy = false;
let restShown = null;  // resolves when a quiet page is served
const waiting = new Set();  // the quiet pages' requests that wait for the busy time
const routes = [(req, res, url) => {
  if (url.pathname === '/soak/go') {
    if (busy) { res.writeHead(204); res.end(); } else { waiting.add(res); req.on('close', () => waiting.delete(res)); }
    return true;
  }
  const test = url.pathname === '/' ? ['', '1'] : url.pathname.match(/^\/student\/tests\/(\d{1,3})$/);
  if (!test || req.method !== 'GET') return false;
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  if (busy) {
    pages += 1;
    res.end(soakPage(Number(test[1])));
  } else {
    res.end(restPage(Number(test[1])));
    restShown?.();
  }
  return true;
}];
const quietPageShown = () => new Promise((resolve) => { restShown = resolve; });
function startBusyTime() {
  busy = true;
  for (const res of waiting) { res.writeHead(204); res.end(); }
  waiting.clear();
}
const portal = createPortal({ routes });
const address = await portal.listen(0, '127.0.0.1');

const commandOf = (pid) => { try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return '?'; } };

// PSS and dirty private memory in MB of every process of the tree, by pid.
function sample(root) {
  const byPid = new Map();
  for (const pid of processTree(root)) {
    const m = memoryKB(pid);
    byPid.set(pid, { command: commandOf(pid), pss: m.pss / 1024, dirty: m.dirty / 1024 });
  }
  return byPid;
}
const total = (byPid, what = 'pss') => [...byPid.values()].reduce((sum, p) => sum + p[what], 0);

// The CPU the tree uses at rest on the quiet page: % of one core, and the processes seen.
async function cpuAtRest(root, when) {
  await sleep(settle * 1000);
  const tree = processTree(root);
  const from = new Map(tree.map((pid) => [pid, cpuTicks(pid)]));
  await sleep(restFor * 1000);
  const ticks = tree.reduce((sum, pid) => sum + Math.max(0, cpuTicks(pid) - from.get(pid)), 0);
  const percent = (ticks / ticksPerSecond() / restFor) * 100;
  console.log(`  at rest ${when}: ${percent.toFixed(2)} % of one core (${ticks} ticks over ${restFor} s), ${tree.length} processes`);
  return { percent, tree };
}

const folders = dataFolders({ configure: { school: address, pin: '1234' } });
const firstQuietPage = quietPageShown();
const kiosk = await startKiosk(folders, { automation: false });
const root = kiosk.child.pid;
console.log(`soak: ${minutes} min against ${address}, kiosk pid ${root}, memory of its process tree every ${sampleEvery / 1000} s`);
await firstQuietPage;
const restBefore = await cpuAtRest(root, 'before');
startBusyTime();
const started = Date.now();
const load = [os.loadavg()[0]];

const samples = [];
const end = started + minutes * 60000;
while (Date.now() < end) {
  await sleep(Math.min(sampleEvery, end - Date.now()));
  if (!kiosk.running()) throw new Error(`the kiosk ended during the soak: ${kiosk.stderr()}`);
  const byPid = sample(root);
  samples.push({ t: (Date.now() - started) / 1000, byPid });
  console.log(`  ${samples.at(-1).t.toFixed(0).padStart(5)} s  PSS ${total(byPid).toFixed(1).padStart(7)} MB` +
              `  dirty ${total(byPid, 'dirty').toFixed(1).padStart(7)} MB` +
              `  ${byPid.size} processes  ${pages} pages`);
}
load.push(os.loadavg()[0]);
busy = false;  // the page after the next rests
await quietPageShown();
const restAfter = await cpuAtRest(root, 'after');

// Growth over the second half.
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const second = samples.filter((s) => s.t >= (minutes * 60) / 2);
const head = second.slice(0, 3), tail = second.slice(-3);
const growth = (pick) => {
  const from = median(head.map(pick)), to = median(tail.map(pick));
  return { from, to, percent: ((to - from) / from) * 100 };
};
const showGrowth = (label, g) =>
  console.log(`  ${label.padEnd(44)} ${g.from.toFixed(1).padStart(7)} -> ${g.to.toFixed(1).padStart(7)} MB  (${g.percent >= 0 ? '+' : ''}${g.percent.toFixed(1)} %)`);

const first = samples[0].byPid, last = samples.at(-1).byPid;
// The portal's web process is the busier one: the bar's page hardly changes.
const webPids = [...last.entries()].filter(([, p]) => p.command.startsWith('WebKitWeb')).map(([pid]) => pid)
  .sort((a, b) => cpuTicks(b) - cpuTicks(a));
const names = new Map([[root, 'kiosk (UI process)']]);
webPids.forEach((pid, i) => names.set(pid, i === 0 ? 'portal view web process' : 'bar view web process'));
for (const [pid, p] of last) if (!names.has(pid)) names.set(pid, p.command);

console.log(`\n${pages} pages in ${(samples.at(-1).t / 60).toFixed(1)} min (${(pages / samples.at(-1).t).toFixed(1)}/s); ` +
            `state.json holds ${folders.readState()?.held?.length ?? '?'} papers; load average ${load[0].toFixed(1)} at start, ${load[1].toFixed(1)} at end, on ${os.cpus().length} cores`);
console.log('growth over the second half:');
showGrowth('process tree, PSS', growth((s) => total(s.byPid)));
showGrowth('process tree, dirty private memory', growth((s) => total(s.byPid, 'dirty')));
for (const [pid, name] of names) {
  showGrowth(`${name} (${pid}), PSS`, growth((s) => s.byPid.get(pid)?.pss ?? 0));
  showGrowth(`${name} (${pid}), dirty`, growth((s) => s.byPid.get(pid)?.dirty ?? 0));
}

const change = ((restAfter.percent - restBefore.percent) / restBefore.percent) * 100;
console.log(`CPU at rest: ${restBefore.percent.toFixed(2)} % of one core before, ${restAfter.percent.toFixed(2)} % after ` +
            `(${change >= 0 ? '+' : ''}${change.toFixed(0)} %)`);
const before = new Set(restBefore.tree), after = new Set(restAfter.tree);
const newOnes = [...after].filter((pid) => !before.has(pid));
const goneOnes = [...before].filter((pid) => !after.has(pid));
console.log(`processes: ${before.size} at rest before, ${after.size} at rest after; ` +
            `new: ${newOnes.map((p) => `${commandOf(p)} ${p}`).join(', ') || 'none'}; ` +
            `gone: ${goneOnes.map((p) => `${first.get(p)?.command ?? '?'} ${p}`).join(', ') || 'none'}`);

// The kiosk ends; its web and network processes must follow it.
const group = root;
kiosk.child.kill('SIGTERM');
await Promise.race([kiosk.exited, sleep(5000)]);
const stopped = Date.now();
const left = () => listProcesses().filter((p) => p.pgrp === group && p.state !== 'Z' && p.state !== 'X');
while (left().length > 0 && Date.now() - stopped < 10000) await sleep(50);
const remaining = left();
console.log(remaining.length === 0
  ? `after the kiosk ended, its last process was gone within ${((Date.now() - stopped) / 1000).toFixed(1)} s`
  : `after the kiosk ended, ${remaining.length} of its processes were still there 10 s later: ${remaining.map((p) => `${commandOf(p.pid)} ${p.pid}`).join(', ')}`);
await kiosk.stop();
await portal.close();
removeFolders(folders);
