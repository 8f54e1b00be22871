// What the end-to-end suites do with a running kiosk through its two views, and the kiosk
// they do it to: the test portal, fresh data folders and the kiosk for the length of a test.
import { dataFolders, removeFolders, startKiosk } from '../../../scripts/lib/kiosk.mjs';
import { startTestPortal } from './test_portal.mjs';
import { waitFor } from '../../../scripts/lib/webdriver.mjs';

export const PIN = '2468';
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One kiosk with its portal and folders for the length of `body`, stopped whatever happens.
// `other` is the origin of the other host; `configured` sets the computer up for the portal
// with PIN; `state` (or what `state(portal)` gives) is written as state.json; `automation`
// false leaves WebDriver out.
export async function withKiosk(other, { configured = true, state, portalOptions, offline = false, automation } = {}, body) {
  const portal = await startTestPortal(other, portalOptions);
  if (offline) portal.state.offline = true;
  const folders = dataFolders({
    configure: configured ? { school: portal.url, pin: PIN } : undefined,
    state: typeof state === 'function' ? state(portal) : state,
  });
  let kiosk;
  try {
    kiosk = await startKiosk(folders, { automation });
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
