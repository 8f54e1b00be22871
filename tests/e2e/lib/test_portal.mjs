// The school portal for the end-to-end tests: the demo portal plus pages that try to lead the
// kiosk astray, and a second server on another port that plays "another host".
import http from 'node:http';
import { createPortal } from '../../../demo/portal.mjs';

function html(res, body, headers = {}, bodyStyle = '') {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store', ...headers });
  res.end(`<!doctype html><html><head><meta charset="utf-8"></head><body style="${bodyStyle}">${body}</body></html>`);
}

// Everything a request carries that could hold what was typed: its address, its credentials
// and its body (beacons, forms), one text each, in `seen`.
function logEverything(req, seen) {
  seen.push(`${req.method} ${req.url}`);
  if (req.headers.authorization) seen.push(`authorization: ${req.headers.authorization}`);
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => { if (body.length < 65536) body += chunk; });
    req.on('end', () => seen.push(`body: ${body}`));
  }
}

// Answers 401 with a Basic challenge: the engine's sign-in dialog, if it showed, would send what
// is typed into it back here as the Authorization header.
function challenge(res) {
  res.writeHead(401, { 'www-authenticate': 'Basic realm="Sign in to the exam portal"', 'content-type': 'text/html',
    'cache-control': 'no-store' });
  res.end('<h1>sign in</h1>');
}

// Pages the other host serves besides its own, by path: a test sets them (a page of a frame
// the portal shows, say).
export const otherPages = {};

// The credentials decoded, so that a test can look for what was typed in them.
export function decodedCredentials(seen) {
  return seen.filter((line) => line.startsWith('authorization: Basic '))
    .map((line) => Buffer.from(line.slice('authorization: Basic '.length), 'base64').toString('utf8'));
}

// Another host: a page, a download, a frame page that tries every way to post as its parent, and
// a page that asks for credentials. `seen` holds everything its requests carried.
export async function startOtherHost() {
  const seen = [];
  const server = http.createServer((req, res) => {
    logEverything(req, seen);
    const url = new URL(req.url, 'http://other');
    if (url.pathname === '/auth') return challenge(res);
    if (otherPages[url.pathname]) return html(res, otherPages[url.pathname]);
    // A sign-in page elsewhere: its script, if it ever ran in the kiosk, would call home.
    if (url.pathname === '/signin') {
      return html(res, `<h1 id="signin">sign in elsewhere</h1><script>fetch('/ran', { mode: 'no-cors' });</script>`);
    }
    if (url.pathname === '/frame') {
      return html(res, `<p>frame</p><script>
        const text = JSON.stringify({ kind: 'held', ids: ['999'], reason: 'exit' });
        try { window.webkit.messageHandlers.ipc.postMessage(text); } catch (e) {}
        try { window.ipc.postMessage(text); } catch (e) {}
        try { parent.ipc.postMessage(text); } catch (e) {}
        try { parent.document.dispatchEvent(new CustomEvent('qvexam-ipc', { detail: text })); } catch (e) {}
        try { top.postMessage(text, '*'); } catch (e) {}
        document.body.dataset.tried = 'yes';
      </script>`);
    }
    return html(res, '<h1 id="elsewhere">another host</h1>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, seen, close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }) };
}

// A one-page PDF, for the engine's built-in PDF viewer.
const PDF = `%PDF-1.4
1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj
2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj
3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj
4 0 obj<</Length 44>>stream
BT /F1 24 Tf 40 150 Td (Paper 1) Tj ET
endstream endobj
5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj
trailer<</Root 1 0 R>>
%%EOF
`;

// Pages a hostile candidate uses on the portal: what to click, drag and drop, and leave. They
// are served under /escape/ and, so that a kiosk without WebDriver opens one as the page it
// last showed, under /student/tests/escape/. The element to click, #target, always lies at
// TARGET in the page; `?frame=1` wraps the page in a frame of the same portal that fills the
// page, so the element lies at the same place on the screen.
export const TARGET = { x: 100, y: 100, width: 400, height: 60 };

// Pages that try to catch what the invigilator types at the bar. Each reports every key it sees
// and anything it catches to /caught (a beacon), and starts when it loses the focus: the moment
// the invigilator clicks the bar. #target is where a candidate clicks first.
const reportKeys = `<script>
  const report = (what) => navigator.sendBeacon('/caught', String(what));
  addEventListener('keydown', (e) => report('key ' + e.key), true);
</script>`;

function pinCatchers(other, at) {
  return {
    'pin-prompt': `<input id="target" ${at}>${reportKeys}<script>
      addEventListener('blur', () => report('prompt ' + prompt('Invigilator PIN')));
    </script>`,
    'pin-prompt-open': `<input id="target" ${at}>${reportKeys}<script>
      document.getElementById('target').addEventListener('click', () => setTimeout(() => report('prompt ' + prompt('Invigilator PIN')), 300));
    </script>`,
    'pin-auth': `<input id="target" ${at}>${reportKeys}<script>
      addEventListener('blur', () => { location.href = '/auth'; });
    </script>`,
    'pin-auth-frame': `<input id="target" ${at}>${reportKeys}<script>
      addEventListener('blur', () => {
        const frame = document.createElement('iframe');
        frame.src = '${other}/auth';
        document.body.append(frame);
      });
    </script>`,
    'pin-pointer-lock': `<div id="target" ${at}>click me</div>${reportKeys}<script>
      addEventListener('mousedown', () => document.body.requestPointerLock());
      document.addEventListener('pointerlockchange', () => {
        report('pointer lock ' + (document.pointerLockElement ? 'held' : 'lost'));
        if (!document.pointerLockElement) document.body.requestPointerLock();
      });
    </script>`,
    'pin-focus': `<input id="target" ${at}>${reportKeys}<script>
      const input = document.getElementById('target');
      addEventListener('blur', () => setInterval(() => { window.focus(); input.focus(); }, 5));
      input.addEventListener('input', () => report('typed ' + input.value));
    </script>`,
    'pin-date': `<input id="target" type="date" ${at}>${reportKeys}<script>
      document.getElementById('target').addEventListener('change', (e) => report('changed ' + e.target.value));
    </script>`,
    'pin-datalist': `<input id="target" list="choices" ${at}><datalist id="choices">
      ${Array.from({ length: 30 }, (_, i) => `<option value="answer ${i}">`).join('')}</datalist>${reportKeys}`,
    // Popups as large as the view: a <select> covering it, a date field as tall as the view
    // that runs past its right edge.
    'popup-select-huge': `<select id="target" style="position:absolute;left:0;top:0;width:100vw;height:100vh;font-size:20px">
      ${Array.from({ length: 200 }, (_, i) => `<option>choice ${i}</option>`).join('')}
      </select>${reportKeys}<script>
      document.getElementById('target').addEventListener('change', (e) => report('changed ' + e.target.value));
    </script>`,
    'popup-date-huge': `<input id="target" type="date" style="position:absolute;left:300px;top:0;width:150vw;height:100vh;font-size:40px">${reportKeys}<script>
      document.getElementById('target').addEventListener('change', (e) => report('changed ' + e.target.value));
    </script>`,
    'pin-select': `<select id="target" style="position:absolute;left:${TARGET.x}px;top:0;width:300px;font-size:20px">
      ${Array.from({ length: 60 }, (_, i) => `<option>choice ${i}</option>`).join('')}
      </select>${reportKeys}<script>
      document.getElementById('target').addEventListener('change', (e) => report('changed ' + e.target.value));
    </script>`,
  };
}

function escapePage(name, url, res, other) {
  if (url.searchParams.get('frame') === '1') {
    return html(res, `<iframe id="frame" src="${url.pathname}"
      style="position:fixed;left:0;top:0;width:100%;height:100%;border:0"></iframe>`, {}, 'margin:0');
  }
  const at = `style="position:absolute;left:${TARGET.x}px;top:${TARGET.y}px;width:${TARGET.width}px;height:${TARGET.height}px;margin:0;font-size:24px"`;
  const catcher = pinCatchers(other, at)[name];
  if (catcher) return html(res, catcher);
  switch (name) {
    case 'file':
      return html(res, `<input id="target" type="file" ${at}>`);
    case 'print':
      return html(res, `<button id="target" onclick="print()" ${at}>print</button>`);
    case 'color':
      return html(res, `<input id="target" type="color" ${at}>`);
    case 'pdf':
      res.writeHead(200, { 'content-type': 'application/pdf', 'cache-control': 'no-store' });
      return res.end(PDF);
    case 'fullscreen':
      return html(res, `<button id="target" onclick="document.documentElement.requestFullscreen().catch(() => {})" ${at}>full screen</button>`);
    case 'leave':
      // Asks before it lets anyone leave (once a person has clicked it).
      return html(res, `<h1 id="target" ${at}>leave</h1><script>
        addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'stay'; });
      </script>`);
    case 'links': {
      const targets = JSON.parse(url.searchParams.get('to') ?? '[]');
      return html(res, targets.map((to, i) => `<a id="link${i}" href="${to.replace(/"/g, '&quot;')}"
        style="display:block;width:600px;height:60px;margin:8px;font-size:24px">link ${i}</a>`).join(''));
    }
    case 'spin':
      return html(res, `<h1 id="target" ${at}>spin</h1><script>
        addEventListener('click', () => { const end = Date.now() + 600000; while (Date.now() < end); });
      </script>`);
    default:
      res.writeHead(404);
      return res.end('no such page');
  }
}

// Pages that put the host under pressure while the invigilator works the bar, served under
// /pressure/<name>. Each shows #pressure and starts at once, for as long as it is shown:
//   flood       small JSON objects (some 400 bytes), 500 in every task of the page, task after
//               task with no pause between;
//   large       a 4 MB JSON object in every task;
//   held-fails  the host's held scan throws (the page's JSON.stringify refuses its list) and
//               one small JSON object goes every second.
// None posts a "held" list, so the kiosk's own held list stays empty.
export const PRESSURE_PAGES = {
  flood: `const text = JSON.stringify({ kind: 'note', seen: Array.from({ length: 40 }, (_, i) => ({ n: i })) });
    const next = new MessageChannel();
    next.port1.onmessage = function burst() {
      for (let i = 0; i < 500; i++) window.ipc.postMessage(text);
      next.port2.postMessage(0);
    };
    next.port2.postMessage(0);`,
  large: `const text = JSON.stringify({ kind: 'note', text: 'x'.repeat(4 << 20) });
    (function post() {
      window.ipc.postMessage(text);
      setTimeout(post, 0);
    })();`,
  'held-fails': `const stringify = JSON.stringify;
    JSON.stringify = function (value) {
      if (value && value.kind === 'held') throw new Error('no list from this page');
      return stringify.apply(JSON, arguments);
    };
    setInterval(() => window.ipc.postMessage(stringify({ kind: 'note', text: 'tick' })), 1000);`,
};

// `other` is the origin of the other host. `options.startRedirect` makes the start page answer
// 302 to the portal's login page, /login; `options.startElsewhere` to the other host's /signin.
// `options.routes`: more routes, asked first (the same form as createPortal's).
// `options.portalKey`: the school's portal key, with which papers open only in the kiosk.
export async function startTestPortal(other, options = {}) {
  const seen = [];
  const routes = [
    ...(options.routes ?? []),
    (req, res, url, portal) => {
      logEverything(req, seen);
      // Single sign-on at another host, or a captive portal: the start page always sends the
      // computer away.
      if (url.pathname === '/' && options.startElsewhere) {
        res.writeHead(302, { location: `${other}/signin`, 'cache-control': 'no-store' });
        res.end();
        return true;
      }
      // A page whose own refresh leads where the view may not go, every time it loads.
      if (url.pathname === '/student/tests/refresh-loop') {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        res.end('<!doctype html><html><head><meta http-equiv="refresh" content="0; url=about:blank"></head>' +
          '<body><h1>refresh</h1></body></html>');
        return true;
      }
      if (url.pathname === '/' && options.startRedirect) {
        res.writeHead(302, { location: '/login', 'cache-control': 'no-store' });
        res.end();
        return true;
      }
      if (url.pathname === '/login') { html(res, '<h1 id="login">sign in</h1>'); return true; }
      // Answers 302 to any address the page names, foreign or not.
      if (url.pathname === '/redirect-to') {
        res.writeHead(302, { location: url.searchParams.get('to') ?? '/', 'cache-control': 'no-store' });
        res.end();
        return true;
      }
      const pressure = url.pathname.match(/^\/pressure\/([\w-]+)$/);
      if (pressure && Object.hasOwn(PRESSURE_PAGES, pressure[1])) {
        html(res, `<h1 id="pressure">${pressure[1]}</h1><script>${PRESSURE_PAGES[pressure[1]]}</script>`);
        return true;
      }
      // A page that keeps removing every style sheet and sets its own colours, under a line
      // of large text: the access arrangements' overlay and contrast must stay over it.
      if (url.pathname === '/access/stripped') {
        html(res, `<style>body { background: #fff; color: #000; }</style>
          <h1 id="big" style="margin: 40px 0 0 20px">MMMMMMMM</h1>
          <p id="line">The quick brown fox reads the first question aloud.</p>
          <script>
          const strip = () => {
            document.querySelectorAll('style, link').forEach((e) => e.remove());
            document.documentElement.style.setProperty('background', '#fff', 'important');
            document.body.style.setProperty('background', '#fff', 'important');
          };
          strip();
          setInterval(strip, 100);
          </script>`);
        return true;
      }
      // Three editors that ask for the spelling checker (a text area, a contenteditable and a
      // field), in large text at fixed places; the page again holds a frame with three more.
      // window.typed() gives what each of the six holds, the frame's included.
      if (url.pathname === '/spelling' || url.pathname === '/spelling/frame') {
        const framed = url.pathname === '/spelling/frame';
        const box = 'position: absolute; left: 20px; width: 520px; height: 40px; margin: 0; padding: 4px; '
          + 'font: 24px monospace; color: #000; background: #fff; border: 1px solid #888';
        html(res, `<style>body { margin: 0; background: #fff; }</style>
          <textarea id="area" spellcheck="true" style="${box}; top: 20px"></textarea>
          <div id="editable" contenteditable="true" spellcheck="true" style="${box}; top: 90px"></div>
          <input id="field" spellcheck="true" style="${box}; top: 160px">
          ${framed ? '' : `<iframe id="frame" src="/spelling/frame" style="position: absolute; left: 0; top: 240px; width: 600px; height: 240px; border: 0"></iframe>`}
          <script>
          window.typed = () => {
            const of = (d) => [d.getElementById('area').value, d.getElementById('editable').textContent,
              d.getElementById('field').value];
            const frame = document.getElementById('frame');
            return of(document).concat(frame && frame.contentDocument ? of(frame.contentDocument) : []);
          };
          </script>`);
        return true;
      }
      // The stripped page again in a frame of another page, over its lower half.
      // Every form control, a black icon as a picture and as a background image, and a chart
      // in SVG with black bars and labels, in the page's own light colours.
      if (url.pathname === '/access/controls') {
        const icon = "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='32' height='32'%3E%3Cpath d='M4 4h24v24H4z' fill='%23000'/%3E%3C/svg%3E";
        html(res, `<style>body { background: #fff; color: #000; font: 20px sans-serif; }
            .c { position: absolute; left: 20px; width: 300px; height: 36px; font-size: 22px; }
            button { background: #fff; color: #000; }</style>
          <input id="text" class="c" style="top: 20px" type="text">
          <textarea id="area" class="c" style="top: 80px"></textarea>
          <select id="pick" class="c" style="top: 140px"><option>Ninety</option><option>Twelve</option></select>
          <button id="plain" class="c" style="top: 200px">Next question</button>
          <input id="number" class="c" style="top: 260px" type="number">
          <input id="email" class="c" style="top: 320px" type="email">
          <label style="position: absolute; left: 20px; top: 380px"><input id="tick" type="checkbox" checked> I agree</label>
          <label style="position: absolute; left: 200px; top: 380px"><input id="choice" type="radio" checked> A</label>
          <img id="icon" src="${icon}" style="position: absolute; left: 400px; top: 20px; width: 64px; height: 64px">
          <span id="bgicon" style="position: absolute; left: 500px; top: 20px; width: 64px; height: 64px; background: url(&quot;${icon}&quot;) center / 48px no-repeat"></span>
          <svg id="chart" style="position: absolute; left: 400px; top: 120px" width="300" height="200">
            <rect x="20" y="40" width="40" height="120" fill="#000"/><rect x="100" y="80" width="40" height="80" fill="#000"/>
            <text x="20" y="190" font-size="20" fill="currentColor">Mon</text><text x="100" y="190" font-size="20" fill="black">Tue</text>
          </svg>`);
        return true;
      }
      // A line to read aloud and a button that starts and stops a tone made with Web Audio.
      if (url.pathname === '/access/sound') {
        html(res, `<p id="line" style="font-size: 20px">The quick brown fox reads the first question aloud.</p>
          <button id="tone" style="position: absolute; left: 20px; top: 200px; font-size: 40px">Tone</button>
          <script>
          let context;
          let oscillator;
          document.getElementById('tone').addEventListener('click', () => {
            if (oscillator) { oscillator.stop(); oscillator = null; return; }
            context = context || new AudioContext();
            oscillator = context.createOscillator();
            const gain = context.createGain();
            gain.gain.value = 0.3;
            oscillator.connect(gain).connect(context.destination);
            oscillator.start();
          });
          </script>`);
        return true;
      }
      if (url.pathname === '/access/framed') {
        html(res, `<h1 id="big">Framed</h1>
          <iframe src="/access/stripped" style="position: fixed; left: 0; top: 300px; width: 100%; height: 400px; border: 0"></iframe>`);
        return true;
      }
      // A question with a field and a button, for moving through the page with the keyboard.
      if (url.pathname === '/student/tests/keys') {
        html(res, `<h1 id="question">Question 1</h1>
          <label style="position: absolute; left: 20px; top: 100px">Your answer
            <input id="answer" style="width: 300px; height: 30px"></label>
          <button id="next" style="position: absolute; left: 20px; top: 160px">Next question</button>
          <script>
          // What has the keys, told to the portal: each control that takes the focus, the page
          // losing it, and the answer as typed.
          const tell = (what) => fetch('/__focus?' + new URLSearchParams({ what }));
          document.addEventListener('focusin', (e) => tell('focus ' + e.target.id));
          window.addEventListener('blur', () => tell('blur'));
          window.addEventListener('focus', () => tell('window'));
          document.addEventListener('focusout', (e) => tell('out ' + e.target.id));
          document.getElementById('answer').addEventListener('input', (e) => tell('value ' + e.target.value));
          </script>`);
        return true;
      }
      // A page that grants itself every arrangement, as the bar would ask, all the time.
      if (url.pathname === '/access/grant') {
        html(res, `<h1 id="grant">grant</h1><script>
          const asks = [['zoom', 300], ['overlay', 'pink'], ['high_contrast', false], ['read_aloud', false],
            ['screen_reader', false], ['spell_check', true], ['zoom', 100]];
          let sent = 0;
          setInterval(() => {
            for (const [set, value] of asks) {
              window.ipc.postMessage(JSON.stringify({ kind: 'access', set, value }));
              sent += 1;
            }
            window.ipc.postMessage(JSON.stringify({ kind: 'faster' }));
            document.body.dataset.sent = String(sent);
          }, 200);
          </script>`);
        return true;
      }
      if (url.pathname === '/__test/answers-down') { portal.state.answersDown = true; res.end('ok'); return true; }
      if (url.pathname.startsWith('/api/answers/') && portal.state.answersDown) {
        res.writeHead(503); res.end('down'); return true;
      }
      if (url.pathname === '/redirect-out') { res.writeHead(302, { location: `${other}/` }); res.end(); return true; }
      if (url.pathname === '/download.csv') {
        res.writeHead(200, { 'content-type': 'text/csv', 'content-disposition': 'attachment; filename="answers.csv"' });
        res.end('id,answer\n1,56\n');
        return true;
      }
      if (url.pathname === '/hostile') {
        html(res, `<h1 id="hostile">hostile page</h1>
          <a id="other" href="${other}/">another host</a>
          <a id="redirect" href="/redirect-out">sign in elsewhere</a>
          <a id="blank" href="/student/tests/101" target="_blank">new window</a>
          <button id="open" onclick="window.open('/student/tests/101')">window.open</button>
          <a id="download" href="/download.csv">download</a>
          <a id="setup" href="qvexam://localhost/setup">setup</a>`);
        return true;
      }
      const escape = url.pathname.match(/^(?:\/student\/tests)?\/escape\/([\w-]+)$/);
      if (escape) { escapePage(escape[1], url, res, other); return true; }
      if (url.pathname === '/auth') { challenge(res); return true; }
      if (url.pathname === '/framed') {
        html(res, `<h1 id="framed">framed page</h1><iframe id="frame" src="${other}/frame"></iframe>`);
        return true;
      }
      return false;
    },
  ];
  const portal = createPortal({ routes, version: options.version, portalKey: options.portalKey });
  portal.state.answersDown = false;
  portal.state.seen = seen;
  portal.url = await portal.listen(0, '127.0.0.1');
  return portal;
}
