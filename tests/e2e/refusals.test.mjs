// Where the portal sends the kiosk that the portal view may not go: no reload loop, no silent
// dead end. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { exitByClicks, measureBarPoints, sleep, waitForPortalUrl, withKiosk } from './lib/flows.mjs';
import { startOtherHost } from './lib/test_portal.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';

let other;
let points;
before(async () => {
  other = await startOtherHost();
  points = await measureBarPoints(other.origin);
});
after(async () => { await other.close(); });

test("a page whose refresh leads to about:blank is not loaded again and again", async () => {
  const page = '/student/tests/refresh-loop';
  const state = (portal) => ({ held: [], last_url: portal.url + page });
  await withKiosk(other.origin, { state, automation: false }, async ({ kiosk, portal }) => {
    await waitFor(() => portal.state.requests.includes(page), { what: 'the page', timeout: 20000 });
    await sleep(10000);
    const asked = portal.state.requests.filter((r) => r === page).length;
    assert.ok(asked <= 3, `the page was asked for ${asked} times in 10 s`);
    assert.equal(await exitByClicks(kiosk, points), 0, "the invigilator's clicks end the kiosk");
  });
});

test('a start page that sends the computer to another host shows where, and runs nothing of it', async () => {
  const ran = () => other.seen.filter((line) => line.includes('/ran')).length;
  const before = ran();
  await withKiosk(other.origin, { portalOptions: { startElsewhere: true } }, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u === 'qvexam://localhost/elsewhere', 'the elsewhere page');
    const s = await kiosk.portal();
    const host = other.origin.replace('http://', '');
    await waitFor(async () => (await s.text('h1')).includes(host), { what: 'the host named' });
    assert.equal(await s.text('h1'), `The portal sent this computer to ${host}, which is not part of the exam portal.`);
    assert.ok((await s.text('main')).includes(portal.url.replace('http://', '')), "the school's address");
    // Try again: the trip once more, and the same page.
    const starts = () => portal.state.requests.filter((r) => r === '/').length;
    const tried = starts();
    await s.click('#retry');
    await waitFor(() => starts() > tried, { what: 'the start page asked again' });
    await waitForPortalUrl(kiosk, (u) => u === 'qvexam://localhost/elsewhere', 'the elsewhere page again');
    await sleep(3000);
    assert.ok(starts() <= tried + 2, `no loop: the start page was asked for ${starts() - tried} times`);
    assert.equal(ran(), before, "no script of the other host ran");
    assert.ok(kiosk.running());
  });
});

// The kiosk's own trip failing on its way: the portal's start page sends the computer to a
// host that does not resolve. At start and after Home the
// portal view names what failed and where, and tries again by itself.
const failures = [
  { to: 'https://sso.invalid/login', said: 'The portal could not be opened: sso.invalid was not found (the name does not resolve).' },
];
for (const { to, said } of failures) {
  test(`a trip of the kiosk's own that fails on the way names what failed and where: ${to}`, async () => {
    const away = { on: true };
    const routes = [(req, res, url) => {
      if (url.pathname !== '/' || !away.on) return false;
      res.writeHead(302, { location: to, 'cache-control': 'no-store' });
      res.end();
      return true;
    }];
    await withKiosk(other.origin, { portalOptions: { routes } }, async ({ kiosk, portal }) => {
      const elsewhere = 'qvexam://localhost/elsewhere';
      // At start.
      await waitForPortalUrl(kiosk, (u) => u === elsewhere, 'the page that names the failure');
      const s = await kiosk.portal();
      await waitFor(async () => (await s.text('h1')) === said, { what: said })
        .catch(async (error) => { throw new Error(`${error.message}; it says ${await s.text('h1')}`); });
      assert.ok((await s.text('main')).includes(portal.url.replace('http://', '')), "the school's address");

      // The portal answers again: Try again opens it; then Home with the portal failing again.
      away.on = false;
      await s.click('#retry');
      await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
      away.on = true;
      const bar = await kiosk.bar();
      await bar.click('#home');
      await waitForPortalUrl(kiosk, (u) => u === elsewhere, 'the page that names the failure after Home');
      await waitFor(async () => (await s.text('h1')) === said, { what: `${said} after Home` });
      // It tries again by itself (after 15 s): the start page is asked for again.
      const starts = () => portal.state.requests.filter((r) => r === '/').length;
      const asked = starts();
      await waitFor(() => starts() > asked, { what: 'the trip tried again by itself', timeout: 30000 });
      assert.ok(kiosk.running());
    });
  });
}
