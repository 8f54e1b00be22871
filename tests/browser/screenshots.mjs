// Renders each local page, in its main states, to PNG files for a person to look at:
// pages at 1280x800, the bar at 1280x48 (and at 800 and 640 px wide with the longest texts).
//   node screenshots.mjs [folder]     (default: ../../build/page-screenshots)
// The images are not kept in git.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  ORIGIN, closedPortAddress, launchBrowser, openKiosk, startPortal, startSilentPort,
} from './lib/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const folder = path.resolve(process.argv[2] ?? path.join(here, '../../build/page-screenshots'));
mkdirSync(folder, { recursive: true });

const CLOCK = new Date(2025, 2, 10, 9, 41, 0);
const LONG = 'Update required \u2014 this version is no longer supported. '
  + 'Ask your IT person to install version 2.4.0 before the next exam.';

const browser = await launchBrowser();
const portal = await startPortal();
const silent = await startSilentPort();
const closed = await closedPortAddress();
const domain = 'quorvane.school';

async function shoot(name, { state, path: pagePath, bar = false, width = 1280, prepare }) {
  const kiosk = await openKiosk(browser, {
    state, width, height: bar ? 48 : 800, clock: CLOCK,
  });
  // A portal that is not on this machine is never asked: its probe fails at once.
  if (state.portal && !state.portal.startsWith('http://127.0.0.1:')) {
    await kiosk.context.route((url) => url.origin === new URL(state.portal).origin, (route) => route.abort());
  }
  try {
    await kiosk.page.goto(`${ORIGIN}${pagePath}`);
    if (prepare) await prepare(kiosk.page);
    await kiosk.page.waitForTimeout(150);
    const file = path.join(folder, `${name}.png`);
    await kiosk.page.screenshot({ path: file, animations: 'disabled' });
    console.log(file);
  } finally {
    await kiosk.close();
  }
}

const waitForClass = (page, id, value) => page.waitForFunction(
  ([i, v]) => document.getElementById(i).className === v, [id, value]);

try {
  await shoot('setup', { state: {}, path: '/connect' });
  await shoot('setup-refused', {
    state: {},
    path: '/connect',
    prepare: async (page) => {
      await page.fill('#school', 'kings');
      await page.fill('#pin', '1234');
      await page.fill('#confirm', '1243');
      await page.click('button[type=submit]');
      await page.evaluate(() => window.setupError('The two PINs do not match.'));
    },
  });
  await shoot('setup-change-school', {
    state: { portal: `https://kings.${domain}`, setup_permitted: true }, path: '/setup',
  });
  await shoot('connect-opening', {
    state: { portal: `http://127.0.0.1:${silent.port}` }, path: '/connect',
  });
  await shoot('connect-waiting-held', {
    state: { portal: closed, held: ['42'] },
    path: '/connect',
    prepare: async (page) => {
      await waitForClass(page, 'card', 'card off');
      for (let i = 0; i < 2; i += 1) {
        await page.clock.runFor(5000);
        await page.waitForTimeout(100);
      }
    },
  });
  await shoot('elsewhere', {
    state: { portal: `https://kings.${domain}`, elsewhere: 'login.microsoftonline.com' }, path: '/elsewhere',
  });
  await shoot('bar-idle', { state: { portal: portal.url }, path: '/bar', bar: true });
  await shoot('bar-not-set-up', { state: {}, path: '/bar', bar: true });
  // The invigilator's Access arrangements section, and the candidate's bar with them.
  const granted = ['read_aloud', 'zoom 150', 'zoom_now 150', 'overlay cream'];
  await shoot('bar-access-arrangements', {
    state: { portal: 'https://kings.quorvane.school', access: granted }, path: '/bar', bar: true,
    prepare: (page) => page.evaluate(() => {
      window.bar.unlocked();
      document.getElementById('access-open').click();
    }),
  });
  await shoot('bar-access-candidate', {
    state: { portal: 'https://kings.quorvane.school', access: granted }, path: '/bar', bar: true,
  });
  await shoot('bar-offline-notice', {
    state: { portal: closed },
    path: '/bar',
    bar: true,
    prepare: async (page) => {
      await waitForClass(page, 'net', 'net off');
      await page.evaluate(() => window.bar.notice('Update available: version 2.4.0'));
    },
  });
  await shoot('bar-pin-refused', {
    state: { portal: portal.url },
    path: '/bar',
    bar: true,
    prepare: async (page) => {
      await page.click('#invig');
      await page.type('#pinInput', '1234');
      await page.evaluate(() => window.bar.pinRefused('Wrong PIN.'));
      await page.type('#pinInput', '12');
    },
  });
  await shoot('bar-menu', {
    state: { portal: portal.url },
    path: '/bar',
    bar: true,
    prepare: (page) => page.evaluate(() => window.bar.unlocked()),
  });
  await shoot('bar-unsent', {
    state: { portal: portal.url },
    path: '/bar',
    bar: true,
    prepare: (page) => page.evaluate(() => window.bar.unsent(
      '2 papers on this computer have answers not yet sent. '
      + 'Keep the app open until the internet is back.')),
  });
  await shoot('bar-squeezed', {
    state: { portal: closed },
    path: '/bar',
    bar: true,
    prepare: async (page) => {
      await waitForClass(page, 'net', 'net off');
      await page.evaluate((text) => {
        window.bar.notice(text);
        window.bar.unsent(`3 papers have answers that are not sent yet. ${text}`);
      }, LONG);
    },
  });
  // The longest texts beside the invigilator's buttons in a narrow window.
  const longSchool = 'https://the-royal-grammar-school-of-saint-bartholomew-the-great.example.org:8443';
  const longest = Array(3).fill('18446744073709551615').join('.');
  const longNotice = `This app (${longest}) is out of date \u2014 install version ${longest} before the next exam`;
  for (const [width, mode, enter] of [
    [800, 'idle', () => {}],
    [800, 'unsent', () => window.bar.unsent('12 papers on this computer have answers not yet sent. '
      + 'Keep the app open until the internet is back.')],
    [640, 'menu', () => window.bar.unlocked()],
  ]) {
    await shoot(`bar-${width}-${mode}-long-texts`, {
      state: { portal: longSchool },
      path: '/bar',
      bar: true,
      width,
      prepare: async (page) => {
        await waitForClass(page, 'net', 'net off');
        await page.evaluate((text) => window.bar.notice(text), longNotice);
        await page.evaluate(enter);
      },
    });
  }
} finally {
  await browser.close();
  await portal.stop();
  await silent.stop();
}
