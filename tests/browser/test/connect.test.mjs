// The connect page: probes the portal, then replaces itself with the target; waits and
// retries every 5 s while the portal cannot be reached.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  ORIGIN, browser, closedPortAddress, messages, openKiosk, portal, startPortal, startSilentPort,
  until, useBrowser,
} from '../lib/harness.mjs';

const START = new Date('2025-03-10T09:41:00Z');
const WAITING = 'Waiting for the internet';
const OPENING = "Opening your school's portal\u2026";
const SAFE_NOTE = 'Any answers already given on this computer are saved here and will be sent '
  + 'as soon as the internet is back. Keep this app open.';

useBrowser(startPortal);

function view(page) {
  return page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    return {
      card: byId('card').className,
      title: byId('title').textContent,
      sub: byId('sub').textContent,
      safeHidden: byId('safe').hidden,
      safeText: byId('safe').textContent,
      spinTop: getComputedStyle(document.querySelector('.spin')).borderTopColor,
    };
  });
}

// Opens /connect with a fake clock; `seen` collects every state the card passes through.
async function openConnect(state) {
  const kiosk = await openKiosk(browser, { state, clock: START });
  kiosk.seen = [];
  await kiosk.context.exposeBinding('__qvSeen', (_source, what) => { kiosk.seen.push(what); });
  await kiosk.context.addInitScript(() => {
    document.addEventListener('DOMContentLoaded', () => {
      const card = document.getElementById('card');
      if (!card) return;
      const report = () => window.__qvSeen({
        card: card.className,
        title: document.getElementById('title').textContent,
        safeHidden: document.getElementById('safe').hidden,
      });
      new MutationObserver(report).observe(card, {
        subtree: true, childList: true, attributes: true, characterData: true,
      });
    });
  });
  await kiosk.page.goto(`${ORIGIN}/connect`);
  return kiosk;
}

const probeCount = (kiosk) => kiosk.requests.filter((u) => u.includes('/favicon.ico?')).length;

describe('connect page', () => {
  for (const [mode, status] of [['up', 200], ['status', 404], ['status', 500]]) {
    it(`goes straight on to the target when the probe gets ${status}`, async () => {
      await portal.set(mode);
      portal.status = status;
      const kiosk = await openConnect({ portal: portal.url, held: ['x1', '0042'] });
      try {
        await kiosk.page.waitForURL(`${portal.url}/student/tests/0042`);
        assert.equal(await kiosk.page.textContent('#where'), 'Test 0042');
        assert.deepEqual(kiosk.seen.filter((s) => s.title !== OPENING), [],
          'the waiting state never showed');
        assert.equal(probeCount(kiosk), 1);
      } finally {
        await kiosk.close();
        await portal.set('up');
      }
    });
  }

  it('sends a no-cors, uncached probe of favicon.ico stamped with the time', async () => {
    await portal.set('up');
    const before = portal.probes().length;
    const kiosk = await openConnect({ portal: portal.url });
    try {
      await kiosk.page.waitForURL(`${portal.url}/`);
      const probes = portal.probes().slice(before);
      assert.equal(probes.length, 1);
      assert.equal(probes[0].method, 'GET');
      assert.equal(probes[0].url, `/favicon.ico?probe=${START.getTime()}`);
      assert.equal(probes[0].headers['sec-fetch-mode'], 'no-cors');
      // A request that bypasses the cache completely is sent with these two.
      assert.equal(probes[0].headers.pragma, 'no-cache');
      assert.equal(probes[0].headers['cache-control'], 'no-cache');
    } finally {
      await kiosk.close();
    }
  });

  it('replaces itself: going back does not return to the connect page', async () => {
    await portal.set('up');
    const kiosk = await openKiosk(browser, { state: { portal: portal.url } });
    try {
      await kiosk.page.goto(`${portal.url}/student/home`);
      const length = await kiosk.page.evaluate(() => history.length);
      await kiosk.page.goto(`${ORIGIN}/connect`);
      await kiosk.page.waitForURL(`${portal.url}/`);
      assert.equal(await kiosk.page.evaluate(() => history.length), length + 1);
      await kiosk.page.goBack();
      assert.equal(kiosk.page.url(), `${portal.url}/student/home`);
    } finally {
      await kiosk.close();
    }
  });

  it('opens with the portal host under the title, before any answer', async () => {
    const silent = await startSilentPort();
    const host = `127.0.0.1:${silent.port}`;
    const cases = [[`http://${host}`, host], [`https://${host}`, host]];
    try {
      for (const [address, sub] of cases) {
        const kiosk = await openConnect({ portal: address, held: ['1'] });
        try {
          assert.deepEqual(await view(kiosk.page), {
            card: 'card', title: OPENING, sub, safeHidden: true, safeText: SAFE_NOTE,
            spinTop: 'rgb(0, 36, 71)',
          });
        } finally {
          await kiosk.close();
        }
      }
    } finally {
      await silent.stop();
    }
  });

  it('waits after a refused connection and tries again every 5 s, counting', async () => {
    const kiosk = await openConnect({ portal: await closedPortAddress(), held: ['7'] });
    const { page } = kiosk;
    try {
      await until(page, () => document.getElementById('title').textContent !== '' &&
        document.getElementById('card').className === 'card off');
      assert.deepEqual(await view(page), {
        card: 'card off', title: WAITING, sub: 'Trying again every few seconds (1)\u2026',
        safeHidden: false, safeText: SAFE_NOTE, spinTop: 'rgb(254, 174, 44)',
      });
      assert.equal(probeCount(kiosk), 1);

      await page.clock.runFor(4999);
      assert.equal(probeCount(kiosk), 1);
      await page.clock.runFor(1);
      await until(page, () => document.getElementById('sub').textContent.includes('(2)'));
      assert.equal(probeCount(kiosk), 2);
      // Each failed try is told to the kiosk, whose bar shows the same.
      assert.deepEqual(await messages(page), Array(2).fill({ kind: 'network', online: false }));

      await page.clock.runFor(5000);
      await until(page, () => document.getElementById('sub').textContent.includes('(3)'));
      assert.equal((await view(page)).sub, 'Trying again every few seconds (3)\u2026');
      assert.equal(probeCount(kiosk), 3);
      assert.equal(page.url(), `${ORIGIN}/connect`);
    } finally {
      await kiosk.close();
    }
  });

  it('after repeated crashes waits, without blaming the internet, and tries first after the pause',
    async () => {
      await portal.set('up');
      const before = portal.probes().length;
      const kiosk = await openConnect({ portal: portal.url, held: ['12'], pause: 30000, host_opened: true });
      const { page } = kiosk;
      try {
        assert.deepEqual(await view(page), {
          card: 'card off', title: OPENING, sub: 'Trying again in a moment\u2026',
          safeHidden: false, safeText: SAFE_NOTE, spinTop: 'rgb(254, 174, 44)',
        });
        assert.deepEqual(await messages(page), [], 'nothing said of the network');
        await page.clock.runFor(29999);
        assert.equal(portal.probes().length, before);
        await page.clock.runFor(1);
        await page.waitForURL(`${portal.url}/student/tests/12`);
        assert.equal(portal.probes().length, before + 1);
      } finally {
        await kiosk.close();
      }
    });

  it('never shows the held-answers note when nothing is held', async () => {
    const kiosk = await openConnect({ portal: await closedPortAddress(), held: [] });
    try {
      await until(kiosk.page, () => document.getElementById('card').className === 'card off');
      for (const count of ['(2)', '(3)']) {
        await kiosk.page.clock.runFor(5000);
        await until(kiosk.page, (c) => document.getElementById('sub').textContent.includes(c),
          count);
      }
      assert.equal((await view(kiosk.page)).safeHidden, true);
      assert.ok(kiosk.seen.every((s) => s.safeHidden), 'safe stayed hidden throughout');
    } finally {
      await kiosk.close();
    }
  });

  it('gives up on a silent portal after 10 s, retries 5 s later and opens once it answers',
    async () => {
      await portal.set('slow');
      const before = portal.probes().length;
      const kiosk = await openConnect({ portal: portal.url, held: ['12'] });
      const { page } = kiosk;
      try {
        await waitForProbes(before + 1);
        await page.clock.runFor(9999);
        const open = await view(page);
        assert.equal(open.title, OPENING);
        assert.equal(open.safeHidden, true, 'no note while the first attempt is open');

        await page.clock.runFor(1);
        await until(page, () => document.getElementById('card').className === 'card off');
        const waiting = await view(page);
        assert.equal(waiting.sub, 'Trying again every few seconds (1)\u2026');
        assert.equal(waiting.safeHidden, false, 'the note shows while waiting');

        await page.clock.runFor(4999);
        assert.equal(portal.probes().length - before, 1);
        await page.clock.runFor(1);
        await waitForProbes(before + 2);

        await portal.set('up');
        await page.clock.runFor(10000);
        await until(page, () => document.getElementById('sub').textContent.includes('(2)'));
        await page.clock.runFor(5000);
        await page.waitForURL(`${portal.url}/student/tests/12`);
        assert.equal(portal.probes().length - before, 3);
        assert.equal(kiosk.seen.filter((s) => s.title === OPENING && !s.safeHidden).length, 0);
      } finally {
        await kiosk.close();
        await portal.set('up');
      }
    });

  it('prevents the context menu', async () => {
    await portal.set('slow');
    const kiosk = await openConnect({ portal: portal.url });
    try {
      await kiosk.page.evaluate(() => {
        window.addEventListener('contextmenu', (e) => { window.menuPrevented = e.defaultPrevented; });
      });
      await kiosk.page.click('#title', { button: 'right' });
      assert.equal(await kiosk.page.evaluate(() => window.menuPrevented), true);
    } finally {
      await kiosk.close();
      await portal.set('up');
    }
  });
});

async function waitForProbes(count) {
  const deadline = Date.now() + 5000;
  while (portal.probes().length < count) {
    if (Date.now() > deadline) throw new Error(`expected ${count} probes`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}
