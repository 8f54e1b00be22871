// The Windows portal view's writing aids guard (src/platform/windows/kiosk/writing_aids_off.js,
// the file the Windows build embeds), run at the start of every document as WebView2 runs it,
// in Chromium, the WebView2 Runtime's engine. Chromium's `spellcheck` property gives whether the
// engine checks an element (the element's own word, else its parent's, through shadow hosts,
// else on for what is editable), so every editable element must read false: in the top
// document and a frame, added later, inside open and closed shadow roots, in an about:blank
// frame the page writes into, and after the page sets spellcheck back to true.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const guard = readFileSync(path.resolve(here, '../../../src/platform/windows/kiosk/writing_aids_off.js'), 'utf8');

// An editor of each kind, each asking for the checker.
const editors = `<textarea spellcheck="true">recieve</textarea>
<div contenteditable="true" spellcheck="true">recieve</div>
<input spellcheck="true" value="recieve">
<div contenteditable><p spellcheck="true">recieve</p></div>`;
const pages = {
  '/': `<!doctype html><html spellcheck="true"><body>${editors}<iframe src="/frame"></iframe></body></html>`,
  '/frame': `<!doctype html><body>${editors}</body>`,
};

// Every editable element in the document, its shadow roots (the page keeps its closed ones in
// window.closedRoots) and its same-origin frames, with what the engine says of it.
function checked() {
  const found = [];
  const visit = (root, where) => {
    for (const element of root.querySelectorAll('textarea, input, [contenteditable], [contenteditable] *')) {
      found.push({ where, what: element.localName, spellcheck: element.spellcheck });
    }
    for (const element of root.querySelectorAll('*')) {
      if (element.shadowRoot) visit(element.shadowRoot, `${where} open shadow`);
      if (element.localName === 'iframe' && element.contentDocument) visit(element.contentDocument, `${where} frame`);
    }
  };
  visit(document, 'top');
  for (const root of window.closedRoots || []) visit(root, 'top closed shadow');
  return found;
}

let server;
let origin;
let browser;
before(async () => {
  server = http.createServer((request, response) => {
    response.setHeader('content-type', 'text/html');
    response.end(pages[request.url] || '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
});
after(async () => {
  await browser?.close();
  server?.close();
});

async function openPortal(withGuard) {
  const context = await browser.newContext();
  if (withGuard) await context.addInitScript(guard);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.frames()[1].waitForLoadState();
  return page;
}

// What a page does to its editors after it has loaded: more of them, shadow roots, a frame it
// writes into, and the checker asked for again.
async function pageAddsEditors(page) {
  await page.evaluate(async (html) => {
    const later = document.createElement('section');
    later.innerHTML = html;
    document.body.append(later);
    const open = document.createElement('div');
    open.attachShadow({ mode: 'open' }).innerHTML = html;
    document.body.append(open);
    const closed = document.createElement('div');
    window.closedRoots = [closed.attachShadow({ mode: 'closed' })];
    window.closedRoots[0].innerHTML = html;
    document.body.append(closed);
    const blank = document.createElement('iframe');
    document.body.append(blank);
    blank.contentDocument.body.innerHTML = html;
    await new Promise((resolve) => setTimeout(resolve, 0));
    // The checker asked for again, by attribute and by property, and asked not to be asked.
    for (const element of document.querySelectorAll('textarea, input, [contenteditable]')) {
      element.setAttribute('spellcheck', 'true');
    }
    later.querySelector('textarea').spellcheck = true;
    later.querySelector('input').removeAttribute('spellcheck');
    document.documentElement.spellcheck = true;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }, editors);
  await page.frames()[1].evaluate(() => {
    document.querySelector('textarea').setAttribute('spellcheck', 'true');
  });
}

describe('writing aids guard', () => {
  it('leaves the checker on where the page asks for it without the guard (the control)', async () => {
    const page = await openPortal(false);
    await pageAddsEditors(page);
    const found = await page.evaluate(checked);
    assert.ok(found.length >= 30, `${found.length} editors`);
    assert.ok(found.every(({ spellcheck }) => spellcheck === true), JSON.stringify(found.filter((f) => !f.spellcheck)));
    await page.context().close();
  });

  it('turns it off in every editor of every document, frame and shadow root, whatever the page sets', async () => {
    const page = await openPortal(true);
    const first = await page.evaluate(checked);
    assert.ok(first.length >= 8, `${first.length} editors`);
    assert.deepEqual(first.filter(({ spellcheck }) => spellcheck !== false), []);
    await pageAddsEditors(page);
    const all = await page.evaluate(checked);
    assert.ok(all.length >= 30, `${all.length} editors`);
    assert.deepEqual(all.filter(({ spellcheck }) => spellcheck !== false), []);
    for (const where of ['top', 'top frame', 'top open shadow', 'top closed shadow']) {
      assert.ok(all.some((found) => found.where === where), where);
    }
    // The frame's own document, as the runtime runs the guard there.
    const inFrame = await page.frames()[1].evaluate(() => [...document.querySelectorAll('textarea, input, [contenteditable]')]
      .map((element) => [element.spellcheck, element.getAttribute('autocorrect'), element.getAttribute('writingsuggestions')]));
    assert.ok(inFrame.length >= 3);
    assert.deepEqual(inFrame.filter(([spellcheck, autocorrect, suggestions]) =>
      spellcheck !== false || autocorrect !== 'off' || suggestions !== 'false'), []);
    await page.context().close();
  });

  it("holds against the page's later changes to the DOM's methods", async () => {
    const page = await openPortal(true);
    await page.evaluate(() => {
      Element.prototype.setAttribute = () => {};
      Element.prototype.getAttribute = () => 'false';
      Element.prototype.querySelectorAll = () => [];
      Array.prototype.includes = () => false;
    });
    await page.evaluate(() => {
      const later = document.createElement('div');
      later.innerHTML = '<textarea spellcheck="true">recieve</textarea>';
      document.body.append(later);
    });
    const spellcheck = await page.evaluate(() => {
      const areas = document.getElementsByTagName('textarea');
      return areas[areas.length - 1].spellcheck;
    });
    assert.equal(spellcheck, false);
    await page.context().close();
  });
});
