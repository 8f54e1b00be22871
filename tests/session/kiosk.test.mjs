// The kiosk as the only program of a headless cage, started by the session script as the
// session's unprivileged user under the service's limits, against a portal on 127.0.0.1. The
// screen is read back with grim; the bar is pressed through WebKitWebDriver.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createPortal } from '../../demo/portal.mjs';
import { startKiosk } from '../../scripts/lib/kiosk.mjs';
import { processTree } from '../../scripts/lib/processes.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import {
  asSessionUser, environmentOf, folderOf, headlessEnv, hexColour, inRoot, installed, kioskBinary,
  otherUid, pixelsOff, sessionScript, sessionUid, waitForScreen, work,
} from './lib/session.mjs';

const PIN = '2468';
const PORTAL = '#3a7d44';
const BAR = hexColour(fs.readFileSync(path.join(process.env.QV_SOURCE, 'src/pages/style.css'), 'utf8').match(/--brand:\s*(#[0-9a-f]{6})/i)[1]);
const WIDTH = 1280, HEIGHT = 720;

// A portal whose start page is one flat colour, so that every pixel below the bar can be checked.
const portal = createPortal({
  routes: [(req, res, url) => {
    if (url.pathname !== '/') return false;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(`<!doctype html><html style="background:${PORTAL}"><body style="margin:0"></body></html>`);
    return true;
  }],
});
const portalUrl = await portal.listen(0, '127.0.0.1');
after(() => portal.close());

// Sets the computer up for the portal as root would: in the machine folder of the package
// (installed), or in a machine folder of the same kind below the work folder.
function configure() {
  const env = { PATH: process.env.PATH };
  if (!installed) {
    env.ProgramData = fs.mkdtempSync(path.join(work, 'ProgramData-'));
    fs.chmodSync(env.ProgramData, 0o755);
  }
  execFileSync(kioskBinary, ['--configure', '--school', portalUrl, '--pin', PIN], { env });
  return env.ProgramData;
}

// Starts the session with the kiosk and a WebDriver session attached to it. Automation is
// switched on for the kiosk alone, through the program the session script is given.
async function startSession({ outputs = 1 } = {}) {
  const programData = configure();
  const home = folderOf(sessionUid, 'home');
  const runtimeDir = folderOf(sessionUid, 'runtime');
  const extra = { HOME: home, ...(programData ? { ProgramData: programData } : {}) };
  const launch = (kioskEnv) => {
    const [file, args] = asSessionUser(sessionUid, [sessionScript, 'env', 'QV_TEST_AUTOMATION=1',
      `WEBKIT_INSPECTOR_SERVER=${kioskEnv.WEBKIT_INSPECTOR_SERVER}`, kioskBinary]);
    return [file, args, headlessEnv(runtimeDir, outputs, extra)];
  };
  const kiosk = await startKiosk({ env: {} }, { launch });
  kiosk.runtimeDir = runtimeDir;
  kiosk.programData = programData;
  return kiosk;
}

function removeSetup(kiosk) {
  fs.rmSync(path.join(kiosk.programData ?? inRoot('/var/lib'), 'Quorvane/Exam/config.json'), { force: true });
}

// The bar's empty edges and the whole portal area of the output that starts at `x0`.
function kioskCovers(image, x0 = 0) {
  return image.width >= x0 + WIDTH && image.height === HEIGHT &&
    pixelsOff(image, { x: x0, y: 0, width: WIDTH, height: 4 }, BAR) === 0 &&
    pixelsOff(image, { x: x0, y: 0, width: 6, height: 48 }, BAR) === 0 &&
    pixelsOff(image, { x: x0 + WIDTH - 6, y: 0, width: 6, height: 48 }, BAR) === 0 &&
    pixelsOff(image, { x: x0, y: 48, width: WIDTH, height: HEIGHT - 48 }, hexColour(PORTAL)) === 0;
}

function commandOf(pid) {
  try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return ''; }
}

async function exitStatus(kiosk, ms = 20000) {
  return Promise.race([kiosk.exited, new Promise((r) => setTimeout(() => r('still running'), ms))]);
}

test('the bar and the portal cover the output, drawn on the CPU, and the invigilator\'s Exit app ends the session with 0', async () => {
  const kiosk = await startSession();
  try {
    const screen = await waitForScreen(kiosk.runtimeDir, (image) => kioskCovers(image), 'the bar over the portal');
    assert.equal(screen.width, WIDTH);

    // A headless cage shares no GPU buffers: the views draw on the CPU. With WebKit's GL
    // compositing each web process would run the software rasteriser's threads.
    const webProcesses = processTree(kiosk.child.pid).filter((pid) => commandOf(pid) === 'WebKitWebProces');
    assert.equal(webProcesses.length, 2, 'a web process for each view');
    for (const pid of webProcesses) {
      const threads = fs.readdirSync(`/proc/${pid}/task`).map((task) => commandOf(`${pid}/task/${task}`));
      assert.deepEqual(threads.filter((name) => /^llvmpipe|Compositor/.test(name)), [], `threads of ${pid}`);
    }

    const bar = await kiosk.bar();
    await bar.click('#invig');
    await bar.type('#pinInput', PIN + '\uE007');
    await waitFor(() => bar.displayed('#exit'), { what: 'the unlocked menu' });
    try { await bar.click('#exit'); } catch { /* the kiosk went away during the click */ }
    assert.deepEqual(await exitStatus(kiosk), { code: 0, signal: null }, kiosk.stderr());
  } finally {
    await kiosk.stop();
    removeSetup(kiosk);
  }
});

test('with two outputs the second stays black; another user\'s programs get no window; a crash of the kiosk fails the session', async () => {
  const kiosk = await startSession({ outputs: 2 });
  try {
    const blackSecond = (image) => image.width === 2 * WIDTH &&
      pixelsOff(image, { x: WIDTH, y: 0, width: WIDTH, height: HEIGHT }, [0, 0, 0], 0) === 0;
    await waitForScreen(kiosk.runtimeDir, (image) => kioskCovers(image) && blackSecond(image), 'the kiosk on the first output only');

    // Another user, with the session's display names, tries a Wayland window and an X11 one
    // (through the session's Xwayland).
    const kioskPid = processTree(kiosk.child.pid).find((pid) => {
      try { return fs.readlinkSync(`/proc/${pid}/exe`) === fs.realpathSync(kioskBinary); } catch { return false; }
    });
    const sessionEnv = environmentOf(kioskPid);
    assert.equal(sessionEnv.GDK_BACKEND, 'wayland');
    // The session's own user reaches the X display: the refusal below is the other user's.
    const own = spawnSync('setpriv', [`--reuid=${sessionUid}`, `--regid=${sessionUid}`, '--clear-groups', 'xdpyinfo'], {
      env: { PATH: '/usr/bin:/bin', DISPLAY: sessionEnv.DISPLAY }, encoding: 'utf8', timeout: 30000,
    });
    assert.equal(own.status, 0, own.stderr);
    const otherHome = folderOf(otherUid, 'other-home');
    const attempts = [
      { env: { GDK_BACKEND: 'wayland', XDG_RUNTIME_DIR: kiosk.runtimeDir, WAYLAND_DISPLAY: sessionEnv.WAYLAND_DISPLAY }, message: `Cannot open the Wayland display ${sessionEnv.WAYLAND_DISPLAY}.` },
      { env: { GDK_BACKEND: 'x11', DISPLAY: sessionEnv.DISPLAY }, message: `Cannot open the X display ${sessionEnv.DISPLAY}.` },
    ];
    for (const { env, message } of attempts) {
      const run = spawnSync('setpriv', [`--reuid=${otherUid}`, `--regid=${otherUid}`, '--clear-groups', kioskBinary], {
        env: { PATH: '/usr/bin:/bin', HOME: otherHome, ...env }, encoding: 'utf8', timeout: 30000,
      });
      assert.equal(run.status, 1, run.stderr);
      assert.ok(run.stderr.includes(message), run.stderr);
    }
    await waitForScreen(kiosk.runtimeDir, (image) => kioskCovers(image) && blackSecond(image), 'the kiosk unchanged');

    process.kill(kioskPid, 'SIGABRT');
    assert.deepEqual(await exitStatus(kiosk), { code: 134, signal: null });
  } finally {
    await kiosk.stop();
    removeSetup(kiosk);
  }
});
