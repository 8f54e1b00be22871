// The school portal for the end-to-end tests: the demo portal plus pages that try to lead the
// kiosk astray, and a second server on another port that plays "another host".
import http from 'node:http';
import { createPortal } from '../../../demo/portal.mjs';

function html(res, body, headers = {}) {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store', ...headers });
  res.end(`<!doctype html><html><head><meta charset="utf-8"></head><body>${body}</body></html>`);
}

// Another host: a page, a download, and a frame page that tries every way to post as its parent.
export async function startOtherHost() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://other');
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
  return { origin, close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }) };
}

// `other` is the origin of the other host.
export async function startTestPortal(other, options = {}) {
  const routes = [
    (req, res, url, portal) => {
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
      if (url.pathname === '/framed') {
        html(res, `<h1 id="framed">framed page</h1><iframe id="frame" src="${other}/frame"></iframe>`);
        return true;
      }
      return false;
    },
  ];
  const portal = createPortal({ routes, version: options.version });
  portal.state.answersDown = false;
  portal.url = await portal.listen(0, '127.0.0.1');
  return portal;
}
