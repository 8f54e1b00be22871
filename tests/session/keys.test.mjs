// Keys a candidate may try, sent with real input to the session in a nested cage (cage's X11
// backend inside this suite's Xvfb, whose own server keys are off). The portal page writes
// down every key it gets, with its size at that moment: each key must reach the page as a
// plain key (cage acted on none of them) and leave the kiosk running and full screen.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createPortal } from '../../demo/portal.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import { asSessionUser, folderOf, installed, kioskBinary, sessionScript, sessionUid, work } from './lib/session.mjs';

const keys = [];
const portal = createPortal({
  routes: [(req, res, url) => {
    if (url.pathname === '/__key') {
      keys.push(Object.fromEntries(url.searchParams));
      res.writeHead(204); res.end();
      return true;
    }
    if (url.pathname !== '/') return false;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(`<!doctype html><html><body style="margin:0;height:100vh"><script>
      const report = (e) => fetch('/__key?' + new URLSearchParams({ type: e.type, code: e.code || '', key: e.key || '',
        ctrl: e.ctrlKey, alt: e.altKey, meta: e.metaKey, w: innerWidth, h: innerHeight }), { cache: 'no-store' });
      addEventListener('keydown', report, true);
      addEventListener('mousedown', report, true);
    </script></body></html>`);
    return true;
  }],
});
const portalUrl = await portal.listen(0, '127.0.0.1');
after(() => portal.close());

const xdotool = (...args) => execFileSync('xdotool', args, { env: process.env });

test('Ctrl+Alt+F2, Alt+Tab, Alt+F4, Ctrl+Alt+Backspace and Super reach the portal page; the kiosk stays full screen and running', async () => {
  // The X server's own keys (VT switching, Terminate_Server) off, as on a real console
  // nothing but cage would see them.
  execFileSync('setxkbmap', ['-option', 'srvrkeys:none'], { env: process.env });

  const env = { PATH: process.env.PATH };
  if (!installed) {
    env.ProgramData = fs.mkdtempSync(path.join(work, 'ProgramData-'));
    fs.chmodSync(env.ProgramData, 0o755);
  }
  execFileSync(kioskBinary, ['--configure', '--school', portalUrl, '--pin', '2468'], { env });
  const runtimeDir = folderOf(sessionUid, 'runtime');
  const [file, args] = asSessionUser(sessionUid, [sessionScript, kioskBinary]);
  const session = spawn(file, args, {
    env: {
      ...env, PATH: '/usr/bin:/bin', HOME: folderOf(sessionUid, 'home'), XDG_RUNTIME_DIR: runtimeDir,
      DISPLAY: process.env.DISPLAY, WLR_BACKENDS: 'x11', WLR_X11_OUTPUTS: '1', WLR_RENDERER: 'pixman',
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  session.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => session.on('exit', (code, signal) => resolve({ code, signal })));
  try {
    // A click into the portal area gives the portal view the keyboard.
    const clicked = await waitFor(() => {
      xdotool('mousemove', '400', '300', 'click', '1');
      return keys.find((k) => k.type === 'mousedown');
    }, { timeout: 30000, interval: 1000, what: `a click reaching the portal page (session: ${stderr})` });
    const full = { w: clicked.w, h: clicked.h };
    assert.ok(Number(full.w) >= 640 && Number(full.h) >= 400, `the portal view fills the nested output: ${JSON.stringify(full)}`);

    const combos = [
      { keys: 'ctrl+alt+F2', code: 'F2', ctrl: 'true', alt: 'true' },
      { keys: 'alt+Tab', code: 'Tab', alt: 'true' },
      { keys: 'alt+F4', code: 'F4', alt: 'true' },
      { keys: 'alt+Escape', code: 'Escape', alt: 'true' },
      { keys: 'ctrl+alt+BackSpace', code: 'Backspace', ctrl: 'true', alt: 'true' },
      { keys: 'super', code: /^(Meta|OS)Left$/ },
    ];
    for (const combo of combos) {
      // Tab may move the keyboard on to the bar view: each key starts from a click.
      keys.length = 0;
      xdotool('mousemove', '400', '300', 'click', '1');
      await waitFor(() => keys.find((k) => k.type === 'mousedown'), { what: `a click before ${combo.keys}` });
      xdotool('key', combo.keys);
      const seen = await waitFor(() => keys.find((k) => k.type === 'keydown' &&
        (combo.code instanceof RegExp ? combo.code.test(k.code) : k.code === combo.code)),
      { what: `${combo.keys} at the page (seen: ${JSON.stringify(keys)})` });
      for (const modifier of ['ctrl', 'alt']) {
        if (combo[modifier]) assert.equal(seen[modifier], combo[modifier], `${combo.keys}: ${modifier}`);
      }
      assert.deepEqual({ w: seen.w, h: seen.h }, full, `${combo.keys} left the page its size`);
      assert.equal(session.exitCode, null, `${combo.keys} left the session running`);
    }
    // The page still answers afterwards at its full size.
    keys.length = 0;
    xdotool('mousemove', '420', '320', 'click', '1');
    const last = await waitFor(() => keys.find((k) => k.type === 'mousedown'), { what: 'a click after the keys' });
    assert.deepEqual({ w: last.w, h: last.h }, full);
  } finally {
    if (session.exitCode === null) session.kill('SIGTERM');
    const end = await exited;
    assert.deepEqual(end, { code: null, signal: 'SIGTERM' }, stderr);
    fs.rmSync(path.join(env.ProgramData ?? '/var/lib', 'Quorvane/Exam/config.json'), { force: true });
  }
});
