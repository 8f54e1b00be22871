// The local pages as the browser receives them from the page handler: the answers, and the
// shared style sheet in each page.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { ORIGIN, browser, closedPortAddress, openKiosk, useBrowser } from '../lib/harness.mjs';

let portalAddress;
useBrowser(null, async () => { portalAddress = await closedPortAddress(); });

const ROOT = {
  '--brand': '#002447', '--accent': '#feae2c', '--ink': '#1b1c1c', '--muted': '#5c5f66',
  '--surface': '#ffffff', '--sunken': '#f4f1f0', '--ok': '#1f9d55', '--bad': '#c2410c',
};

describe('local pages', () => {
  it('answers the three pages, whatever the query, with no-store', async () => {
    const kiosk = await openKiosk(browser, { state: { portal: portalAddress }, clock: new Date() });
    try {
      for (const path of ['/bar?x=1', '/connect?from=home', '/bar']) {
        const response = await kiosk.page.goto(`${ORIGIN}${path}`);
        assert.equal(response.status(), 200, path);
        const headers = await response.allHeaders();
        assert.equal(headers['content-type'], 'text/html; charset=utf-8', path);
        assert.equal(headers['cache-control'], 'no-store', path);
      }
    } finally {
      await kiosk.close();
    }
  });

  it('answers other paths with a bare "not found"', async () => {
    const kiosk = await openKiosk(browser, { state: { portal: portalAddress }, clock: new Date() });
    try {
      const response = await kiosk.page.goto(`${ORIGIN}/`);
      assert.equal(response.status(), 404);
      assert.equal(await kiosk.page.textContent('body'), 'not found');
      await kiosk.page.goto(`${ORIGIN}/bar`);
      // (/favicon.ico is left to the unit tests: Chromium does not route it to the handler.)
      for (const path of ['/bar/', '/BAR', '/connect/', '/setup', '/setup?x']) {
        const [status, body] = await kiosk.page.evaluate(async (p) => {
          const r = await fetch(p);
          return [r.status, await r.text()];
        }, path);
        assert.deepEqual([status, body], [404, 'not found'], path);
        assert.deepEqual(kiosk.answers.at(-1).headers, [], path);
      }
    } finally {
      await kiosk.close();
    }
  });

  it('puts the shared style sheet into every page', async () => {
    const pages = [
      [{ portal: portalAddress }, '/bar'],
      [{ portal: portalAddress }, '/connect'],
      [{}, '/setup'],
    ];
    for (const [state, path] of pages) {
      const kiosk = await openKiosk(browser, { state, clock: new Date() });
      try {
        await kiosk.page.goto(`${ORIGIN}${path}`);
        const style = await kiosk.page.evaluate((names) => {
          const root = getComputedStyle(document.documentElement);
          const body = getComputedStyle(document.body);
          const button = getComputedStyle(document.querySelector('button') ?? document.body);
          return {
            root: Object.fromEntries(names.map((n) => [n, root.getPropertyValue(n).trim()])),
            font: body.fontFamily,
            margin: body.margin,
            sizing: getComputedStyle(document.querySelector('div')).boxSizing,
            button: [button.borderRadius, button.cursor],
          };
        }, Object.keys(ROOT));
        assert.deepEqual(style.root, ROOT, path);
        assert.equal(style.font, '"Segoe UI", system-ui, sans-serif', path);
        assert.equal(style.margin, '0px', path);
        assert.equal(style.sizing, 'border-box', path);
        if (path !== '/connect') assert.deepEqual(style.button, ['8px', 'pointer'], path);
      } finally {
        await kiosk.close();
      }
    }
  });
});
