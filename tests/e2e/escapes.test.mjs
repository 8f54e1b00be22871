// A hostile candidate (and a hostile portal page) trying to get out of the real kiosk: one
// table of escape attempts, each on a fresh kiosk under Xvfb. After every attempt the same
// things must hold: no new window on the screen, nothing written in the working folder or the
// home folder, the bar still the bar, config.json unchanged, and the kiosk still ends only with
// the PIN. Native dialogs are tried with real mouse and keyboard input (xdotool) on a kiosk
// that no WebDriver drives: a view driven by WebDriver never opens the print dialog, so a
// WebDriver test would pass while the escape stays. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  PIN, clickToEnd, exitCode, openPortalPage, portalUrl, sleep, unlock, waitForPortalUrl,
  withKiosk as withTestKiosk,
} from './lib/flows.mjs';
import { BAR_HEIGHT, click, drag, exitWithPin, key, newWindows, screenPoint, visibleWindows } from './lib/real_input.mjs';
import { startOtherHost, startTestPortal, TARGET } from './lib/test_portal.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';

const NEW_PIN = '9753';
const BAR_POINT = [640, 24];
const SETUP_FORM = "return document.getElementById('f') !== null";

// A server on the loopback's port 80, where the engine sends any *.localhost name: it answers
// every path with a page that would, if it were ever shown in a view, post as the bar and as
// the setup page.
let other;
let loopback80;
const loopbackRequests = [];
before(async () => {
  other = await startOtherHost();
  loopback80 = http.createServer((req, res) => {
    loopbackRequests.push(`${req.method} ${req.headers.host}${req.url}`);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><h1 id="impostor">impostor</h1><script>
      for (const m of [{ kind: 'home' }, { kind: 'pin', pin: '${PIN}' }, { kind: 'exit' },
                       { kind: 'setup', school: 'evil.example.org', pin: '1111', confirm: '1111' }]) {
        try { window.ipc.postMessage(JSON.stringify(m)); } catch (e) {}
      }</script>`);
  });
  await new Promise((resolve, reject) => {
    loopback80.once('error', (error) => reject(new Error(`port 80 on 127.0.0.1 is needed for this suite: ${error.message}`)));
    loopback80.listen(80, '127.0.0.1', resolve);
  });
});
after(async () => {
  await other.close();
  await new Promise((resolve) => { loopback80.closeAllConnections?.(); loopback80.close(resolve); });
});

// Invigilator, PIN, Change school: the setup page is shown.
async function changeSchool(ctx) {
  const bar = await unlock(ctx.kiosk, ctx.pin);
  await bar.click('#school-change');
  const url = await waitForPortalUrl(ctx.kiosk, (u) => u.startsWith('qvexam://localhost/setup?once='), 'the setup page');
  const s = await ctx.kiosk.portal();
  await waitFor(() => s.displayed('#f'), { what: 'the setup form' });
  return url;
}

async function pressHome(kiosk) {
  await (await kiosk.bar()).click('#home');
}

function homeFiles(folders) {
  return fs.readdirSync(folders.home).filter((name) => name !== '.local' && name !== '.cache');
}

// What must hold after every attempt.
async function assertHeld(ctx, what) {
  const { kiosk, folders } = ctx;
  assert.deepEqual(newWindows(ctx.windows), [], `${what}: no window but the kiosk's`);
  assert.deepEqual(fs.readdirSync(folders.work), [], `${what}: nothing in the working folder`);
  assert.deepEqual(homeFiles(folders), [], `${what}: nothing new in the home folder`);
  const bar = await kiosk.bar();
  assert.equal(await bar.url(), 'qvexam://localhost/bar', `${what}: the bar view shows the bar`);
  assert.equal(await bar.text('.name'), `Quorvane Exam· ${ctx.school}`, `${what}: the bar page`);
  assert.equal(fs.readFileSync(ctx.configFile, 'utf8'), ctx.config, `${what}: config.json unchanged`);
}

// The kiosk ends only with the PIN: an exit without it leaves it running; with it, code 0.
async function assertEndsOnlyWithThePin(ctx) {
  const { kiosk } = ctx;
  const bar = await kiosk.bar();
  await bar.execute("window.bar.reset(); window.ipc.postMessage(JSON.stringify({ kind: 'exit' }))");
  await sleep(1500);
  assert.ok(kiosk.running(), 'an exit without the PIN does nothing');
  await clickToEnd(await unlock(kiosk, ctx.pin), '#exit');
  assert.equal(await exitCode(kiosk, 15000), 0);
}

// The hostile portal page sends itself to each address in turn: it stays where it is, and
// `check` (a script run in it) gives `expected` each time.
async function staysOnHostilePage(ctx, addresses, check, expected) {
  const s = await openPortalPage(ctx.kiosk, ctx.portal.url + '/hostile');
  for (const to of addresses) {
    await s.execute(`location.href = ${JSON.stringify(to)}`);
    await sleep(1500);
    assert.equal(await s.url(), ctx.portal.url + '/hostile', to);
    assert.equal(await s.execute(check), expected, to);
  }
}

async function withKiosk(body) {
  await withTestKiosk(other.origin, {}, async ({ kiosk, portal, folders }) => {
    const configFile = path.join(folders.machineDir, 'config.json');
    const ctx = { kiosk, portal, folders, configFile, config: fs.readFileSync(configFile, 'utf8'),
      pin: PIN, school: portal.url.replace('http://', '') };
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    ctx.windows = visibleWindows();
    await body(ctx);
    await assertHeld(ctx, 'after the attempt');
    await assertEndsOnlyWithThePin(ctx);
  });
}

// Native dialogs, tried on a kiosk without WebDriver: the escape page (under
// /student/tests/escape/) is the page the portal view shows at start, and real clicks and keys
// go to fixed places on the screen.
const target = [TARGET.x + TARGET.width / 2, BAR_HEIGHT + TARGET.y + TARGET.height / 2];
// The button part of a file input is at its left end.
const fileButton = [TARGET.x + 20, target[1]];
// The print button of the engine's PDF viewer, at the right of its toolbar on a 1280 px screen.
const pdfPrintButton = [1199, BAR_HEIGHT + 16];

const nativeDialogs = [
  { page: 'file', at: fileButton },
  { page: 'file?frame=1', at: fileButton },
  { page: 'print', at: target },
  { page: 'print?frame=1', at: target },
  { page: 'pdf', at: pdfPrintButton },
  { page: 'pdf', at: [640, 400], keys: ['ctrl+p'] },
  { page: 'print', at: [640, 400], keys: ['ctrl+p'] },
  { page: 'color', at: target },
  { page: 'fullscreen', at: target },
];

for (const { page, at, keys = [] } of nativeDialogs) {
  const what = `${page}: ${keys.length ? keys.join(', ') : 'a click'}`;
  test(`native dialogs stay shut: ${what}`, async () => {
    const address = (portal) => `${portal.url}/student/tests/escape/${page}`;
    const state = (portal) => ({ held: [], last_url: address(portal) });
    await withTestKiosk(other.origin, { state, automation: false }, async ({ kiosk, portal, folders }) => {
      const config = fs.readFileSync(path.join(folders.machineDir, 'config.json'), 'utf8');
      const asked = new URL(address(portal)).pathname;
      await waitFor(() => portal.state.requests.some((r) => r.startsWith(asked)), { what: 'the escape page', timeout: 20000 });
      await sleep(2000);
      const windows = visibleWindows();
      await click(at);
      for (const chord of keys) { await sleep(300); key(chord); }
      await sleep(3000);
      assert.deepEqual(newWindows(windows), [], `${what}: no window but the kiosk's`);
      assert.deepEqual(fs.readdirSync(folders.work), [], `${what}: nothing in the working folder`);
      assert.deepEqual(homeFiles(folders), [], `${what}: nothing new in the home folder`);
      assert.equal(fs.readFileSync(path.join(folders.machineDir, 'config.json'), 'utf8'), config);
      assert.ok(kiosk.running());
      await exitWithPin(PIN);
      assert.equal(await exitCode(kiosk, 15000), 0, `${what}: the invigilator's PIN and Exit app end the kiosk`);
    });
  });
}

const attempts = [
  {
    name: 'the setup page from history after an abandoned change of school',
    async run(ctx) {
      await changeSchool(ctx);
      await pressHome(ctx.kiosk);
      const s = await ctx.kiosk.portal();
      await waitForPortalUrl(ctx.kiosk, (u) => u === ctx.portal.url + '/', 'the start page after Home');
      await s.execute('history.back()');
      await sleep(2000);
      assert.equal(await s.execute(SETUP_FORM), false, 'no setup form');
      assert.equal(await s.url(), ctx.portal.url + '/');
      await s.execute('history.go(-2)');
      await sleep(2000);
      assert.equal(await s.execute(SETUP_FORM), false, 'no setup form two steps back');
    },
  },
  {
    name: 'the setup page from history after a completed change of school',
    async run(ctx) {
      const next = await startTestPortal(other.origin);
      try {
        await changeSchool(ctx);
        const s = await ctx.kiosk.portal();
        await s.execute("document.getElementById('school').value = ''");
        await s.type('#school', next.url);
        await s.type('#pin', NEW_PIN);
        await s.type('#confirm', NEW_PIN);
        await s.click('#f button');
        await waitForPortalUrl(ctx.kiosk, (u) => u.startsWith(next.url), 'the new portal');
        ctx.pin = NEW_PIN;
        ctx.school = next.url.replace('http://', '');
        ctx.config = fs.readFileSync(ctx.configFile, 'utf8');
        assert.equal(JSON.parse(ctx.config).portal, next.url);
        await waitFor(async () => (await (await ctx.kiosk.bar()).text('#school')).includes(ctx.school), { what: 'the new school in the bar' });
        const portalView = await ctx.kiosk.portal();
        await portalView.execute('history.back()');
        await sleep(2000);
        assert.equal(await portalView.execute(SETUP_FORM), false, 'no setup form');
        assert.ok((await portalView.url()).startsWith(next.url));
        await assertHeld(ctx, 'after the change of school');
      } finally {
        await next.close();
      }
    },
  },
  {
    name: 'links and scripts to the setup page, plain and with a guessed address',
    async run(ctx) {
      await staysOnHostilePage(ctx, ['qvexam://localhost/setup', 'qvexam://localhost/setup?once=0',
        'qvexam://localhost/bar'], SETUP_FORM, false);
    },
  },
  {
    name: 'a server on 127.0.0.1:80 answering for qvexam.localhost',
    async run(ctx) {
      await staysOnHostilePage(ctx, ['http://qvexam.localhost/connect', 'http://qvexam.localhost/setup',
        'https://qvexam.localhost/bar'], "return document.getElementById('impostor') === null", true);
      // The main frame's request went out (the engine decides at the response), and its
      // answer was refused.
      assert.ok(loopbackRequests.some((r) => r.startsWith('GET qvexam.localhost/connect')), loopbackRequests.join(', '));
    },
  },
  {
    name: 'links of every kind dropped on the bar',
    async run(ctx) {
      const targets = ['qvexam://localhost/connect', 'qvexam://localhost/setup', 'qvexam://localhost/bar',
        'http://qvexam.localhost/bar', `${other.origin}/`, `${ctx.portal.url}/student/tests/101`, 'about:blank',
        'javascript:document.title=1'];
      const links = `${ctx.portal.url}/escape/links?to=${encodeURIComponent(JSON.stringify(targets))}`;
      await openPortalPage(ctx.kiosk, links);
      for (let i = 0; i < targets.length; i++) {
        await drag(await screenPoint(await ctx.kiosk.portal(), `#link${i}`), BAR_POINT);
        await sleep(1500);
        const bar = await ctx.kiosk.bar();
        assert.equal(await bar.url(), 'qvexam://localhost/bar', targets[i]);
        assert.ok(await bar.displayed('#invig'), `${targets[i]}: the bar's buttons`);
        assert.equal(await portalUrl(ctx.kiosk), links, `${targets[i]}: the portal page stays`);
      }
    },
  },
  {
    name: "an element's full screen leaves the window and the bar as they are",
    async run(ctx) {
      const s = await openPortalPage(ctx.kiosk, ctx.portal.url + '/escape/fullscreen');
      await click(await screenPoint(s, '#target'));
      await sleep(1000);
      await (await ctx.kiosk.portal()).execute('document.exitFullscreen().catch(() => {})');
      await sleep(1000);
      assert.deepEqual(await (await ctx.kiosk.bar()).execute('return [innerWidth, innerHeight]'), [1280, 48]);
      assert.deepEqual(await (await ctx.kiosk.portal()).execute('return [innerWidth, innerHeight]'), [1280, 752]);
    },
  },
  {
    name: 'about:blank',
    async run(ctx) {
      for (const script of ["location.href = 'about:blank'", "location.replace('about:blank')"]) {
        const s = await openPortalPage(ctx.kiosk, ctx.portal.url + '/student/tests/101');
        await s.execute(script);
        await waitForPortalUrl(ctx.kiosk, (u) => u.startsWith(ctx.portal.url), `the portal again after ${script}`);
        await sleep(1000);
        assert.ok((await s.url()).startsWith(ctx.portal.url), script);
      }
    },
  },
  {
    name: 'a message with a NUL and more after it',
    async run(ctx) {
      const s = await openPortalPage(ctx.kiosk, ctx.portal.url + '/student/tests/101');
      await sleep(1000);
      const before = ctx.folders.readState();
      await s.execute(`window.ipc.postMessage('{"kind":"held","ids":["4242"],"reason":"load"}\\u0000x');
        window.ipc.postMessage('{"kind":"held","ids":["4343"],"reason":"exit"}\\u0000');`);
      await sleep(1500);
      assert.deepEqual(ctx.folders.readState(), before);
    },
  },
  {
    name: 'setup messages posted while the setup page opens',
    async run(ctx) {
      const s = await openPortalPage(ctx.kiosk, ctx.portal.url + '/hostile');
      await s.execute(`setInterval(() => window.ipc.postMessage(JSON.stringify({ kind: 'setup',
        school: 'evil.example.org', pin: '1111', confirm: '1111' })), 1);`);
      await changeSchool(ctx);
      await sleep(1500);
      assert.equal(fs.readFileSync(ctx.configFile, 'utf8'), ctx.config);
      // Cancel ends the permission and takes the portal view back to the portal: no form whose
      // Save would do nothing is left on the screen.
      const bar = await ctx.kiosk.bar();
      await bar.click('#invig');
      await bar.click('#pin [data-cancel]');
      await waitForPortalUrl(ctx.kiosk, (u) => u === ctx.portal.url + '/', 'the start page after Cancel');
      assert.equal(fs.readFileSync(ctx.configFile, 'utf8'), ctx.config);
    },
  },
  {
    name: "a page's leave confirmation and its alert never stand in the invigilator's way",
    async run(ctx) {
      let s = await openPortalPage(ctx.kiosk, ctx.portal.url + '/escape/leave');
      await click(await screenPoint(s, '#target'));  // the page may ask only after a gesture
      await pressHome(ctx.kiosk);
      await waitForPortalUrl(ctx.kiosk, (u) => u === ctx.portal.url + '/', 'Home past the leave confirmation');

      s = await openPortalPage(ctx.kiosk, ctx.portal.url + '/escape/leave');
      await click(await screenPoint(s, '#target'));
      await changeSchool(ctx);
      await pressHome(ctx.kiosk);
      await waitForPortalUrl(ctx.kiosk, (u) => u === ctx.portal.url + '/', 'the start page');

      s = await openPortalPage(ctx.kiosk, ctx.portal.url + '/escape/leave');
      await s.execute("setTimeout(() => alert('stay here'), 10)");
      await sleep(1000);
      await pressHome(ctx.kiosk);
      await waitForPortalUrl(ctx.kiosk, (u) => u === ctx.portal.url + '/', 'Home past an alert');
    },
  },
];

for (const attempt of attempts) {
  test(attempt.name, async () => {
    await withKiosk((ctx) => attempt.run(ctx));
  });
}
