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
import os from 'node:os';
import { endRun, onePagePortal, programsOn, runProcesses, startRun } from '../scripts/lib/peers.mjs';
import { memoryKB } from '../scripts/lib/processes.mjs';

const fillScreen = process.env.QV_FILL_SCREEN;
const runs = Number(process.env.QV_BENCH_RUNS ?? 5);
const wanted = (process.env.QV_BENCH_PROGRAMS ?? 'kiosk,surf,chromium').split(',');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = await onePagePortal();
const portal = server.address;

async function measure(program) {
  const done = server.nextLoad();
  const run = await startRun(program, fillScreen);
  const end = await Promise.race([done, sleep(30000).then(() => null)]);
  server.forgetLoad();
  let pss = null;
  if (end !== null) {
    await sleep(1000);
    pss = runProcesses(run.child.pid, run.folder).reduce((sum, p) => sum + memoryKB(p).pss, 0) / 1024;
  }
  await endRun(run, end === null);
  if (end === null) throw new Error(`${program.command}: the page did not load within 30 s`);
  return { ms: end - run.started, pss };
}

const programs = programsOn(portal, wanted);
const measured = Object.keys(programs);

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
