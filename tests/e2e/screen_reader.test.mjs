// The keyboard and assistive technologies on the real kiosk: Tab leads from the portal's page
// to the bar's controls and back again, as between any two parts of a window, with real keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import { sleep, withKiosk } from './lib/flows.mjs';
import { BAR_HEIGHT, click, key, type } from './lib/real_input.mjs';
import { startOtherHost } from './lib/test_portal.mjs';

let other;
before(async () => { other = await startOtherHost(); });
after(async () => { await other.close(); });

// What the question page told the portal: each control that took the focus, the page losing
// the focus ("blur") and gaining it ("window"), the answer as typed.
const told = (portal) => portal.state.seen.filter((line) => line.startsWith('GET /__focus?'))
  .map((line) => new URLSearchParams(line.slice('GET /__focus?'.length)).get('what'));

async function waitTold(portal, what, from) {
  await waitFor(() => told(portal).slice(from).includes(what), { what: `"${what}" from the page` })
    .catch((error) => { throw new Error(`${error.message}; it told ${JSON.stringify(told(portal))}`); });
}

// Presses `chord` until the page takes the focus again; the presses it took.
async function tabUntilBack(portal, chord) {
  const from = told(portal).length;
  for (let presses = 1; presses <= 12; presses++) {
    key(chord);
    await sleep(400);
    if (told(portal).slice(from).includes('window')) return presses;
  }
  throw new Error(`${chord} never led back to the portal; it told ${JSON.stringify(told(portal))}`);
}

test('Tab leads from the portal through the bar and back to the portal, and Shift+Tab the other way', async () => {
  const address = (portal) => `${portal.url}/student/tests/keys`;
  await withKiosk(other.origin, { automation: false, state: (portal) => ({ held: [], last_url: address(portal) }) }, async ({ kiosk, portal }) => {
    await waitFor(() => portal.state.seen.some((line) => line.startsWith('GET /student/tests/keys')), { what: 'the question' });
    await sleep(2000);
    // The candidate clicks the field and writes.
    await click([250, BAR_HEIGHT + 115]);
    await waitTold(portal, 'focus answer', 0);
    type('a');
    await waitTold(portal, 'value a', 0);

    // Forward: the button, then out of the page into the bar, through the bar's controls
    // (volume down, up, mute, Home, Invigilator) and back into the page, whose first control
    // takes the next Tab.
    let mark = told(portal).length;
    key('Tab');
    await waitTold(portal, 'focus next', mark);
    mark = told(portal).length;
    key('Tab');
    await waitTold(portal, 'blur', mark);
    const forward = await tabUntilBack(portal, 'Tab');
    assert.ok(forward >= 5, `Tab passed ${forward - 1} stops of the bar`);
    mark = told(portal).length;
    key('Tab');
    await waitTold(portal, 'focus answer', mark);
    await sleep(500);
    type('bc');
    await waitFor(() => told(portal).slice(mark).some((what) => /^value a.*c$/.test(what)), { what: 'the keys in the answer' });

    // Backward: out of the page's first control into the bar, through it, and back into the
    // page at its last control.
    mark = told(portal).length;
    key('shift+Tab');
    await waitTold(portal, 'blur', mark);
    const backward = await tabUntilBack(portal, 'shift+Tab');
    assert.equal(backward, forward, 'Shift+Tab passes as many stops of the bar as Tab');
    mark = told(portal).length;
    key('shift+Tab');
    await waitTold(portal, 'focus next', mark);
    assert.ok(kiosk.running());
  });
});
