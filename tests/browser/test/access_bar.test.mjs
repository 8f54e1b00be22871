// The access arrangements on the bar: the marker that shows them in short, the invigilator's
// buttons that ask the host for each one, and the candidate's reading controls.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { ORIGIN, browser, messages as posted, openKiosk, useBrowser } from '../lib/harness.mjs';

// What the bar posted but its network reports.
const messages = async (page) => (await posted(page)).filter((m) => m.kind !== 'network');

useBrowser();

const NONE = {
  read_aloud: false, zoom_granted: 100, zoom: 100, overlay: 'none', high_contrast: false,
  screen_reader: false, spell_check: false, rate: 100,
};

async function openBar(state = { portal: 'https://kings.example.org' }) {
  const kiosk = await openKiosk(browser, { state, width: 1280, height: 48 });
  await kiosk.context.route((url) => url.hostname.endsWith('example.org'), (route) => route.abort());
  await kiosk.page.goto(`${ORIGIN}/bar`);
  return kiosk;
}

function shown(page) {
  return page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    return {
      // The marker's short form and its long one (it shows either, or their number, as the
      // row has room: bar_texts.test.mjs).
      marker: byId('marker').checkVisibility() ? byId('marker').dataset.short : null,
      long: byId('marker').checkVisibility() ? byId('marker').title : null,
      reading: byId('read').checkVisibility() && byId('stop').checkVisibility(),
      zoom: byId('grant-zoom').textContent,
      overlay: byId('grant-overlay').textContent,
      pressed: ['grant-read', 'grant-contrast', 'grant-reader', 'grant-spelling']
        .map((id) => byId(id).getAttribute('aria-pressed')),
    };
  });
}

describe('access arrangements on the bar', () => {
  it('shows the granted arrangements in short, and nothing when none is on', async () => {
    const cases = [
      [{}, { marker: null, long: null, reading: false, zoom: 'Zoom 100 %', overlay: 'Overlay: None', pressed: ['false', 'false', 'false', 'false'] }],
      [{ read_aloud: true, zoom_granted: 150, zoom: 150, overlay: 'cream' },
        { marker: 'Reader \u00b7 150 % \u00b7 Cream', long: 'Read aloud \u00b7 Zoom 150 % \u00b7 Cream overlay', reading: true, zoom: 'Zoom 150 %', overlay: 'Overlay: Cream', pressed: ['true', 'false', 'false', 'false'] }],
      [{ zoom_granted: 200, zoom: 125 },
        { marker: '125 %', long: 'Zoom 125 %', reading: false, zoom: 'Zoom 200 %', overlay: 'Overlay: None', pressed: ['false', 'false', 'false', 'false'] }],
      [{ high_contrast: true, screen_reader: true, overlay: 'lilac' },
        { marker: 'Lilac \u00b7 High contrast \u00b7 Screen reader', long: 'Lilac overlay \u00b7 High contrast \u00b7 Screen reader', reading: false, zoom: 'Zoom 100 %', overlay: 'Overlay: Lilac', pressed: ['false', 'true', 'true', 'false'] }],
      [{ spell_check: true },
        { marker: 'Spelling', long: 'Spell checker', reading: false, zoom: 'Zoom 100 %', overlay: 'Overlay: None', pressed: ['false', 'false', 'false', 'true'] }],
    ];
    const kiosk = await openBar();
    try {
      for (const [granted, expected] of cases) {
        await kiosk.page.evaluate((access) => window.bar.access(access), { ...NONE, ...granted });
        assert.deepEqual(await shown(kiosk.page), expected, JSON.stringify(granted));
      }
    } finally {
      await kiosk.close();
    }
  });

  it('shows what the sitting kept from the first paint of a bar shown anew', async () => {
    const kiosk = await openBar({
      portal: 'https://kings.example.org',
      access: ['read_aloud', 'zoom 250', 'zoom_now 250', 'overlay blue'],
    });
    try {
      const now = await shown(kiosk.page);
      assert.equal(now.marker, 'Reader \u00b7 250 % \u00b7 Blue');
      assert.equal(now.reading, true);
    } finally {
      await kiosk.close();
    }
  });

  it('asks the host for each arrangement in turn, and shows only what the host answers', async () => {
    const kiosk = await openBar();
    const { page } = kiosk;
    try {
      await page.evaluate(() => window.bar.unlocked());
      await page.click('#access-open');
      const clicks = [
        ['#grant-read', { set: 'read_aloud', value: true }],
        ['#grant-zoom', { set: 'zoom', value: 110 }],
        ['#grant-overlay', { set: 'overlay', value: 'cream' }],
        ['#grant-contrast', { set: 'high_contrast', value: true }],
        ['#grant-reader', { set: 'screen_reader', value: true }],
        ['#grant-spelling', { set: 'spell_check', value: true }],
      ];
      for (const [selector] of clicks) await page.click(selector);
      assert.deepEqual((await messages(page)).map(({ kind, set, value }) => ({ kind, set, value })),
        clicks.map(([, message]) => ({ kind: 'access', ...message })));
      assert.equal((await shown(page)).marker, null, 'nothing shows before the host answers');

      // From the widest: the zoom and the overlay go round to off.
      await page.evaluate((access) => window.bar.access(access),
        { ...NONE, zoom_granted: 300, zoom: 300, overlay: 'lilac' });
      await page.click('#grant-zoom');
      await page.click('#grant-overlay');
      const [zoom, overlay] = (await messages(page)).slice(-2);
      assert.deepEqual([zoom.value, overlay.value], [100, 'none']);

      await page.click('#access-done');
      assert.equal(await page.evaluate(() => document.getElementById('exit').checkVisibility()), true);
    } finally {
      await kiosk.close();
    }
  });

  it('gives the reading controls and the invigilator buttons names and states', async () => {
    const kiosk = await openBar();
    const { page } = kiosk;
    try {
      await page.evaluate((access) => window.bar.access(access), { ...NONE, read_aloud: true, rate: 200 });
      const names = await page.evaluate(() => ['slower', 'faster'].map((id) => {
        const e = document.getElementById(id);
        return [e.getAttribute('aria-label'), e.disabled];
      }));
      assert.deepEqual(names, [['Read slower', false], ['Read faster', true]]);
      // The speed shows between them, as the host gives it.
      for (const [rate, shown] of [[200, '2\u00d7'], [75, '0.75\u00d7'], [100, '1\u00d7']]) {
        await page.evaluate((access) => window.bar.access(access), { ...NONE, read_aloud: true, rate });
        assert.equal(await page.evaluate(() => document.getElementById('speedValue').textContent), shown);
        assert.equal(await page.evaluate(() => document.getElementById('speed').getAttribute('aria-label')),
          `Reading speed ${rate / 100} times`);
      }
    } finally {
      await kiosk.close();
    }
  });
});
