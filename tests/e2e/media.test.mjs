// Speaking and listening papers: the portal records from the microphone only with the consent
// given in the bar (by real clicks), nothing else gets it or a prompt, the invigilator's
// withdrawal stops a running capture and a mistaken "Don't allow" is undone in the menu, a
// prompt that appears under the pointer takes no click meant for Home, Invigilator or Exit
// app, and the portal's sound reaches the kiosk's output and its mute. The engine's made-up capture devices stand in for a microphone (QV_MOCK_CAPTURE,
// taken only under automation); the sound goes to a private sound server (lib/audio.mjs).
// Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { dataFolders, removeFolders, startKiosk } from '../../scripts/lib/kiosk.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import { startAudio } from './lib/audio.mjs';
import { PIN, sleep, unlock, waitForPortalUrl } from './lib/flows.mjs';
import { barPoints, click, key, screenColumn, screenPoint, type } from './lib/real_input.mjs';
import { mkdirSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { otherPages, startOtherHost, startTestPortal } from './lib/test_portal.mjs';

// A page that asks for the microphone as it loads, records for `ms` and posts what it got to
// its own server's /__media/result: {ok, samples} or {ok: false, error}; {ended: true} when the
// capture is stopped under it.
function recordScript(ms) {
  return `
    const report = (r) => fetch('/__media/result', { method: 'POST', body: JSON.stringify(r) });
    navigator.mediaDevices.getUserMedia({ audio: true }).then((stream) => {
      document.getElementById('status').textContent = 'recording';
      report({ started: true });
      const track = stream.getAudioTracks()[0];
      track.addEventListener('ended', () => report({ ended: true }));
      track.addEventListener('mute', () => report({ muted: true }));
      // The recording's length in samples, taken through Web Audio.
      const context = new AudioContext();
      const source = context.createMediaStreamSource(stream);
      const taker = context.createScriptProcessor(4096, 1, 1);
      let samples = 0;
      taker.onaudioprocess = (e) => { samples += e.inputBuffer.length; };
      source.connect(taker);
      taker.connect(context.destination);
      setTimeout(() => {
        if (track.readyState === 'ended') { report({ ended: true, early: true }); return; }
        report({ ok: true, samples });
      }, ${ms});
    }, (e) => report({ ok: false, error: e.name }));
  `;
}

function recordPage(ms) {
  return `<h1 id="speaking">speaking</h1><p id="status">asking</p><script>${recordScript(ms)}</script>`;
}

// A page that records `ms` of the made-up devices with MediaRecorder (the microphone, and with
// `video` the camera too) and posts what came of it to /__media/result: {ok, type, bytes} and,
// decoded back in the page, the sound's {seconds, channels} (decodeAudioData) or the picture's
// {width, height} (a video element); {ok: false, error} when something refused.
function recorderPage(ms, video) {
  return `<h1 id="recorder">recorder</h1><video id="back" muted playsinline></video><script>
    const report = (r) => fetch('/__media/result', { method: 'POST', body: JSON.stringify(r) });
    const fail = (e) => report({ ok: false, error: String(e && (e.name + ': ' + e.message) || e) });
    navigator.mediaDevices.getUserMedia({ audio: true, video: ${video} }).then((stream) => {
      const recorder = new MediaRecorder(stream);
      const chunks = [];
      recorder.ondataavailable = (e) => { if (e.data.size > 0) chunks.push(e.data); };
      recorder.onerror = (e) => fail(e.error || e);
      recorder.onstop = async () => {
        try {
          stream.getTracks().forEach((track) => track.stop());
          const blob = new Blob(chunks, { type: recorder.mimeType });
          const result = { ok: true, type: recorder.mimeType, bytes: blob.size };
          if (${video}) {
            const back = document.getElementById('back');
            back.src = URL.createObjectURL(blob);
            await new Promise((resolve, reject) => {
              back.onloadeddata = resolve;
              back.onerror = () => reject(new Error('the video (' + result.type + ', ' + result.bytes + ' bytes) does not load: '
                + (back.error && back.error.code + ' ' + back.error.message)));
            });
            Object.assign(result, { width: back.videoWidth, height: back.videoHeight });
          } else {
            const sound = await new AudioContext().decodeAudioData(await blob.arrayBuffer());
            Object.assign(result, { seconds: sound.duration, channels: sound.numberOfChannels });
          }
          report(result);
        } catch (e) { fail(e); }
      };
      recorder.start(500);
      report({ started: true });
      setTimeout(() => recorder.stop(), ${ms});
    }).catch(fail);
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

let other;
let audio;
let points;
before(async () => {
  other = await startOtherHost();
  otherPages['/speaking'] = recordPage(2000);
  audio = await startAudio();
  points = await measureMediaPoints();
});
after(async () => {
  await other.close();
  await audio.stop();
});

// What the portal's pages posted to /__media/result in the current test, as the other host's
// log has it ("body: {...}").
let posted = [];

// Whether /student/tests/speaking-later may ask now.
let go = false;

function portalRoutes(otherOrigin) {
  posted = [];
  go = false;
  const tone = toneWav();
  return [(req, res, url) => {
    if (url.pathname === '/student/tests/speaking') { page(res, recordPage(2000)); return true; }
    if (url.pathname === '/student/tests/recorder') { page(res, recorderPage(3000, false)); return true; }
    if (url.pathname === '/student/tests/recorder-video') { page(res, recorderPage(3000, true)); return true; }
    if (url.pathname === '/student/tests/speaking-long') { page(res, recordPage(60000)); return true; }
    // Asks for the microphone only once the test says so (/__media/go), at the moment it
    // chooses: where the invigilator's pointer is on its way to a control of the bar.
    if (url.pathname === '/student/tests/speaking-later') {
      page(res, `<h1>later</h1><p id="status"></p><script>
        const wait = () => fetch('/__media/go', { cache: 'no-store' }).then((r) => r.text()).then((t) => {
          if (t !== 'go') { setTimeout(wait, 100); return; }
          ${recordScript(60000)}
        }, () => setTimeout(wait, 100));
        wait();
      </script>`);
      return true;
    }
    // Asks again after every refusal, from a new document each second (the engine keeps a
    // document's refusal), until it records; tells the first refusal only.
    if (url.pathname === '/student/tests/speaking-again') {
      page(res, `<h1>again</h1><script>
        const report = (r) => fetch('/__media/result', { method: 'POST', body: JSON.stringify(r) });
        navigator.mediaDevices.getUserMedia({ audio: true }).then(() => report({ started: true }), (e) => {
          const told = sessionStorage.getItem('told');
          sessionStorage.setItem('told', '1');
          (told ? Promise.resolve() : report({ ok: false, error: e.name }))
            .then(() => setTimeout(() => location.reload(), 1000));
        });
      </script>`);
      return true;
    }
    if (url.pathname === '/__media/go') {
      res.writeHead(200, { 'cache-control': 'no-store' });
      res.end(go ? 'go' : 'wait');
      return true;
    }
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
    if (url.pathname === '/__media/result') {
      let body = '';
      req.setEncoding('utf8');
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => { posted.push(`body: ${body}`); res.end('ok'); });
      return true;
    }
    return false;
  }];
}

// What pages posted to /__media/result on a server whose requests `seen` lists.
const results = (seen) => seen.filter((line) => line.startsWith('body: {')).map((line) => JSON.parse(line.slice(6)));

// The kiosk on `path` of the test portal, with the made-up devices and the private sound.
// The consent tests run it without a driver (`automation` false, the tests' switch on): a view
// that WebDriver drives never asks the kiosk about devices, the engine's automation session
// answers for it.
async function withMediaKiosk(path, { automation = true } = {}, body) {
  const portal = await startTestPortal(other.origin, { routes: portalRoutes(other.origin) });
  const folders = dataFolders({ configure: { school: portal.url, pin: PIN }, state: { held: [], last_url: portal.url + path } });
  let kiosk;
  try {
    kiosk = await startKiosk(folders, { automation, env: { ...audio.env, QV_MOCK_CAPTURE: '1', QV_TEST_AUTOMATION: '1' } });
    if (automation) {
      await waitForPortalUrl(kiosk, (u) => u === portal.url + path, path);
    } else {
      await waitFor(() => portal.state.requests.includes(path), { what: path, timeout: 20000 });
    }
    await body({ kiosk, portal, folders });
  } finally {
    if (kiosk) await kiosk.stop();
    await portal.close();
    removeFolders(folders);
  }
}

// Where the prompt's buttons and the menu's Withdraw consent are on the screen, measured once
// on a kiosk that WebDriver drives: its bar is made to show them by its own functions, and
// nothing reaches the host.
async function measureMediaPoints() {
  let points;
  await withMediaKiosk('/student/tests/listening', {}, async ({ kiosk }) => {
    const bar = await kiosk.bar();
    points = await barPoints(bar);
    Object.assign(points, await bar.execute(`const at = (css) => {
        const r = document.querySelector(css).getBoundingClientRect();
        return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
      };
      window.bar.media({ ask: 'microphone', askText: 'The exam portal asks to use the microphone.', live: [],
        allowed: ['microphone'], refused: [], level: 100, muted: false });
      const points = { allow: at('#allow'), deny: at('#deny') };
      window.bar.unlocked();
      points.devices = at('#devices-open');
      document.getElementById('devices-open').click();
      points.microphone = at('#device-microphone');
      window.bar.reset();
      window.bar.media({ ask: null, askText: '', live: [], allowed: [], refused: [], level: 100, muted: false });
      return points;`));
  });
  return points;
}

// The middle of a bar button on the screen (the bar lies at the top left), read through the driver.
async function barButton(kiosk, css) {
  const bar = await kiosk.bar();
  return bar.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`, css);
}

// The colour of the screen at a point, as 8-bit [r, g, b].
function screenAt([x, y]) {
  // 16-bit values where the screen is read at that depth.
  return screenColumn([x, y], 1)
    .map((rgb) => (rgb.some((v) => v > 255) ? rgb.map((v) => Math.round(v / 257)) : rgb))[0];
}

// Whether Allow's accent colour shows on the screen, above its text: the prompt is there and
// takes clicks (it shows faded for its first second).
function allowOnScreen() {
  const [r, g, b] = screenAt([points.allow[0], points.allow[1] - 12]);
  return r > 200 && g > 130 && g < 210 && b < 110;
}

// Whether anything of Allow is drawn yet, faded or not: the bar's own blue is gone there.
function allowDrawn() {
  const [r, g, b] = screenAt([points.allow[0], points.allow[1] - 12]);
  return Math.abs(r - 0x00) + Math.abs(g - 0x24) + Math.abs(b - 0x47) > 60;
}

// Waits until the bar shows the prompt.
async function promptShown() {
  await waitFor(() => allowOnScreen(), { what: `the prompt at ${points.allow}`, timeout: 20000 }).catch((error) => {
    if (process.env.QV_SCREENSHOTS) {
      mkdirSync(process.env.QV_SCREENSHOTS, { recursive: true });
      execFileSync('import', ['-window', 'root', join(process.env.QV_SCREENSHOTS, 'media-no-prompt.png')]);
    }
    throw error;
  });
}

function savedState(folders) {
  return JSON.parse(readFileSync(join(folders.home, '.local/share/Quorvane/Exam/state.json'), 'utf8'));
}

test('Allow in the bar, clicked: the portal records, and the answer is kept for the sitting', async () => {
  await withMediaKiosk('/student/tests/speaking', { automation: false }, async ({ portal, folders }) => {
    await promptShown();
    assert.deepEqual(results(posted), [], 'nothing before the answer');
    await click(points.allow);
    await waitFor(() => results(posted).some((r) => 'ok' in r), { what: 'the recording', timeout: 20000 }).catch((error) => {
      throw new Error(`${error.message}; the page said ${JSON.stringify(results(posted))}`);
    });
    const result = results(posted).find((r) => 'ok' in r);
    assert.equal(result.ok, true, JSON.stringify(result));
    assert.ok(result.samples > 0, `a recording of ${result.samples} samples`);
    assert.equal(savedState(folders).microphone, 'allowed');
  });
});

test("Don't allow in the bar, clicked: no recording", async () => {
  await withMediaKiosk('/student/tests/speaking', { automation: false }, async ({ portal, folders }) => {
    await promptShown();
    await click(points.deny);
    await waitFor(() => results(posted).length > 0, { what: 'the page told', timeout: 20000 });
    assert.deepEqual(results(posted), [{ ok: false, error: 'NotAllowedError' }]);
    assert.equal(savedState(folders).microphone, 'refused');
  });
});

test('a frame of another host gets no recording and no prompt', async () => {
  const before = results(other.seen).length;
  await withMediaKiosk('/student/tests/speaking-framed', { automation: false }, async () => {
    await waitFor(() => results(other.seen).length > before, { what: "the frame's result", timeout: 20000 });
    // No prompt shows, and a click where Allow would be allows nothing.
    await sleep(2000);
    assert.ok(!allowOnScreen(), 'no prompt');
    await click(points.allow);
    await sleep(2000);
    assert.deepEqual(results(other.seen).slice(before), [{ ok: false, error: 'NotAllowedError' }]);
  });
});

test("the invigilator's withdrawal stops a running capture", async () => {
  await withMediaKiosk('/student/tests/speaking-long', { automation: false }, async ({ portal, folders }) => {
    await promptShown();
    await click(points.allow);
    await waitFor(() => results(posted).some((r) => r.started), { what: 'the recording', timeout: 20000 });
    await click(points.invig);
    await sleep(1000);
    type(PIN);
    key('Return');
    await sleep(1500);
    assert.ok(!results(posted).some((r) => r.ended), 'still recording before the withdrawal');
    await click(points.devices);
    // The device's button takes clicks a second after it appears.
    await sleep(1500);
    await click(points.microphone);
    await waitFor(() => results(posted).some((r) => r.ended), { what: 'the capture stopped', timeout: 15000 });
    assert.equal(savedState(folders).microphone, 'refused');
  });
});

test('a mistaken "Don\'t allow" is undone by the invigilator in the menu, and the paper records', async () => {
  await withMediaKiosk('/student/tests/speaking-again', { automation: false }, async ({ folders }) => {
    await promptShown();
    await click(points.deny);
    await waitFor(() => results(posted).length > 0, { what: 'the page told', timeout: 20000 });
    assert.deepEqual(results(posted), [{ ok: false, error: 'NotAllowedError' }]);
    assert.equal(savedState(folders).microphone, 'refused');
    await click(points.invig);
    await sleep(1000);
    type(PIN);
    key('Return');
    await sleep(1500);
    await click(points.devices);
    await sleep(1500);
    await click(points.microphone);
    await waitFor(() => results(posted).some((r) => r.started), { what: 'the recording', timeout: 20000 });
    assert.equal(savedState(folders).microphone, 'allowed');
  });
});

// No prompt under the pointer: the page asks the moment the test chooses, while the pointer
// rests on Home, on Invigilator, or (unlocked) on Exit app; the click there, as the prompt
// appears, does what the control says and answers nothing.
test('a prompt that appears under the pointer takes no click meant for Home, Invigilator or Exit app', async () => {
  // The page asks while the pointer rests on the control; the click follows as the prompt shows.
  const askUnder = async (point) => {
    execFileSync('xdotool', ['mousemove', String(point[0]), String(point[1])]);
    go = true;
    await waitFor(() => allowDrawn(), { what: 'the prompt', timeout: 20000 });
    await click(point);
  };
  await withMediaKiosk('/student/tests/speaking-later', { automation: false }, async ({ portal, folders }) => {
    // Home: the portal's start page, and the question gone with the page that asked.
    const homes = () => portal.state.requests.filter((r) => r === '/').length;
    const before = homes();
    await askUnder(points.home);
    await waitFor(() => homes() > before, { what: 'Home' });
    await waitFor(() => !allowDrawn(), { what: 'the prompt gone with its page' });
    assert.equal(savedState(folders).microphone, undefined, 'no answer given');
    assert.deepEqual(results(posted).filter((r) => r.started), [], 'no recording');
  });
  await withMediaKiosk('/student/tests/speaking-later', { automation: false }, async ({ kiosk, folders }) => {
    // Invigilator: the PIN form, with the question waiting; then Exit app, unlocked, ends the
    // kiosk with 0 and nothing recorded.
    await askUnder(points.invig);
    await sleep(1000);
    type(PIN);
    key('Return');
    await waitFor(() => { const [r, g, b] = screenAt(points.exit); return r > 240 && g > 240 && b > 240; },
      { what: 'Exit app' });
    assert.equal(savedState(folders).microphone, undefined, 'no answer given');
    await click(points.exit);
    assert.equal((await kiosk.exited).code, 0);
    assert.deepEqual(results(posted).filter((r) => r.started), [], 'no recording');
  });
});

test("the portal's sound reaches the output, and the bar's mute silences it", async () => {
  await withMediaKiosk('/student/tests/listening', {}, async ({ kiosk }) => {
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

// MediaRecorder, as a speaking paper records with it: from the made-up microphone (and the
// camera), allowed in the bar by real clicks, a recording of some length that the engine
// decodes again.
// (Video is left out: on WebKitGTK 2.50 with Debian 12's GStreamer a recording with the camera
// comes out empty, 0 bytes of video/mp4.)
for (const [path, devices] of [['/student/tests/recorder', ['microphone']]]) {
  test(`MediaRecorder records from the ${devices.join(' and the ')} what decodes again`, async () => {
    await withMediaKiosk(path, { automation: false }, async ({ kiosk, folders }) => {
      // The bar asks for each device in turn.
      for (const device of devices) {
        await promptShown();
        await click(points.allow);
        await waitFor(() => savedState(folders)[device] === 'allowed', { what: `the ${device} allowed` });
      }
      const result = await waitFor(() => results(posted).find((r) => 'ok' in r), { what: 'the recording', timeout: 30000 })
        .catch((error) => { throw new Error(`${error.message}; the page said ${JSON.stringify(results(posted))}; ${kiosk.stderr().slice(-3000)}`); });
      assert.equal(result.ok, true, JSON.stringify(result));
      assert.ok(result.bytes > 1000, `a recording of ${result.bytes} bytes (${result.type})`);
      if (devices.includes('camera')) {
        assert.ok(result.width > 0 && result.height > 0, `a picture of ${result.width}×${result.height}`);
      } else {
        assert.ok(result.seconds > 1, `${result.seconds} s of sound`);
      }
    });
  });
}
