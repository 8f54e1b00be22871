// The access arrangements on the real kiosk, with real clicks on the bar: the invigilator
// grants each one; the portal view shows the zoom (larger text on the screen, Ctrl+Plus and
// Ctrl+Minus only within the grant, and the page's own keys while nothing is granted) and the colour overlay over a page that removes its own
// style sheets; read aloud speaks and stops; a portal page that posts grants changes nothing;
// a restart keeps them and Exit app clears them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import { PIN, exitByClicks, openPortalPage, sleep, waitForPortalUrl, withKiosk } from './lib/flows.mjs';
import { BAR_HEIGHT, barPoints, click, key, screenPoint, type } from './lib/real_input.mjs';
import { meanLoudness, soundSeconds, startAudio } from './lib/audio.mjs';
import { startOtherHost } from './lib/test_portal.mjs';

let other;
before(async () => { other = await startOtherHost(); });
after(async () => { await other.close(); });

const shots = process.env.QV_SCREENSHOTS ?? fs.mkdtempSync(path.join(os.tmpdir(), 'qv-shots-'));
fs.mkdirSync(shots, { recursive: true });

// The colours of a row of the screen: `width` pixels right from [x, y], as [r, g, b].
function screenRow([x, y], width) {
  const text = execFileSync('import', ['-window', 'root', '-crop', `${width}x1+${x}+${y}`, '-depth', '8', 'txt:-'],
    { encoding: 'utf8' });
  return [...text.matchAll(/\((\d+),(\d+),(\d+)/g)].map((m) => [Number(m[1]), Number(m[2]), Number(m[3])]);
}

const dark = ([r, g, b]) => r + g + b < 200;

// The width of the first line of text in the portal view (the large line): from its leftmost
// to its rightmost dark pixel over the rows it covers, in screen pixels, read from a
// screenshot of the view. Twice as wide at 200 %.
function firstLineWidth() {
  const [width, height] = [1280, 600];
  const gray = execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+0+${BAR_HEIGHT}`,
    '-depth', '8', 'gray:-'], { maxBuffer: 1 << 24 });
  let left = width;
  let right = -1;
  let started = false;
  for (let y = 0; y < height; y++) {
    let first = -1;
    let last = -1;
    for (let x = 0; x < width; x++) {
      if (gray[y * width + x] < 80) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) {
      if (started) break;
      continue;
    }
    started = true;
    left = Math.min(left, first);
    right = Math.max(right, last);
  }
  return right < 0 ? 0 : right - left + 1;
}

// The middle of a bar control, in screen pixels, once it shows.
async function barPoint(kiosk, css) {
  return waitFor(async () => (await kiosk.bar()).execute(`const e = document.querySelector(arguments[0]);
    const r = e.getBoundingClientRect();
    return e.checkVisibility() && r.width > 0 ? [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)] : null;`, css),
  { what: `${css} on the bar` });
}

// The marker's short form (it shows that, a longer one, or the number of arrangements, as the
// row has room).
const marker = async (kiosk) => (await kiosk.bar()).execute("const m = document.getElementById('marker'); return m.hidden ? '' : m.dataset.short;");

async function waitForMarker(kiosk, text) {
  await waitFor(async () => (await marker(kiosk)) === text, { what: `the marker "${text}"` })
    .catch(async (error) => { throw new Error(`${error.message} (shows "${await marker(kiosk)}")`); });
}

const portalWidth = async (kiosk) => (await kiosk.portal()).execute('return window.innerWidth');

test('the invigilator grants each arrangement with real clicks, and the portal view shows them', async () => {
  await withKiosk(other.origin, {}, async ({ kiosk, portal, folders }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    const page = `${portal.url}/access/stripped`;
    await openPortalPage(kiosk, page);
    const points = await barPoints(await kiosk.bar());
    assert.equal(await marker(kiosk), '', 'nothing granted at first');
    assert.equal(await portalWidth(kiosk), 1280);
    await sleep(300);
    const width100 = firstLineWidth();
    assert.ok(width100 > 100, `the large line shows at 100 % (${width100} px)`);

    // With nothing granted the zoom keys are the page's: they reach it, and nothing zooms.
    await (await kiosk.portal()).execute(`window.zoomKeys = [];
      addEventListener('keydown', (e) => {
        if (e.ctrlKey && e.key !== 'Control' && e.key !== 'Shift') window.zoomKeys.push(e.key);
      }, true);`);
    await click([1000, 600]);
    await sleep(300);
    for (const chord of ['ctrl+plus', 'ctrl+minus', 'ctrl+0']) key(chord);
    await waitFor(async () => (await (await kiosk.portal()).execute('return window.zoomKeys.length')) === 3,
      { what: 'the zoom keys in the page' });
    const [plus, ...rest] = await (await kiosk.portal()).execute('return window.zoomKeys');
    assert.ok(['+', '='].includes(plus), `Ctrl+Plus in the page (${plus})`);
    assert.deepEqual(rest, ['-', '0']);
    assert.equal(await portalWidth(kiosk), 1280, 'no zoom');
    assert.equal(folders.readState().access, undefined, 'state.json without "access"');

    // Invigilator, the PIN, Unlock, Access arrangements: real clicks and keys.
    await click(points.invig);
    await waitFor(async () => (await kiosk.bar()).displayed('#pinInput'), { what: 'the PIN field' });
    type(PIN);
    key('Return');
    await waitFor(async () => (await kiosk.bar()).displayed('#exit'), { what: 'the unlocked menu' });
    await click(await barPoint(kiosk, '#access-open'));

    await click(await barPoint(kiosk, '#grant-read'));
    await waitForMarker(kiosk, 'Reader');
    // Zoom goes 110, 125, 150, 175, 200.
    for (const step of [110, 125, 150, 175, 200]) {
      await click(await barPoint(kiosk, '#grant-zoom'));
      await waitForMarker(kiosk, `Reader \u00b7 ${step} %`);
    }
    await waitFor(async () => (await portalWidth(kiosk)) === 640, { what: 'the portal view at 200 %' });
    await click(await barPoint(kiosk, '#grant-overlay'));
    await waitForMarker(kiosk, 'Reader \u00b7 200 % \u00b7 Cream');
    await sleep(500);
    execFileSync('import', ['-window', 'root', path.join(shots, 'access-granted.png')]);

    // Larger text on the screen; the bar itself does not zoom.
    const width200 = firstLineWidth();
    assert.ok(width200 > width100 * 1.8 && width200 < width100 * 2.2, `twice as wide: ${width100} -> ${width200}`);
    assert.deepEqual(await (await kiosk.bar()).execute('return [innerWidth, innerHeight]'), [1280, BAR_HEIGHT]);
    // The cream overlay over the page that strips its style sheets and paints itself white,
    // and its text still dark under it.
    const [r, g, b] = screenRow([1200, 700], 1)[0];
    assert.ok(Math.abs(r - 0xff) <= 3 && Math.abs(g - 0xf5) <= 3 && Math.abs(b - 0xcc) <= 3, `cream: ${[r, g, b]}`);
    assert.ok(width200 > 0, 'the text shows through the overlay');

    await click(await barPoint(kiosk, '#grant-contrast'));
    await click(await barPoint(kiosk, '#grant-reader'));
    await waitForMarker(kiosk, 'Reader \u00b7 200 % \u00b7 Cream \u00b7 High contrast \u00b7 Screen reader');
    await sleep(500);
    assert.ok(dark(screenRow([1200, 700], 1)[0]), 'high contrast: a black page');
    assert.deepEqual(folders.readState().access,
      ['read_aloud', 'zoom 200', 'zoom_now 200', 'overlay cream', 'high_contrast', 'screen_reader']);

    // The candidate's keys: Ctrl+Plus past the grant does nothing, Ctrl+Minus steps down,
    // Ctrl+0 goes back to the grant.
    await click(await barPoint(kiosk, '#access-done'));
    await click(await barPoint(kiosk, '#menu [data-cancel]'));
    await click([1000, 600]);
    await sleep(300);
    key('ctrl+plus');
    key('ctrl+equal');
    await sleep(1000);
    assert.equal(await portalWidth(kiosk), 640, 'Ctrl+Plus past 200 % does nothing');
    key('ctrl+minus');
    await waitForMarker(kiosk, 'Reader \u00b7 175 % \u00b7 Cream \u00b7 High contrast \u00b7 Screen reader');
    await waitFor(async () => Math.abs((await portalWidth(kiosk)) - 1280 / 1.75) < 1, { what: '175 %' });
    key('ctrl+0');
    await waitFor(async () => (await portalWidth(kiosk)) === 640, { what: 'back to 200 %' });

    // A portal page that posts grants of its own changes nothing, on a new page and after
    // Home the zoom holds.
    const before = folders.readState();
    await openPortalPage(kiosk, `${portal.url}/access/grant`);
    await waitFor(async () => Number(await (await kiosk.portal()).execute('return document.body.dataset.sent || 0')) > 30,
      { what: 'the page posted its grants' });
    assert.deepEqual(folders.readState().access, before.access);
    assert.equal(await marker(kiosk), 'Reader \u00b7 200 % \u00b7 Cream \u00b7 High contrast \u00b7 Screen reader');
    assert.equal(await portalWidth(kiosk), 640);
    await click(points.home);
    await waitForPortalUrl(kiosk, (u) => u === `${portal.url}/`, 'the portal start page');
    assert.equal(await portalWidth(kiosk), 640, 'the zoom holds through Home');

    // Exit app clears them for the next sitting.
    assert.equal(await exitByClicks(kiosk, points), 0);
    assert.equal(folders.readState().access, undefined, 'nothing granted: no "access" in state.json');
  });
});

test('read aloud speaks the selected text of a portal page, it is heard, and Stop ends it, without a PIN', async () => {
  const state = { last_url: null, held: [], access: ['read_aloud'] };
  const audio = await startAudio();
  try {
    await withKiosk(other.origin, { state, env: audio.env }, async ({ kiosk, portal }) => {
      await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
      const s = await openPortalPage(kiosk, `${portal.url}/access/stripped`);
      await waitFor(() => s.execute("return document.getElementById('line') !== null"), { what: 'the page' });
      await waitForMarker(kiosk, 'Reader');
      // Long enough that it still speaks when Stop is pressed.
      await (await kiosk.portal()).execute(`const line = document.getElementById('line');
        line.textContent = Array(12).fill('The quick brown fox reads the first question aloud.').join(' ');
        const range = document.createRange();
        range.selectNodeContents(line);
        getSelection().removeAllRanges();
        getSelection().addRange(range);`);
      // The engine's speech is one for the whole page: the page's own world sees it speaking,
      // though the kiosk's utterance and its events are out of its reach.
      const spoke = () => kiosk.portal().then((p) => p.execute('return window.__spoke === true'));
      await (await kiosk.portal()).execute(`window.__spoke = false;
        setInterval(() => { if (speechSynthesis.speaking || speechSynthesis.pending) window.__spoke = true; }, 1);`);
      const quiet = await audio.record(1);
      assert.equal(await spoke(), false, 'nothing speaks before Read aloud');
      await click(await barPoint(kiosk, '#read'));
      await waitFor(spoke, { what: 'speech', timeout: 10000 });
      // Heard on the output: not silence.
      let heard;
      await waitFor(async () => { heard = await audio.record(1); return heard.rms > Math.max(0.005, quiet.rms * 10); },
        { what: 'the speech on the output', timeout: 20000 });
      assert.equal(await (await kiosk.portal()).execute('return speechSynthesis.speaking'), true, 'still speaking');
      await click(await barPoint(kiosk, '#stop'));
      await waitFor(async () => !(await (await kiosk.portal()).execute('return speechSynthesis.speaking')), { what: 'the speech stopped' });
      await sleep(500);
      const after = await audio.record(1);
      assert.ok(after.rms < heard.rms / 10, `after Stop ${after.rms} against ${heard.rms}`);
    });
  } finally {
    await audio.stop();
  }
});

test('arrangements kept from earlier in the sitting are there again after a restart', async () => {
  const state = { last_url: null, held: [], access: ['zoom 200', 'zoom_now 150', 'overlay blue'] };
  await withKiosk(other.origin, { state }, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    await waitForMarker(kiosk, '150 % \u00b7 Blue');
    await waitFor(async () => (await portalWidth(kiosk)) === Math.round(1280 / 1.5), { what: '150 % at start' });
    await openPortalPage(kiosk, `${portal.url}/access/stripped`);
    await sleep(500);
    const [r, g, b] = screenRow([1200, 700], 1)[0];
    assert.ok(Math.abs(r - 0xcf) <= 3 && Math.abs(g - 0xe8) <= 3 && Math.abs(b - 0xff) <= 3, `blue: ${[r, g, b]}`);
    // In a frame the tint is the same, not laid twice.
    await openPortalPage(kiosk, `${portal.url}/access/framed`);
    await sleep(1000);
    for (const y of [150, 700]) {
      const [fr, fg, fb] = screenRow([1200, y], 1)[0];
      assert.ok(Math.abs(fr - 0xcf) <= 3 && Math.abs(fg - 0xe8) <= 3 && Math.abs(fb - 0xff) <= 3, `blue at ${y}: ${[fr, fg, fb]}`);
    }
  });
});

// The screen's pixels inside the portal element `css` (its box less `inset` px each side), as
// 8-bit gray levels, with the box on the screen.
async function elementPixels(kiosk, css, inset = 4) {
  const [x, y, w, h] = await (await kiosk.portal()).execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)];`, css);
  const [cx, cy, cw, ch] = [x + inset, y + BAR_HEIGHT + inset, w - 2 * inset, h - 2 * inset];
  const gray = execFileSync('import', ['-window', 'root', '-crop', `${cw}x${ch}+${cx}+${cy}`, '-depth', '8', 'gray:-'],
    { maxBuffer: 1 << 24 });
  return [...gray];
}

// How many pixels are light (over 160) and how many dark (under 90).
const tones = (pixels) => ({ light: pixels.filter((v) => v > 160).length, dark: pixels.filter((v) => v < 90).length });

// Clicks into each field of the portal page and types its answer with real keys, then checks
// the screen: a dark field with the answer's light strokes, where the empty field had none.
async function typedAnswersShow(kiosk, answers) {
  const p = await kiosk.portal();
  const empty = {};
  for (const [css] of answers) empty[css] = tones(await elementPixels(kiosk, css));
  for (const [css, answer] of answers) {
    const [x, y, w] = await p.execute(`const e = document.querySelector(arguments[0]);
      e.scrollIntoView({ block: 'center' });
      const r = e.getBoundingClientRect();
      return [r.x, r.y + r.height / 2, r.width];`, css);
    await click([Math.round(x + w - 30), Math.round(y + BAR_HEIGHT)]);
    await sleep(200);
    type(answer);
  }
  await click([1270, 790]);
  await sleep(500);
  assert.deepEqual(await p.execute('return arguments[0].map((c) => document.querySelector(c).value)', answers.map(([css]) => css)),
    answers.map(([, answer]) => answer));
  for (const [css] of answers) {
    const typed = tones(await elementPixels(kiosk, css));
    assert.ok(typed.dark > typed.light, `${css}: a dark field (${JSON.stringify(typed)})`);
    assert.ok(typed.light > empty[css].light + 30, `${css}: the typed answer shows (${JSON.stringify(empty[css])} -> ${JSON.stringify(typed)})`);
  }
}

test('high contrast: typed answers, the choices, icons and a chart stay visible on the screen', async () => {
  const state = { last_url: null, held: [], access: ['high_contrast'] };
  await withKiosk(other.origin, { state }, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    await waitForMarker(kiosk, 'High contrast');
    // The demo portal's Maths paper.
    await openPortalPage(kiosk, `${portal.url}/student/tests/101`);
    await sleep(500);
    await typedAnswersShow(kiosk, [['#q0', '56'], ['#q1', '12']]);
    execFileSync('import', ['-window', 'root', path.join(shots, 'access-contrast-maths.png')]);

    await openPortalPage(kiosk, `${portal.url}/access/controls`);
    await sleep(500);
    await typedAnswersShow(kiosk, [['#text', '56'], ['#area', '12 and 13'], ['#number', '144'], ['#email', 'a@b.cd']]);
    execFileSync('import', ['-window', 'root', path.join(shots, 'access-contrast-controls.png')]);
    // The drop-down's choice and the plain button's text: light on dark.
    for (const css of ['#pick', '#plain']) {
      const seen = tones(await elementPixels(kiosk, css));
      assert.ok(seen.dark > seen.light && seen.light > 30, `${css}: light text on dark (${JSON.stringify(seen)})`);
    }
    // The black icon (a picture and a background image) and the chart's black bars and labels:
    // dark shapes on a light backing, neither all black nor an empty box.
    for (const css of ['#icon', '#bgicon', '#chart']) {
      const seen = tones(await elementPixels(kiosk, css, 1));
      assert.ok(seen.dark > 200 && seen.light > 200, `${css}: dark on light (${JSON.stringify(seen)})`);
    }
  });
});

// Selects the line of /access/sound in the portal page, to be read aloud.
async function selectLine(kiosk) {
  await (await kiosk.portal()).execute(`const range = document.createRange();
    range.selectNodeContents(document.getElementById('line'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
}

const speaking = async (kiosk) => (await kiosk.portal()).execute('return speechSynthesis.speaking || speechSynthesis.pending');

// Read aloud pressed in the bar: what the sound server heard from the press until the speech
// ended, as tenths of a second.
async function readAndHear(kiosk, audio) {
  await selectLine(kiosk);
  const ear = audio.listen();
  await click(await barPoint(kiosk, '#read'));
  await waitFor(() => speaking(kiosk), { what: 'speech', timeout: 10000 });
  await waitFor(async () => !(await speaking(kiosk)), { what: 'the speech ended', timeout: 60000 });
  await sleep(300);
  return ear.stop();
}

const speedShown = async (kiosk) => (await kiosk.bar()).execute("return document.getElementById('speedValue').textContent");

test('read aloud: slower is heard longer than faster, and the bar shows the speed', async () => {
  const state = { last_url: null, held: [], access: ['read_aloud', 'rate 50'] };
  const audio = await startAudio();
  try {
    await withKiosk(other.origin, { state, env: audio.env }, async ({ kiosk, portal }) => {
      await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
      await openPortalPage(kiosk, `${portal.url}/access/sound`);
      await waitForMarker(kiosk, 'Reader');
      assert.equal(await speedShown(kiosk), '0.5\u00d7');
      const slow = soundSeconds(await readAndHear(kiosk, audio), 0.01);
      // Faster, pressed five times: 0.75, 1, 1.25, 1.5, 2.
      for (const shown of ['0.75', '1', '1.25', '1.5', '2']) {
        await click(await barPoint(kiosk, '#faster'));
        await waitFor(async () => (await speedShown(kiosk)) === `${shown}\u00d7`, { what: `the speed ${shown}×` });
      }
      const fast = soundSeconds(await readAndHear(kiosk, audio), 0.01);
      assert.ok(fast > 0.5, `the fast reading is heard (${fast} s)`);
      assert.ok(slow > fast * 2, `slower ${slow} s against faster ${fast} s`);
    });
  } finally {
    await audio.stop();
  }
});

test("the kiosk's volume lowers Web Audio and read aloud, and the bar shows the level", async () => {
  const state = { last_url: null, held: [], access: ['read_aloud'] };
  const audio = await startAudio();
  try {
    await withKiosk(other.origin, { state, env: audio.env }, async ({ kiosk, portal }) => {
      await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
      await openPortalPage(kiosk, `${portal.url}/access/sound`);
      await waitForMarker(kiosk, 'Reader');
      const level = async () => (await kiosk.bar()).execute("return document.getElementById('level').textContent");
      const speechLoud = meanLoudness(await readAndHear(kiosk, audio), 0.005);
      // The candidate starts the tone with a press, as the engine wants a person's press before sound.
      const tone = await screenPoint(await kiosk.portal(), '#tone');
      await click(tone);
      let toneLoud;
      await waitFor(async () => { toneLoud = await audio.record(1); return toneLoud.rms > 0.02; }, { what: 'the tone', timeout: 20000 });
      // Volume down, seven presses: 30 %.
      for (let press = 1; press <= 7; press++) {
        await click(await barPoint(kiosk, '#volDown'));
        await waitFor(async () => (await level()) === `${100 - 10 * press} %`, { what: `${100 - 10 * press} %` });
      }
      await sleep(1000);
      const toneLow = await audio.record(1);
      assert.ok(toneLow.rms > 0.001 && toneLow.rms < toneLoud.rms * 0.6, `Web Audio at 30 %: ${toneLow.rms} against ${toneLoud.rms}`);
      await click(tone);
      await waitFor(async () => (await audio.record(0.5)).rms < 0.001, { what: 'the tone stopped' });
      const speechLow = meanLoudness(await readAndHear(kiosk, audio), 0.002);
      assert.ok(speechLow > 0 && speechLow < speechLoud * 0.6, `read aloud at 30 %: ${speechLow} against ${speechLoud}`);
      execFileSync('import', ['-window', 'root', '-crop', `1280x${BAR_HEIGHT}+0+0`, path.join(shots, 'access-volume-bar.png')]);
    });
  } finally {
    await audio.stop();
  }
});
