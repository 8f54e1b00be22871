// Soak benchmark: the real kiosk for the length of an exam against a busy portal on 127.0.0.1.
//
// The portal's page moves on to the next test page every 200 ms and, on every page, sets or
// removes a few of its `cbt-held-<id>` keys in localStorage (ids 1 to 20, answers of up to
// 2 kB), as a candidate racing through papers offline would. The kiosk does what it always
// does: it records each page, runs the held scan on every load and every 20 s, checks for
// updates once, probes the network from the bar.
//
// Every 10 s it samples the PSS of the kiosk's whole process tree, and its dirty private memory,
// which other programs on the machine do not move (see memoryKB). At the end it prints the
// growth over the second half (median of the last three samples against the median of the
// first three of the second half), the same per process, and the processes of the tree at the
// end against those at the start; then it ends the kiosk and reports how long its web and
// network processes took to follow.
//
//   node bench/soak.mjs [minutes]   (default 10; run through scripts/bench-soak.sh)
import fs from 'node:fs';
import os from 'node:os';
import { createPortal } from '../demo/portal.mjs';
import { dataFolders, removeFolders, startKiosk } from '../scripts/lib/kiosk.mjs';
import { cpuTicks, listProcesses, memoryKB, processTree } from '../scripts/lib/processes.mjs';

const minutes = Number(process.argv[2] ?? 10);
if (!(minutes > 0)) throw new Error(`not a duration in minutes: ${process.argv[2]}`);
const sampleEvery = 10000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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
const routes = [(req, res, url) => {
  const test = url.pathname === '/' ? ['', '1'] : url.pathname.match(/^\/student\/tests\/(\d{1,3})$/);
  if (!test || req.method !== 'GET') return false;
  pages += 1;
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(soakPage(Number(test[1])));
  return true;
}];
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

const folders = dataFolders({ configure: { school: address, pin: '1234' } });
const kiosk = await startKiosk(folders, { automation: false });
const root = kiosk.child.pid;
const started = Date.now();
const load = [os.loadavg()[0]];
console.log(`soak: ${minutes} min against ${address}, kiosk pid ${root}, memory of its process tree every ${sampleEvery / 1000} s`);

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

const newOnes = [...last.keys()].filter((pid) => !first.has(pid));
const goneOnes = [...first.keys()].filter((pid) => !last.has(pid));
console.log(`processes: ${first.size} at the first sample, ${last.size} at the end; ` +
            `new: ${newOnes.map((p) => `${commandOf(p)} ${p}`).join(', ') || 'none'}; ` +
            `gone: ${goneOnes.map((p) => `${first.get(p).command} ${p}`).join(', ') || 'none'}`);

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
