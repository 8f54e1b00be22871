// The invigilator's controls on the bar at any window width from 640 logical pixels, with the
// longest texts the bar can show beside them: every button (and the PIN field) of every state
// stays whole, inside the window and the topmost thing at its middle, and a real click there
// does what it says. The texts give way instead (bar_texts.test.mjs: never by a cut word).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { ORIGIN, browser, messages as posted, openKiosk, until, useBrowser } from '../lib/harness.mjs';

// What the bar posted but its network reports, which its probes send at any time.
const messages = async (page) => (await posted(page)).filter((m) => m.kind !== 'network');

useBrowser();

const WIDTHS = [640, 720, 800, 910, 1024, 1280];
const BAR_HEIGHT = 48;
const SHORT_PORTAL = 'https://kings.example.org';
const LONG_PORTAL = 'https://the-royal-grammar-school-of-saint-bartholomew-the-great.example.org:8443';
// The longest update notice: the version numbers as the program reads them, three parts of up
// to 20 digits each.
const LONGEST_VERSION = Array(3).fill('18446744073709551615').join('.');
const LONG_NOTICE = `This app (${LONGEST_VERSION}) is out of date \u2014 install version `
  + `${LONGEST_VERSION} before the next exam`;
const LONG_UNSENT = '12 papers on this computer have answers not yet sent. Keep the app open '
  + 'until the internet is back.';
const SHORT_TEXTS = { refusal: 'Wrong PIN.', unsent: '1 paper.' };
const LONG_TEXTS = { refusal: 'Too many wrong PINs. Wait a minute and try again.', unsent: LONG_UNSENT };

// Every arrangement on, with the widest values: the longest marker and the longest texts on
// the invigilator's buttons.
const EVERY_ARRANGEMENT = {
  read_aloud: true, zoom_granted: 300, zoom: 300, overlay: 'yellow', high_contrast: true,
  screen_reader: true, spell_check: true, rate: 125,
};

// Each state of the bar: how the host brings it about (with `texts`), its controls, and what
// a click on each does (the message it sends, the state it shows, where the focus goes).
const STATES = [
  {
    name: 'idle',
    enter: () => window.bar.reset(),
    controls: {
      '#volDown': { kind: 'volume' }, '#volUp': { kind: 'volume' }, '#mute': { kind: 'volume' },
      '#home': { kind: 'home' }, '#invig': { shows: 'pin' },
    },
  },
  {
    name: "the portal's question",
    // It waits while the invigilator is at the bar: shown from the idle bar.
    enter: () => {
      window.bar.reset();
      window.bar.media({ ask: 'microphone', askText: 'The exam portal asks to use the microphone.',
        live: ['microphone', 'camera'], allowed: [], refused: [], level: 100, muted: false });
    },
    controls: {
      '#allow': { kind: 'media_answer', shows: 'idle' },
      '#deny': { kind: 'media_answer', shows: 'idle' },
      '#home': { kind: 'home' },
      '#invig': { shows: 'pin' },
    },
  },
  {
    name: 'idle with read aloud',
    enter: () => window.bar.reset(),
    access: true,
    controls: {
      '#read': { kind: 'read' },
      '#stop': { kind: 'stop' },
      '#slower': { kind: 'slower' },
      '#faster': { kind: 'faster' },
      '#volDown': { kind: 'volume' }, '#mute': { kind: 'volume' }, '#volUp': { kind: 'volume' },
      '#home': { kind: 'home' },
      '#invig': { shows: 'pin' },
    },
  },
  {
    name: 'PIN form',
    enter: (texts) => window.bar.pinRefused(texts.refusal),
    controls: {
      '#pinInput': { focus: 'pinInput' },
      '#pin button[type=submit]': { kind: 'pin' },
      '#pin [data-cancel]': { kind: 'cancel', shows: 'idle' },
    },
  },
  {
    name: 'unlocked menu',
    enter: () => {
      window.bar.media({ ask: null, askText: '', live: ['microphone', 'camera'], allowed: ['camera'],
        refused: [], level: 100, muted: false });
      window.bar.unlocked();
    },
    controls: {
      '#exit': { kind: 'exit' },
      '#school-change': { kind: 'change_school' },
      '#access-open': { shows: 'arrangements' },
      '#devices-open': { shows: 'devices' },
      '#menu [data-cancel]': { kind: 'cancel', shows: 'idle' },
    },
  },
  {
    name: 'microphone and camera',
    enter: () => {
      window.bar.media({ ask: null, askText: '', live: ['microphone', 'camera'], allowed: ['camera'],
        refused: ['microphone'], level: 100, muted: false });
      window.bar.unlocked();
      document.getElementById('devices-open').click();
    },
    controls: {
      '#device-microphone': { kind: 'consent' },
      '#device-camera': { kind: 'consent' },
      '#devices-done': { shows: 'menu' },
    },
  },
  {
    name: 'access arrangements',
    enter: () => {
      window.bar.unlocked();
      document.getElementById('access-open').click();
    },
    access: true,
    controls: {
      '#grant-read': { kind: 'access' },
      '#grant-zoom': { kind: 'access' },
      '#grant-overlay': { kind: 'access' },
      '#grant-contrast': { kind: 'access' },
      '#grant-reader': { kind: 'access' },
      '#grant-spelling': { kind: 'access' },
      '#access-done': { shows: 'menu' },
    },
  },
  {
    name: 'unsent answers warning',
    enter: (texts) => window.bar.unsent(texts.unsent),
    controls: {
      '#anyway': { kind: 'exit_anyway' },
      '#school-change': { kind: 'change_school' },
      '#menu [data-cancel]': { kind: 'cancel', shows: 'idle' },
    },
  },
];

// The bar at `width`, for a portal whose probe is refused at once (the bar shows its network
// message; nothing leaves the machine), with `notice`.
async function openBar(width, portal, notice) {
  const kiosk = await openKiosk(browser, { state: { portal }, width, height: BAR_HEIGHT });
  await kiosk.context.route((url) => url.origin === new URL(portal).origin, (route) => route.abort());
  await kiosk.page.goto(`${ORIGIN}/bar`);
  await until(kiosk.page, () => document.getElementById('net').className === 'net off');
  await kiosk.page.evaluate((text) => window.bar.notice(text), notice);
  return kiosk;
}

// Where each control of the state is, whether its content fits it, and whether it is the
// topmost element at its middle.
function controls(page, selectors) {
  return page.evaluate((list) => list.map((selector) => {
    const e = document.querySelector(selector);
    const r = e.getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return {
      selector,
      box: [r.left, r.top, r.right, r.bottom].map((v) => Math.round(v * 100) / 100),
      size: [r.width, r.height],
      fits: e.tagName === 'INPUT' || e.scrollWidth <= e.clientWidth,
      topmost: hit === e || e.contains(hit),
    };
  }), selectors);
}

// Brings the state about, with every arrangement on for the states that show them.
async function enter(page, state, texts) {
  await page.evaluate((access) => window.bar.access(access), state.access ? EVERY_ARRANGEMENT : {
    read_aloud: false, zoom_granted: 100, zoom: 100, overlay: 'none', high_contrast: false,
    screen_reader: false, spell_check: false, rate: 100,
  });
  // The portal asks for no device and nothing records, unless the state says so.
  await page.evaluate(() => window.bar.media({ ask: null, askText: '', live: [], allowed: [],
    refused: [], level: 100, muted: false }));
  await page.evaluate(state.enter, texts);
  // A button that has just appeared takes clicks after its moment.
  await until(page, () => !document.querySelector('.arming'));
}

const mode = (page) => page.evaluate(() => ['idle', 'pin', 'menu', 'arrangements', 'devices', 'ask']
  .filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none').join(','));

describe('bar controls at narrow widths', () => {
  it('keep every control whole, inside the window and clickable, from 640 px, with the longest texts', async () => {
    for (const width of WIDTHS) {
      // Each control's size at this width with short texts (the narrowest windows have smaller
      // menu buttons, chosen by the width alone): the long texts never squeeze it.
      const natural = new Map();
      const roomy = await openBar(width, SHORT_PORTAL, '');
      try {
        for (const state of STATES) {
          await enter(roomy.page, state, SHORT_TEXTS);
          for (const c of await controls(roomy.page, Object.keys(state.controls))) {
            natural.set(`${state.name} ${c.selector}`, c.size);
          }
        }
      } finally {
        await roomy.close();
      }

      const kiosk = await openBar(width, LONG_PORTAL, LONG_NOTICE);
      const { page } = kiosk;
      try {
        for (const state of STATES) {
          await enter(page, state, LONG_TEXTS);
          for (const c of await controls(page, Object.keys(state.controls))) {
            const where = `${width} px, ${state.name}, ${c.selector}`;
            const [left, top, right, bottom] = c.box;
            assert.ok(left >= 0 && top >= 0 && right <= width && bottom <= BAR_HEIGHT,
              `${where}: inside the window (${c.box})`);
            assert.deepEqual(c.size, natural.get(`${state.name} ${c.selector}`), `${where}: its own size`);
            assert.ok(c.fits, `${where}: its text fits`);
            assert.ok(c.topmost, `${where}: nothing covers it`);
          }
        }
        // The texts gave way whole, never running under the controls.
        assert.equal(await page.evaluate(() => document.getElementById('texts').scrollWidth
          <= document.getElementById('texts').clientWidth), true, `${width} px: the texts fit their room`);
        assert.deepEqual(await page.evaluate(() => [document.body.scrollWidth, document.body.scrollHeight]),
          [width, BAR_HEIGHT], `${width} px: one row, no scrolling`);
      } finally {
        await kiosk.close();
      }
    }
  });

  it('answer a mouse click at the middle of each control at 640 and 800 px', async () => {
    for (const width of [640, 800]) {
      const kiosk = await openBar(width, LONG_PORTAL, LONG_NOTICE);
      const { page } = kiosk;
      try {
        for (const state of STATES) {
          for (const [selector, effect] of Object.entries(state.controls)) {
            const where = `${width} px, ${state.name}, ${selector}`;
            await enter(page, state, LONG_TEXTS);
            await page.evaluate(() => document.activeElement.blur());
            const before = (await messages(page)).length;
            const box = await page.locator(selector).boundingBox();
            assert.ok(box, `${where}: shown`);
            await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
            const sent = (await messages(page)).slice(before).map((m) => m.kind);
            assert.deepEqual(sent, effect.kind ? [effect.kind] : [], `${where}: message`);
            if (effect.shows) assert.equal(await mode(page), effect.shows, `${where}: shows`);
            if (effect.focus) {
              assert.equal(await page.evaluate(() => document.activeElement.id), effect.focus, `${where}: focus`);
            }
          }
        }
      } finally {
        await kiosk.close();
      }
    }
  });
});
