// Starts the real kiosk under the test display with its own temporary ProgramData and HOME,
// attaches WebKitWebDriver to it (automation switched on for tests only), and stops both by pid.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { listProcesses } from './processes.mjs';
import { Session, waitFor } from './webdriver.mjs';

export const binary = process.env.QV_KIOSK ?? fileURLToPath(new URL('../../build/QuorvaneExam', import.meta.url));
export const closeTool = process.env.QV_CLOSE_WINDOW ?? '';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}
export { portOpen };

// A fresh pair of data folders. `configure` = { school, pin, signIn } runs "--configure" first
// (`signIn`, a list of hosts, each as a --sign-in);
// `state` is written as state.json.
export function dataFolders({ configure, state } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-'));
  // `work` is the kiosk's working folder: nothing may ever be written there.
  const folders = { root, programData: path.join(root, 'ProgramData'), home: path.join(root, 'home'), work: path.join(root, 'work') };
  fs.mkdirSync(folders.programData);
  fs.mkdirSync(folders.home);
  fs.mkdirSync(folders.work);
  folders.env = { ...process.env, ProgramData: folders.programData, HOME: folders.home };
  delete folders.env.XDG_DATA_HOME;
  folders.machineDir = path.join(folders.programData, 'Quorvane', 'Exam');
  folders.userDir = path.join(folders.home, '.local', 'share', 'Quorvane', 'Exam');
  if (configure) {
    const signIn = (configure.signIn ?? []).flatMap((host) => ['--sign-in', host]);
    const language = configure.language ? ['--language', configure.language] : [];
    execFileSync(binary, ['--configure', '--school', configure.school, '--pin', configure.pin, ...signIn, ...language],
      { env: folders.env });
  }
  if (state) {
    fs.mkdirSync(folders.userDir, { recursive: true });
    fs.writeFileSync(path.join(folders.userDir, 'state.json'), JSON.stringify(state));
  }
  folders.readState = () => {
    try { return JSON.parse(fs.readFileSync(path.join(folders.userDir, 'state.json'), 'utf8')); } catch { return null; }
  };
  return folders;
}

// Starts the kiosk in `folders`. With `automation` false, no driver is attached.
// `launch(env)` may start it another way (under the exam session, for instance): it gives
// [file, args, env] for the process whose end is the kiosk's end.
export async function startKiosk(folders, { automation = true, env = {}, launch } = {}) {
  const inspectorPort = await freePort();
  const kioskEnv = { ...folders.env, ...env };
  if (automation) {
    kioskEnv.QV_TEST_AUTOMATION = '1';
    // A grant of the screen reader starts a stand-in that ends at once, unless a test names one.
    kioskEnv.QV_SCREEN_READER ??= '/bin/true';
    kioskEnv.WEBKIT_INSPECTOR_SERVER = `127.0.0.1:${inspectorPort}`;
  }
  // A process group of its own, so stop() can wait for the web and network processes too:
  // they outlive the kiosk briefly and may still be writing into its data folders.
  const [file, args, spawnEnv] = launch ? launch(kioskEnv) : [binary, [], kioskEnv];
  const child = spawn(file, args, { env: spawnEnv, cwd: folders.work, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const kiosk = { child, exited, inspectorPort, folders, stderr: () => stderr, running: () => child.exitCode === null && child.signalCode === null };

  kiosk.stop = async () => {
    if (kiosk.session) await kiosk.session.delete();
    for (const proc of [kiosk.driver, child]) {
      if (proc && proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
    }
    await Promise.race([exited, new Promise((r) => setTimeout(r, 3000))]);
    if (kiosk.running()) child.kill('SIGKILL');
    await exited;
    if (!(await groupEnded(child.pid, 10000))) {
      signalGroup(child.pid, 'SIGKILL');
      await groupEnded(child.pid, 5000);
    }
  };
  if (!automation) return kiosk;

  try {
    await waitFor(() => portOpen(inspectorPort), { timeout: 20000, what: 'the kiosk inspector port' });
    const driverPort = await freePort();
    kiosk.driver = spawn('WebKitWebDriver', [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`], { stdio: 'ignore' });
    const driverUrl = `http://127.0.0.1:${driverPort}`;
    await waitFor(() => fetch(`${driverUrl}/status`).then((r) => r.ok), { timeout: 10000, what: 'WebKitWebDriver' });
    await attach(kiosk, driverUrl);
    // A web process that ends takes the WebDriver session with it: the next use of a view
    // opens a new session, as long as the kiosk runs.
    const view = async (which) => {
      try {
        await kiosk.session.switchTo(kiosk[which]);
      } catch (error) {
        if (error.error !== 'invalid session id' || !kiosk.running()) throw error;
        await attach(kiosk, driverUrl);
        await kiosk.session.switchTo(kiosk[which]);
      }
      return kiosk.session;
    };
    kiosk.bar = () => view('barHandle');
    kiosk.portal = () => view('portalHandle');
  } catch (error) {
    await kiosk.stop();
    throw new Error(`${error.message}\nkiosk stderr: ${stderr}`);
  }
  return kiosk;
}

// Opens a WebDriver session on the kiosk's two views and finds which is which.
async function attach(kiosk, driverUrl) {
  const s = await waitFor(() => Session.start(driverUrl), { timeout: 15000, what: 'a WebDriver session' });
  const handles = await waitFor(async () => { const h = await s.handles(); return h.length === 2 && h; }, { what: 'two views' });
  for (const handle of handles) {
    await s.switchTo(handle);
    const url = await waitFor(() => s.url(), { what: 'a view address' });
    if (url.startsWith('qvexam://localhost/bar')) kiosk.barHandle = handle; else kiosk.portalHandle = handle;
  }
  kiosk.session = s;
}

export function closeWindow(display = process.env.DISPLAY) {
  execFileSync(closeTool, ['Quorvane Exam'], { env: { ...process.env, DISPLAY: display } });
}

function signalGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
  } catch {
    // the group is gone already
  }
}

// Whether a live (not zombie) process is left in the group `pgid`.
function groupAlive(pgid) {
  return listProcesses().some((p) => p.pgrp === pgid && p.state !== 'Z' && p.state !== 'X');
}

// Waits until no process of the group `pgid` is left; true if none is.
async function groupEnded(pgid, timeout) {
  const deadline = Date.now() + timeout;
  while (groupAlive(pgid)) {
    if (Date.now() > deadline) return false;
    await new Promise((r) => setTimeout(r, 50));
  }
  return true;
}

export function removeFolders(folders) {
  fs.rmSync(folders.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}
