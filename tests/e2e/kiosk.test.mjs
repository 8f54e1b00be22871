// End-to-end tests of the Linux kiosk: the real binary and engine under Xvfb, driven through
// WebKitWebDriver, against the test portal on 127.0.0.1. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {
  PIN, clickToEnd, enterPin, exitCode, openPortalPage, sleep, unlock, waitForPortalUrl,
  withKiosk as withTestKiosk,
} from './lib/flows.mjs';
import { closeWindow, dataFolders, freePort, portOpen, removeFolders, startKiosk } from '../../scripts/lib/kiosk.mjs';
import { startOtherHost, startTestPortal } from './lib/test_portal.mjs';
import { startDisplay } from './lib/display.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';

let other;
before(async () => { other = await startOtherHost(); });
after(async () => { await other.close(); });

async function withKiosk(options, body) { return withTestKiosk(other.origin, options, body); }

async function barText(kiosk, css) { return (await kiosk.bar()).text(css); }

// ---------------------------------------------------------------------------------------------
// Setup, connect and restart

test('setup page shows a refusal, then sets the computer up and opens the portal', async () => {
  await withKiosk({ configured: false }, async ({ kiosk, portal, folders }) => {
    const s = await kiosk.portal();
    assert.equal(await s.url(), 'qvexam://localhost/connect');
    await waitFor(() => s.displayed('#f'), { what: 'the setup form' });
    assert.match(await barText(kiosk, '#school'), /not set up/);

    await kiosk.portal();
    await s.type('#school', portal.url);
    await s.type('#pin', PIN);
    await s.type('#confirm', '1357');
    await s.click('#f button');
    const error = await waitFor(async () => (await s.displayed('#err')) && s.text('#err'), { what: 'the setup refusal' });
    assert.ok(error.length > 0);
    assert.equal(fs.existsSync(path.join(folders.machineDir, 'config.json')), false);

    await s.execute("document.getElementById('confirm').value = ''");
    await s.type('#confirm', PIN);
    await s.click('#f button');
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal after setup');
    const config = JSON.parse(fs.readFileSync(path.join(folders.machineDir, 'config.json'), 'utf8'));
    assert.equal(config.portal, portal.url);
    await waitFor(async () => (await barText(kiosk, '#school')).includes('127.0.0.1'), { what: 'the school in the bar' });
  });
});

test('connect page waits while the portal is down and opens it once it is up', async () => {
  await withKiosk({ offline: true }, async ({ kiosk, portal }) => {
    const s = await kiosk.portal();
    await waitFor(async () => (await s.text('#title')) === 'Waiting for the internet', { what: 'the waiting page' });
    assert.equal(await s.url(), 'qvexam://localhost/connect');
    const barNet = async () => (await kiosk.bar()).execute("return document.getElementById('net').className");
    await waitFor(async () => (await barNet()) === 'net off', { what: 'the bar offline with the waiting page' });
    portal.state.offline = false;
    await waitForPortalUrl(kiosk, (u) => u === portal.url + '/', 'the portal start page', 25000);
    await waitFor(async () => (await barNet()) === 'net', { what: 'the bar online with the portal' });

    // The portal goes away and Home shows the waiting page: the bar says so with it, without
    // waiting for its own next probe (which comes every 15 s).
    portal.state.offline = true;
    await (await kiosk.bar()).click('#home');
    // The bar's session was the last one used: the portal's is taken again.
    await waitFor(async () => (await (await kiosk.portal()).text('#title')) === 'Waiting for the internet', { what: 'the waiting page after Home' });
    await waitFor(async () => (await barNet()) === 'net off', { what: 'the bar offline with the waiting page', timeout: 10000 });
  });
});

test('held answers: warning on exit, Continue anyway ends with code 0, a restart leads back to the paper', async () => {
  const portal = await startTestPortal(other.origin);
  const folders = dataFolders({ configure: { school: portal.url, pin: PIN } });
  try {
    let kiosk = await startKiosk(folders);
    try {
      await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
      const s = await openPortalPage(kiosk, portal.url + '/student/tests/202');
      portal.state.answersDown = true;
      await s.type('#q0', 'the narrator');
      await s.click('#submit');
      await waitFor(() => s.execute("return localStorage.getItem('cbt-held-202') !== null"), { what: 'answers held' });
      await s.execute('location.reload()');
      await waitFor(() => (folders.readState()?.held ?? []).includes('202'), { what: 'the held paper in state.json' });

      const bar = await unlock(kiosk);
      await bar.click('#exit');
      await waitFor(() => bar.displayed('#anyway'), { what: 'Continue anyway' });
      // The whole warning, or its first sentence where the row has no room for more.
      const warning = '1 paper on this computer has answers not yet sent.';
      assert.ok([`${warning} Keep the app open until the internet is back.`, warning]
        .includes(await bar.text('#menuMsg')), await bar.text('#menuMsg'));
      assert.equal(await bar.displayed('#exit'), false);
      assert.ok(kiosk.running());
      // Continue anyway stands where Exit app stood: it takes a click only after its moment.
      await waitFor(() => bar.execute("return !document.getElementById('anyway').classList.contains('arming')"),
        { what: 'Continue anyway taking clicks' });
      await clickToEnd(bar, '#anyway');
      assert.equal(await exitCode(kiosk), 0);
    } finally {
      await kiosk.stop();
    }
    assert.deepEqual(folders.readState().held, ['202']);

    kiosk = await startKiosk(folders);
    try {
      await waitForPortalUrl(kiosk, (u) => u === portal.url + '/student/tests/202', 'the held paper after a restart');
    } finally {
      await kiosk.stop();
    }
  } finally {
    await portal.close();
    removeFolders(folders);
  }
});

// ---------------------------------------------------------------------------------------------
// The invigilator bar

test('wrong PINs are refused and the fifth starts a lock-out that refuses even the right PIN', async () => {
  await withKiosk({}, async ({ kiosk }) => {
    const bar = await kiosk.bar();
    for (let i = 1; i <= 5; i++) {
      await enterPin(kiosk, '0000');
      await waitFor(async () => (await bar.text('#pinMsg')) === 'Wrong PIN.', { what: `refusal ${i}` });
      await bar.execute("document.getElementById('pinMsg').textContent = ''");
    }
    await enterPin(kiosk, PIN);
    await waitFor(async () => (await bar.text('#pinMsg')) === 'Too many wrong PINs. Wait a minute and try again.', { what: 'the lock-out' });
    assert.equal(await bar.displayed('#menu'), false);
  });
});

test('the right PIN unlocks, and Exit app ends the process with code 0', async () => {
  await withKiosk({}, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    const bar = await unlock(kiosk);
    await clickToEnd(bar, '#exit');
    assert.equal(await exitCode(kiosk), 0);
  });
});

test('Cancel returns the bar to its idle row and locks it again', async () => {
  await withKiosk({}, async ({ kiosk }) => {
    const bar = await unlock(kiosk);
    await bar.click('#menu [data-cancel]');
    await waitFor(() => bar.displayed('#invig'), { what: 'the idle row' });
    assert.equal(await bar.displayed('#menu'), false);
    // Locked again: Exit app sent now (as the page would) only resets the bar.
    await bar.execute("window.ipc.postMessage(JSON.stringify({ kind: 'exit' }))");
    await sleep(1500);
    assert.ok(kiosk.running());
  });
});

test('Change school shows the setup page with the current school', async () => {
  await withKiosk({}, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    const bar = await unlock(kiosk);
    await bar.click('#school-change');
    await waitForPortalUrl(kiosk, (u) => u.startsWith('qvexam://localhost/setup?once='), 'the setup page');
    const s = await kiosk.portal();
    await waitFor(() => s.displayed('#f'), { what: 'the setup form' });
    assert.ok((await s.execute("return document.getElementById('school').value")).includes('127.0.0.1'));
  });
});

test('Home leads the portal view back to the portal start page', async () => {
  await withKiosk({}, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    await openPortalPage(kiosk, portal.url + '/student/tests/101');
    await (await kiosk.bar()).click('#home');
    await waitForPortalUrl(kiosk, (u) => u === portal.url + '/', 'the start page after Home');
  });
});

test('the version record shows the update notice in the bar', async () => {
  await withKiosk({ portalOptions: { version: { version: '1.4.2', min_supported_version: '1.0.0' } } }, async ({ kiosk }) => {
    const bar = await kiosk.bar();
    await waitFor(async () => (await bar.displayed('#notice')) && (await bar.text('#notice')) === 'Update available: version 1.4.2',
      { what: 'the update notice', timeout: 20000 });
  });
});

// A school on this computer that never answers: a port on both loopback addresses that closes
// every connection at once, and counts them.
async function startSilentSchool() {
  let connections = 0;
  const servers = [net.createServer(), net.createServer()];
  for (const server of servers) {
    server.on('connection', (socket) => { connections += 1; socket.destroy(); });
  }
  await new Promise((resolve) => servers[0].listen(0, '127.0.0.1', resolve));
  const { port } = servers[0].address();
  await new Promise((resolve, reject) => { servers[1].once('error', reject); servers[1].listen(port, '::1', resolve); });
  return {
    port,
    connections: () => connections,
    close: () => Promise.all(servers.map((server) => new Promise((resolve) => server.close(resolve)))),
  };
}

test('in a window 800 px wide with a long school, Invigilator, the PIN and Exit app answer the real mouse and keyboard', async () => {
  // A screen of 800 x 600 of its own: the kiosk covers it. The school's name is one of the
  // longest a bar shows; as a *.localhost name it leads to this computer and nowhere else.
  const screen = await startDisplay(800, 600);
  const school = await startSilentSchool();
  const address = `https://the-royal-grammar-school-of-saint-bartholomew-the-great.example.org.localhost:${school.port}`;
  const folders = dataFolders({ configure: { school: address, pin: PIN } });
  const shots = process.env.QV_SCREENSHOTS ?? fs.mkdtempSync(path.join(os.tmpdir(), 'qv-shots-'));
  fs.mkdirSync(shots, { recursive: true });
  // For a person to look at; a moment first, so that the last change is drawn.
  const shoot = async (name) => { await sleep(300); screen.screenshot(path.join(shots, name)); };
  let kiosk;
  try {
    kiosk = await startKiosk(folders, { env: { DISPLAY: screen.display } });
    const bar = await kiosk.bar();
    assert.deepEqual(await bar.execute('return [innerWidth, innerHeight]'), [800, 48]);
    assert.match(await barText(kiosk, '#school'), /the-royal-grammar-school-of-saint-bartholomew-the-great/);
    // With the network message too: the school's address reached this computer, where
    // nothing answers it.
    await waitFor(() => bar.execute("return document.getElementById('net').className === 'net off'"),
      { what: 'the network message', timeout: 20000 });
    assert.ok(school.connections() > 0, 'the school was asked on this computer');

    // The middle of a control, after checking that it lies whole inside the bar.
    const middle = async (css) => {
      const [left, top, right, bottom] = await bar.execute(`const r = document.querySelector(arguments[0])
        .getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];`, css);
      assert.ok(left >= 0 && top >= 0 && right <= 800 && bottom <= 48, `${css} inside the bar: ${[left, top, right, bottom]}`);
      return [Math.round((left + right) / 2), Math.round((top + bottom) / 2)];
    };
    await middle('#home');
    await shoot('kiosk-800-idle.png');
    await screen.click(await middle('#invig'));
    await waitFor(() => bar.displayed('#pinInput'), { what: 'the PIN form after a click on Invigilator' });
    await shoot('kiosk-800-pin.png');
    for (const css of ['#pin button[type=submit]', '#pin [data-cancel]']) await middle(css);
    screen.type(PIN);
    screen.key('Return');
    await waitFor(() => bar.displayed('#exit'), { what: 'the unlocked menu after the PIN' });
    await shoot('kiosk-800-unlocked.png');
    for (const css of ['#school-change', '#menu [data-cancel]']) await middle(css);
    await screen.click(await middle('#exit'));
    assert.equal(await exitCode(kiosk), 0);
  } finally {
    if (kiosk) await kiosk.stop();
    removeFolders(folders);
    await school.close();
    await screen.stop();
  }
});

// ---------------------------------------------------------------------------------------------
// The window

test('a close request is refused while the computer is set up', async () => {
  await withKiosk({}, async ({ kiosk }) => {
    await sleep(500);
    closeWindow();
    await sleep(2500);
    assert.ok(kiosk.running());
  });
});

test('a close request ends the kiosk with code 0 before setup', async () => {
  await withKiosk({ configured: false }, async ({ kiosk }) => {
    await sleep(500);
    closeWindow();
    assert.equal(await exitCode(kiosk), 0);
  });
});

test('the window covers the screen with a 48 px bar above the portal view', async () => {
  await withKiosk({}, async ({ kiosk }) => {
    const bar = await kiosk.bar();
    assert.deepEqual(await bar.execute('return [innerWidth, innerHeight]'), [1280, 48]);
    const s = await kiosk.portal();
    assert.deepEqual(await s.execute('return [innerWidth, innerHeight]'), [1280, 752]);
  });
});

// ---------------------------------------------------------------------------------------------
// Holding the candidate in the portal

test('the portal view holds against other hosts, redirects, new windows, downloads and the setup page', async () => {
  await withKiosk({}, async ({ kiosk, portal, folders }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    const s = await openPortalPage(kiosk, portal.url + '/hostile');
    const stays = async (what) => {
      await sleep(1500);
      assert.equal(await s.url(), portal.url + '/hostile', what);
      assert.equal(await s.text('#hostile'), 'hostile page', what);
      assert.equal((await s.handles()).length, 2, `${what}: no new view`);
    };
    await s.click('#other');
    await stays('link to another host');
    await s.click('#redirect');
    await stays('redirect to another host');
    await s.click('#blank');
    await stays('target=_blank');
    await s.click('#open');
    await stays('window.open from a click');
    await s.click('#download');
    await stays('a download');
    assert.deepEqual(fs.readdirSync(folders.home).filter((n) => n !== '.local' && n !== '.cache'), []);
    await s.click('#setup');
    await sleep(1500);
    assert.equal(await s.execute("return document.getElementById('f') === null"), true, 'no setup form');

    // Navigation by script to another host is refused as well.
    await openPortalPage(kiosk, portal.url + '/hostile');
    await s.execute(`location.href = ${JSON.stringify(other.origin + '/')}`);
    await stays('location.href to another host');
  });
});

test('the bar view stays on the local pages', async () => {
  await withKiosk({}, async ({ kiosk, portal }) => {
    const bar = await kiosk.bar();
    await bar.execute(`location.href = ${JSON.stringify(portal.url + '/')}`);
    await sleep(1500);
    assert.equal(await bar.url(), 'qvexam://localhost/bar');
  });
});

test('a cross-origin frame cannot post as its top page', async () => {
  await withKiosk({}, async ({ kiosk, portal, folders }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    const s = await openPortalPage(kiosk, portal.url + '/framed');
    await sleep(1500);
    // The top page itself can post: its "held" list reaches state.json.
    await s.execute("window.ipc.postMessage(JSON.stringify({ kind: 'held', ids: ['555'], reason: 'load' }))");
    await waitFor(() => (folders.readState()?.held ?? []).includes('555'), { what: "the top page's message" });
    await s.execute('location.reload()');
    await sleep(2000);
    assert.ok(!JSON.stringify(folders.readState()).includes('999'), 'the frame got nothing through');
  });
});

test('messages that are not JSON objects cause nothing', async () => {
  await withKiosk({}, async ({ kiosk, portal, folders }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    const s = await openPortalPage(kiosk, portal.url + '/student/tests/101');
    await s.execute(`for (const t of ['[{"kind":"held","ids":["7"]}]', '7', 'not json', '"x"']) window.ipc.postMessage(t);`);
    assert.equal(await s.execute("try { window.ipc = null; } catch (e) {} try { delete window.ipc; } catch (e) {} return typeof window.ipc.postMessage"), 'function');
    assert.equal(await s.execute('return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc)'), 'undefined');
    await sleep(1000);
    assert.ok(!(folders.readState()?.held ?? []).includes('7'));
  });
});

test('the lockdown script runs in portal pages only', async () => {
  await withKiosk({}, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    const s = await openPortalPage(kiosk, portal.url + '/student/tests/101');
    const press = `return [['F5', false], ['r', true], ['v', true]].map(([key, ctrlKey]) =>
      !document.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey, cancelable: true, bubbles: true })))`;
    assert.deepEqual(await s.execute(press), [true, true, false]);
    const bar = await kiosk.bar();
    assert.deepEqual(await bar.execute(press), [false, false, false]);
  });
});

// ---------------------------------------------------------------------------------------------
// No back doors

// Neither an inspector variable alone nor the test switch with an address off the loopback
// opens the inspector's port.
const inspectorCases = [
  ['without the test switch the inspector variable', (port) => ({ WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` })],
  ['the test switch with a non-loopback inspector address', (port) => ({ QV_TEST_AUTOMATION: '1', WEBKIT_INSPECTOR_SERVER: `0.0.0.0:${port}` })],
];
for (const [name, inspectorEnv] of inspectorCases) {
  test(`${name} opens no port`, async () => {
    const folders = dataFolders();
    const port = await freePort();
    const kiosk = await startKiosk(folders, { automation: false, env: inspectorEnv(port) });
    try {
      await sleep(3000);
      assert.ok(kiosk.running());
      assert.equal(await portOpen(port), false);
    } finally {
      await kiosk.stop();
      removeFolders(folders);
    }
  });
}
