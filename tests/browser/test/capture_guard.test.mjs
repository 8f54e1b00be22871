// The Windows portal view's capture guard (src/platform/windows/kiosk/capture_guard.js, the file
// the Windows build embeds), run at the start of every document as WebView2 runs it, with
// Chromium's made-up devices: the top document posts whether any document holds a live track of
// each device, and the kiosk's stop event ends them, in frames of the portal's origin too.
// Chromium is the same engine as the WebView2 Runtime; chrome.webview.postMessage is a stand-in
// that keeps what the top document posts.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const guard = readFileSync(path.resolve(here, '../../../src/platform/windows/kiosk/capture_guard.js'), 'utf8')
  .replace('__STOP__;', '"qv-stop";');
const bridge = `if (window === window.top) {
  window.posted = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage: (text) => window.posted.push(JSON.parse(text)) };
}`;
const pages = {
  '/': '<!doctype html><iframe id="frame" src="/frame"></iframe>',
  '/frame': '<!doctype html><p>frame</p>',
};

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
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
  });
});
after(async () => {
  await browser?.close();
  server?.close();
});

async function openPortal() {
  const context = await browser.newContext();
  await context.grantPermissions(['microphone', 'camera'], { origin });
  await context.addInitScript(`${bridge}\n${guard}`);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  return { page, frame: page.frames()[1] };
}

const last = async (page) => page.evaluate(() => window.posted.at(-1) ?? null);
const report = (microphone, camera) => ({ kind: 'capture', microphone, camera });

describe('capture guard script', () => {
  it('reports live tracks from every way to one, and their end', async () => {
    const { page, frame } = await openPortal();
    assert.equal(await last(page), null, 'nothing before a capture');
    await page.evaluate(async () => { window.s = await navigator.mediaDevices.getUserMedia({ audio: true }); });
    assert.deepEqual(await last(page), report(1, 0));
    await page.evaluate(() => { window.c = window.s.clone(); window.s.getTracks()[0].stop(); });
    assert.deepEqual(await last(page), report(1, 0), 'a clone is live after its original stops');
    await frame.evaluate(async () => { window.v = await navigator.mediaDevices.getUserMedia({ video: true }); });
    assert.deepEqual(await last(page), report(1, 1), "a frame's camera");
    await page.evaluate(() => window.c.getTracks()[0].stop());
    assert.deepEqual(await last(page), report(0, 1));
    await page.evaluate(() => document.getElementById('frame').remove());
    assert.deepEqual(await last(page), report(0, 0), 'a removed frame captures no more');
    const count = await page.evaluate(() => window.posted.length);
    assert.equal(count, 4, 'only changes are posted');
    await page.context().close();
  });

  it("the kiosk's stop event ends the device's tracks in the page and its frames", async () => {
    const { page, frame } = await openPortal();
    await page.evaluate(async () => { window.a = await navigator.mediaDevices.getUserMedia({ audio: true, video: true }); });
    await frame.evaluate(async () => { window.a = await navigator.mediaDevices.getUserMedia({ audio: true }); });
    await page.evaluate(() => window.dispatchEvent(new Event('qv-stop-audio')));
    const states = async (where) => where.evaluate(() => window.a.getTracks().map((t) => `${t.kind} ${t.readyState}`));
    assert.deepEqual(await states(page), ['audio ended', 'video live']);
    assert.deepEqual(await states(frame), ['audio ended']);
    assert.deepEqual(await last(page), report(0, 1));
    await page.evaluate(() => window.dispatchEvent(new Event('qv-stop-video')));
    assert.deepEqual(await states(page), ['audio ended', 'video ended']);
    assert.deepEqual(await last(page), report(0, 0));
    await page.context().close();
  });

  it('a page cannot take the wraps away', async () => {
    const { page } = await openPortal();
    const kept = await page.evaluate(() => {
      const before = MediaDevices.prototype.getUserMedia;
      try { MediaDevices.prototype.getUserMedia = () => null; } catch (e) { /* fixed */ }
      try { delete MediaStreamTrack.prototype.stop; } catch (e) { /* fixed */ }
      return MediaDevices.prototype.getUserMedia === before && typeof MediaStreamTrack.prototype.stop === 'function';
    });
    assert.equal(kept, true);
    await page.context().close();
  });
});
