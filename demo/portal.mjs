// A small stand-in for a school's exam portal, for demonstrations and end-to-end tests.
// No dependencies beyond node itself.
//
//   node demo/portal.mjs [--port N] [--host 127.0.0.1] [--portal-key-file PATH]
//
// It prints "portal listening on http://HOST:PORT" once it is ready.
//
// With the school's portal key (the file's text, trimmed; the same key the kiosk was set up
// with, `--configure ... --portal-key-file PATH`), a paper opens only for a request that
// carries the kiosk's request hash (portal-check/); any other browser is told to open it in
// the school's exam kiosk.
//
// Pages: a start page with two tests; test pages that send answers to the portal, or, while
// the portal cannot be reached, keep them in localStorage under "cbt-held-<id>" and send them
// once it is back; the version record at /api/backend/public/downloads/offline-cbt/latest;
// /favicon.ico (the kiosk's reachability probe).
//
// "Offline": /__demo/offline makes every other request fail as a broken connection, as if the
// internet were down; /__demo/online ends that. The test pages carry buttons for both.
import fs from 'node:fs';
import http from 'node:http';
import { pathToFileURL } from 'node:url';
import { verifyRequest } from '../portal-check/index.mjs';

const TESTS = {
  101: { title: 'Mathematics — Paper 1', questions: ['What is 7 × 8?', 'What is 144 ÷ 12?', 'Write 0.25 as a fraction.'] },
  202: { title: 'English — Reading', questions: ['Name the narrator of the passage.', 'Give one word that means "quickly".'] },
};

// A 16×16 icon: a dark blue square (ICO file holding one 32-bit bitmap).
function favicon() {
  const size = 16;
  const header = Buffer.alloc(6 + 16);
  header.writeUInt16LE(0, 0); header.writeUInt16LE(1, 2); header.writeUInt16LE(1, 4);
  const bmpHeader = Buffer.alloc(40);
  bmpHeader.writeUInt32LE(40, 0); bmpHeader.writeInt32LE(size, 4); bmpHeader.writeInt32LE(size * 2, 8);
  bmpHeader.writeUInt16LE(1, 12); bmpHeader.writeUInt16LE(32, 14);
  const pixels = Buffer.alloc(size * size * 4);
  for (let i = 0; i < size * size; i++) pixels.writeUInt32LE(0xff472400, i * 4);
  const mask = Buffer.alloc(size * 4);
  const image = Buffer.concat([bmpHeader, pixels, mask]);
  header.writeUInt8(size, 6); header.writeUInt8(size, 7);
  header.writeUInt16LE(1, 10); header.writeUInt16LE(32, 12);
  header.writeUInt32LE(image.length, 14); header.writeUInt32LE(22, 18);
  return Buffer.concat([header, image]);
}

const STYLE = `
  body { margin: 0; font-family: system-ui, sans-serif; background: #eef2f7; color: #1b1c1c; }
  header { background: #2d5c8a; color: #fff; padding: 18px 28px; font-size: 20px; font-weight: 600; }
  main { max-width: 760px; margin: 28px auto; background: #fff; border-radius: 12px; padding: 24px 32px;
         box-shadow: 0 6px 20px rgba(0,0,0,.06); }
  a.test { display: block; padding: 14px 16px; margin: 10px 0; border: 1px solid #d5dde8; border-radius: 8px;
           color: #2d5c8a; text-decoration: none; font-weight: 600; }
  label { display: block; margin: 16px 0 6px; font-weight: 600; }
  input[type=text] { width: 100%; box-sizing: border-box; padding: 8px; font-size: 15px; }
  button { padding: 9px 18px; margin: 18px 8px 0 0; font-size: 15px; border-radius: 6px; border: 1px solid #2d5c8a;
           background: #2d5c8a; color: #fff; cursor: pointer; }
  button.plain { background: #fff; color: #2d5c8a; }
  #status { margin-top: 16px; padding: 10px 12px; border-radius: 6px; background: #f4f1f0; }
  #status.held { background: #fff4df; border: 1px solid #feae2c; }
  footer { max-width: 760px; margin: 0 auto; color: #5c5f66; font-size: 13px; }
`;

function page(title, body, extraHead = '') {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title}</title>
<link rel="icon" href="/favicon.ico"><style>${STYLE}</style>${extraHead}</head>
<body><header>Demo School · Exam portal</header><main>${body}</main>
<footer>Demo portal for Quorvane Exam. <button class="plain" id="goOffline">Go offline</button>
<button class="plain" id="goOnline">Back online</button></footer>
<script>
  document.getElementById('goOffline').onclick = () => fetch('/__demo/offline', { cache: 'no-store' });
  document.getElementById('goOnline').onclick = () => fetch('/__demo/online', { cache: 'no-store' });
</script></body></html>`;
}

function startPage() {
  const links = Object.entries(TESTS)
    .map(([id, t]) => `<a class="test" id="test-${id}" href="/student/tests/${id}">${t.title}</a>`)
    .join('');
  return page('Demo School', `<h2>Your tests</h2>${links}`);
}

// Answers are posted to /api/answers/<id>. When that fails the answers stay in localStorage
// under "cbt-held-<id>" and are sent again every few seconds until the portal takes them.
function testPage(id, test) {
  const fields = test.questions
    .map((q, i) => `<label for="q${i}">${i + 1}. ${q}</label><input type="text" id="q${i}" name="q${i}">`)
    .join('');
  return page(test.title, `<h2>${test.title}</h2><form id="paper">${fields}
<button type="submit" id="submit">Submit answers</button></form><div id="status">Not submitted yet.</div>
<script>
(() => {
  const id = ${JSON.stringify(String(id))};
  const key = 'cbt-held-' + id;
  const status = document.getElementById('status');
  const show = (text, held) => { status.textContent = text; status.className = held ? 'held' : ''; };
  async function send(answers) {
    try {
      const r = await fetch('/api/answers/' + id, { method: 'POST', body: answers, cache: 'no-store' });
      if (!r.ok) throw new Error('status ' + r.status);
      localStorage.removeItem(key);
      show('Your answers have been sent.', false);
      return true;
    } catch (e) {
      localStorage.setItem(key, answers);
      show('No connection: your answers are kept on this computer and will be sent when the internet is back.', true);
      return false;
    }
  }
  document.getElementById('paper').addEventListener('submit', (event) => {
    event.preventDefault();
    const answers = JSON.stringify(Object.fromEntries(new FormData(event.target)));
    send(answers);
  });
  const retry = () => { const held = localStorage.getItem(key); if (held !== null) send(held); };
  if (localStorage.getItem(key) !== null) show('Answers held on this computer, waiting to be sent.', true);
  setInterval(retry, 5000);
})();
</script>`);
}

/**
 * Creates the portal server. `options.routes` may add handlers: (req, res, url, portal) => bool.
 * `options.portalKey`: the school's portal key; papers then open only in the kiosk.
 * Returns { server, state, listen(port, host) -> Promise<url>, close() }.
 */
export function createPortal(options = {}) {
  const state = {
    offline: false,
    version: options.version ?? { version: '1.1.0', min_supported_version: '1.0.0' },
    received: [],   // answers that reached the portal: { id, body }
    requests: [],   // paths requested, for tests
  };
  const icon = favicon();
  const extraRoutes = options.routes ?? [];
  const sockets = new Set();

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://portal');
    state.requests.push(url.pathname + url.search);
    if (url.pathname === '/__demo/offline' || url.pathname === '/__demo/online') {
      state.offline = url.pathname === '/__demo/offline';
      res.writeHead(200, { 'content-type': 'text/plain', 'cache-control': 'no-store' });
      res.end(state.offline ? 'offline' : 'online');
      return;
    }
    if (state.offline) {
      req.socket.destroy();
      return;
    }
    for (const route of extraRoutes) {
      if (route(req, res, url, portal)) return;
    }
    const html = (status, body) => {
      res.writeHead(status, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(body);
    };
    if (url.pathname === '/favicon.ico') {
      res.writeHead(200, { 'content-type': 'image/x-icon', 'cache-control': 'no-store' });
      res.end(icon);
      return;
    }
    if (url.pathname === '/' && req.method === 'GET') return html(200, startPage());
    const test = url.pathname.match(/^\/student\/tests\/(\d{1,20})$/);
    if (test && req.method === 'GET') {
      // The address as the browser sent it; the portal is served over http here.
      const address = `http://${req.headers.host}${req.url}`;
      if (options.portalKey && !verifyRequest(options.portalKey, address, req.headers['x-quorvane-request-hash'])) {
        return html(403, page('Exam kiosk only',
          '<h2 id="kiosk-only">Open this paper in the school\'s exam kiosk</h2>'));
      }
      const found = TESTS[test[1]] ?? { title: 'Test ' + test[1], questions: ['Your answer:'] };
      return html(200, testPage(test[1], found));
    }
    const answer = url.pathname.match(/^\/api\/answers\/(\d{1,20})$/);
    if (answer && req.method === 'POST') {
      let body = '';
      req.setEncoding('utf8');
      req.on('data', (chunk) => { if (body.length < 65536) body += chunk; });
      req.on('end', () => {
        state.received.push({ id: answer[1], body });
        res.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' });
        res.end('{"ok":true}');
      });
      return;
    }
    if (url.pathname === '/api/backend/public/downloads/offline-cbt/latest') {
      if (state.version === null) return html(404, 'not found');
      res.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' });
      res.end(JSON.stringify({ data: state.version }));
      return;
    }
    html(404, page('Not found', '<h2>Page not found</h2>'));
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });

  const portal = {
    server,
    state,
    listen(port = 0, host = '127.0.0.1') {
      return new Promise((resolve) => {
        server.listen(port, host, () => resolve(`http://${host}:${server.address().port}`));
      });
    },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
  return portal;
}

// Run directly: serve until stopped.
if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const args = process.argv.slice(2);
  const value = (flag, fallback) => {
    const i = args.indexOf(flag);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
  };
  const keyFile = value('--portal-key-file', '');
  const portalKey = keyFile ? fs.readFileSync(keyFile, 'utf8').trim() : undefined;
  const portal = createPortal({ portalKey });
  const address = await portal.listen(Number(value('--port', '0')), value('--host', '127.0.0.1'));
  console.log(`portal listening on ${address}`);
  const stop = () => portal.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}
