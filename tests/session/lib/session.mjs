// What the exam-session tests share: where the package's files are (installed, or unpacked
// into a scratch root), the unprivileged users, the session script under a headless cage, and
// screenshots read back as pixels. Set up by scripts/test-session.sh.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { waitFor } from '../../../scripts/lib/webdriver.mjs';

export const installed = process.env.QV_INSTALLED === '1';
export const root = process.env.QV_SESSION_ROOT ?? '/';
export const deb = process.env.QV_DEB;
export const work = process.env.QV_SESSION_WORK;
export const sessionUid = Number(process.env.QV_SESSION_UID);
export const otherUid = Number(process.env.QV_OTHER_UID);
export const inRoot = (file) => path.join(root, file);
export const kioskBinary = inRoot('/usr/bin/QuorvaneExam');
export const sessionScript = inRoot('/usr/libexec/quorvane-exam/quorvane-exam-session');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A folder in the work area that belongs to `uid` (mode 0700 unless given).
export function folderOf(uid, name, mode = 0o700) {
  const folder = fs.mkdtempSync(path.join(work, `${name}-`));
  fs.chownSync(folder, uid, uid);
  fs.chmodSync(folder, mode);
  return folder;
}

// A folder of programs that come first on the session script's PATH: `cage` there runs the
// real cage with the output rotated twice. cage 0.1.4 scans a full-screen client's buffer out
// directly and grim then reads stale frames; the rotation forces composition.
export const cageShims = (() => {
  const folder = path.join(work, 'cage-shims');
  fs.mkdirSync(folder, { recursive: true, mode: 0o755 });
  fs.writeFileSync(path.join(folder, 'cage'), '#!/bin/sh\nexec /usr/bin/cage -r -r "$@"\n', { mode: 0o755 });
  return folder;
})();

// The argument list that runs `argv` as `uid` (no groups) with the limits the service puts on
// the session: the file system read-only but for the temporary folders (ProtectSystem=strict,
// PrivateTmp=yes; the session's home and runtime folders lie in /tmp here), umask 077.
export function asSessionUser(uid, argv) {
  return ['unshare', ['--mount', '--propagation', 'private', '--', 'sh', '-c',
    'mount --bind /tmp /tmp && mount --bind /var/tmp /var/tmp && mount -o remount,bind,ro / && umask 077 && exec "$@"', 'sh',
    'setpriv', `--reuid=${uid}`, `--regid=${uid}`, '--clear-groups', '--', ...argv]];
}

// The environment of a headless cage with `outputs` outputs of 1280x720.
export function headlessEnv(runtimeDir, outputs = 1, extra = {}) {
  return {
    PATH: `${cageShims}:/usr/bin:/bin`,
    XDG_RUNTIME_DIR: runtimeDir,
    WLR_BACKENDS: 'headless',
    WLR_HEADLESS_OUTPUTS: String(outputs),
    WLR_RENDERER: 'pixman',
    WLR_LIBINPUT_NO_DEVICES: '1',
    ...extra,
  };
}

// Runs the session script with `program` under a headless cage as the session user and
// resolves with its exit { code, signal, stderr }.
export function runSession(program, { outputs = 1, env = {}, runtimeDir } = {}) {
  runtimeDir ??= folderOf(sessionUid, 'runtime');
  const [file, args] = asSessionUser(sessionUid, [sessionScript, ...program]);
  const child = spawn(file, args, { env: headlessEnv(runtimeDir, outputs, env), stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  return new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, stderr })));
}

// A screenshot of the session's outputs with grim, as { width, height, pixel(x, y) -> [r, g, b] }.
export async function screenshot(runtimeDir) {
  const file = path.join(runtimeDir, 'shot.png');
  fs.rmSync(file, { force: true });
  execFileSync('setpriv', [`--reuid=${sessionUid}`, `--regid=${sessionUid}`, '--clear-groups', 'grim', file],
    { env: { PATH: '/usr/bin:/bin', XDG_RUNTIME_DIR: runtimeDir, WAYLAND_DISPLAY: 'wayland-0' } });
  return readImage(file);
}

// Any image file as pixels (through ImageMagick).
export function readImage(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  const rgb = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 });
  return {
    width, height,
    pixel: (x, y) => { const i = (y * width + x) * 3; return [rgb[i], rgb[i + 1], rgb[i + 2]]; },
  };
}

export function hexColour(hex) {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

// How many pixels of the rectangle differ from `colour` by more than `tolerance` in a channel.
export function pixelsOff(image, { x, y, width, height }, colour, tolerance = 2) {
  let off = 0;
  for (let j = y; j < y + height; j++) {
    for (let i = x; i < x + width; i++) {
      const p = image.pixel(i, j);
      if (p.some((v, k) => Math.abs(v - colour[k]) > tolerance)) off++;
    }
  }
  return off;
}

// Waits until the screenshot satisfies `probe` (the page may still be drawing).
export async function waitForScreen(runtimeDir, probe, what) {
  let last;
  return waitFor(async () => { last = await screenshot(runtimeDir); return probe(last) && last; },
    { timeout: 30000, interval: 500, what });
}

// The processes whose real user is `uid`.
export function processesOf(uid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = fs.readFileSync(`/proc/${entry}/status`, 'utf8');
      const real = Number(status.match(/^Uid:\s+(\d+)/m)[1]);
      if (real === uid) found.push({ pid: Number(entry), name: status.match(/^Name:\s+(.*)$/m)[1] });
    } catch { /* gone meanwhile */ }
  }
  return found;
}

// The environment of a running process, as an object.
export function environmentOf(pid) {
  const pairs = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
  return Object.fromEntries(pairs.map((p) => [p.slice(0, p.indexOf('=')), p.slice(p.indexOf('=') + 1)]));
}

export { sleep };
