// Speaking and listening papers: the portal records from the microphone only with the consent
// given in the bar (by real clicks), nothing else gets it or a prompt, the invigilator's
// withdrawal stops a running capture, and the portal's sound reaches the kiosk's output and
// its mute. The engine's made-up capture devices stand in for a microphone (QV_MOCK_CAPTURE,
// taken only under automation); the sound goes to a private sound server (lib/audio.mjs).
// Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { dataFolders, removeFolders, startKiosk } from '../../scripts/lib/kiosk.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import { startAudio } from './lib/audio.mjs';
import { PIN, sleep, unlock, waitForPortalUrl } from './lib/flows.mjs';
import { click, screenPoint } from './lib/real_input.mjs';
import { otherPages, startOtherHost, startTestPortal } from './lib/test_portal.mjs';

// A page that asks for the microphone as it loads, records for `ms` and posts what it got to
// its own server's /__media/result: {ok, bytes} or {ok: false, error}; {ended: true} when the
// capture is stopped under it.
function recordPage(ms) {
  return `<h1 id="speaking">speaking</h1><p id="status">asking</p><script>
    const report = (r) => fetch('/__media/result', { method: 'POST', body: JSON.stringify(r) });
    navigator.mediaDevices.getUserMedia({ audio: true }).then((stream) => {
      document.getElementById('status').textContent = 'recording';
      const track = stream.getAudioTracks()[0];
      track.addEventListener('ended', () => report({ ended: true }));
      const parts = [];
      const recorder = new MediaRecorder(stream);
      recorder.ondataavailable = (e) => parts.push(e.data);
      recorder.onstop = () => report({ ok: true, bytes: parts.reduce((n, b) => n + b.size, 0) });
      recorder.start(250);
      setTimeout(() => { if (recorder.state !== 'inactive') recorder.stop(); }, ${ms});
    }, (e) => report({ ok: false, error: e.name }));
  </script>`;
}

// A tone of 440 Hz, 20 s, as a WAV file.
function toneWav() {
  const rate = 16000;
  const samples = rate * 20;
  const data = Buffer.alloc(44 + samples * 2);
  data.write('RIFF', 0); data.writeUInt32LE(36 + samples * 2, 4); data.write('WAVEfmt ', 8);
  data.writeUInt32LE(16, 16); data.writeUInt16LE(1, 20); data.writeUInt16LE(1, 22);
  data.writeUInt32LE(rate, 24); data.writeUInt32LE(rate * 2, 28); data.writeUInt16LE(2, 32);
  data.writeUInt16LE(16, 34); data.write('data', 36); data.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) data.writeInt16LE(Math.round(12000 * Math.sin(2 * Math.PI * 440 * i / rate)), 44 + i * 2);
  return data;
}

const page = (res, body) => {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(`<!doctype html><html><head><meta charset="utf-8"></head><body>${body}</body></html>`);
};

// Seen with WebKitGTK 2.50 under WebDriver: the made-up devices are granted by the engine without
// any permission request reaching the kiosk, even with the engine's "MockCaptureDevicesPrompt"
// feature on, so the kiosk's prompt cannot be driven here yet. These tests run and report, and
// fail no run, until the engine asks for made-up devices as for real ones.
const ENGINE_GRANTS_MOCK_DEVICES = 'the engine grants its made-up devices under automation without asking the kiosk';

let other;
let audio;
before(async () => {
  other = await startOtherHost();
  otherPages['/speaking'] = recordPage(2000);
  audio = await startAudio();
});
after(async () => {
  await other.close();
  await audio.stop();
});

function portalRoutes(otherOrigin) {
  const tone = toneWav();
  return [(req, res, url) => {
    if (url.pathname === '/student/tests/speaking') { page(res, recordPage(2000)); return true; }
    if (url.pathname === '/student/tests/speaking-long') { page(res, recordPage(60000)); return true; }
    if (url.pathname === '/student/tests/speaking-framed') {
      page(res, `<h1 id="framed">framed</h1><iframe src="${otherOrigin}/speaking"></iframe>`);
      return true;
    }
    if (url.pathname === '/student/tests/listening') {
      page(res, `<h1 id="listening">listening</h1><audio id="tone" src="/tone.wav" loop></audio>
        <button id="play" style="font-size: 40px" onclick="document.getElementById('tone').play()">Play</button>`);
      return true;
    }
    if (url.pathname === '/tone.wav') {
      res.writeHead(200, { 'content-type': 'audio/wav', 'content-length': tone.length });
      res.end(tone);
      return true;
    }
    if (url.pathname === '/__media/result') { res.end('ok'); return true; }
    return false;
  }];
}

// What pages posted to /__media/result on a server whose requests `seen` lists.
const results = (seen) => seen.filter((line) => line.startsWith('body: {')).map((line) => JSON.parse(line.slice(6)));

// The kiosk on `path` of the test portal, with the made-up devices and the private sound.
async function withMediaKiosk(path, body) {
  const portal = await startTestPortal(other.origin, { routes: portalRoutes(other.origin) });
  const folders = dataFolders({ configure: { school: portal.url, pin: PIN }, state: { held: [], last_url: portal.url + path } });
  let kiosk;
  try {
    kiosk = await startKiosk(folders, { env: { ...audio.env, QV_MOCK_CAPTURE: '1' } });
    await waitForPortalUrl(kiosk, (u) => u === portal.url + path, path);
    await body({ kiosk, portal, folders });
  } finally {
    if (kiosk) await kiosk.stop();
    await portal.close();
    removeFolders(folders);
  }
}

// The bar's prompt as it shows: its text, or null while none shows.
async function prompt(kiosk) {
  const bar = await kiosk.bar();
  return bar.execute(`return document.getElementById('ask').hidden ? null : document.getElementById('askMsg').textContent;`);
}

// The middle of a bar button on the screen (the bar lies at the top left).
async function barButton(kiosk, css) {
  const bar = await kiosk.bar();
  return bar.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`, css);
}

test('Allow in the bar, clicked: the portal records, and the bar shows the microphone while it does', { todo: ENGINE_GRANTS_MOCK_DEVICES }, async () => {
  await withMediaKiosk('/student/tests/speaking', async ({ kiosk, portal, folders }) => {
    await waitFor(async () => (await prompt(kiosk)) === 'The exam portal asks to use the microphone.', { what: 'the prompt', timeout: 20000 });
    await click(await barButton(kiosk, '#allow'));
    const bar = await kiosk.bar();
    await waitFor(async () => (await bar.execute(`return !document.getElementById('live').hidden && document.getElementById('liveText').textContent;`)) === 'Microphone',
      { what: 'the recording indicator', timeout: 10000 });
    await waitFor(() => results(portal.state.seen).length > 0, { what: 'the recording', timeout: 20000 });
    const [result] = results(portal.state.seen);
    assert.equal(result.ok, true, JSON.stringify(result));
    assert.ok(result.bytes > 0, `a recording of ${result.bytes} bytes`);
    assert.equal(await prompt(kiosk), null);
    const { readFileSync } = await import('node:fs');
    const { join } = await import('node:path');
    const saved = JSON.parse(readFileSync(join(folders.home, '.local/share/Quorvane/Exam/state.json'), 'utf8'));
    assert.equal(saved.microphone, 'allowed');
  });
});

test("Don't allow, clicked: no recording, and the next request asks no more", { todo: ENGINE_GRANTS_MOCK_DEVICES }, async () => {
  await withMediaKiosk('/student/tests/speaking', async ({ kiosk, portal }) => {
    await waitFor(async () => (await prompt(kiosk)) !== null, { what: 'the prompt', timeout: 20000 });
    await click(await barButton(kiosk, '#deny'));
    await waitFor(() => results(portal.state.seen).length > 0, { what: 'the page told', timeout: 20000 });
    assert.deepEqual(results(portal.state.seen), [{ ok: false, error: 'NotAllowedError' }]);
    const s = await kiosk.portal();
    await s.execute('location.reload()');
    await waitFor(() => results(portal.state.seen).length > 1, { what: 'the page told again', timeout: 20000 });
    assert.equal(results(portal.state.seen)[1].ok, false);
    assert.equal(await prompt(kiosk), null);
  });
});

// WebKitGTK does not say which frame asks; a frame of another host that the portal's page does not
// lend the device (allow="microphone") is refused by the engine's permissions policy before
// any request, as in any browser.
test('a frame of another host gets no recording and no prompt', async () => {
  const before = results(other.seen).length;
  await withMediaKiosk('/student/tests/speaking-framed', async ({ kiosk }) => {
    await waitFor(() => results(other.seen).length > before, { what: "the frame's result", timeout: 20000 });
    assert.equal(results(other.seen).at(-1).ok, false, JSON.stringify(results(other.seen).at(-1)));
    assert.equal(await prompt(kiosk), null);
  });
});

test("the invigilator's withdrawal stops a running capture", { todo: ENGINE_GRANTS_MOCK_DEVICES }, async () => {
  await withMediaKiosk('/student/tests/speaking-long', async ({ kiosk, portal }) => {
    await waitFor(async () => (await prompt(kiosk)) !== null, { what: 'the prompt', timeout: 20000 });
    await click(await barButton(kiosk, '#allow'));
    const s = await kiosk.portal();
    await waitFor(async () => (await s.text('#status')) === 'recording', { what: 'the recording', timeout: 10000 });
    const bar = await unlock(kiosk);
    await waitFor(() => bar.displayed('#withdraw'), { what: 'Withdraw consent' });
    await click(await barButton(kiosk, '#withdraw'));
    await waitFor(() => results(portal.state.seen).some((r) => r.ended || r.ok), { what: 'the capture stopped', timeout: 15000 });
    await waitFor(async () => bar.execute(`return document.getElementById('live').hidden;`), { what: 'the indicator gone', timeout: 10000 });
  });
});

test("the portal's sound reaches the output, and the bar's mute silences it", async () => {
  await withMediaKiosk('/student/tests/listening', async ({ kiosk }) => {
    // The candidate presses the paper's Play, as the engine wants a person's press before sound.
    await click(await screenPoint(await kiosk.portal(), '#play'));
    let heard;
    await waitFor(async () => { heard = await audio.record(1); return heard.rms > 0.01; }, { what: 'the tone', timeout: 20000 });
    await click(await barButton(kiosk, '#mute'));
    await sleep(1000);
    const muted = await audio.record(1);
    assert.ok(muted.rms < heard.rms / 10, `muted ${muted.rms} against ${heard.rms}`);
  });
});
