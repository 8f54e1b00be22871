// The kiosk against a hostile portal, end to end: a portal page that floods the host with
// thousands of messages a second; the invigilator's own clicks on the bar under pages that
// flood, post huge messages or make the held scan fail; the host's navigation and a page's
// redirected away from the portal; damaged data files at start. Run by scripts/test-hostile.sh
// under its own Xvfb.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createPortal } from '../../demo/portal.mjs';
import { dataFolders, removeFolders, startKiosk } from '../../scripts/lib/kiosk.mjs';
import { memoryKB, processTree } from '../../scripts/lib/processes.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import {
  exitByHand, memoryGuard, openPortalPage, showPressurePage, waitForPortalUrl, withKiosk,
} from './lib/flows.mjs';
import { barPoints, click, screenPoint } from './lib/real_input.mjs';
import { startOtherHost } from './lib/test_portal.mjs';

// Another host, for the test portal's pages that lead elsewhere.
let other;
before(async () => { other = await startOtherHost(); });
after(async () => { await other.close(); });

const PIN = '2468';
const STORM_SECONDS = 10;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The storm page. window.startStorm() posts, for STORM_SECONDS: every 10 ms a round of small
// messages (malformed JSON, arrays, unknown kinds, bar kinds on the wrong channel, "held" lists
// of every shape), and every 500 ms one large message: "held" with 100 000 ids, "setup" with
// 1 MB fields, "latest" with huge version texts. Its own storage holds papers 7 and 8, and the
// last message it posts reports just those, so the run ends with a known held list.
const STORM_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>storm</title></head>
<body><h1 id="storm">storm</h1><script>
localStorage.clear();
localStorage.setItem('cbt-held-7', '{}');
localStorage.setItem('cbt-held-8', '{}');
const MB = 1 << 20;
const small = [
  '{', 'not json', '', '[1,2,3]', '[{"kind":"held","ids":["9"]}]', '"held"', '42', 'null', 'true',
  '{"kind":"nope"}', '{"kind":"HELD","ids":["9"]}', '{"kind":1}', '{"kind":null}', '{}',
  '{"kind":"pin","pin":"${PIN}"}', '{"kind":"pin","pin":"0000"}', '{"kind":"exit"}',
  '{"kind":"exit_anyway"}', '{"kind":"change_school"}', '{"kind":"home"}', '{"kind":"cancel"}',
  '{"kind":"setup","school":"evil.example.org","pin":"1234","confirm":"1234"}',
  '{"kind":"held","ids":"7"}', '{"kind":"held","ids":[1,2,null,{},[]],"reason":"exit"}',
  '{"kind":"held","ids":["7","8"],"reason":"tick"}', '{"kind":"held","ids":["\\\\ud800"]}',
  '{"kind":"latest","data":{"version":"1.0.0-beta"}}', '{"kind":"latest","data":"x"}',
  '{"kind":"latest"}', '{"kind":"held","ids":["7","8"],"kind":"setup"}',
];
const ids = (n, make) => Array.from({ length: n }, (_, i) => make(i));
const large = [
  JSON.stringify({ kind: 'held', reason: 'exit',
    ids: ['7', '8', ...ids(99998, (i) => (i % 3 === 0 ? 'x' + i : i % 3 === 1 ? '1'.repeat(21) : i))] }),
  JSON.stringify({ kind: 'held', ids: ids(100000, (i) => String(i)) }),
  JSON.stringify({ kind: 'setup', school: 'a'.repeat(MB), pin: '1'.repeat(MB), confirm: '1'.repeat(MB) }),
  // Read in full by the host, but not newer: no notice.
  JSON.stringify({ kind: 'latest', data: { version: '9'.repeat(MB), min_supported_version: '1.0.0.' + 'x'.repeat(MB) } }),
  // Newer: the bar shows all of it (kept to 100 000 characters: laying out a 1 MB notice costs
  // the shared web process about a second each time, which would only slow the sender here).
  JSON.stringify({ kind: 'latest', data: { version: 'v'.repeat(100000) + '3', min_supported_version: '' } }),
];
window.startStorm = () => {
  const end = Date.now() + ${STORM_SECONDS * 1000};
  let round = 0;
  const timer = setInterval(() => {
    if (Date.now() >= end) {
      clearInterval(timer);
      window.ipc.postMessage(JSON.stringify({ kind: 'held', ids: ['7', '8'], reason: 'load' }));
      window.posted++;
      window.stormDone = true;
      return;
    }
    for (const text of small) { window.ipc.postMessage(text); window.posted++; }
    if (round % 50 === 0) {
      const text = large[(round / 50) % large.length];
      const at = performance.now();
      window.ipc.postMessage(text);
      window.largeMs += performance.now() - at;
      window.posted++;
      window.largePosted++;
      window.largeBytes += text.length;
    }
    round++;
  }, 10);
};
</script></body></html>`;

function startStormPortal() {
  const routes = [(req, res, url) => {
    if (url.pathname !== '/storm') return false;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(STORM_PAGE);
    return true;
  }];
  const portal = createPortal({ routes });
  return portal.listen(0, '127.0.0.1').then((url) => { portal.url = url; return portal; });
}

// Resident and proportional memory in MB, of the kiosk process and of its whole tree.
function memory(pid) {
  const main = memoryKB(pid);
  let treePss = 0;
  let treeRss = 0;
  const tree = processTree(pid);
  for (const p of tree) { const m = memoryKB(p); treePss += m.pss; treeRss += m.rss; }
  return { mainRss: main.rss / 1024, mainPss: main.pss / 1024, treeRss: treeRss / 1024, treePss: treePss / 1024, processes: tree.length };
}

const mb = (n) => `${n.toFixed(1)} MB`;

test('a portal page flooding the host leaves the kiosk responsive, bounded and unchanged', async () => {
  const portal = await startStormPortal();
  const folders = dataFolders({ configure: { school: portal.url, pin: PIN } });
  const configPath = path.join(folders.machineDir, 'config.json');
  const statePath = path.join(folders.userDir, 'state.json');
  const configBefore = fs.readFileSync(configPath);
  const machineFilesBefore = fs.readdirSync(folders.machineDir).sort();
  let kiosk;
  try {
    kiosk = await startKiosk(folders);
    const s = await kiosk.portal();
    await s.call('POST', '/url', { url: portal.url + '/storm' });
    await waitFor(async () => (await s.url()) === portal.url + '/storm', { what: 'the storm page' });
    // (Storage lists its keys in no fixed order.)
    const heldPapers = () => [...(folders.readState()?.held ?? [])].sort();
    await waitFor(async () => JSON.stringify(heldPapers()) === '["7","8"]', { what: 'the page\'s own held papers' });
    await sleep(2000);  // let the engine settle before the first measure
    const before = memory(kiosk.child.pid);

    // One storm. Meanwhile state.json is read every 20 ms and memory sampled every 500 ms;
    // `during` runs while it lasts.
    const storm = async (during) => {
      const portalView = await kiosk.portal();
      await portalView.execute('window.posted = 0; window.largePosted = 0; window.largeBytes = 0; window.largeMs = 0; window.stormDone = false; window.startStorm()');
      const started = Date.now();
      const figures = { reads: 0, badReads: [], peak: memory(kiosk.child.pid) };
      const watch = setInterval(() => {
        try {
          const text = fs.readFileSync(statePath, 'utf8');
          figures.reads++;
          const value = JSON.parse(text);
          if (!('last_url' in value) || !Array.isArray(value.held)) figures.badReads.push(text.slice(0, 80));
        } catch (error) {
          figures.badReads.push(String(error.message).slice(0, 80));
        }
      }, 20);
      const sampleMemory = setInterval(() => {
        const m = memory(kiosk.child.pid);
        if (m.treePss > figures.peak.treePss) figures.peak = m;
      }, 500);
      try {
        await during();
        const view = await kiosk.portal();
        await waitFor(() => view.execute('return window.stormDone'), { timeout: 60000, what: 'the end of the storm' });
        figures.seconds = (Date.now() - started) / 1000;
        [figures.posted, figures.large, figures.largeBytes, figures.largeMs] =
          await view.execute('return [window.posted, window.largePosted, window.largeBytes, window.largeMs]');
        await sleep(3000);  // let the host work off what is queued
      } finally {
        clearInterval(watch);
        clearInterval(sampleMemory);
      }
      figures.after = memory(kiosk.child.pid);
      return figures;
    };

    // The bar answers the invigilator while the storm goes on.
    let pinAnswerMs;
    const first = await storm(async () => {
      await sleep(4000);
      const bar = await kiosk.bar();
      assert.equal(await bar.displayed('#menu'), false, 'the portal\'s "pin" messages did not unlock the bar');
      if (!(await bar.displayed('#pinInput'))) await bar.click('#invig');
      const asked = Date.now();
      await bar.type('#pinInput', '1357\uE007');
      await waitFor(async () => (await bar.text('#pinMsg')) === 'Wrong PIN.', { timeout: 20000, what: 'the refusal during the storm' });
      pinAnswerMs = Date.now() - asked;
      await bar.execute("document.getElementById('pinMsg').textContent = ''");
    });
    // A second storm shows whether what the first left behind keeps growing.
    const second = await storm(async () => {});

    // Still the kiosk it was: running, on the storm page, locked, the same configuration.
    assert.ok(kiosk.running(), 'the kiosk is running');
    const portalView = await kiosk.portal();
    assert.equal(await portalView.url(), portal.url + '/storm');
    const bar = await kiosk.bar();
    assert.equal(await bar.displayed('#menu'), false, 'the bar is still locked');
    assert.deepEqual(fs.readFileSync(configPath), configBefore, 'config.json is unchanged');
    assert.deepEqual(fs.readdirSync(folders.machineDir).sort(), machineFilesBefore);
    assert.equal(folders.readState().last_url, portal.url + '/storm');
    // The storm's last message reports the page's own papers, but a loaded host may drop it
    // with the rest over the page's budget: the held scan (every 20 s) brings the list back.
    await waitFor(async () => JSON.stringify(heldPapers()) === '["7","8"]',
      { timeout: 45000, what: 'the page\'s own held papers after the storm' });
    assert.deepEqual([...first.badReads, ...second.badReads], [], 'state.json was valid at every read');

    // And the right PIN still unlocks: the portal's PINs neither counted nor locked it out.
    if (!(await bar.displayed('#pinInput'))) await bar.click('#invig');
    const typed = Date.now();
    await bar.type('#pinInput', PIN + '\uE007');
    await waitFor(() => bar.displayed('#exit'), { timeout: 20000, what: 'the unlocked menu' });
    const unlockMs = Date.now() - typed;

    const line = (f) => `${f.posted} messages in ${f.seconds.toFixed(1)} s (${Math.round(f.posted / f.seconds)}/s), ` +
      `${f.large} of them large (${mb(f.largeBytes / 1048576)} in all, ${Math.round(f.largeMs)} ms of the page's time); ` +
      `state.json read ${f.reads} times, never invalid`;
    const report = [
      `storm 1: ${line(first)}`,
      `storm 2: ${line(second)}`,
      `bar answered a wrong PIN during storm 1 in ${pinAnswerMs} ms; the right PIN after both in ${unlockMs} ms`,
      `kiosk process PSS: ${mb(before.mainPss)} before, ${mb(first.after.mainPss)} after storm 1, ${mb(second.after.mainPss)} after storm 2 ` +
        `(RSS ${mb(before.mainRss)}, ${mb(first.after.mainRss)}, ${mb(second.after.mainRss)})`,
      `process tree (${second.after.processes} processes) PSS: ${mb(before.treePss)} before, ${mb(first.after.treePss)} after storm 1, ` +
        `${mb(second.after.treePss)} after storm 2; peak ${mb(Math.max(first.peak.treePss, second.peak.treePss))}`,
    ];
    console.log(report.map((text) => `# ${text}`).join('\n'));
    // Memory stays bounded: a storm leaves little behind, and a second one adds no more.
    assert.ok(first.after.mainPss - before.mainPss < 150, `kiosk process grew by ${mb(first.after.mainPss - before.mainPss)}`);
    assert.ok(second.after.mainPss - first.after.mainPss < 50, `kiosk process grew again by ${mb(second.after.mainPss - first.after.mainPss)}`);
    assert.ok(second.after.treePss - before.treePss < 400, `process tree grew by ${mb(second.after.treePss - before.treePss)}`);
  } finally {
    if (kiosk) await kiosk.stop();
    await portal.close();
    removeFolders(folders);
  }
});

// Damaged files at start: the kiosk comes up as if they were missing.
test('the kiosk starts with damaged data files', async () => {
  const portal = await startStormPortal();
  const cases = [
    { name: 'not set up', configured: false, config: '['.repeat(100000), state: '\uFEFF{"held":["1"]}' },
    { name: 'set up', configured: true, config: null, state: '{"last_url":"x","held":["1"],"held":["2"]}' },
  ];
  try {
    for (const c of cases) {
      const folders = dataFolders({ configure: c.configured ? { school: portal.url, pin: PIN } : undefined });
      let kiosk;
      try {
        if (c.config !== null) {
          fs.mkdirSync(folders.machineDir, { recursive: true });
          fs.writeFileSync(path.join(folders.machineDir, 'config.json'), c.config);
        }
        fs.mkdirSync(folders.userDir, { recursive: true });
        fs.writeFileSync(path.join(folders.userDir, 'state.json'), c.state);
        kiosk = await startKiosk(folders);
        const s = await kiosk.portal();
        if (c.configured) {
          // The default state: no paper to lead back to, so the portal's start page.
          await waitFor(async () => (await s.url()) === portal.url + '/', { timeout: 20000, what: `${c.name}: the portal start page` });
        } else {
          await waitFor(() => s.displayed('#f'), { what: `${c.name}: the setup form` });
        }
        assert.ok(kiosk.running(), c.name);
      } finally {
        if (kiosk) await kiosk.stop();
        removeFolders(folders);
      }
    }
  } finally {
    await portal.close();
  }
});

// The invigilator keeps the kiosk whatever the portal page posts: Invigilator, the PIN, Unlock
// and Exit app, clicked and typed for real at the bar, end it with code 0 within 30 s (about
// 5 s on a plain page, the first case).
const MEMORY_LIMIT_MB = 2500;
const pressures = [
  { name: 'a plain page', page: '/student/tests/101' },
  { name: 'a page that floods the host with small messages', page: '/pressure/flood' },
  { name: 'a page that posts 4 MB messages', page: '/pressure/large' },
  { name: 'a page whose held scan fails while it posts every second', page: '/pressure/held-fails' },
];

for (const { name, page } of pressures) {
  test(`Invigilator, PIN, Unlock and Exit app by hand end the kiosk under ${name}`, async () => {
    await withKiosk(other.origin, {}, async ({ kiosk, portal }) => {
      await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
      const points = await barPoints(await kiosk.bar());
      await showPressurePage(kiosk, portal, page);
      await sleep(2000);  // the page at full pressure
      const guard = memoryGuard(kiosk, MEMORY_LIMIT_MB);
      let ended;
      let stalled;
      try {
        ended = await exitByHand(kiosk, points, { limit: 30000 });
      } catch (error) {
        stalled = error;
      } finally {
        guard.stop();
      }
      assert.ok(!guard.tripped, `the kiosk's processes passed ${MEMORY_LIMIT_MB} MB and were stopped ` +
        `(the invigilator's steps: ${stalled?.message ?? 'done'})`);
      if (stalled) throw stalled;
      assert.equal(ended.code, 0);
    });
  });
}

test('Home on a portal whose start page answers 302 to its login page lands on the login page', async () => {
  await withKiosk(other.origin, { portalOptions: { startRedirect: true } }, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    const points = await barPoints(await kiosk.bar());
    await openPortalPage(kiosk, portal.url + '/student/tests/101');
    await click(points.home);
    await waitForPortalUrl(kiosk, (u) => u === portal.url + '/login', 'the login page after Home');
    assert.equal(await (await kiosk.portal()).text('#login'), 'sign in');
  });
});

// A portal page that goes, by a link clicked for real or by a script, to an address of the
// portal that answers 302 to an address the view may not show: the view keeps the page.
const foreignRedirects = [
  { to: 'about:blank', by: 'link' },
  { to: 'about:blank', by: 'script' },
  { to: 'data:text/html,<h1 id="data">data</h1>', by: 'link' },
  { to: 'data:text/html,<h1 id="data">data</h1>', by: 'script' },
];

for (const { to, by } of foreignRedirects) {
  test(`a page's ${by} to a redirect to ${to.slice(0, 14)} leaves the page standing`, async () => {
    await withKiosk(other.origin, {}, async ({ kiosk, portal }) => {
      await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
      const redirect = `${portal.url}/redirect-to?to=${encodeURIComponent(to)}`;
      const page = `${portal.url}/escape/links?to=${encodeURIComponent(JSON.stringify([redirect]))}`;
      const s = await openPortalPage(kiosk, page);
      const asked = portal.state.requests.length;
      if (by === 'link') {
        await click(await screenPoint(s, '#link0'));
      } else {
        await s.execute(`location.href = ${JSON.stringify(redirect)}`);
      }
      await waitFor(() => portal.state.requests.slice(asked).some((r) => r.startsWith('/redirect-to?')),
        { what: 'the request for the redirect' });
      await sleep(1500);
      const view = await kiosk.portal();
      assert.equal(await view.url(), page, 'the view\'s address');
      assert.equal(await view.execute("return document.getElementById('link0') !== null"), true, 'the page\'s own link');
    });
  });
}
