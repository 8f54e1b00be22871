// Processes as /proc lists them: how the tests follow the kiosk's web and network processes.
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

// Resident, proportional and private set size of a process in kB, all 0 once it is gone.
// Private memory is the process's own; PSS also counts a share of what it maps together with
// other processes, so it moves when those start or end.
export function memoryKB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    return { rss: field('Rss'), pss: field('Pss'), private: field('Private_Clean') + field('Private_Dirty') };
  } catch {
    return { rss: 0, pss: 0, private: 0 };
  }
}
