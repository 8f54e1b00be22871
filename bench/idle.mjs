// CPU at rest of the kiosk against surf (a minimal WebKitGTK browser) and Chromium in kiosk mode,
// on the same page of a test portal on 127.0.0.1, measured in one run.
//
// For each program: start it, wait until the portal page's load event (the page reports it to
// the portal with a request), let it rest for the settle time, then take the CPU time (user and
// system, from /proc/<pid>/stat) of every process of its tree, found by pid (web, network, GPU
// and zygote processes; and Chromium's crash handlers, which leave the tree and name the run's
// own fresh folder on their command line), and again at the end of the measured time. Processes
// are looked for every 5 s in between: one that starts during the measured time counts whole,
// one that ends counts up to its last sample (and is reported). /proc counts CPU time in clock
// ticks (10 ms): over 60 s one tick is 0.017 % of a core.
// All draw into a window of the whole screen, as in bench/startup.mjs. The programs take turns.
//
// Prints each program's CPU as % of one core (the median over runs, with the range), the ratios
// of the kiosk to each peer, one line per process of the kiosk's tree (each run), and the load
// average. Run through scripts/bench-idle.sh. Settings (environment):
//   QV_IDLE_SETTLE     seconds of rest after the page has loaded (default 20)
//   QV_IDLE_MEASURE    seconds measured (default 60)
//   QV_BENCH_RUNS      runs of each program (default 1)
//   QV_BENCH_PROGRAMS  which to measure, comma-separated (default kiosk,surf,chromium)
//   QV_BENCH_BUILDS    further kiosk builds to measure alongside, "name=/path/to/QuorvaneExam …"
import fs from 'node:fs';
import os from 'node:os';
import { endRun, onePagePortal, programsOn, runProcesses, startRun } from '../scripts/lib/peers.mjs';
import { cpuTicks, startTicks, ticksPerSecond } from '../scripts/lib/processes.mjs';

const fillScreen = process.env.QV_FILL_SCREEN;
const settle = Number(process.env.QV_IDLE_SETTLE ?? 20);
const measureFor = Number(process.env.QV_IDLE_MEASURE ?? 60);
const runs = Number(process.env.QV_BENCH_RUNS ?? 1);
const wanted = (process.env.QV_BENCH_PROGRAMS ?? 'kiosk,surf,chromium').split(',');
if (!(settle >= 0) || !(measureFor > 0) || !(runs >= 1)) throw new Error('QV_IDLE_SETTLE, QV_IDLE_MEASURE or QV_BENCH_RUNS is not a number of the right kind');
const sampleEvery = 5000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const commandOf = (pid) => { try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return '?'; } };

const server = await onePagePortal();

// The CPU ticks of every process of the run over the measured time, by pid.
async function measureRest(run) {
  const seen = new Map();  // pid -> { command, started, from, to, present }
  const look = (first) => {
    for (const p of seen.values()) p.present = false;
    for (const pid of runProcesses(run.child.pid, run.folder)) {
      const ticks = cpuTicks(pid), started = startTicks(pid);
      if (started === 0) continue;  // gone meanwhile
      let p = seen.get(pid);
      if (!p || p.started !== started) {  // new (a pid used again is a new process)
        p = { command: commandOf(pid), started, from: first ? ticks : 0, isNew: !first };
        seen.set(pid, p);
      }
      p.to = ticks;
      p.present = true;
    }
  };
  look(true);
  const from = performance.now();
  const end = from + measureFor * 1000;
  while (performance.now() < end) {
    await sleep(Math.min(sampleEvery, end - performance.now()));
    look(false);
  }
  const seconds = (performance.now() - from) / 1000;
  return { seconds, processes: [...seen.entries()].map(([pid, p]) => ({ pid, ...p, ticks: p.to - p.from })) };
}

async function measure(name, program) {
  const loaded = server.nextLoad();
  const run = await startRun(program, fillScreen);
  const end = await Promise.race([loaded, sleep(30000).then(() => null)]);
  server.forgetLoad();
  if (end === null) {
    await endRun(run, true);
    throw new Error(`${name}: the page did not load within 30 s`);
  }
  await sleep(settle * 1000);
  const rootStarted = startTicks(run.child.pid);
  const rest = await measureRest(run);
  await endRun(run);
  const percent = (ticks) => (ticks / ticksPerSecond() / rest.seconds) * 100;
  const total = percent(rest.processes.reduce((sum, p) => sum + p.ticks, 0));
  return { total, root: run.child.pid, rootStarted, seconds: rest.seconds, processes: rest.processes.map((p) => ({ ...p, percent: percent(p.ticks) })) };
}

// What a process of the kiosk's tree is. The portal view asks for its first page at once and
// the bar view only once the portal shows it, so the first web process to start is the portal
// view's, as long as the engine has not swapped either view's process since.
function kioskRoles(result) {
  const roles = new Map([[result.root, 'main process']]);
  const web = result.processes.filter((p) => p.command.startsWith('WebKitWeb')).sort((a, b) => a.started - b.started);
  if (web.length === 2) {
    roles.set(web[0].pid, 'web process, started first (the portal view\'s)');
    roles.set(web[1].pid, 'web process, started second (the bar view\'s)');
  } else {
    web.forEach((p, i) => roles.set(p.pid, `web process, started ${i + 1} of ${web.length}`));
  }
  for (const p of result.processes) if (p.command.startsWith('WebKitNetwork')) roles.set(p.pid, 'network process');
  return roles;
}

const programs = programsOn(server.address, wanted);
const measured = Object.keys(programs);
const loadBefore = os.loadavg()[0];
const results = Object.fromEntries(measured.map((name) => [name, []]));
for (let i = 0; i < runs; i++) {
  for (const name of measured) results[name].push(await measure(name, programs[name]()));
}
server.close();

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const summary = {};
console.log(`CPU of the process tree at rest, % of one core: ${measureFor} s measured after the portal page loaded and ${settle} s of rest` +
            (runs > 1 ? ` (median of ${runs} interleaved runs, range)` : ''));
for (const [name, rs] of Object.entries(results)) {
  const totals = rs.map((r) => r.total);
  summary[name] = median(totals);
  const range = runs > 1 ? ` (${Math.min(...totals).toFixed(2)}-${Math.max(...totals).toFixed(2)})` : '';
  const counts = [...new Set(rs.map((r) => r.processes.length))].join('/');
  console.log(`  ${name.padEnd(20)} ${summary[name].toFixed(2).padStart(6)} %${range}  ${counts} processes`);
}
for (const name of measured.filter((n) => n.startsWith('kiosk'))) {
  for (const peer of ['surf', 'chromium'].filter((p) => summary[p] !== undefined)) {
    const ratio = summary[peer] > 0 ? (summary[name] / summary[peer]).toFixed(2) : 'n/a (the peer used no measurable CPU)';
    console.log(`ratio ${name}/${peer}: ${ratio}`);
  }
}
for (const name of measured.filter((n) => n.startsWith('kiosk'))) {
  results[name].forEach((result, i) => {
    console.log(`${name}${runs > 1 ? `, run ${i + 1}` : ''}, by process:`);
    const roles = kioskRoles(result);
    for (const p of [...result.processes].sort((a, b) => a.started - b.started)) {
      const after = ((p.started - result.rootStarted) / ticksPerSecond()).toFixed(1);
      const notes = [p.pid === result.root ? '' : `started ${after} s after the main process`,
        p.isNew ? 'started during the measured time' : '', p.present ? '' : 'ended during the measured time'].filter(Boolean);
      console.log(`  ${p.percent.toFixed(2).padStart(6)} %  ${(roles.get(p.pid) ?? p.command).padEnd(48)} ${p.command} ${p.pid}` +
                  `${notes.length ? `, ${notes.join('; ')}` : ''}`);
    }
  });
}
console.log(`load average (1 min): ${loadBefore.toFixed(1)} before, ${os.loadavg()[0].toFixed(1)} after, on ${os.cpus().length} cores`);
