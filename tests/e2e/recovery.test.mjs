// The invigilator keeps control whatever the portal page does: a page that spins, web processes
// that are killed or crash, a page that eats memory until its process dies. Each test runs the
// real kiosk under Xvfb against the test portal. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  clickToEnd, exitCode, openPortalPage, sleep, unlock, waitForPortalUrl, withKiosk as withTestKiosk,
} from './lib/flows.mjs';
import { processTree } from '../../scripts/lib/processes.mjs';
import { click, screenPoint } from './lib/real_input.mjs';
import { startOtherHost } from './lib/test_portal.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';

let other;
before(async () => { other = await startOtherHost(); });
after(async () => { await other.close(); });

async function withKiosk(body) {
  await withTestKiosk(other.origin, {}, async (ctx) => {
    await waitForPortalUrl(ctx.kiosk, (u) => u.startsWith(ctx.portal.url), 'the portal');
    await body(ctx);
  });
}

function rssKB(pid) {
  try {
    return Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m)[1]);
  } catch {
    return 0;
  }
}

// The kiosk's web processes, from its process tree, by pid.
function webProcesses(kiosk) {
  return processTree(kiosk.child.pid).filter((pid) => {
    try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess'); } catch { return false; }
  });
}

// The portal view's web process: the page there takes 300 MB more than any page needs, and
// the process that holds it is the one.
async function portalWebProcess(kiosk) {
  const s = await kiosk.portal();
  await s.execute('window.__marker = new Uint8Array(300e6).fill(1); return 1');
  const ranked = webProcesses(kiosk).map((pid) => [pid, rssKB(pid)]).sort((a, b) => b[1] - a[1]);
  assert.ok(ranked.length === 2 && ranked[0][1] > ranked[1][1] + 200000, `two web processes, one marked: ${JSON.stringify(ranked)}`);
  return { portal: ranked[0][0], bar: ranked[1][0] };
}

// A real click makes the page run a script that does not end for ten minutes.
async function spin(kiosk, portal) {
  const s = await openPortalPage(kiosk, portal.url + '/escape/spin');
  await click(await screenPoint(s, '#target'));
  await sleep(1000);
}

test('a portal page that spins: the bar takes the PIN and Exit app ends the kiosk with 0', async () => {
  await withKiosk(async ({ kiosk, portal }) => {
    await spin(kiosk, portal);
    const bar = await unlock(kiosk);
    await clickToEnd(bar, '#exit');
    // The held scan gets no answer: the leave waits its four seconds and then goes.
    assert.equal(await exitCode(kiosk, 15000), 0);
  });
});

test('Home while the portal page spins gives the candidate the portal back', async () => {
  await withKiosk(async ({ kiosk, portal }) => {
    await spin(kiosk, portal);
    await (await kiosk.bar()).click('#home');
    await waitForPortalUrl(kiosk, (u) => u === portal.url + '/', 'the start page after Home', 30000);
    assert.ok(kiosk.running());
  });
});

for (const signal of ['SIGKILL', 'SIGSEGV']) {
  test(`the portal's web process ended with ${signal}: the portal comes back with its state`, async () => {
    await withKiosk(async ({ kiosk, portal, folders }) => {
      await openPortalPage(kiosk, portal.url + '/student/tests/202');
      await waitFor(() => folders.readState()?.last_url === portal.url + '/student/tests/202', { what: 'the test page in state.json' });
      const state = folders.readState();
      const { portal: pid, bar } = await portalWebProcess(kiosk);
      process.kill(pid, signal);
      await waitForPortalUrl(kiosk, (u) => u === portal.url + '/student/tests/202', 'the test page again', 30000);
      assert.deepEqual(folders.readState(), state);
      assert.ok(webProcesses(kiosk).includes(bar), "the bar's web process lives on");
      await unlock(kiosk);
    });
  });
}

test("the bar's web process killed: the bar comes back locked and takes the PIN", async () => {
  await withKiosk(async ({ kiosk }) => {
    await unlock(kiosk);
    const { bar } = await portalWebProcess(kiosk);
    process.kill(bar, 'SIGKILL');
    await waitFor(async () => {
      const s = await kiosk.bar();
      return (await s.displayed('#invig')) && !(await s.displayed('#exit'));
    }, { what: 'the bar again, locked', timeout: 20000 });
    assert.equal(await (await kiosk.bar()).url(), 'qvexam://localhost/bar');
    await clickToEnd(await unlock(kiosk), '#exit');
    assert.equal(await exitCode(kiosk, 15000), 0);
  });
});

test('a page that eats memory until its process dies: the portal comes back', async () => {
  await withKiosk(async ({ kiosk, portal }) => {
    const s = await openPortalPage(kiosk, portal.url + '/student/tests/101');
    const { bar } = await portalWebProcess(kiosk);
    await s.execute(`window.__eaten = [];
      setInterval(() => { const b = new Uint8Array(100e6); b.fill(7); window.__eaten.push(b); }, 100);`);
    await waitForPortalUrl(kiosk, (u) => u === portal.url + '/student/tests/101' , 'the portal again', 60000);
    await waitFor(async () => (await (await kiosk.portal()).execute('return window.__eaten === undefined')), { what: 'a new page', timeout: 60000 });
    assert.ok(webProcesses(kiosk).includes(bar), "the bar's web process lives on");
    // The kiosk ended it, not the system running out of memory.
    assert.match(kiosk.stderr(), /a web process held \d+ MB, more than the \d+ MB it may have; it is ended/);
  });
});
