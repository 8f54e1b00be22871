// Processes as /proc lists them: how the tests follow the kiosk's web and network processes.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

// Every process now, with its state letter, parent and process group.
export function listProcesses() {
  const processes = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }  // gone meanwhile
    // After the command's closing parenthesis: state, ppid, pgrp, ...
    const [state, ppid, pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    processes.push({ pid: Number(entry), state, ppid: Number(ppid), pgrp: Number(pgrp) });
  }
  return processes;
}

// CPU time a process has used so far (user and system, its threads included), in clock ticks
// (ticksPerSecond() a second); 0 once it is gone.
export function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

// When a process started, in clock ticks after boot (0 once it is gone).
export function startTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  } catch {
    return 0;
  }
}

// Clock ticks a second, as /proc counts CPU and start times.
let clockTicks = null;
export function ticksPerSecond() {
  clockTicks ??= Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
  return clockTicks;
}

// `root` and every process below it.
export function processTree(root) {
  const children = new Map();
  for (const { pid, ppid } of listProcesses()) {
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) ?? []));
  return tree;
}

// Processes whose command line contains `text` (a folder made for one run, say).
export function processesMentioning(text) {
  const found = [];
  for (const { pid } of listProcesses()) {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(text)) found.push(pid);
    } catch { /* gone meanwhile */ }
  }
  return found;
}

// Resident and proportional set size of a process in kB, and its dirty private memory (what
// it wrote itself, swapped out or not); all 0 once it is gone. PSS counts a share of the pages
// it maps together with other processes, so it moves when other programs mapping the same
// libraries start or end; dirty private memory does not.
export function memoryKB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    return { rss: field('Rss'), pss: field('Pss'), dirty: field('Private_Dirty') + field('Swap') };
  } catch {
    return { rss: 0, pss: 0, dirty: 0 };
  }
}
