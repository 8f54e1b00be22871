// What the end-to-end suites do with a running kiosk through its two views, and the kiosk
// they do it to: the test portal, fresh data folders and the kiosk for the length of a test.
import { dataFolders, removeFolders, startKiosk } from '../../../scripts/lib/kiosk.mjs';
import { memoryKB, processTree } from '../../../scripts/lib/processes.mjs';
import { barPoints, click, key, type } from './real_input.mjs';
import { startTestPortal } from './test_portal.mjs';
import { waitFor } from '../../../scripts/lib/webdriver.mjs';

export const PIN = '2468';
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One kiosk with its portal and folders for the length of `body`, stopped whatever happens.
// `other` is the origin of the other host; `configured` sets the computer up for the portal
// with PIN (and the spelling `language`, if given); `state` (or what `state(portal)` gives) is
// written as state.json; `automation` false leaves WebDriver out; `prepare(folders)` runs
// before the kiosk starts.
export async function withKiosk(other, { configured = true, language, state, portalOptions, offline = false, automation, env, prepare } = {}, body) {
  const portal = await startTestPortal(other, portalOptions);
  if (offline) portal.state.offline = true;
  const folders = dataFolders({
    configure: configured ? { school: portal.url, pin: PIN, language } : undefined,
    state: typeof state === 'function' ? state(portal) : state,
  });
  let kiosk;
  try {
    if (prepare) await prepare(folders);
    kiosk = await startKiosk(folders, { automation, env });
    await body({ kiosk, portal, folders });
  } finally {
    if (kiosk) await kiosk.stop();
    await portal.close();
    removeFolders(folders);
  }
}

export async function portalUrl(kiosk) { return (await kiosk.portal()).url(); }

export async function waitForPortalUrl(kiosk, predicate, what, timeout = 20000) {
  return waitFor(async () => { const url = await portalUrl(kiosk); return predicate(url) && url; }, { timeout, what });
}

// Opens `address` in the portal view as a navigation of its own (not the host's).
export async function openPortalPage(kiosk, address) {
  const s = await kiosk.portal();
  await s.call('POST', '/url', { url: address });
  await waitForPortalUrl(kiosk, (u) => u === address, address);
  return s;
}

export async function enterPin(kiosk, pin = PIN) {
  const bar = await kiosk.bar();
  if (!(await bar.displayed('#pinInput'))) await bar.click('#invig');
  await bar.type('#pinInput', pin + '\uE007');
}

// Invigilator, PIN, Unlock: the menu shows.
export async function unlock(kiosk, pin = PIN) {
  await enterPin(kiosk, pin);
  const bar = await kiosk.bar();
  await waitFor(() => bar.displayed('#exit'), { what: 'the unlocked menu' });
  return bar;
}

// A click whose effect ends the kiosk may get no answer from it.
export async function clickToEnd(session, css) {
  try { await session.click(css); } catch { /* the kiosk went away during the click */ }
}

export async function exitCode(kiosk, ms = 10000) {
  const { code } = await Promise.race([kiosk.exited, sleep(ms).then(() => ({ code: 'still running' }))]);
  return code;
}

// What the bar shows, read through the driver: the row on the screen, its message, how many
// characters the PIN field holds, the element with the focus. An answer that takes longer than
// `ms` counts as none (the driver works through the kiosk's own process, which a page may keep
// busy).
async function barSnapshot(kiosk, ms) {
  const read = (async () => (await kiosk.bar()).execute(`const row = ['idle', 'pin', 'menu'].find((id) => !document.getElementById(id).hidden);
    return { row, pinMsg: document.getElementById('pinMsg').textContent, typed: document.getElementById('pinInput').value.length,
      exit: !document.getElementById('exit').hidden, focus: document.activeElement ? document.activeElement.id : '' };`))();
  const answer = read.catch((error) => ({ row: `the driver failed: ${error.message}` }));
  return Promise.race([answer, sleep(ms).then(() => ({ row: 'no answer from the driver' }))]);
}

// The invigilator ends the kiosk by hand, with real clicks and keys at `points` (barPoints):
// Invigilator, the PIN, Unlock, Exit app. Each click waits for the bar to show what it needs
// (read through the driver), and the whole must end within `limit` ms, a bound for a hang.
// Gives the exit code and the time from the first click to the process's end; throws, naming
// the step, when the time runs out.
export async function exitByHand(kiosk, points, { pin = PIN, limit = 30000 } = {}) {
  const started = Date.now();
  const left = () => Math.max(0, limit - (Date.now() - started));
  let last;
  const barShows = async (what, ready) => {
    const end = Date.now() + left();
    for (;;) {
      last = await barSnapshot(kiosk, left());
      if (ready(last)) return;
      if (Date.now() >= end) {
        throw new Error(`${what} not shown ${((Date.now() - started) / 1000).toFixed(1)} s after Invigilator (the bar: ${JSON.stringify(last)})`);
      }
      await sleep(200);
    }
  };
  await click(points.invig);
  await barShows('the PIN field', (bar) => bar.row === 'pin' && bar.focus === 'pinInput');
  type(pin);
  await click(points.unlock);
  await barShows('the unlocked menu', (bar) => bar.row === 'menu' && bar.exit);
  await click(points.exit);
  const code = await exitCode(kiosk, left());
  const ms = Date.now() - started;
  if (code === 'still running') {
    throw new Error(`the kiosk still runs ${(ms / 1000).toFixed(1)} s after Invigilator, ` +
      `its menu shown and Exit app clicked (the bar then: ${JSON.stringify(last)})`);
  }
  return { code, ms };
}

// Where the bar's buttons are on the screen (barPoints), measured once on a kiosk that WebDriver
// drives, for the tests whose kiosks no driver touches.
export async function measureBarPoints(other) {
  let points;
  await withKiosk(other, {}, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    points = await barPoints(await kiosk.bar());
  });
  return points;
}

// The invigilator ends a kiosk that no driver touches, with real clicks and keys at `points`:
// Invigilator, the PIN and Enter, Exit app. Gives the exit code (or 'still running').
export async function exitByClicks(kiosk, points, pin = PIN) {
  await click(points.invig);
  await sleep(1000);
  type(pin);
  key('Return');
  await sleep(1500);
  await click(points.exit);
  return exitCode(kiosk, 15000);
}

// Stops the kiosk (by its pid) once its process tree holds more than `limitMB` of memory, so
// that a page whose messages pile up in the host cannot take the machine's memory.
export function memoryGuard(kiosk, limitMB) {
  const guard = { peakMB: 0, tripped: false };
  const timer = setInterval(() => {
    let kB = 0;
    for (const pid of processTree(kiosk.child.pid)) kB += memoryKB(pid).pss;
    guard.peakMB = Math.max(guard.peakMB, kB / 1024);
    if (kB / 1024 > limitMB && !guard.tripped) {
      guard.tripped = true;
      kiosk.child.kill('SIGKILL');
    }
  }, 500);
  guard.stop = () => clearInterval(timer);
  return guard;
}

// Shows `page` of the portal in the portal view. The driver is not asked about the view
// afterwards: it answers for a page under pressure only when it can.
export async function showPressurePage(kiosk, portal, page) {
  const s = await kiosk.portal();
  const asked = s.call('POST', '/url', { url: portal.url + page });
  asked.catch(() => {});
  await Promise.race([asked, sleep(10000)]);
  await waitFor(() => portal.state.requests.includes(page), { what: `the portal asked for ${page}` });
}
