// The elsewhere page: where the portal sent the kiosk's trip, named as plain text, with the
// school's address and Try again.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { ORIGIN, browser, messages, openKiosk, useBrowser } from '../lib/harness.mjs';

useBrowser();

const PORTAL = 'https://kings.quorvane.school';

describe('elsewhere page', () => {
  it('names where the portal sent the computer, as text, and Try again asks the host', async () => {
    const hostile = 'sso.example<img src=x onerror="window.ipc.postMessage(\'{}\')">';
    const kiosk = await openKiosk(browser, { state: { portal: PORTAL, elsewhere: hostile }, clock: new Date() });
    try {
      await kiosk.page.goto(`${ORIGIN}/elsewhere`);
      assert.equal(await kiosk.page.textContent('h1'),
        `The portal sent this computer to ${hostile}, which is not part of the exam portal.`);
      assert.equal(await kiosk.page.locator('img').count(), 0, 'the name is never markup');
      assert.ok((await kiosk.page.textContent('main')).includes('kings.quorvane.school'));
      assert.deepEqual(await messages(kiosk.page), []);
      await kiosk.page.click('#retry');
      assert.deepEqual(await messages(kiosk.page), [{ kind: 'retry' }]);
    } finally {
      await kiosk.close();
    }
  });

  it('is served only while a trip is sent elsewhere', async () => {
    const kiosk = await openKiosk(browser, { state: { portal: PORTAL }, clock: new Date() });
    try {
      const response = await kiosk.page.goto(`${ORIGIN}/elsewhere`);
      assert.equal(response.status(), 404);
    } finally {
      await kiosk.close();
    }
  });
});
