// Shared pieces of the page tests: Debian's Chromium, the local pages origin answered by the
// program's own page handler (qv_page_tool), a recording window.ipc, and a test portal on
// 127.0.0.1 that can be up, down, slow or answering with an error status.
import { execFile } from 'node:child_process';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const run = promisify(execFile);

export const ORIGIN = 'http://qvexam.localhost';
export const PAGE_TOOL =
  process.env.QV_PAGE_TOOL ?? path.resolve(here, '../../../build/tests/pages/qv_page_tool');

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Never downloads a browser: only the one Debian installed.
export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    // --headless is in the list itself.
    headless: false,
    args: CHROMIUM_ARGS,
  });
}

// The browser and the server of the running test file, there from useBrowser's `before` on.
export let browser;
export let portal;

// Starts Chromium and, with `startServer` (startPortal, say), a server as `portal` before the
// test file's tests, then runs `prepare` (for what needs them); closes both after the tests.
// One hook: node runs a file's top-level hooks as they are registered, not one after another.
export function useBrowser(startServer, prepare) {
  before(async () => {
    browser = await launchBrowser();
    if (startServer) portal = await startServer();
    if (prepare) await prepare();
  });
  after(async () => {
    await browser?.close();
    await portal?.stop();
  });
}

// The handler's answer for one request: {status, headers: [[name, value]...], body}.
export async function servePage(state, uri) {
  const { stdout } = await run(PAGE_TOOL, [JSON.stringify(state), uri], {
    maxBuffer: 1 << 22,
  });
  return JSON.parse(stdout);
}

export async function lockdownScript() {
  const { stdout } = await run(PAGE_TOOL, ['--lockdown'], { maxBuffer: 1 << 22 });
  return stdout;
}

// Stands in for the bridge that the web view layer puts into every page: records each
// posted text, in order, for the test to read.
function installIpc() {
  const sent = [];
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (text) => {
        sent.push(text);
        // A test may look at the page at the moment a message goes out.
        if (typeof window.__qvOnPost === 'function') window.__qvOnPost(text);
        // The kiosk keeps the network state the bar's probes report and tells the bar (on a
        // page without the waiting page beside it, each report as it comes).
        let message = null;
        try { message = JSON.parse(text); } catch { /* a test of what a page posts */ }
        if (message?.kind === 'network' && typeof window.bar?.network === 'function') {
          queueMicrotask(() => window.bar.network(message.online));
        }
      },
    }),
  });
  Object.defineProperty(window, '__qvSent', { value: () => sent.slice() });
}

// Counts the page's fetches: how many it started, and how many answers (or errors) it has
// taken in. An answer counts once the callbacks the page gave its fetch have run: the page
// gives them as the fetch returns, this counter only a moment later, and a promise runs its
// callbacks in the order they were given.
function countFetches() {
  const fetch = window.fetch;
  const count = { started: 0, answered: 0 };
  window.fetch = function (...args) {
    const answer = fetch.apply(this, args);
    count.started += 1;
    const done = () => { count.answered += 1; };
    Promise.resolve().then(() => answer.then(done, done));
    return answer;
  };
  Object.defineProperty(window, '__qvFetches', { value: () => ({ ...count }) });
}

// The page's fetches so far, with `countFetches` on: { started, answered }.
export function fetches(page) {
  return page.evaluate(() => window.__qvFetches());
}

// A browser context whose requests to the local pages origin are answered by the page
// handler with the kiosk state `state` (changeable through `kiosk.state`). With
// `countFetches`, the page counts its fetches (see `fetches`).
export async function openKiosk(browser, { state = {}, width = 1280, height = 800, clock,
                                           offline = false, countFetches: counted = false } = {}) {
  const context = await browser.newContext({
    viewport: { width, height },
    // The test portal is on 127.0.0.1; a school's portal is on the internet.
    permissions: ['local-network-access'],
  });
  const kiosk = { context, state, answers: [], requests: [] };
  await context.route((url) => url.host === 'qvexam.localhost', async (route) => {
    const answer = await servePage(kiosk.state, route.request().url());
    kiosk.answers.push({ url: route.request().url(), method: route.request().method(), ...answer });
    await route.fulfill({
      status: answer.status,
      headers: Object.fromEntries(answer.headers),
      body: answer.body,
    });
  });
  await context.addInitScript(installIpc);
  if (counted) await context.addInitScript(countFetches);
  if (offline) await context.setOffline(true);
  const page = await context.newPage();
  page.on('request', (request) => kiosk.requests.push(request.url()));
  if (clock !== undefined) {
    // Stopped at `clock`: page timers fire only when the test moves the clock on. The clock
    // runs from `install` until `pauseAt`, which can only move it forward: it starts well
    // before `clock` however long the machine takes in between (no page, so no timer, yet).
    await page.clock.install({ time: new Date(clock.getTime() - 10 * 60 * 1000) });
    await page.clock.pauseAt(clock);
  }
  kiosk.page = page;
  kiosk.close = () => context.close();
  return kiosk;
}

// The messages the page posted, each parsed from its JSON text.
export async function messages(page) {
  const texts = await page.evaluate(() => window.__qvSent());
  return texts.map((text) => {
    if (typeof text !== 'string') throw new Error(`posted a ${typeof text}, not a JSON text`);
    return JSON.parse(text);
  });
}

// A small stand-in for a school's portal on 127.0.0.1.
//   up        any path answers 200 (pages under /student/tests/{id} and /)
//   status    the probe gets `portal.status` (404, 500...)
//   slow      nothing is ever answered
//   held      nothing is answered until portal.release(): then every held probe gets 200
//   down      the port is closed
export async function startPortal() {
  const sockets = new Set();
  const portal = { mode: 'up', status: 500, requests: [], pages: new Map(), held: [] };
  const server = http.createServer((req, res) => {
    portal.requests.push({ url: req.url, method: req.method, headers: req.headers });
    if (portal.mode === 'slow') return;
    if (portal.mode === 'held') {
      portal.held.push(res);
      return;
    }
    if (portal.mode === 'status' && req.url.startsWith('/favicon.ico')) {
      res.writeHead(portal.status, { 'content-type': 'text/plain' });
      res.end('no');
      return;
    }
    if (req.url.startsWith('/favicon.ico')) {
      res.writeHead(200, { 'content-type': 'image/x-icon', 'cache-control': 'max-age=3600' });
      res.end();
      return;
    }
    const fixed = portal.pages.get(req.url);
    const test = /^\/student\/tests\/([^/?#]*)/.exec(req.url);
    const body = fixed ??
      (test ? `<h1 id="where">Test ${test[1]}</h1>` : '<h1 id="where">Portal home</h1>');
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><html><head><meta charset="utf-8"></head><body>${body}</body></html>`);
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  const listen = (port) => new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve();
    });
  });
  const closeServer = () => new Promise((resolve) => {
    for (const socket of sockets) socket.destroy();
    server.close(() => resolve());
  });
  await listen(0);
  portal.port = server.address().port;
  portal.url = `http://127.0.0.1:${portal.port}`;
  portal.probes = () => portal.requests.filter((r) => r.url.startsWith('/favicon.ico'));
  // Switches the mode; "down" closes the port and any other mode opens it again.
  portal.set = async (mode) => {
    const wasDown = portal.mode === 'down';
    portal.mode = mode;
    if (mode === 'down' && !wasDown) await closeServer();
    if (mode !== 'down' && wasDown) await listen(portal.port);
  };
  portal.release = () => {
    for (const res of portal.held.splice(0)) {
      res.writeHead(200, { 'content-type': 'image/x-icon', 'cache-control': 'no-store' });
      res.end();
    }
  };
  portal.stop = async () => {
    if (portal.mode !== 'down') await closeServer();
  };
  return portal;
}

// A closed port: bound once to learn a free number, then closed again.
export async function closedPortAddress() {
  const server = http.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return `http://127.0.0.1:${port}`;
}

// A port that accepts connections and never says anything, whatever the protocol.
export async function startSilentPort() {
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    stop: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(() => resolve());
    }),
  };
}

// Polls `check` (a page function) until it returns something truthy.
export async function until(page, check, arg, timeout = 5000) {
  const handle = await page.waitForFunction(check, arg, { timeout, polling: 20 });
  return handle.jsonValue();
}

// Lets pending promise callbacks (a fetch settling, say) run without moving the clock.
export async function settle(page, ms = 50) {
  await page.waitForTimeout(ms);
}
