// An accessibility audit (axe-core) of the kiosk's own pages in each of their states: every
// control has an accessible name and role, and no rule of the audit is broken.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, it } from 'node:test';

import { ORIGIN, browser, openKiosk, useBrowser } from '../lib/harness.mjs';

useBrowser();

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const PORTAL = 'https://kings.example.org';
const EVERY_ARRANGEMENT = ['read_aloud', 'zoom 300', 'zoom_now 300', 'overlay lilac', 'high_contrast', 'screen_reader', 'spell_check'];

// Each page and state: the kiosk state it is served with, its address, the window, and what
// brings the state about.
const PAGES = [
  ['the bar, idle', { portal: PORTAL }, '/bar', 48, () => window.bar.reset()],
  ['the bar with read aloud', { portal: PORTAL, access: EVERY_ARRANGEMENT }, '/bar', 48, () => window.bar.reset()],
  ['the bar, PIN form', { portal: PORTAL }, '/bar', 48, () => window.bar.pinRefused('Wrong PIN.')],
  ['the bar, unlocked menu', { portal: PORTAL }, '/bar', 48, () => window.bar.unlocked()],
  ['the bar, access arrangements', { portal: PORTAL, access: EVERY_ARRANGEMENT }, '/bar', 48, () => {
    window.bar.unlocked();
    document.getElementById('access-open').click();
  }],
  ['the bar, unsent answers', { portal: PORTAL }, '/bar', 48, () => window.bar.unsent('2 papers.')],
  ['the bar, microphone and camera', { portal: PORTAL }, '/bar', 48, () => {
    window.bar.unlocked();
    document.getElementById('devices-open').click();
  }],
  ['the bar, the portal asks', { portal: PORTAL }, '/bar', 48, () => window.bar.media({
    ask: 'microphone', askText: 'The exam portal asks to use the microphone.', live: ['microphone'],
    allowed: [], refused: [], level: 100, muted: false,
  })],
  ['the setup page', {}, '/setup', 800, () => {}],
  ['the connect page', { portal: PORTAL }, '/connect', 800, () => {}],
];

describe('accessibility of the local pages', () => {
  for (const [name, state, path, height, enter] of PAGES) {
    it(`finds no violation on ${name}`, async () => {
      const kiosk = await openKiosk(browser, { state, width: 1280, height });
      // The portal is never reached from here.
      await kiosk.context.route((url) => url.hostname.endsWith('example.org'), (route) => route.abort());
      try {
        await kiosk.page.goto(`${ORIGIN}${path}`);
        await kiosk.page.evaluate(enter);
        // A button that has just appeared is dimmed while it takes no click: audit the bar as it
        // stands a moment later.
        await kiosk.page.waitForFunction(() => !document.querySelector('.arming'));
        await kiosk.page.addScriptTag({ content: AXE });
        const violations = await kiosk.page.evaluate(async () => {
          const result = await window.axe.run(document, { resultTypes: ['violations'] });
          return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
        });
        assert.deepEqual(violations, [], name);
      } finally {
        await kiosk.close();
      }
    });
  }
});
