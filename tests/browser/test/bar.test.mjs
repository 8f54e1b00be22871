// The invigilator bar: its modes, the host's calls under window.bar, the messages it sends,
// the clock and the network indicator.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  ORIGIN, browser, closedPortAddress, fetches, messages as posted, openKiosk, portal, settle,
  startPortal, startSilentPort, until, useBrowser,
} from '../lib/harness.mjs';

const START = new Date(2025, 2, 10, 9, 41, 58);
const OFFLINE = 'No internet \u2014 answers are kept on this computer and will send when it is back';
const XSS = '<img src=x onerror="window.pwned=1"><b>bold</b>';

useBrowser(startPortal);

// What the bar posted but its network reports (the kiosk's to keep; tested with the probes).
const messages = async (page) => (await posted(page)).filter((m) => m.kind !== 'network');
const reports = async (page) => (await posted(page)).filter((m) => m.kind === 'network')
  .map((m) => m.online);

async function openBar(state, { clock = START, countFetches = false } = {}) {
  const kiosk = await openKiosk(browser, { state, width: 1280, height: 48, clock, countFetches });
  await kiosk.page.goto(`${ORIGIN}/bar`);
  return kiosk;
}

// What the bar shows, reduced to what the tests compare.
function bar(page) {
  return page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    const shown = (id) => byId(id).checkVisibility({ visibilityProperty: true });
    // A text's classes but the fitting's own ("away": out of the row for now).
    const classes = (id) => [...byId(id).classList].filter((c) => c !== 'away').join(' ');
    const mode = ['idle', 'pin', 'menu']
      .filter((id) => getComputedStyle(byId(id)).display !== 'none').join(',');
    return {
      mode,
      school: byId('school').textContent,
      net: shown('net') ? `${byId('net').className}: ${byId('netText').textContent}` : null,
      notice: shown('notice') ? byId('notice').textContent : null,
      home: shown('home'),
      pinMsg: `${classes('pinMsg')}: ${byId('pinMsg').textContent}`,
      pinInput: byId('pinInput').value,
      menuMsg: `${classes('menuMsg')}: ${byId('menuMsg').textContent}`,
      exit: shown('exit'),
      anyway: shown('anyway'),
      focus: document.activeElement.id,
    };
  });
}

const hostCall = (page, script, arg) => page.evaluate(script, arg);
const probeCount = (kiosk) => kiosk.requests.filter((u) => u.includes('/favicon.ico?')).length;
const netState = (page) => page.evaluate(() => `${document.getElementById('net').className}: `
  + document.getElementById('netText').textContent);

describe('bar page', () => {
  it('starts idle with the school, the network state and the clock', async () => {
    const kiosk = await openBar({ portal: portal.url });
    try {
      await until(kiosk.page, () => document.getElementById('clock').textContent !== '');
      assert.deepEqual(await bar(kiosk.page), {
        mode: 'idle', school: `\u00b7 127.0.0.1:${portal.port}`, net: 'net: Online',
        notice: null, home: true, pinMsg: 'msg: Invigilator PIN', pinInput: '',
        menuMsg: 'msg: ', exit: false, anyway: false, focus: '',
      });
      assert.equal(await kiosk.page.textContent('.name'),
        `Quorvane Exam\u00b7 127.0.0.1:${portal.port}`);
    } finally {
      await kiosk.close();
    }
  });

  it('sends a message for every control', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await page.click('#home');
      await page.click('#invig');
      await page.click('#pin button[type=submit]');
      await page.fill('#pinInput', '0123');
      await page.press('#pinInput', 'Enter');
      assert.equal((await bar(page)).mode, 'pin', 'waits in the prompt for the host');
      await page.click('#pin [data-cancel]');
      await hostCall(page, () => window.bar.unlocked());
      await page.click('#exit');
      await page.click('#school-change');
      await hostCall(page, () => window.bar.unsent('Answers are held.'));
      // Continue anyway took Exit app's place: it takes a click only after a second.
      await page.click('#anyway');
      await page.clock.runFor(1000);
      await page.click('#anyway');
      await page.click('#menu [data-cancel]');
      assert.deepEqual(await messages(page), [
        { kind: 'home' },
        { kind: 'pin', pin: '' },
        { kind: 'pin', pin: '0123' },
        { kind: 'cancel' },
        { kind: 'exit' },
        { kind: 'change_school' },
        { kind: 'exit_anyway' },
        { kind: 'cancel' },
      ]);
      assert.equal((await bar(page)).mode, 'idle');
      assert.equal(page.url(), `${ORIGIN}/bar`, 'the PIN form never submits');
    } finally {
      await kiosk.close();
    }
  });

  it('follows its state table through presses and host calls', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    const expect = async (step, want) => {
      const got = await bar(page);
      for (const [name, value] of Object.entries(want)) {
        assert.deepEqual(got[name], value, `${step}: ${name}`);
      }
    };
    try {
      await page.click('#invig');
      await expect('Invigilator', {
        mode: 'pin', pinMsg: 'msg: Invigilator PIN', pinInput: '', focus: 'pinInput',
      });
      await page.fill('#pinInput', '99');
      await hostCall(page, () => window.bar.pinRefused('Wrong PIN.'));
      await expect('pinRefused', {
        mode: 'pin', pinMsg: 'msg err: Wrong PIN.', pinInput: '', focus: 'pinInput',
      });
      await page.click('#pin [data-cancel]');
      await expect('Cancel', { mode: 'idle' });
      await page.click('#invig');
      await expect('Invigilator after a refusal', {
        mode: 'pin', pinMsg: 'msg: Invigilator PIN',
      });
      await hostCall(page, () => window.bar.reset());
      await expect('reset', { mode: 'idle', pinMsg: 'msg: Invigilator PIN' });

      await hostCall(page, () => window.bar.pinRefused(
        'Too many wrong PINs. Wait a minute and try again.'));
      await expect('pinRefused from idle', {
        mode: 'pin', pinMsg: 'msg err: Too many wrong PINs. Wait a minute and try again.',
      });
      await hostCall(page, () => window.bar.unlocked());
      await expect('unlocked', { mode: 'menu', menuMsg: 'msg: ', exit: true, anyway: false });
      await hostCall(page, () => window.bar.unsent('2 papers have answers not sent yet.'));
      await expect('unsent', {
        mode: 'menu', menuMsg: 'msg err: 2 papers have answers not sent yet.', exit: false,
        anyway: true,
      });
      await hostCall(page, () => window.bar.unlocked());
      await expect('unlocked after unsent', { mode: 'menu', exit: true, anyway: false });
      assert.equal((await bar(page)).menuMsg.endsWith(': '), true);
      await hostCall(page, () => window.bar.unsent('1 paper has answers not sent yet.'));
      await hostCall(page, () => window.bar.notice('Update available'));
      await hostCall(page, () => window.bar.reset());
      await expect('reset from menu', {
        mode: 'idle', notice: 'Update available', pinMsg: 'msg err: Too many wrong PINs. '
          + 'Wait a minute and try again.', menuMsg: 'msg err: 1 paper has answers not sent yet.',
      });
      await hostCall(page, () => window.bar.unlocked());
      await page.click('#menu [data-cancel]');
      await expect('menu Cancel', { mode: 'idle' });
      await hostCall(page, () => window.bar.reset());
      await expect('reset when idle', { mode: 'idle' });
    } finally {
      await kiosk.close();
    }
  });

  it('shows the notice the host last gave when it is shown anew', async () => {
    const kiosk = await openBar({ portal: portal.url, notice: 'Update available: version 2.0.0' });
    try {
      assert.equal((await bar(kiosk.page)).notice, 'Update available: version 2.0.0');
    } finally {
      await kiosk.close();
    }
  });

  it('shows a notice for any text and hides it for an empty one, in any mode', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      const text = 'Update available \u2014 version 2.1.0. Ask your IT person to install it.';
      await hostCall(page, (t) => window.bar.notice(t), text);
      assert.equal((await bar(page)).notice, text);
      await page.click('#invig');
      assert.equal((await bar(page)).notice, text);
      await hostCall(page, () => window.bar.notice(''));
      assert.equal((await bar(page)).notice, null);
      await hostCall(page, () => window.bar.notice(' '));
      assert.equal((await bar(page)).notice, ' ');
    } finally {
      await kiosk.close();
    }
  });

  it('shows host and portal texts with markup as plain characters', async () => {
    const address = `${portal.url}/${XSS}</script><script>window.pwned=2</script>&amp;`;
    const kiosk = await openBar({ portal: address });
    const { page } = kiosk;
    try {
      await hostCall(page, (t) => window.bar.notice(t), XSS);
      await hostCall(page, (t) => window.bar.unsent(t), XSS);
      const shown = await bar(page);
      // Shown in a shorter form where the row has no room; the text itself as its title.
      assert.ok([XSS, 'Update available'].includes(shown.notice), shown.notice);
      assert.equal(await page.getAttribute('#notice', 'title'), XSS);
      assert.equal(shown.menuMsg, `msg err: ${XSS}`);
      assert.equal(shown.school, `\u00b7 ${address.slice('http://'.length)}`);
      await hostCall(page, (t) => window.bar.pinRefused(t), XSS);
      assert.equal((await bar(page)).pinMsg, `msg err: ${XSS}`);
      await page.waitForTimeout(100);
      assert.deepEqual(await page.evaluate(() => ({
        pwned: window.pwned,
        images: document.images.length,
        bold: document.querySelectorAll('b').length,
        scripts: document.scripts.length,
        portal: CFG.portal,
      })), { pwned: undefined, images: 0, bold: 0, scripts: 1, portal: address });
    } finally {
      await kiosk.close();
    }
  });

  it('shows the time as hours and minutes and updates it every 5 s', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      const clock = () => page.textContent('#clock');
      assert.match(await clock(), /^09:41( AM)?$/);
      await page.clock.runFor(4999);
      assert.match(await clock(), /^09:41( AM)?$/, 'not updated before 5 s');
      await page.clock.runFor(1);
      assert.match(await clock(), /^09:42( AM)?$/);
    } finally {
      await kiosk.close();
    }
  });

  it('before setup shows "not set up", no network state, no Home, and sends no request',
    async () => {
      const kiosk = await openBar({});
      const { page } = kiosk;
      try {
        const shown = await bar(page);
        assert.equal(shown.school, '\u00b7 not set up');
        assert.equal(shown.net, null);
        assert.equal(shown.home, false);
        assert.match(await page.textContent('#clock'), /^09:41/);
        await page.evaluate(() => {
          window.dispatchEvent(new Event('offline'));
          window.dispatchEvent(new Event('online'));
        });
        await kiosk.context.setOffline(true);
        await kiosk.context.setOffline(false);
        await page.clock.runFor(60000);
        await page.waitForTimeout(200);
        assert.deepEqual(kiosk.requests, [`${ORIGIN}/bar`]);
        assert.equal((await bar(page)).net, null);
        assert.equal((await bar(page)).home, false);
        await page.click('#invig');
        assert.equal((await bar(page)).mode, 'pin');
      } finally {
        await kiosk.close();
      }
    });

  it('probes the portal without cors and cache, on load and every 15 s', async () => {
    await portal.set('up');
    const first = portal.probes().length;
    const kiosk = await openBar({ portal: portal.url }, { countFetches: true });
    const { page } = kiosk;
    // The clock moves on only once the page has taken in the answer of every probe it sent:
    // a probe still open when the clock passes its 8 s would be aborted, and show offline.
    const answered = async (count) => {
      await until(page, (n) => window.__qvFetches().answered === n, count);
      assert.deepEqual(await fetches(page), { started: count, answered: count });
      assert.equal(portal.probes().length, first + count);
      assert.equal(await netState(page), 'net: Online');
    };
    try {
      await answered(1);
      const probe = portal.probes().at(-1);
      assert.equal(probe.url, `/favicon.ico?probe=${START.getTime()}`);
      assert.equal(probe.headers['sec-fetch-mode'], 'no-cors');
      assert.equal(probe.headers.pragma, 'no-cache');
      await page.clock.runFor(14999);
      assert.equal((await fetches(page)).started, 1, 'no probe before 15 s');
      await page.clock.runFor(1);
      await answered(2);
      for (const count of [3, 4]) {
        await page.clock.runFor(15000);
        await answered(count);
      }
    } finally {
      await kiosk.close();
    }
  });

  it('shows online for any answer, even an error status', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    const tick = async (className) => {
      await page.clock.runFor(15000);
      await until(page, (c) => document.getElementById('net').className === c, className);
    };
    try {
      for (const status of [404, 500]) {
        await portal.set('down');
        await tick('net off');
        await portal.set('status');
        portal.status = status;
        await tick('net');
        assert.equal(await netState(page), 'net: Online', `status ${status}`);
      }
    } finally {
      await kiosk.close();
      await portal.set('up');
    }
  });

  it('shows offline when the portal refuses, and online again at a later probe', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await waitFor(() => probeCount(kiosk) === 1);
      await portal.set('down');
      await page.clock.runFor(15000);
      await until(page, () => document.getElementById('net').className === 'net off');
      assert.equal(await netState(page), `net off: ${OFFLINE}`);
      const dot = () => page.evaluate(() => getComputedStyle(document.querySelector('.dot'))
        .backgroundColor);
      assert.equal(await dot(), 'rgb(254, 174, 44)');
      await portal.set('up');
      await page.clock.runFor(15000);
      await until(page, () => document.getElementById('net').className === 'net');
      assert.equal(await netState(page), 'net: Online');
      assert.equal(await dot(), 'rgb(31, 157, 85)');
    } finally {
      await kiosk.close();
      await portal.set('up');
    }
  });

  it('shows offline at once from a refused connection on load', async () => {
    const kiosk = await openBar({ portal: await closedPortAddress() });
    try {
      await until(kiosk.page, () => document.getElementById('net').className === 'net off');
      assert.equal(await netState(kiosk.page), `net off: ${OFFLINE}`);
    } finally {
      await kiosk.close();
    }
  });

  it('keeps "Online" until a silent probe is aborted at 8 s, then shows offline', async () => {
    const silent = await startSilentPort();
    const kiosk = await openBar({ portal: `http://127.0.0.1:${silent.port}` });
    const { page } = kiosk;
    try {
      await page.clock.runFor(7999);
      await page.waitForTimeout(100);
      assert.equal(await netState(page), 'net: Online');
      await page.clock.runFor(1);
      await until(page, () => document.getElementById('net').className === 'net off');
      assert.equal(await netState(page), `net off: ${OFFLINE}`);
    } finally {
      await kiosk.close();
      await silent.stop();
    }
  });

  it('turns offline without a request when the browser goes offline, and probes when back',
    async () => {
      await portal.set('up');
      const kiosk = await openBar({ portal: portal.url });
      const { page } = kiosk;
      try {
        await waitFor(() => probeCount(kiosk) === 1);
        await page.waitForTimeout(100);
        await kiosk.context.setOffline(true);
        await until(page, () => document.getElementById('net').className === 'net off');
        assert.equal(await netState(page), `net off: ${OFFLINE}`);
        await page.clock.runFor(15000);
        await page.waitForTimeout(100);
        assert.equal(probeCount(kiosk), 1, 'no request while the browser is offline');

        await kiosk.context.setOffline(false);
        await waitFor(() => probeCount(kiosk) === 2);
        await until(page, () => document.getElementById('net').className === 'net');
      } finally {
        await kiosk.close();
      }
    });

  it('takes no notice of an answer that comes in after the browser went offline', async () => {
    await portal.set('held');
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await waitFor(() => probeCount(kiosk) === 1);
      await kiosk.context.setOffline(true);
      await until(page, () => document.getElementById('net').className === 'net off');
      portal.release();
      await settle(page, 500);
      assert.equal(await netState(page), `net off: ${OFFLINE}`);
    } finally {
      await kiosk.close();
      await portal.set('up');
    }
  });

  it('stays on one 48 px row and shows long texts whole or in a shorter form, never cut', async () => {
    const kiosk = await openBar({ portal: await closedPortAddress() });
    const { page } = kiosk;
    try {
      await until(page, () => document.getElementById('net').className === 'net off');
      const long = 'Update available \u2014 '.repeat(20);
      await hostCall(page, (t) => window.bar.notice(t), long);
      await hostCall(page, (t) => window.bar.unsent(t), `12 papers are held. ${long}`);
      const layout = () => page.evaluate(() => {
        const row = document.querySelector('body > .row');
        const visible = [...row.querySelectorAll('*')].filter((e) => e.getClientRects().length);
        const texts = document.getElementById('texts');
        const shown = (id) => {
          const e = document.getElementById(id);
          return e.getClientRects().length ? e.textContent : null;
        };
        return {
          rowHeight: row.getBoundingClientRect().height,
          bodyScroll: [document.body.scrollHeight, document.body.scrollWidth],
          below: visible.filter((e) => e.getBoundingClientRect().bottom > 48).map((e) => e.id),
          outside: [...row.querySelectorAll('button')].filter((e) => e.getClientRects().length)
            .filter((e) => e.getBoundingClientRect().right > 1280).map((e) => e.textContent),
          cut: texts.scrollWidth > texts.clientWidth
            || visible.some((e) => getComputedStyle(e).textOverflow === 'ellipsis'),
          netText: shown('netText'),
          notice: shown('notice'),
          menuMsg: shown('menuMsg'),
          pinMsg: shown('pinMsg'),
        };
      });
      const menu = await layout();
      assert.deepEqual(menu, {
        rowHeight: 48, bodyScroll: [48, 1280], below: [], outside: [], cut: false,
        netText: 'No internet', notice: 'Update available',
        menuMsg: '12 papers are held.', pinMsg: null,
      });
      await hostCall(page, (t) => window.bar.pinRefused(t), `Wrong PIN. ${long}`);
      const pin = await layout();
      assert.deepEqual([pin.below, pin.outside, pin.cut, pin.pinMsg], [[], [], false, 'Wrong PIN.']);
    } finally {
      await kiosk.close();
    }
  });

  it('keeps the word "Online" beside a long message, which takes a shorter form', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await until(page, () => document.getElementById('net').className === 'net');
      await page.setViewportSize({ width: 800, height: 48 });
      await hostCall(page, () => window.bar.unlocked());
      await hostCall(page, (t) => window.bar.unsent(t), '2 papers on this computer have '
        + 'answers not yet sent. Keep the app open until the internet is back.');
      assert.deepEqual(await page.evaluate(() => ['netText', 'menuMsg'].map((id) => {
        const e = document.getElementById(id);
        return [e.textContent, e.scrollWidth > e.clientWidth];
      })), [['Online', false], ['2 papers unsent', false]]);
    } finally {
      await kiosk.close();
    }
  });

  it('uses the brand colours and prevents the context menu', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await hostCall(page, () => window.bar.unlocked());
      const styles = await page.evaluate(() => {
        const style = (selector) => {
          const s = getComputedStyle(document.querySelector(selector));
          return [s.backgroundColor, s.color, s.fontWeight];
        };
        return {
          body: style('body'), exit: style('#exit'), ghost: style('#school-change'),
          unlock: style('#pin button[type=submit]'),
          overflow: getComputedStyle(document.body).overflow,
          select: getComputedStyle(document.body).userSelect,
        };
      });
      assert.deepEqual(styles, {
        body: ['rgb(0, 36, 71)', 'rgb(255, 255, 255)', '400'],
        exit: ['rgb(255, 255, 255)', 'rgb(194, 65, 12)', '600'],
        ghost: ['rgba(0, 0, 0, 0)', 'rgb(255, 255, 255)', '400'],
        unlock: ['rgb(254, 174, 44)', 'rgb(43, 29, 0)', '600'],
        overflow: 'hidden',
        select: 'none',
      });
      await page.evaluate(() => {
        window.addEventListener('contextmenu', (e) => { window.menuPrevented = e.defaultPrevented; });
      });
      await page.click('#school', { button: 'right' });
      assert.equal(await page.evaluate(() => window.menuPrevented), true);
    } finally {
      await kiosk.close();
    }
  });
});

async function waitFor(check, timeout = 5000) {
  const deadline = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${check}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

describe("bar page: the portal's devices and the volume", () => {
  const asking = {
    ask: 'microphone', askText: 'The exam portal asks to use the microphone.', live: [], allowed: [],
    refused: [], level: 100, muted: false,
  };
  const shownRows = (page) => page.evaluate(() => ['idle', 'pin', 'menu', 'devices', 'ask']
    .filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none').join(','));
  const askText = (page) => page.evaluate(() => document.getElementById('askMsg').checkVisibility()
    && document.getElementById('askMsg').textContent);
  // Where each of the bar's controls stands, by id.
  const places = (page) => page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll('button')].filter((e) => e.checkVisibility({ visibilityProperty: true }))
      .map((e) => [e.id || e.textContent, JSON.stringify(e.getBoundingClientRect())])));

  it("asks in the bar's own words beside Home and Invigilator, and sends the answer of a click", async () => {
    for (const [button, allow] of [['#allow', true], ['#deny', false]]) {
      const kiosk = await openBar({ portal: portal.url });
      const { page } = kiosk;
      try {
        const before = await places(page);
        await hostCall(page, (s) => window.bar.media(s), asking);
        assert.equal(await shownRows(page), 'idle,ask');
        assert.equal(await askText(page), 'The exam portal asks to use the microphone.');
        const during = await places(page);
        assert.deepEqual([during.home, during.invig], [before.home, before.invig], 'Home and Invigilator stay');
        await page.click(button);
        await page.clock.runFor(1000);
        await page.click(button);
        assert.deepEqual(await messages(page), [{ kind: 'media_answer', device: 'microphone', allow }]);
        assert.equal(await shownRows(page), 'idle');
      } finally {
        await kiosk.close();
      }
    }
  });

  // No prompt under the pointer: the prompt's buttons take no click for a second after they
  // appear, by the page's clock, and again for the next question; Home and Invigilator work
  // meanwhile.
  it("takes no click on the prompt's buttons for a second after they appear", async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await hostCall(page, (s) => window.bar.media(s), asking);
      await page.click('#allow');
      await page.click('#deny');
      await page.clock.runFor(999);
      await page.click('#allow');
      assert.deepEqual(await messages(page), [], 'nothing before the second is up');
      assert.equal(await page.evaluate(() => document.getElementById('allow').className), 'primary arming');
      await page.click('#home');
      await page.click('#invig');
      assert.deepEqual(await messages(page), [{ kind: 'home' }]);
      assert.equal(await shownRows(page), 'pin', 'the question waits while the invigilator is at the bar');
      await page.click('#pin [data-cancel]');
      // Shown again: another second.
      await page.clock.runFor(999);
      await page.click('#deny');
      await page.clock.runFor(1);
      await page.click('#deny');
      assert.deepEqual((await messages(page)).slice(2),
        [{ kind: 'media_answer', device: 'microphone', allow: false }]);
      // The next question comes while the buttons stand: a second again.
      await hostCall(page, (s) => window.bar.media(s), { ...asking, ask: 'camera', askText: 'The exam portal asks to use the camera.' });
      await page.click('#allow');
      await page.clock.runFor(1000);
      await page.click('#allow');
      assert.deepEqual((await messages(page)).slice(3), [{ kind: 'media_answer', device: 'camera', allow: true }]);
    } finally {
      await kiosk.close();
    }
  });

  it('shows the prompt again when shown anew, and any text only as text', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await hostCall(page, (s) => window.bar.media(s), { ...asking, askText: XSS, live: ['microphone', 'camera'] });
      assert.ok([XSS, 'Allow the microphone?', 'Mic?'].includes(await askText(page)));
      assert.equal(await page.getAttribute('#askMsg', 'title'), XSS);
      assert.equal(await page.evaluate(() => window.pwned), undefined);
      assert.equal(await page.evaluate(() => document.getElementById('liveText').textContent),
        'Recording microphone and camera');
    } finally {
      await kiosk.close();
    }
  });

  // Either way, for the rest of the sitting: each device's answer as it stands, and a click
  // sends the other; the menu's buttons keep their places whatever is allowed.
  it("changes a device's answer either way in the unlocked menu, and the menu's buttons never move", async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await hostCall(page, () => window.bar.unlocked());
      const menu = await places(page);
      await hostCall(page, (s) => window.bar.media(s), { ...asking, ask: null, askText: '', allowed: ['camera'], refused: ['microphone'] });
      assert.deepEqual(await places(page), menu, 'an answer moves nothing');
      await hostCall(page, (t) => window.bar.unsent(t), '3 papers on this computer have answers not yet sent.');
      const unsent = await places(page);
      for (const id of ['school-change', 'Cancel']) assert.equal(unsent[id], menu[id], id);
      assert.equal(unsent.anyway, menu.exit, 'Continue anyway takes the place of Exit app');
      await hostCall(page, () => window.bar.unlocked());
      await page.click('#devices-open');
      assert.equal(await shownRows(page), 'devices');
      const labels = () => page.evaluate(() => ['microphone', 'camera'].map((d) => {
        const b = document.getElementById(`device-${d}`);
        return `${b.textContent} (${b.getAttribute('aria-pressed')})`;
      }));
      assert.deepEqual(await labels(), ['Microphone: not allowed (false)', 'Camera: allowed (true)']);
      const row = await places(page);
      await page.clock.runFor(1000);
      await page.click('#device-microphone');
      await page.click('#device-camera');
      assert.deepEqual(await messages(page), [
        { kind: 'consent', device: 'microphone', allow: true },
        { kind: 'consent', device: 'camera', allow: false },
      ]);
      await hostCall(page, (s) => window.bar.media(s), { ...asking, ask: null, askText: '', allowed: ['microphone'], refused: ['camera'] });
      assert.deepEqual(await labels(), ['Microphone: allowed (true)', 'Camera: not allowed (false)']);
      await hostCall(page, (s) => window.bar.media(s), { ...asking, ask: null, askText: '', allowed: [], refused: [] });
      assert.deepEqual(await labels(), ['Microphone: not asked (false)', 'Camera: not asked (false)']);
      assert.deepEqual(await places(page), row, 'the labels change, the buttons stay');
      await page.click('#devices-done');
      assert.equal(await shownRows(page), 'menu');
    } finally {
      await kiosk.close();
    }
  });

  it('sends volume down, up and mute, and shows the level and the mute as they stand', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await page.click('#volDown');
      await page.click('#volUp');
      await page.click('#mute');
      assert.deepEqual(await messages(page), [
        { kind: 'volume', step: 'down' }, { kind: 'volume', step: 'up' }, { kind: 'volume', step: 'mute' },
      ]);
      // Each case: the level and the mute, and what the volume's middle button shows and says.
      const seen = () => page.evaluate(() => {
        const m = document.getElementById('mute');
        return [m.textContent, m.dataset.sound, m.getAttribute('aria-pressed'), m.getAttribute('aria-label')];
      });
      for (const [level, muted, expected] of [
        [100, false, ['100 %', 'high', 'false', 'Mute, volume 100 %']],
        [30, false, ['30 %', 'low', 'false', 'Mute, volume 30 %']],
        [0, false, ['0 %', 'off', 'false', 'Mute, volume 0 %']],
        [80, true, ['Muted', 'off', 'true', 'Mute, volume 80 %']],
      ]) {
        await hostCall(page, (s) => window.bar.media(s), { ...asking, ask: null, askText: '', level, muted });
        assert.deepEqual(await seen(), expected, `${level} %${muted ? ', muted' : ''}`);
      }
      const names = await page.evaluate(() => ['volDown', 'volUp'].map((id) => document.getElementById(id).getAttribute('aria-label')));
      assert.deepEqual(names, ['Volume down', 'Volume up']);
    } finally {
      await kiosk.close();
    }
  });
});
