// The bar's texts at 640, 800 and 1280 px, with the longest texts beside them (a long school,
// the network message, the longest update notice): every text shown is whole, in one of the
// forms chosen for it (never a word cut, no ellipsis, nothing running past the room the
// controls leave), and the texts each state is about (the marker, the portal's question, what
// records, the menu's and the PIN's messages) are shown.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { ORIGIN, browser, openKiosk, until, useBrowser } from '../lib/harness.mjs';

useBrowser();

const WIDTHS = [640, 800, 1280];
const BAR_HEIGHT = 48;
const PORTAL = 'https://the-royal-grammar-school-of-saint-bartholomew-the-great.example.org:8443';
const VERSION = Array(3).fill('18446744073709551615').join('.');
const NOTICE = `This app (${VERSION}) is out of date \u2014 install version ${VERSION} before the next exam`;
const UNSENT = '12 papers on this computer have answers not yet sent. Keep the app open until the '
  + 'internet is back.';
const REFUSAL = 'Too many wrong PINs. Wait a minute and try again.';

const NONE = {
  read_aloud: false, zoom_granted: 100, zoom: 100, overlay: 'none', high_contrast: false,
  screen_reader: false, rate: 100,
};
const FOUR = { ...NONE, zoom_granted: 300, zoom: 250, overlay: 'yellow', high_contrast: true, screen_reader: true };
const EVERY = { ...FOUR, read_aloud: true };
const NOTHING = { ask: null, askText: '', live: [], allowed: [], refused: [], level: 100, muted: false };
const RECORDING = { ...NOTHING, live: ['microphone', 'camera'], allowed: ['microphone', 'camera'] };
const asking = (device) => ({ ...RECORDING, ask: device, askText: `The exam portal asks to use the ${device}.` });

// The forms each text may take: whole, as chosen ahead.
const FORMS = {
  '#netText': [
    'No internet \u2014 answers are kept on this computer and will send when it is back',
    'No internet \u2014 answers are kept on this computer', 'No internet', 'Online',
  ],
  '#notice': [NOTICE, 'Update needed'],
  '#marker': [
    'Zoom 250 % \u00b7 Yellow overlay \u00b7 High contrast \u00b7 Screen reader',
    '250 % \u00b7 Yellow \u00b7 High contrast \u00b7 Screen reader', '4 arrangements',
    'Read aloud \u00b7 Zoom 250 % \u00b7 Yellow overlay \u00b7 High contrast \u00b7 Screen reader',
    'Reader \u00b7 250 % \u00b7 Yellow \u00b7 High contrast \u00b7 Screen reader', '5 arrangements',
  ],
  '#liveText': ['Recording microphone and camera', 'Rec mic \u00b7 cam'],
  '#askMsg': [
    'The exam portal asks to use the microphone.', 'Allow the microphone?', 'Mic?',
    'The exam portal asks to use the camera.', 'Allow the camera?', 'Camera?',
  ],
  '#menuMsg': [UNSENT, '12 papers on this computer have answers not yet sent.', '12 papers unsent', '12 unsent'],
  '#pinMsg': [REFUSAL, 'Too many wrong PINs.', 'Invigilator PIN', 'PIN'],
};

// Each state: how the host brings it about, and the texts it is about, at every width but
// where `except` says the controls leave no room for one of them (it then steps out whole).
const CASES = [
  {
    name: 'the marker', access: FOUR, enter: () => window.bar.reset(),
    // At 640 px the volume controls, Home and Invigilator leave the marker no room: it steps
    // out whole (the invigilator's menu lists every arrangement).
    keeps: ['#marker'], except: { 640: ['#marker'] },
  },
  {
    name: 'the marker beside the reading controls', access: EVERY, enter: () => window.bar.reset(),
    // At 640 px the candidate's reading and volume controls, Home and Invigilator fill the row:
    // the marker gives way whole (the reading controls show that read aloud is granted).
    keeps: ['#marker'], except: { 640: ['#marker'] },
  },
  {
    name: "the portal's question about the microphone", access: EVERY, media: asking('microphone'),
    enter: () => window.bar.reset(), keeps: ['#askMsg', '#liveText'],
  },
  {
    name: "the portal's question about the camera", access: FOUR, media: asking('camera'),
    // At 640 px the question, its buttons, the volume, Home and Invigilator leave no room for
    // what records beside the question.
    enter: () => window.bar.reset(), keeps: ['#askMsg', '#liveText'], except: { 640: ['#liveText'] },
  },
  { name: 'what records', access: FOUR, media: RECORDING, enter: () => window.bar.reset(), keeps: ['#liveText'] },
  { name: 'the PIN refused', access: EVERY, media: RECORDING, enter: (t) => window.bar.pinRefused(t.refusal), keeps: ['#pinMsg'] },
  { name: 'the unlocked menu', access: EVERY, media: RECORDING, enter: () => window.bar.unlocked(), keeps: [] },
  {
    name: 'the unsent answers warning', access: EVERY, media: RECORDING,
    enter: (t) => { window.bar.unlocked(); window.bar.unsent(t.unsent); }, keeps: ['#menuMsg'],
  },
  {
    name: 'the access arrangements row', access: EVERY, media: RECORDING,
    enter: () => { window.bar.unlocked(); document.getElementById('access-open').click(); }, keeps: [],
  },
  {
    name: 'the devices row', access: EVERY, media: RECORDING,
    enter: () => { window.bar.unlocked(); document.getElementById('devices-open').click(); }, keeps: [],
  },
];

// Every text of the bar as shown: its text, whether it is whole (no overflow of its own, no
// ellipsis) and inside the room the controls leave.
function texts(page) {
  return page.evaluate(() => {
    const room = document.getElementById('texts').getBoundingClientRect();
    const all = [...document.querySelectorAll('#texts *')].filter((e) => e.id && !e.children.length);
    return {
      overflow: document.getElementById('texts').scrollWidth > document.getElementById('texts').clientWidth,
      body: [document.body.scrollWidth, document.body.scrollHeight],
      shown: all.filter((e) => e.getClientRects().length && e.textContent !== '').map((e) => {
        const r = e.getBoundingClientRect();
        const style = getComputedStyle(e);
        return {
          id: `#${e.id}`,
          text: e.textContent,
          whole: e.scrollWidth <= e.clientWidth || style.display === 'inline',
          ellipsis: style.textOverflow === 'ellipsis' || e.textContent.includes('\u2026'),
          inside: r.left >= room.left - 0.5 && r.right <= room.right + 0.5 && r.bottom <= 48,
        };
      }),
    };
  });
}

describe('bar texts at 640, 800 and 1280 px', () => {
  for (const width of WIDTHS) {
    it(`keeps every text whole, in a form chosen ahead, at ${width} px`, async () => {
      const kiosk = await openKiosk(browser, { state: { portal: PORTAL }, width, height: BAR_HEIGHT });
      const { page } = kiosk;
      try {
        await kiosk.context.route((url) => url.origin === PORTAL, (route) => route.abort());
        await page.goto(`${ORIGIN}/bar`);
        await until(page, () => document.getElementById('net').className === 'net off');
        await page.evaluate((text) => window.bar.notice(text), NOTICE);
        for (const c of CASES) {
          const where = `${width} px, ${c.name}`;
          await page.evaluate(([access, media]) => {
            window.bar.access(access);
            window.bar.media(media);
          }, [c.access, c.media ?? NOTHING]);
          await page.evaluate(c.enter, { refusal: REFUSAL, unsent: UNSENT });
          const got = await texts(page);
          assert.equal(got.overflow, false, `${where}: the texts fit their room`);
          assert.deepEqual(got.body, [width, BAR_HEIGHT], `${where}: one row, no scrolling`);
          for (const t of got.shown) {
            assert.ok(t.whole && !t.ellipsis && t.inside, `${where}: ${t.id} "${t.text}" is cut`);
            if (FORMS[t.id]) assert.ok(FORMS[t.id].includes(t.text), `${where}: ${t.id} "${t.text}" is a form chosen ahead`);
          }
          for (const id of c.keeps.filter((k) => !(c.except?.[width] ?? []).includes(k))) {
            {
              assert.ok(got.shown.some((t) => t.id === id), `${where}: ${id} shown (${JSON.stringify(got.shown.map((t) => t.text))})`);
            }
          }
        }
      } finally {
        await kiosk.close();
      }
    });
  }
});
