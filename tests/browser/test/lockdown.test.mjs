// The portal lockdown script, run at the start of every portal page as the kiosk runs it:
// browser key combinations, the context menu and dropped files are taken away; every other
// key, and the portal's own handlers, keep working.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, it } from 'node:test';

import {
  browser, lockdownScript, openKiosk, portal, startPortal, useBrowser,
} from '../lib/harness.mjs';

// A portal page with handlers of its own: keys on a field, a context menu on one element
// (which stops the event there), and a drop zone.
const FIXTURE = `
<input id="field" value="some text">
<div id="own" style="width:200px;height:100px;background:#ddd">own menu</div>
<div id="zone" style="width:300px;height:200px;background:#eee">drop zone</div>
<script>
  window.seen = { keys: [], menus: [], drops: [] };
  document.getElementById('field').addEventListener('keydown', (e) => {
    seen.keys.push({ key: e.key, prevented: e.defaultPrevented });
  });
  document.getElementById('own').addEventListener('contextmenu', (e) => {
    e.stopPropagation();
    seen.menus.push({ where: 'own', prevented: e.defaultPrevented });
  });
  window.addEventListener('contextmenu', (e) => {
    seen.menus.push({ where: 'window', prevented: e.defaultPrevented });
  });
  document.getElementById('zone').addEventListener('drop', (e) => {
    seen.drops.push({ where: 'zone', prevented: e.defaultPrevented,
                      files: [...e.dataTransfer.files].map((f) => f.name) });
  });
  window.addEventListener('drop', (e) => {
    seen.drops.push({ where: 'window', prevented: e.defaultPrevented });
  });
</script>`;

let script;
useBrowser(startPortal, async () => {
  portal.pages.set('/fixture', FIXTURE);
  script = await lockdownScript();
});

async function openFixture({ locked = true } = {}) {
  const kiosk = await openKiosk(browser);
  if (locked) await kiosk.context.addInitScript(script);
  await kiosk.page.goto(`${portal.url}/fixture`);
  await kiosk.page.focus('#field');
  kiosk.cdp = await kiosk.context.newCDPSession(kiosk.page);
  return kiosk;
}

// Presses `combo` in the field; true when the field's own handler saw the key unprevented,
// false when the key never reached it.
async function passes(page, combo) {
  const before = await page.evaluate(() => {
    document.getElementById('field').focus();
    return seen.keys.length;
  });
  await page.keyboard.press(combo);
  const after = await page.evaluate((n) => seen.keys.slice(n), before);
  const main = after.filter((k) => !['Control', 'Meta', 'Shift', 'Alt'].includes(k.key)
    || combo.endsWith(k.key));
  assert.ok(main.length <= 1, `${combo}: ${JSON.stringify(after)}`);
  if (main.length === 0) return false;
  assert.equal(main[0].prevented, false, combo);
  return true;
}

const LETTERS = [...'rupntwsof'];

const SUPPRESSED = [
  'F5', 'F11', 'F12', 'Shift+F5', 'Control+F5', 'Alt+F11', 'Control+Shift+F12', 'Meta+F12',
  'Control+Shift+I', 'Control+Shift+J', 'Control+Shift+C',
  'Meta+Shift+I', 'Meta+Shift+J', 'Meta+Shift+C',
  'Control+Shift+i', 'Control+Shift+R', 'Control+Shift+N', 'Control+Shift+T',
  'Control+Alt+S', 'Control+Shift+Alt+O',
  ...LETTERS.map((l) => `Control+${l}`),
  ...LETTERS.map((l) => `Meta+${l}`),
  // Caps Lock: the letter comes as a capital.
  ...LETTERS.map((l) => `Control+${l.toUpperCase()}`),
];

const PASSING = [
  'F1', 'F2', 'F3', 'F4', 'F6', 'F7', 'F8', 'F9', 'F10',
  'Control+c', 'Control+i', 'Control+j', 'Meta+c', 'Shift+I', 'Alt+Shift+J',
  'Control+v', 'Control+x', 'Control+a', 'Control+z', 'Control+y', 'Control+k', 'Control+1',
  'Control+Tab', 'Control+Shift+Tab', 'Control+Enter', 'Control+ArrowLeft', 'Control+Home',
  'Control+Backspace', 'Control+Escape', 'Control+Shift', 'Control+Alt', 'Control+Space',
  'r', 'u', 'p', 'Shift+R', 'Alt+r', 'Alt+F4', 'Tab', 'Escape', 'Enter',
];

describe('portal lockdown script', () => {
  it('stops the browser key combinations before any handler of the page', async () => {
    const kiosk = await openFixture();
    try {
      const wrong = [];
      for (const combo of SUPPRESSED) {
        if (await passes(kiosk.page, combo)) wrong.push(combo);
      }
      assert.deepEqual(wrong, [], 'these reached the page');
    } finally {
      await kiosk.close();
    }
  });

  it('lets every other key through untouched', async () => {
    const kiosk = await openFixture();
    try {
      const wrong = [];
      for (const combo of PASSING) {
        if (!(await passes(kiosk.page, combo))) wrong.push(combo);
      }
      assert.deepEqual(wrong, [], 'these were stopped');
      // Select-all still works in the field.
      await kiosk.page.fill('#field', 'abc');
      await kiosk.page.keyboard.press('Control+a');
      assert.deepEqual(await kiosk.page.evaluate(() => {
        const f = document.getElementById('field');
        return [f.selectionStart, f.selectionEnd];
      }), [0, 3]);
    } finally {
      await kiosk.close();
    }
  });

  it('matches the character a key gives, not its place on the keyboard', async () => {
    const kiosk = await openFixture();
    const key = async (key, code, modifiers) => {
      for (const type of ['keyDown', 'keyUp']) {
        await kiosk.cdp.send('Input.dispatchKeyEvent', { type, key, code, modifiers });
      }
      return kiosk.page.evaluate(() => seen.keys.at(-1));
    };
    try {
      const CTRL = 2;
      const SHIFT = 8;
      // A Cyrillic layout: the R key gives "к".
      assert.deepEqual(await key('\u043a', 'KeyR', CTRL), { key: '\u043a', prevented: false });
      // A layout that puts "r" where others have K.
      await kiosk.page.evaluate(() => seen.keys.push({ key: 'marker' }));
      assert.deepEqual(await key('r', 'KeyK', CTRL), { key: 'marker' });
      assert.deepEqual(await key('I', 'KeyI', CTRL | SHIFT), { key: 'marker' });
    } finally {
      await kiosk.close();
    }
  });

  it('leaves a missing or empty key value alone', async () => {
    const kiosk = await openFixture();
    try {
      const prevented = await kiosk.page.evaluate(() => ['', undefined, 'Shift', 'Tab', 'tab']
        .map((key) => {
          const event = new KeyboardEvent('keydown', {
            key, ctrlKey: true, bubbles: true, cancelable: true,
          });
          document.getElementById('field').dispatchEvent(event);
          return event.defaultPrevented;
        }));
      assert.deepEqual(prevented, [false, false, false, false, false]);
    } finally {
      await kiosk.close();
    }
  });

  it('opens no context menu anywhere, even inside an element with its own handler',
    async () => {
      const kiosk = await openFixture();
      try {
        await kiosk.page.click('#own', { button: 'right' });
        await kiosk.page.click('#zone', { button: 'right' });
        await kiosk.page.mouse.click(900, 700, { button: 'right' });
        assert.deepEqual(await kiosk.page.evaluate(() => seen.menus), [
          { where: 'own', prevented: true },
          { where: 'window', prevented: true },
          { where: 'window', prevented: true },
        ]);
      } finally {
        await kiosk.close();
      }
    });

  it('keeps a dropped file from being opened, after the page handled the drop', async () => {
    const file = path.join(os.tmpdir(), `qv-dropped-${process.pid}.txt`);
    writeFileSync(file, 'dropped\n');
    for (const locked of [true, false]) {
      const kiosk = await openFixture({ locked });
      try {
        const data = { items: [], files: [file], dragOperationsMask: 1 };
        for (const type of ['dragEnter', 'dragOver', 'drop']) {
          await kiosk.cdp.send('Input.dispatchDragEvent', { type, x: 100, y: 200, data });
        }
        await kiosk.page.waitForTimeout(200);
        assert.equal(kiosk.page.url(), `${portal.url}/fixture`);
        const drops = await kiosk.page.evaluate(() => seen.drops);
        if (locked) {
          assert.deepEqual(drops, [
            { where: 'zone', prevented: false, files: [path.basename(file)] },
            { where: 'window', prevented: true },
          ]);
        } else {
          // Without the script nothing accepts the drag, so no drop reaches the page and
          // the browser would handle it itself.
          assert.deepEqual(drops, []);
        }
      } finally {
        await kiosk.close();
      }
    }
  });

  it('leaves nothing behind in the page: no names, elements or styles', async () => {
    const kiosk = await openFixture({ locked: false });
    try {
      const snapshot = () => kiosk.page.evaluate(() => ({
        names: Object.getOwnPropertyNames(window).sort(),
        documentNames: Object.getOwnPropertyNames(document).sort(),
        html: document.documentElement.outerHTML,
        sheets: document.styleSheets.length,
        style: [document.documentElement.style.cssText, document.body.style.cssText],
      }));
      const before = await snapshot();
      await kiosk.page.evaluate(script);
      assert.deepEqual(await snapshot(), before);
      // And it did take effect.
      assert.equal(await passes(kiosk.page, 'F5'), false);
    } finally {
      await kiosk.close();
    }
  });
});
