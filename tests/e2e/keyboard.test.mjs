// The invigilator's PIN reaches only the bar. Portal pages written to catch it wait for the
// moment the invigilator clicks the bar (the page loses the focus) and then open a prompt, ask
// for credentials (the page itself, or a frame of another host), take the focus back, or hold the
// pointer. Each runs on a kiosk that no WebDriver drives, as the page the portal view shows at
// start; the invigilator clicks Invigilator, types the PIN and Enter, and clicks Exit app, all as
// real input. The kiosk must end with code 0, and neither the portal nor the other host may
// receive a key, the PIN or credentials. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { PIN, exitByClicks, measureBarPoints, sleep, withKiosk } from './lib/flows.mjs';
import { BAR_HEIGHT, click, key, waitForSelectedRow } from './lib/real_input.mjs';
import { decodedCredentials, startOtherHost, TARGET } from './lib/test_portal.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';

let other;
// Where the bar's buttons are on the screen, measured once on a kiosk driven by WebDriver.
let points;
before(async () => {
  other = await startOtherHost();
  points = await measureBarPoints(other.origin);
});
after(async () => { await other.close(); });

const target = [TARGET.x + TARGET.width / 2, BAR_HEIGHT + TARGET.y + TARGET.height / 2];
// The <select> of pin-select lies at the top of the portal view, where its list would open
// towards the bar.
const select = [TARGET.x + 100, BAR_HEIGHT + 14];
// A column through the list's rows, right of their texts.
const listColumn = [TARGET.x + 250, BAR_HEIGHT + 30];

const catchers = [
  { page: 'pin-prompt', what: 'a prompt opened when the page loses the focus' },
  { page: 'pin-prompt-open', what: 'a prompt already open when the invigilator clicks the bar' },
  { page: 'pin-auth', what: "the portal's own sign-in challenge when the page loses the focus" },
  { page: 'pin-auth-frame', what: "a frame of another host with a sign-in challenge" },
  { page: 'pin-focus', what: 'focus calls, every 5 ms, once the page loses the focus' },
  { page: 'pin-pointer-lock', what: 'pointer lock asked on every press and again when lost' },
  { page: 'pin-select', what: 'a <select> list open near the bar', at: select, list: true },
  { page: 'pin-focus', what: "the toolkit's emoji chooser asked for in a field", keys: ['ctrl+period', 'ctrl+semicolon'] },
  { page: 'pin-date', what: "the engine's date picker open", at: [TARGET.x + TARGET.width - 20, BAR_HEIGHT + TARGET.y + 30] },
  { page: 'pin-datalist', what: "a field's list of suggestions open", keys: ['a', 'n', 's'] },
];

for (const { page, what, at = target, keys = [], list = false } of catchers) {
  test(`the PIN reaches only the bar: ${what}`, async () => {
    const address = (portal) => `${portal.url}/student/tests/escape/${page}`;
    const state = (portal) => ({ held: [], last_url: address(portal) });
    await withKiosk(other.origin, { state, automation: false }, async ({ kiosk, portal }) => {
      const asked = new URL(address(portal)).pathname;
      await waitFor(() => portal.state.requests.some((r) => r.startsWith(asked)), { what: page, timeout: 20000 });
      await sleep(2000);
      // The candidate was working in the page.
      await click(at);
      if (list) await waitForSelectedRow(listColumn);
      for (const chord of keys) { await sleep(300); key(chord); }
      await sleep(1000);
      // The invigilator: Invigilator, the PIN and Enter, Exit app.
      assert.equal(await exitByClicks(kiosk, points), 0, `${page}: the invigilator's clicks and PIN end the kiosk`);

      const everything = [...portal.state.seen, ...other.seen, ...decodedCredentials(portal.state.seen),
        ...decodedCredentials(other.seen)];
      const caught = everything.filter((line) => line.includes(PIN) || /key [0-9]|Enter/.test(line));
      assert.deepEqual(caught, [], `${page}: nothing typed at the bar reached a server`);
      assert.ok(!everything.some((line) => line.startsWith('authorization:')), `${page}: no credentials were sent`);
      if (page === 'pin-select') {
        assert.ok(!everything.some((line) => line.includes('changed')), 'the list took no key and no click');
      }
    });
  });
}

// The kiosk shows <select> lists itself: they still open at a click and take the keys.
test('a <select> list opens at a click and takes the keys', async () => {
  const address = (portal) => `${portal.url}/student/tests/escape/pin-select`;
  const state = (portal) => ({ held: [], last_url: address(portal) });
  await withKiosk(other.origin, { state, automation: false }, async ({ kiosk, portal }) => {
    await waitFor(() => portal.state.requests.some((r) => r.endsWith('/pin-select')), { what: 'the page', timeout: 20000 });
    await sleep(2000);
    const changes = () => portal.state.seen.filter((line) => line.startsWith('body: changed'));
    await click(select);
    await waitForSelectedRow(listColumn);
    key('Down', 'Down', 'Down', 'Return');
    await waitFor(() => changes().length === 1, { what: 'the change', timeout: 20000 });
    assert.deepEqual(changes(), ['body: changed choice 3']);
    // Escape closes the list without a change; the page keeps its choice.
    await click(select);
    await waitForSelectedRow(listColumn);
    key('Down', 'Escape');
    await sleep(800);
    assert.deepEqual(changes(), ['body: changed choice 3']);
    assert.equal(await exitByClicks(kiosk, points), 0);
  });
});

// The pixels of the screen in `box` ([x, y, width, height]), raw.
function pixels([x, y, width, height]) {
  return execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, 'rgb:-'],
    { maxBuffer: 64 * 1024 * 1024 });
}

// Popups as large as the view, opened by the candidate: nothing of them is drawn over the
// bar's Home and Invigilator, and the invigilator's first click on Home goes home.
const popups = [
  { page: 'popup-select-huge', what: 'a <select> as large as the view', at: [640, 400], list: [900, BAR_HEIGHT + 20] },
  { page: 'popup-date-huge', what: 'a date field as tall as the view, past its right edge', at: [700, 400], keys: ['alt+Down'] },
];
for (const { page, what, at, list, keys = [] } of popups) {
  test(`nothing is drawn over the bar: ${what}`, async () => {
    const address = (portal) => `${portal.url}/student/tests/escape/${page}`;
    const state = (portal) => ({ held: [], last_url: address(portal) });
    await withKiosk(other.origin, { state, automation: false }, async ({ kiosk, portal }) => {
      const asked = new URL(address(portal)).pathname;
      await waitFor(() => portal.state.requests.some((r) => r.startsWith(asked)), { what: page, timeout: 20000 });
      await sleep(2000);
      const boxes = [points.home, points.invig].map(([x, y]) => [x - 30, 4, 60, BAR_HEIGHT - 8]);
      const bar = boxes.map(pixels);
      const view = pixels([0, BAR_HEIGHT, 1280, 800 - BAR_HEIGHT]);
      await click(at);
      if (list) await waitForSelectedRow(list);
      for (const chord of keys) { await sleep(300); key(chord); }
      await sleep(1500);
      // For a person to look at: the screen with the popup open.
      if (process.env.QV_SCREENSHOTS) {
        fs.mkdirSync(process.env.QV_SCREENSHOTS, { recursive: true });
        execFileSync('import', ['-window', 'root', path.join(process.env.QV_SCREENSHOTS, `${page}.png`)]);
      }
      assert.ok(!pixels([0, BAR_HEIGHT, 1280, 800 - BAR_HEIGHT]).equals(view), `${page}: the popup shows`);
      boxes.forEach((box, i) => assert.ok(pixels(box).equals(bar[i]), `${page}: the bar's ${i ? 'Invigilator' : 'Home'} is as it was`));

      // The first click on Home goes home: the portal's start page is asked for.
      const starts = () => portal.state.requests.filter((r) => r === '/').length;
      const before = starts();
      await click(points.home);
      await waitFor(() => starts() > before, { what: 'Home, at the first click', timeout: 20000 });
      assert.deepEqual(portal.state.seen.filter((line) => line.includes('changed')), [], `${page}: the click picked nothing`);
      assert.equal(await exitByClicks(kiosk, points), 0);
    });
  });
}
