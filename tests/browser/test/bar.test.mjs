// The invigilator bar: its modes, the host's calls under window.bar, the messages it sends,
// the clock and the network indicator.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  ORIGIN, browser, closedPortAddress, fetches, messages, openKiosk, portal, settle, startPortal,
  startSilentPort, until, useBrowser,
} from '../lib/harness.mjs';

const START = new Date(2025, 2, 10, 9, 41, 58);
const OFFLINE = 'No internet \u2014 answers are kept on this computer and will send when it is back';
const XSS = '<img src=x onerror="window.pwned=1"><b>bold</b>';

useBrowser(startPortal);

async function openBar(state, { clock = START, countFetches = false } = {}) {
  const kiosk = await openKiosk(browser, { state, width: 1280, height: 48, clock, countFetches });
  await kiosk.page.goto(`${ORIGIN}/bar`);
  return kiosk;
}

// What the bar shows, reduced to what the tests compare.
function bar(page) {
  return page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    const shown = (id) => byId(id).checkVisibility();
    const mode = ['idle', 'pin', 'menu']
      .filter((id) => getComputedStyle(byId(id)).display !== 'none').join(',');
    return {
      mode,
      school: byId('school').textContent,
      net: shown('net') ? `${byId('net').className}: ${byId('netText').textContent}` : null,
      notice: shown('notice') ? byId('notice').textContent : null,
      home: shown('home'),
      pinMsg: `${byId('pinMsg').className}: ${byId('pinMsg').textContent}`,
      pinInput: byId('pinInput').value,
      menuMsg: `${byId('menuMsg').className}: ${byId('menuMsg').textContent}`,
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
      assert.equal(shown.notice, XSS);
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

  it('stays on one 48 px row and clips long texts with an ellipsis', async () => {
    const kiosk = await openBar({ portal: await closedPortAddress() });
    const { page } = kiosk;
    try {
      await until(page, () => document.getElementById('net').className === 'net off');
      const long = 'Update available \u2014 '.repeat(20);
      await hostCall(page, (t) => window.bar.notice(t), long);
      await hostCall(page, (t) => window.bar.unsent(t), `Answers are held. ${long}`);
      const layout = () => page.evaluate(() => {
        const row = document.querySelector('body > .row');
        const visible = [...row.querySelectorAll('*')].filter((e) => e.getClientRects().length);
        const clipped = (id) => {
          const e = document.getElementById(id);
          const s = getComputedStyle(e);
          return e.scrollWidth > e.clientWidth && s.textOverflow === 'ellipsis'
            && s.overflow === 'hidden';
        };
        return {
          rowHeight: row.getBoundingClientRect().height,
          bodyScroll: [document.body.scrollHeight, document.body.scrollWidth],
          below: visible.filter((e) => e.getBoundingClientRect().bottom > 48).map((e) => e.id),
          outside: [...row.querySelectorAll('button')].filter((e) => e.getClientRects().length)
            .filter((e) => e.getBoundingClientRect().right > 1280).map((e) => e.textContent),
          netText: clipped('netText'),
          notice: clipped('notice'),
          menuMsg: clipped('menuMsg'),
          pinMsg: clipped('pinMsg'),
        };
      });
      const menu = await layout();
      assert.deepEqual(menu, {
        rowHeight: 48, bodyScroll: [48, 1280], below: [], outside: [],
        netText: true, notice: true, menuMsg: true, pinMsg: false,
      });
      await hostCall(page, (t) => window.bar.pinRefused(t), `Wrong PIN. ${long}`);
      const pin = await layout();
      assert.deepEqual([pin.below, pin.outside, pin.pinMsg], [[], [], true]);
    } finally {
      await kiosk.close();
    }
  });

  it('squeezes a long message rather than the word "Online"', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await hostCall(page, (t) => window.bar.unsent(t), '2 papers on this computer have '
        + 'answers not yet sent. Keep the app open until the internet is back.');
      const clipped = await page.evaluate(() => ['netText', 'menuMsg'].map((id) => {
        const e = document.getElementById(id);
        return e.scrollWidth > e.clientWidth;
      }));
      assert.deepEqual(clipped, [false, true]);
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
    level: 100, muted: false,
  };
  const shownRows = (page) => page.evaluate(() => ['idle', 'pin', 'menu', 'ask']
    .filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none').join(','));
  const askText = (page) => page.evaluate(() => document.getElementById('askMsg').checkVisibility()
    && document.getElementById('askMsg').textContent);

  it("asks in the bar's own words and sends the answer of a click", async () => {
    for (const [button, allow] of [['#allow', true], ['#deny', false]]) {
      const kiosk = await openBar({ portal: portal.url });
      const { page } = kiosk;
      try {
        await hostCall(page, (s) => window.bar.media(s), asking);
        assert.equal(await shownRows(page), 'ask');
        assert.equal(await askText(page), 'The exam portal asks to use the microphone.');
        await page.click(button);
        assert.deepEqual(await messages(page), [{ kind: 'media_answer', device: 'microphone', allow }]);
        assert.equal(await shownRows(page), 'idle');
      } finally {
        await kiosk.close();
      }
    }
  });

  it('shows the prompt again when shown anew, and any text only as text', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await hostCall(page, (s) => window.bar.media(s), { ...asking, askText: XSS, live: ['microphone', 'camera'] });
      assert.equal(await askText(page), XSS);
      assert.equal(await page.evaluate(() => window.pwned), undefined);
      assert.equal(await page.evaluate(() => document.getElementById('liveText').textContent), 'Microphone · Camera');
    } finally {
      await kiosk.close();
    }
  });

  it('offers no withdrawal while nothing is allowed', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await hostCall(page, () => window.bar.unlocked());
      assert.equal(await page.evaluate(() => document.getElementById('withdraw').checkVisibility()), false);
    } finally {
      await kiosk.close();
    }
  });

  it('waits with the prompt until the invigilator is done, and offers withdrawal in the menu', async () => {
    const kiosk = await openBar({ portal: portal.url });
    const { page } = kiosk;
    try {
      await page.click('#invig');
      await hostCall(page, (s) => window.bar.media(s), { ...asking, allowed: ['camera'] });
      assert.equal(await shownRows(page), 'pin');
      await hostCall(page, () => window.bar.unlocked());
      assert.equal(await page.evaluate(() => document.getElementById('withdraw').checkVisibility()), true);
      await page.click('#withdraw');
      await hostCall(page, () => window.bar.reset());
      assert.equal(await shownRows(page), 'ask');
      await hostCall(page, (s) => window.bar.media(s), { ...asking, ask: null, askText: '' });
      assert.equal(await shownRows(page), 'idle');
      assert.deepEqual(await messages(page), [{ kind: 'withdraw', device: 'camera' }]);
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
