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
