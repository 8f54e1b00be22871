// The Windows views' guard script (src/platform/windows/kiosk/native_guard.js, the file the Windows
// build embeds), run at the start of a page as WebView2 runs it: no file chooser opens from a
// file input anywhere in the page, however it is reached. Chromium is the same engine as the
// WebView2 Runtime; playwright reports every file chooser the page would open.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { browser, openKiosk, portal, startPortal, useBrowser } from '../lib/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const guard = readFileSync(path.resolve(here, '../../../src/platform/windows/kiosk/native_guard.js'), 'utf8');

// File inputs in an open and a closed shadow root (each with a label around it), a plain one,
// and a button whose script clicks a file input.
const FIXTURE = `
<div id="open-host"></div>
<div id="closed-host"></div>
<input id="plain" type="file">
<button id="scripted" onclick="document.getElementById('plain').click()">choose</button>
<script>
  for (const [id, mode] of [['open-host', 'open'], ['closed-host', 'closed']]) {
    const root = document.getElementById(id).attachShadow({ mode });
    root.innerHTML = '<input id="inner" type="file" style="width:200px;height:30px">' +
      '<label id="label" style="display:block;width:200px;height:30px">choose' +
      '<input type="file" style="width:1px"></label>';
    if (mode === 'closed') window.closedRoot = root;
  }
</script>`;

useBrowser(startPortal, () => { portal.pages.set('/files', FIXTURE); });

// Whether acting on the page opens a file chooser within a short while.
async function opensChooser(page, act) {
  const chooser = page.waitForEvent('filechooser', { timeout: 800 }).then(() => true, () => false);
  await act();
  return chooser;
}

const ways = [
  ['a click in an open shadow root', (page) => page.click('#open-host >> #inner')],
  ['its label', (page) => page.click('#open-host >> #label')],
  ['a click in a closed shadow root', async (page) => {
    const [x, y] = await page.evaluate(() => {
      const r = closedRoot.getElementById('inner').getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    });
    await page.mouse.click(x, y);
  }],
  ["a script's click()", (page) => page.click('#scripted')],
  ['a plain file input', (page) => page.click('#plain')],
];

describe('native guard script', () => {
  for (const guarded of [true, false]) {
    it(guarded ? 'no file chooser opens, however the input is reached' : 'without it, each way opens one',
      async () => {
        const kiosk = await openKiosk(browser);
        try {
          if (guarded) await kiosk.context.addInitScript(guard);
          await kiosk.page.goto(`${portal.url}/files`);
          for (const [what, act] of ways) {
            assert.equal(await opensChooser(kiosk.page, () => act(kiosk.page)), !guarded, what);
          }
        } finally {
          await kiosk.close();
        }
      });
  }
});
