// The request hash end to end: a kiosk set up with the school's portal key adds
// X-Quorvane-Request-Hash to every request of the portal view to the portal's origin (the top
// document, a frame, a fetch, an image, a redirect that stays), and to nothing else (another
// host, a redirect that leaves); the demo portal opens a paper only for such a request. Run by
// scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { PIN, openPortalPage } from './lib/flows.mjs';
import { binary, dataFolders, removeFolders, startKiosk } from '../../scripts/lib/kiosk.mjs';
import { startTestPortal } from './lib/test_portal.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import { requestHash, verifyRequest } from '../../portal-check/index.mjs';

const KEY = 'e2e-portal-key/0123456789abcdefghijklmnop';
const HEADER = 'x-quorvane-request-hash';
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

// Another host that remembers the hash header of each request, by path.
let other;
before(async () => {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push({ path: req.url, header: req.headers[HEADER] });
    if (req.url.startsWith('/image')) {
      res.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'no-store' });
      return res.end(PNG);
    }
    res.writeHead(200, { 'content-type': 'text/plain', 'access-control-allow-origin': '*', 'cache-control': 'no-store' });
    res.end('elsewhere');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  other = { origin: `http://127.0.0.1:${server.address().port}`, seen, close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }) };
});
after(async () => { await other.close(); });

// The portal's pages for the test, and the hash header of each request to it, by path.
function signedRoutes(seen) {
  return [(req, res, url) => {
    seen.push({ path: req.url, header: req.headers[HEADER] });
    const page = (body) => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(`<!doctype html><html><head><meta charset="utf-8"></head><body>${body}</body></html>`);
    };
    switch (url.pathname) {
      case '/signed/top':
        page(`<h1 id="top">top</h1>
          <iframe src="/signed/frame?n=1"></iframe>
          <img src="/signed/image.png?size=1" onload="document.body.dataset.image = 'yes'">
          <img src="${other.origin}/image-elsewhere.png">
          <script>
          Promise.all([
            fetch('/signed/fetch?q=a%20b&x=%C3%A9'),
            fetch('/redirect-to?to=' + encodeURIComponent('${other.origin}/fetch-left')),
            fetch('/redirect-to?to=' + encodeURIComponent('/signed/fetch-stayed')),
            fetch('${other.origin}/fetch-elsewhere'),
          ]).finally(() => { document.body.dataset.fetched = 'yes'; });
          </script>`);
        return true;
      case '/signed/frame': page('<p id="frame">frame</p>'); return true;
      case '/signed/fetch': case '/signed/fetch-stayed': case '/signed/landed':
        res.writeHead(200, { 'content-type': 'text/plain', 'cache-control': 'no-store' });
        res.end('ok');
        return true;
      case '/signed/image.png':
        res.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'no-store' });
        res.end(PNG);
        return true;
      default:
        return false;
    }
  }];
}

// A kiosk set up for the test portal with `key` (none: no key) for the length of `body`.
async function withKeyedKiosk(key, body) {
  const seen = [];
  const portal = await startTestPortal(other.origin, { routes: signedRoutes(seen), portalKey: KEY });
  const folders = dataFolders();
  let kiosk;
  try {
    const args = ['--configure', '--school', portal.url, '--pin', PIN];
    if (key) {
      const keyFile = path.join(folders.root, 'portal.key');
      fs.writeFileSync(keyFile, `${key}\n`);
      args.push('--portal-key-file', keyFile);
    }
    const out = execFileSync(binary, args, { env: folders.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    assert.ok(!out.includes(KEY));
    kiosk = await startKiosk(folders);
    await body({ kiosk, portal, seen, folders });
  } finally {
    if (kiosk) await kiosk.stop();
    await portal.close();
    removeFolders(folders);
  }
}

// What the portal saw for `p`: the last request's header.
function headerOf(seen, p) {
  const found = seen.filter((r) => r.path === p);
  assert.ok(found.length > 0, `no request for ${p}`);
  return found.at(-1).header;
}

test('every request of the portal view to the portal carries its hash; other hosts get nothing', async () => {
  other.seen.length = 0;
  await withKeyedKiosk(KEY, async ({ kiosk, portal, seen }) => {
    const s = await openPortalPage(kiosk, `${portal.url}/signed/top`);
    await waitFor(async () => (await s.execute('return document.body.dataset.fetched')) === 'yes', { what: 'the fetches' });
    await waitFor(async () => (await s.execute('return document.body.dataset.image')) === 'yes', { what: 'the image' });
    await waitFor(() => other.seen.some((r) => r.path === '/image-elsewhere.png'), { what: 'the image elsewhere' });

    for (const p of ['/signed/top', '/signed/frame?n=1', '/signed/image.png?size=1',
      '/signed/fetch?q=a%20b&x=%C3%A9', '/signed/fetch-stayed']) {
      const header = headerOf(seen, p);
      assert.equal(header, requestHash(KEY, `${portal.url}${p}`), p);
      assert.ok(verifyRequest(KEY, `${portal.url}${p}`, header), p);
    }
    // The redirect that left the portal: its first leg was signed, the request elsewhere not.
    assert.ok(verifyRequest(KEY, `${portal.url}${seen.find((r) => r.path.includes('fetch-left')).path}`,
      seen.find((r) => r.path.includes('fetch-left')).header));
    for (const p of ['/fetch-left', '/fetch-elsewhere', '/image-elsewhere.png']) {
      const found = other.seen.filter((r) => r.path === p);
      assert.ok(found.length > 0, `no request for ${p} elsewhere`);
      for (const r of found) assert.equal(r.header, undefined, p);
    }

    // A top-level redirect that stays on the portal is signed for the address it reaches.
    await s.call('POST', '/url', { url: `${portal.url}/redirect-to?to=%2Fsigned%2Flanded` });
    await waitFor(async () => (await s.url()) === `${portal.url}/signed/landed`, { what: 'the redirect' });
    assert.ok(verifyRequest(KEY, `${portal.url}/signed/landed`, headerOf(seen, '/signed/landed')));

    // The demo portal's paper opens in the kiosk, and only there.
    await openPortalPage(kiosk, `${portal.url}/student/tests/101`);
    await waitFor(async () => (await s.execute("return document.getElementById('kiosk-only') === null && document.getElementById('q0') !== null")), { what: 'the paper in the kiosk' });
    const refused = [{}, { [HEADER]: requestHash(KEY, `${portal.url}/student/tests/202`) }, { [HEADER]: 'f'.repeat(64) }];
    for (const headers of refused) {
      const res = await fetch(`${portal.url}/student/tests/101`, { headers });
      assert.equal(res.status, 403);
      assert.match(await res.text(), /Open this paper in the school's exam kiosk/);
    }
    const replayed = await fetch(`${portal.url}/student/tests/101`, { headers: { [HEADER]: requestHash(KEY, `${portal.url}/student/tests/101`) } });
    assert.equal(replayed.status, 200);
  });
});

test('without a key nothing is added, and the paper is refused in the kiosk', async () => {
  await withKeyedKiosk(null, async ({ kiosk, portal, seen, folders }) => {
    const config = JSON.parse(fs.readFileSync(path.join(folders.machineDir, 'config.json'), 'utf8'));
    assert.equal(config.portal_key, undefined);
    const s = await openPortalPage(kiosk, `${portal.url}/signed/top`);
    await waitFor(async () => (await s.execute('return document.body.dataset.fetched')) === 'yes', { what: 'the fetches' });
    for (const p of ['/signed/top', '/signed/frame?n=1', '/signed/fetch?q=a%20b&x=%C3%A9']) {
      assert.equal(headerOf(seen, p), undefined, p);
    }
    await openPortalPage(kiosk, `${portal.url}/student/tests/101`);
    await waitFor(async () => (await s.execute("return document.getElementById('kiosk-only') !== null")), { what: 'the refusal' });
  });
});
