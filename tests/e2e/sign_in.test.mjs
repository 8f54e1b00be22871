// A portal that signs its candidates in through the school's identity provider on another host
// (a real OpenID Connect provider, oidc-provider, and a portal built with openid-client): with
// the provider named by --sign-in the candidate signs in, sits a paper, goes Home, signs out and
// in again; the provider's links and frames of a third host go nowhere; without --sign-in the
// provider is another host, as ever. Run by scripts/test-e2e.sh sign_in.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { PIN, waitForPortalUrl } from './lib/flows.mjs';
import { startProvider, startSignInPortal, startThirdHost } from './lib/sign_in_servers.mjs';
import { dataFolders, removeFolders, startKiosk } from '../../scripts/lib/kiosk.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';

let third;
let provider;
let portal;
before(async () => {
  third = await startThirdHost();
  portal = await startSignInPortal(() => provider.issuer);
  provider = await startProvider({ portal: portal.url, third: third.origin });
});
after(async () => {
  await portal?.close();
  await provider?.close();
  await third?.close();
});

async function withKiosk(signIn, body) {
  const folders = dataFolders({ configure: { school: portal.url, pin: PIN, signIn } });
  let kiosk;
  try {
    kiosk = await startKiosk(folders);
    await body(kiosk, folders);
  } finally {
    if (kiosk) await kiosk.stop();
    removeFolders(folders);
  }
}

const onProvider = (u) => u.startsWith(`${provider.issuer}/interaction/`);

// The provider's sign-in page, loaded whole (its frames included).
async function providerPage(kiosk) {
  const address = await waitForPortalUrl(kiosk, onProvider, "the provider's sign-in page", 30000)
    .catch(async (error) => {
      throw new Error(`${error.message}: the view shows ${await (await kiosk.portal()).url()}\n${kiosk.stderr()}`);
    });
  const s = await kiosk.portal();
  await waitFor(async () => (await s.execute('return document.readyState')) === 'complete',
    { what: "the provider's page loaded" });
  return { s, address };
}

async function signIn(kiosk, name) {
  const { s } = await providerPage(kiosk);
  await s.type('#name', name);
  await s.type('#password', 'secret');
  await s.click('#signin');
  await waitForPortalUrl(kiosk, (u) => u === `${portal.url}/`, 'the portal, signed in', 30000);
  await waitFor(async () => (await s.text('#who')) === name, { what: `signed in as ${name}` });
  return s;
}

test('the candidate signs in through the provider, sits a paper, goes Home, signs out and in again', async () => {
  await withKiosk([provider.issuer], async (kiosk, folders) => {
    let s = await signIn(kiosk, 'ann');
    // The provider's page is not kept as the portal's last page.
    assert.equal(folders.readState()?.last_url, `${portal.url}/`);

    await s.click('#paper-link');
    await waitForPortalUrl(kiosk, (u) => u === `${portal.url}/student/tests/1`, 'the paper');
    await s.type('#answer', 'forty-two');
    await s.click('#submit');
    await waitFor(async () => (await s.text('#sent')) !== '', { what: 'the answers sent' });
    assert.deepEqual(portal.answers, [{ name: 'ann', answer: 'forty-two' }]);

    const homes = portal.seen.filter((r) => r === 'GET /').length;
    await (await kiosk.bar()).click('#home');
    await waitFor(() => portal.seen.filter((r) => r === 'GET /').length > homes, { what: "Home's trip to the portal", timeout: 30000 });
    await waitForPortalUrl(kiosk, (u) => u === `${portal.url}/`, 'Home: the portal', 30000);
    s = await kiosk.portal();
    await waitFor(async () => (await s.text('#who')) === 'ann', { what: 'Home: the portal, still signed in', timeout: 30000 });

    // Signing out goes through the provider's own page and back.
    await s.click('#sign-out');
    await waitForPortalUrl(kiosk, (u) => u.startsWith(`${provider.issuer}/session/end`), "the provider's sign-out page");
    await waitFor(async () => (await s.text('#sign-out')) !== '', { what: "the provider's question" });
    await s.click('#yes');
    await waitForPortalUrl(kiosk, (u) => u === `${portal.url}/signed-out`, 'signed out', 30000);
    await waitFor(async () => (await s.text('#again')) !== '', { what: 'the signed-out page' });
    await s.click('#again');
    s = await signIn(kiosk, 'bob');
    assert.ok(kiosk.running());
  });
});

test("the provider's link and frame to a third host go nowhere; Home leaves its page", async () => {
  provider.seen.length = 0;
  third.seen.length = 0;
  await withKiosk([provider.issuer], async (kiosk) => {
    const { s, address } = await providerPage(kiosk);
    // Its own frame loaded, the third host's never asked for.
    assert.ok(provider.seen.includes('GET /own-frame'), "the provider's own frame");
    assert.ok(!third.seen.includes('GET /frame'), `the third host was asked: ${third.seen}`);

    // A link to the third host, then one that the provider redirects there: the second one's
    // request and refusal come after the first one was decided.
    await s.click('#help');
    await s.click('#help-via');
    await waitFor(() => provider.seen.includes('GET /out'), { what: "the provider's redirect asked for" });
    await waitFor(() => kiosk.stderr().includes(`the portal view refused ${third.origin}/help-via`),
      { what: 'the refusal reported' });
    assert.equal(await s.url(), address, "the provider's page stays");
    assert.deepEqual(third.seen, [], 'nothing of the third host');

    // A candidate who lingers can always go Home: the portal sends the computer to sign in again.
    const before = portal.seen.filter((r) => r === 'GET /').length;
    await (await kiosk.bar()).click('#home');
    await waitFor(() => portal.seen.filter((r) => r === 'GET /').length > before, { what: "Home's trip to the portal" });
    await providerPage(kiosk);
  });
});

test('without --sign-in the provider is another host: the elsewhere page names it', async () => {
  await withKiosk([], async (kiosk) => {
    await waitForPortalUrl(kiosk, (u) => u === 'qvexam://localhost/elsewhere', 'the elsewhere page', 30000);
    const s = await kiosk.portal();
    await waitFor(async () => (await s.text('h1')).includes(provider.host), { what: 'the provider named' });
    assert.equal(await s.text('h1'),
      `The portal sent this computer to ${provider.host}, which is not part of the exam portal.`);
  });
});
