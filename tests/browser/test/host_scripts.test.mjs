// The two scripts the host runs in portal pages, exactly as the program holds them
// (qv_script_tool): the held scan, which lists the papers kept in local storage, and the update
// check, which asks the portal for its version record. Both report through window.ipc.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import { describe, it } from 'node:test';
import { promisify } from 'node:util';

import {
  PAGE_TOOL, browser, closedPortAddress, messages, openKiosk, portal, settle, until, useBrowser,
} from '../lib/harness.mjs';

const SCRIPT_TOOL = process.env.QV_SCRIPT_TOOL
  ?? path.resolve(path.dirname(PAGE_TOOL), '../events/qv_script_tool');
const LATEST = '/api/backend/public/downloads/offline-cbt/latest';

async function script(...args) {
  const { stdout } = await promisify(execFile)(SCRIPT_TOOL, args, { maxBuffer: 1 << 20 });
  return stdout;
}

// A portal on 127.0.0.1 whose version record the test sets: `record` is the status and body
// text of the next answers, or 'hang' to never answer.
async function startRecordPortal() {
  const portal = { record: { status: 404, body: '' }, requests: [] };
  const sockets = new Set();
  const server = http.createServer((req, res) => {
    portal.requests.push({ url: req.url, headers: req.headers });
    if (req.url === LATEST) {
      if (portal.record === 'hang') return;
      res.writeHead(portal.record.status, {
        'content-type': 'application/json', 'cache-control': 'max-age=3600',
      });
      res.end(portal.record.body);
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><html><body><h1>Portal</h1></body></html>');
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  portal.url = `http://127.0.0.1:${server.address().port}`;
  portal.recordRequests = () => portal.requests.filter((r) => r.url === LATEST);
  portal.stop = () => new Promise((resolve) => {
    for (const socket of sockets) socket.destroy();
    server.close(() => resolve());
  });
  return portal;
}

useBrowser(startRecordPortal);

// A portal page with its own errors recorded, ready for the host's scripts.
async function openPortalPage(url = `${portal.url}/student`) {
  const kiosk = await openKiosk(browser);
  kiosk.errors = [];
  kiosk.page.on('pageerror', (error) => kiosk.errors.push(String(error)));
  await kiosk.page.goto(url);
  return kiosk;
}

const run = (page, text) => page.evaluate(text);

describe('held scan', () => {
  it('lists the ids under the cbt-held- keys, the bare prefix giving the empty id', async () => {
    const kiosk = await openPortalPage();
    try {
      await kiosk.page.evaluate(() => {
        localStorage.setItem('cbt-held-123', '{"answers":1}');
        localStorage.setItem('cbt-held-', 'x');
        localStorage.setItem('other', 'x');
        localStorage.setItem('CBT-HELD-9', 'x');
        localStorage.setItem('xcbt-held-8', 'x');
        localStorage.setItem('cbt-held-cbt-held-7', 'x');
      });
      for (const reason of ['load', 'tick', 'exit']) {
        await run(kiosk.page, await script('held', reason));
      }
      const sent = await messages(kiosk.page);
      assert.deepEqual(sent.map((m) => m.reason), ['load', 'tick', 'exit']);
      for (const message of sent) {
        assert.deepEqual(Object.keys(message), ['kind', 'ids', 'reason']);
        assert.equal(message.kind, 'held');
        assert.deepEqual([...message.ids].sort(), ['', '123', 'cbt-held-7']);
      }
      assert.deepEqual(kiosk.errors, []);
    } finally {
      await kiosk.close();
    }
  });

  it('answers with an empty list when nothing is held', async () => {
    const kiosk = await openPortalPage();
    try {
      await run(kiosk.page, await script('held', 'tick'));
      assert.deepEqual(await messages(kiosk.page), [{ kind: 'held', ids: [], reason: 'tick' }]);
    } finally {
      await kiosk.close();
    }
  });

  it('reports what it found before storage failed, and nothing when it cannot be read', async () => {
    const kiosk = await openPortalPage();
    try {
      // Storage that fails on the third key.
      await kiosk.page.evaluate(() => {
        const keys = ['cbt-held-1', 'note', 'boom', 'cbt-held-2'];
        Object.defineProperty(window, 'localStorage', {
          configurable: true,
          get: () => ({
            length: keys.length,
            key: (i) => {
              if (keys[i] === 'boom') throw new DOMException('denied', 'SecurityError');
              return keys[i];
            },
          }),
        });
      });
      await run(kiosk.page, await script('held', 'exit'));
      // Storage that may not be used at all.
      await kiosk.page.evaluate(() => {
        Object.defineProperty(window, 'localStorage', {
          configurable: true,
          get: () => { throw new DOMException('denied', 'SecurityError'); },
        });
      });
      await run(kiosk.page, await script('held', 'load'));
      assert.deepEqual(await messages(kiosk.page), [
        { kind: 'held', ids: ['1'], reason: 'exit' },
        { kind: 'held', ids: [], reason: 'load' },
      ]);
    } finally {
      await kiosk.close();
    }
  });

  it('leaves nothing behind in the page', async () => {
    const kiosk = await openPortalPage();
    try {
      const names = () => kiosk.page.evaluate(() => Object.getOwnPropertyNames(window).sort());
      const before = await names();
      await run(kiosk.page, await script('held', 'load'));
      await run(kiosk.page, await script('update'));
      await settle(kiosk.page, 200);
      assert.deepEqual(await names(), before);
    } finally {
      await kiosk.close();
    }
  });
});

describe('update check', () => {
  async function check(record, url) {
    portal.record = record;
    const kiosk = await openPortalPage(url);
    try {
      await run(kiosk.page, await script('update'));
      await settle(kiosk.page, 300);
      return { sent: await messages(kiosk.page), errors: kiosk.errors };
    } finally {
      await kiosk.close();
    }
  }

  it("hands the record's data member to the host unchanged", async () => {
    const data = { version: 'v2.0', min_supported_version: '1.0.1', notes: ['a', { b: 1 }] };
    const { sent, errors } = await check({ status: 200, body: JSON.stringify({ data, x: 1 }) });
    assert.deepEqual(sent, [{ kind: 'latest', data }]);
    assert.deepEqual(errors, []);
  });

  it('asks the portal the page came from, past every cache', async () => {
    portal.record = { status: 200, body: JSON.stringify({ data: { version: '2.0' } }) };
    portal.requests.length = 0;
    // A context of its own: routing requests, as the kiosk harness does, turns the cache off.
    const context = await browser.newContext();
    try {
      await context.addInitScript(() => {
        const sent = [];
        window.ipc = { postMessage: (text) => sent.push(text) };
        window.sentCount = () => sent.length;
      });
      const page = await context.newPage();
      await page.goto(`${portal.url}/student`);
      const text = await script('update');
      await run(page, text);
      await until(page, () => window.sentCount() === 1);
      await run(page, text);
      await until(page, () => window.sentCount() === 2);
      // The answer allows caching for an hour, yet each check reached the portal.
      assert.equal(portal.recordRequests().length, 2);
    } finally {
      await context.close();
    }
  });

  it('posts nothing for an error status, a body that is not JSON, or no usable data', async () => {
    const records = [
      { status: 404, body: JSON.stringify({ data: { version: '2.0' } }) },
      { status: 500, body: '' },
      { status: 200, body: 'not json' },
      { status: 200, body: 'null' },
      { status: 200, body: '"text"' },
      { status: 200, body: JSON.stringify({ version: '2.0' }) },
      { status: 200, body: JSON.stringify({ data: '' }) },
      { status: 200, body: JSON.stringify({ data: 0 }) },
      { status: 200, body: JSON.stringify({ data: null }) },
    ];
    for (const record of records) {
      const { sent, errors } = await check(record);
      assert.deepEqual(sent, [], JSON.stringify(record));
      assert.deepEqual(errors, [], JSON.stringify(record));
    }
  });

  it('swallows a portal that cannot be reached', async () => {
    const address = await closedPortAddress();
    const kiosk = await openKiosk(browser);
    const errors = [];
    kiosk.page.on('pageerror', (error) => errors.push(String(error)));
    try {
      // A page of the portal whose server has gone away since it loaded.
      await kiosk.context.route(`${address}/student`, (route) => route.fulfill({
        status: 200, contentType: 'text/html', body: '<h1>Portal</h1>',
      }));
      await kiosk.page.goto(`${address}/student`);
      await run(kiosk.page, await script('update'));
      await settle(kiosk.page, 300);
      assert.deepEqual(await messages(kiosk.page), []);
      assert.deepEqual(errors, []);
    } finally {
      await kiosk.close();
    }
  });

  it('runs without fetch and posts nothing', async () => {
    const kiosk = await openPortalPage();
    try {
      await kiosk.page.evaluate(() => { delete window.fetch; });
      await run(kiosk.page, await script('update'));
      await settle(kiosk.page);
      assert.deepEqual(await messages(kiosk.page), []);
      assert.deepEqual(kiosk.errors, []);
    } finally {
      await kiosk.close();
    }
  });
});

describe('script texts', () => {
  it('differ only in the reason', async () => {
    const load = await script('held', 'load');
    assert.equal((await script('held', 'exit')).replace('"exit"', '"load"'), load);
    assert.match(load, /^\(function \(\) \{/);
    await assert.rejects(script('held', 'LOAD'));
  });
});

