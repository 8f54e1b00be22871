// The spell checker on the real kiosk, with real typing: misspelt words in a text area, a
// contenteditable and a field that all ask for the checker (spellcheck="true"), in the top
// page and in a frame, show no mark (no red pixel under the words on the screen) until the
// invigilator grants the spell checker with real clicks and the PIN; then each shows marks;
// taken back, none again. The checker speaks the school's language (--language at the
// computer's setup): "colour" is marked in en-US and not in en-GB, the default.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import { PIN, openPortalPage, sleep, waitForPortalUrl, withKiosk } from './lib/flows.mjs';
import { BAR_HEIGHT, barPoints, click, key, type } from './lib/real_input.mjs';
import { startOtherHost } from './lib/test_portal.mjs';

let other;
before(async () => { other = await startOtherHost(); });
after(async () => { await other.close(); });

const shots = process.env.QV_SCREENSHOTS ?? fs.mkdtempSync(path.join(os.tmpdir(), 'qv-shots-'));
fs.mkdirSync(shots, { recursive: true });

const EDITORS = ['#area', '#editable', '#field'];

// The six editors' boxes on the screen, [x, y, width, height]: the top page's, then the frame's.
async function editorBoxes(kiosk) {
  return (await kiosk.portal()).execute(`const boxes = [];
    const frame = document.getElementById('frame').getBoundingClientRect();
    const inner = document.getElementById('frame').contentDocument;
    for (const [d, dx, dy] of [[document, 0, 0], [inner, frame.x, frame.y]]) {
      for (const css of arguments[0]) {
        const r = d.querySelector(css).getBoundingClientRect();
        boxes.push([Math.round(r.x + dx), Math.round(r.y + dy) + arguments[1], Math.round(r.width), Math.round(r.height)]);
      }
    }
    return boxes;`, EDITORS, BAR_HEIGHT);
}

// The red pixels (the engine's spelling marks) in each box, read from one screenshot.
function redPixels(boxes) {
  const [width, height] = [1280, 800];
  const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
  assert.equal(rgb.length, width * height * 3);
  return boxes.map(([bx, by, bw, bh]) => {
    let count = 0;
    for (let y = by; y < by + bh; y++) {
      for (let x = bx; x < bx + bw; x++) {
        const at = (y * width + x) * 3;
        if (rgb[at] > 150 && rgb[at + 1] < 100 && rgb[at + 2] < 100) count++;
      }
    }
    return count;
  });
}

const typed = async (kiosk) => (await kiosk.portal()).execute('return window.typed ? window.typed() : []');

// Opens the page anew and types `words` into each of the six editors with real keys, then
// waits until every one holds them.
let opened = 0;
async function typeEverywhere(kiosk, portal, words) {
  // A new address each time: the page is new, never the one before.
  opened += 1;
  await openPortalPage(kiosk, `${portal.url}/spelling?n=${opened}`);
  await waitFor(async () => (await typed(kiosk)).length === 6, { what: 'the page and its frame' });
  for (const [x, y, w, h] of await editorBoxes(kiosk)) {
    await click([x + w - 20, y + Math.round(h / 2)]);
    type(words);
  }
  await waitFor(async () => (await typed(kiosk)).every((text) => text.trim() === words.trim()),
    { what: `"${words}" in each editor`, timeout: 20000 })
    .catch(async (error) => { throw new Error(`${error.message}: ${JSON.stringify(await typed(kiosk))}`); });
  // Away from the last editor, so that no caret is over the words.
  await click([1000, 700]);
}

// Waits until every editor shows marks (or, `none`, checks that none does once the text has
// been drawn and the checker has had its turn).
async function expectMarks(kiosk, what, { none = false } = {}) {
  const boxes = await editorBoxes(kiosk);
  let counts;
  if (none) {
    // An absence: the text is drawn (typeEverywhere waited for it) and the checker, were it
    // on, marks a word as soon as the next one starts; this leaves it a generous turn.
    await sleep(1500);
    counts = redPixels(boxes);
    assert.deepEqual(counts, [0, 0, 0, 0, 0, 0], `${what}: no mark`);
    return;
  }
  await waitFor(async () => { counts = redPixels(boxes); return counts.every((count) => count > 0); },
    { what: `marks under the words (${what})`, timeout: 20000 })
    .catch((error) => { throw new Error(`${error.message}: ${JSON.stringify(counts)}`); });
}

const marker = async (kiosk) => (await kiosk.bar()).execute("const m = document.getElementById('marker'); return m.hidden ? '' : m.textContent;");

// The middle of a bar control, in screen pixels, once it shows.
async function barPoint(kiosk, css) {
  return waitFor(async () => (await kiosk.bar()).execute(`const e = document.querySelector(arguments[0]);
    const r = e.getBoundingClientRect();
    return e.checkVisibility() && r.width > 0 ? [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)] : null;`, css),
  { what: `${css} on the bar` });
}

// Invigilator, the PIN, Unlock, Access arrangements, Spell checker, Done, Cancel: real clicks
// and keys. `shows` is the marker afterwards.
async function pressSpellChecker(kiosk, shows) {
  const points = await barPoints(await kiosk.bar());
  await click(points.invig);
  await waitFor(async () => (await kiosk.bar()).displayed('#pinInput'), { what: 'the PIN field' });
  type(PIN);
  key('Return');
  await waitFor(async () => (await kiosk.bar()).displayed('#exit'), { what: 'the unlocked menu' });
  await click(await barPoint(kiosk, '#access-open'));
  await click(await barPoint(kiosk, '#grant-spelling'));
  await waitFor(async () => (await marker(kiosk)) === shows, { what: `the marker "${shows}"` });
  await click(await barPoint(kiosk, '#access-done'));
  await click(await barPoint(kiosk, '#menu [data-cancel]'));
}

test('no spelling marks until the invigilator grants the spell checker, marks then, none once it is taken back', async () => {
  await withKiosk(other.origin, {}, async ({ kiosk, portal, folders }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');

    await typeEverywhere(kiosk, portal, 'recieve wrold ');
    // A page cannot grant it: what it posts changes nothing.
    await (await kiosk.portal()).execute(`for (let i = 0; i < 20; i++) {
      window.ipc.postMessage(JSON.stringify({ kind: 'access', set: 'spell_check', value: true }));
    }`);
    await expectMarks(kiosk, 'nothing granted', { none: true });
    execFileSync('import', ['-window', 'root', path.join(shots, 'spelling-off.png')]);
    assert.deepEqual(folders.readState()?.access ?? [], []);
    assert.equal(await marker(kiosk), '');

    await pressSpellChecker(kiosk, 'Spell checker');
    assert.deepEqual(folders.readState().access, ['spell_check']);
    await typeEverywhere(kiosk, portal, 'recieve wrold ');
    await expectMarks(kiosk, 'granted');
    execFileSync('import', ['-window', 'root', path.join(shots, 'spelling-granted.png')]);

    await pressSpellChecker(kiosk, '');
    // Nothing granted: state.json has no arrangements member.
    assert.deepEqual(folders.readState().access ?? [], []);
    await typeEverywhere(kiosk, portal, 'recieve wrold ');
    await expectMarks(kiosk, 'taken back', { none: true });
  });
});

test("the checker speaks the school's language, kept for the sitting through a restart", async () => {
  for (const [language, marked] of [[undefined, false], ['en-US', true]]) {
    await withKiosk(other.origin, { language, state: { last_url: null, held: [], access: ['spell_check'] } },
      async ({ kiosk, portal }) => {
        await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
        await waitFor(async () => (await marker(kiosk)) === 'Spell checker', { what: 'the marker' });
        // Correct in en-GB, not in en-US.
        await typeEverywhere(kiosk, portal, 'colour ');
        await expectMarks(kiosk, language ?? 'en-GB', { none: !marked });
      });
  }
});
