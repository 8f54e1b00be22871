// The keyboard and assistive technologies on the real kiosk: Tab leads from the portal's page
// to the bar's controls and back again, as between any two parts of a window, with real keys;
// the accessibility bus (AT-SPI, what a screen reader reads) shows the bar's controls with
// their names and roles, and the portal page's; the screen reader the invigilator grants runs
// while the grant holds, with the kiosk's settings, and ends when it is taken back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../../scripts/lib/webdriver.mjs';
import { PIN, clickToEnd, exitByClicks, exitCode, measureBarPoints, sleep, unlock, withKiosk } from './lib/flows.mjs';
import { BAR_HEIGHT, click, key, newWindows, type, visibleWindows } from './lib/real_input.mjs';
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

// A session bus of the test's own, on which the accessibility bus starts when asked (as in a
// desktop session, by D-Bus activation); ended by its pid.
async function startSessionBus() {
  const folder = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'qv-bus-'));
  const address = `unix:path=${folder}/bus`;
  const child = spawn('dbus-daemon', ['--session', '--nofork', `--address=${address}`], { stdio: 'ignore' });
  await waitFor(() => fs.existsSync(`${folder}/bus`), { what: 'the session bus' });
  return {
    address,
    stop() { child.kill(); fs.rmSync(folder, { recursive: true, force: true }); },
  };
}

const controlsTool = fileURLToPath(new URL('./tools/accessible_controls.py', import.meta.url));

test('the accessibility bus shows the bar\'s controls and the portal page\'s with their names and roles', async () => {
  const bus = await startSessionBus();
  const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
  const address = (portal) => `${portal.url}/student/tests/keys`;
  try {
    await withKiosk(other.origin, { automation: false, env, state: (portal) => ({ held: [], last_url: address(portal) }) }, async ({ portal }) => {
      await waitFor(() => portal.state.seen.some((line) => line.startsWith('GET /student/tests/keys')), { what: 'the question' });
      const controls = () => JSON.parse(execFileSync('/usr/bin/python3', [controlsTool, 'QuorvaneExam'],
        { env: { ...process.env, ...env }, encoding: 'utf8', timeout: 30000 }));
      const has = (list, role, name) => list.some(([r, n]) => r === role && n === name);
      let seen = [];
      await waitFor(() => {
        seen = controls();
        return has(seen, 'push button', 'Invigilator') && has(seen, 'entry', 'Your answer');
      }, { what: 'the controls on the accessibility bus', timeout: 30000 })
        .catch((error) => { throw new Error(`${error.message}: ${JSON.stringify(seen)}`); });
      for (const name of ['Home', 'Invigilator', 'Volume down', 'Volume up']) {
        assert.ok(has(seen, 'push button', name), `the bar's ${name}: ${JSON.stringify(seen)}`);
      }
      // Mute is a toggle that names the level it mutes.
      assert.ok(has(seen, 'toggle button', 'Mute, volume 100 %'), `the bar's Mute: ${JSON.stringify(seen)}`);
      assert.ok(has(seen, 'push button', 'Next question'), JSON.stringify(seen));
      // No control is without a name.
      assert.deepEqual(seen.filter(([, name]) => !name), []);
    });
  } finally {
    bus.stop();
  }
});

// A stand-in for Orca: writes what it was started with into `log`, and its pid.
function standIn(folder) {
  const program = path.join(folder, 'screen-reader');
  const log = path.join(folder, 'screen-reader.log');
  fs.writeFileSync(program, `#!/bin/sh
echo "$$" >"${log}.pid"
echo "started $*" >>"${log}"
exec sleep 600
`, { mode: 0o755 });
  const alive = () => {
    try { process.kill(Number(fs.readFileSync(`${log}.pid`, 'utf8')), 0); return true; } catch { return false; }
  };
  return { program, alive, lines: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n') : []) };
}

test('the screen reader runs while it is granted, with the settings that keep its own windows shut', async () => {
  const folder = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'qv-reader-'));
  const reader = standIn(folder);
  try {
    // Granted before a restart: the kiosk starts it as it starts.
    const state = { held: [], access: ['screen_reader'] };
    await withKiosk(other.origin, { state, env: { QV_SCREEN_READER: reader.program } }, async ({ kiosk, folders }) => {
      await waitFor(() => reader.lines().length > 0, { what: 'the screen reader' });
      const [started] = reader.lines();
      const settings = path.join(folders.userDir, 'screen-reader');
      assert.equal(started, `started --replace --user-prefs ${settings}`);
      const customizations = fs.readFileSync(path.join(settings, 'orca-customizations.py'), 'utf8');
      for (const shut of ['_showPreferencesUI', 'helpForOrca', 'show_uri']) assert.match(customizations, new RegExp(shut));

      // The invigilator takes it back: it ends; granted again, it starts again.
      const bar = await unlock(kiosk);
      await bar.click('#access-open');
      await bar.click('#grant-reader');
      await waitFor(() => !reader.alive(), { what: 'the screen reader ended' });
      // Granted again at the bar: it starts when the bar is done (Cancel), not while the
      // invigilator is at the bar.
      await bar.click('#grant-reader');
      assert.deepEqual(folders.readState().access, ['screen_reader']);
      await sleep(1000);
      assert.equal(reader.lines().filter((line) => line.startsWith('started')).length, 1, 'not while the bar is in use');
      await bar.click('#access-done');
      await bar.click('#menu [data-cancel]');
      await waitFor(() => reader.lines().filter((line) => line.startsWith('started')).length === 2, { what: 'the screen reader again' });

      // The bar in use again: it ends at once. Exit app ends the kiosk.
      const again = await unlock(kiosk);
      await waitFor(() => !reader.alive(), { what: 'the screen reader ended while the bar is in use' });
      await clickToEnd(again, '#exit');
      assert.equal(await exitCode(kiosk), 0);
      await waitFor(() => !reader.alive(), { what: 'the screen reader ended with the kiosk' });
    });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

// Orca itself, speaking through the kiosk's speech service into a file: speech-dispatcher,
// configured in the kiosk's HOME, with a module that appends each utterance to `said`.
function recordSpeech(folders, said) {
  const config = path.join(folders.home, '.config', 'speech-dispatcher');
  fs.mkdirSync(path.join(config, 'modules'), { recursive: true });
  fs.writeFileSync(path.join(config, 'speechd.conf'), `AddModule "record" "sd_generic" "record.conf"
DefaultModule record
LanguageDefaultModule "en" "record"
AudioOutputMethod "libao"
`);
  fs.writeFileSync(path.join(config, 'modules', 'record.conf'), `GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> ${said}"
AddVoice "en" "MALE1" "x"
`);
  // No sound card here: the module's audio goes nowhere.
  fs.writeFileSync(path.join(folders.home, '.libao'), 'default_driver=null\n');
  folders.env.XDG_CONFIG_HOME = path.join(folders.home, '.config');
  delete folders.env.XDG_CACHE_HOME;
  delete folders.env.SPEECHD_ADDRESS;
}

const lines = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : []);

// The processes whose command line names `text` (the kiosk's folders: Orca's settings, the
// speech service's socket, its module's configuration).
function processesNaming(text) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ');
      if (cmdline.includes(text)) found.push(`${pid} ${cmdline}`);
    } catch { /* ended meanwhile */ }
  }
  return found;
}

// Orca's modes that take every key, entered by the candidate before the invigilator comes:
// learn mode (Orca+H), which speaks each key. Its windows that would take the keys (the find
// window, the lists of the page's headings and of its own commands) never open.
const modes = [
  // In learn mode Orca takes a key and speaks it: a digit typed then is heard.
  { name: 'learn mode (Orca+H)', keys: ['Insert+h'], says: /learn mode/i, heard: '7' },
];

let barAt;
for (const mode of modes) {
  test(`the PIN is never spoken by the screen reader nor taken by it: ${mode.name}`, async () => {
    barAt ??= await measureBarPoints(other.origin);
    const bus = await startSessionBus();
    const address = (portal) => `${portal.url}/student/tests/keys`;
    let said;
    try {
      await withKiosk(other.origin, {
        automation: false,
        env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
        state: (portal) => ({ held: [], access: ['screen_reader'], last_url: address(portal) }),
        prepare: (folders) => { said = path.join(folders.root, 'said.txt'); recordSpeech(folders, said); },
      }, async ({ kiosk, portal, folders }) => {
        await waitFor(() => portal.state.seen.some((line) => line.startsWith('GET /student/tests/keys')), { what: 'the question' });
        await waitFor(() => lines(said).some((line) => /screen reader on/i.test(line)), { what: 'Orca speaking', timeout: 60000 })
          .catch((error) => { throw new Error(`${error.message}; it said ${JSON.stringify(lines(said))}`); });
        // The candidate in the answer field, then in the mode.
        await click([250, BAR_HEIGHT + 115]);
        await waitTold(portal, 'focus answer', 0);
        await sleep(1500);
        const before = lines(said).length;
        for (const chord of mode.keys) key(chord);
        await waitFor(() => lines(said).slice(before).some((line) => mode.says.test(line)), { what: `Orca in ${mode.name}`, timeout: 20000 })
          .catch((error) => { throw new Error(`${error.message}; it said ${JSON.stringify(lines(said).slice(before))}`); });
        await sleep(1000);
        if (mode.heard) {
          const from = lines(said).length;
          key(mode.heard);
          await waitFor(() => lines(said).slice(from).some((line) => line.includes(mode.heard)), { what: `Orca speaking ${mode.heard}` })
            .catch((error) => { throw new Error(`${error.message}; it said ${JSON.stringify(lines(said).slice(from))}`); });
          assert.ok(!told(portal).some((what) => what.includes(mode.heard)), 'the key did not reach the page');
        }

        // The invigilator: Invigilator, the PIN and Enter, Exit app, as real input.
        const mark = lines(said).length;
        assert.equal(await exitByClicks(kiosk, barAt), 0, 'the invigilator\'s clicks and PIN end the kiosk');
        const afterwards = lines(said).slice(mark);
        assert.deepEqual(afterwards.filter((line) => /[0-9]|two|four|six|eight|return|enter/i.test(line)), [],
          `nothing typed at the bar was spoken: ${JSON.stringify(afterwards)}`);
        assert.ok(!lines(said).join(' ').replace(/\s+/g, '').includes(PIN), 'the PIN was never spoken');
        assert.deepEqual(portal.state.seen.filter((line) => line.includes(PIN) || /value .*[2468]/.test(line)), [],
          'nothing typed at the bar reached the page');
        await waitFor(() => processesNaming(folders.root).length === 0, { what: 'the screen reader and its speech ended with the kiosk' })
          .catch((error) => { throw new Error(`${error.message}: ${processesNaming(folders.root).join('; ')}`); });
      });
    } finally {
      bus.stop();
    }
  });
}

// However the kiosk ends, the screen reader and its speech service end with it.
for (const signal of ['SIGTERM', 'SIGKILL']) {
  test(`the screen reader and its speech service end with the kiosk at ${signal}`, async () => {
    const bus = await startSessionBus();
    let said;
    try {
      await withKiosk(other.origin, {
        automation: false,
        env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
        state: { held: [], access: ['screen_reader'] },
        prepare: (folders) => { said = path.join(folders.root, 'said.txt'); recordSpeech(folders, said); },
      }, async ({ kiosk, folders }) => {
        await waitFor(() => lines(said).some((line) => /screen reader on/i.test(line)), { what: 'Orca speaking', timeout: 60000 });
        const running = processesNaming(folders.root);
        assert.ok(running.some((line) => /orca/.test(line)), running.join('; '));
        assert.ok(running.some((line) => /speech-dispatcher/.test(line)), running.join('; '));
        // The kiosk's own process alone, not its process group.
        kiosk.child.kill(signal);
        await kiosk.exited;
        await waitFor(() => processesNaming(folders.root).length === 0, { what: 'nothing of the kiosk left' })
          .catch((error) => { throw new Error(`${error.message}: ${processesNaming(folders.root).join('; ')}`); });
      });
    } finally {
      bus.stop();
    }
  });
}

test("Orca's windows that would take the keys never open: its find window, its lists", async () => {
  const bus = await startSessionBus();
  const address = (portal) => `${portal.url}/student/tests/keys`;
  let said;
  try {
    await withKiosk(other.origin, {
      automation: false,
      env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
      state: (portal) => ({ held: [], access: ['screen_reader'], last_url: address(portal) }),
      prepare: (folders) => { said = path.join(folders.root, 'said.txt'); recordSpeech(folders, said); },
    }, async ({ portal }) => {
      await waitFor(() => portal.state.seen.some((line) => line.startsWith('GET /student/tests/keys')), { what: 'the question' });
      await waitFor(() => lines(said).some((line) => /screen reader on/i.test(line)), { what: 'Orca speaking', timeout: 60000 });
      await click([250, BAR_HEIGHT + 115]);
      await waitTold(portal, 'focus answer', 0);
      await sleep(1500);
      const before = visibleWindows();
      // The find window, the lists of headings and of form fields, the list of Orca's commands
      // (learn mode, then F2).
      for (const chords of [['KP_Delete'], ['Escape', 'alt+shift+h'], ['alt+shift+f'], ['Insert+h', 'F2']]) {
        for (const chord of chords) { key(chord); await sleep(300); }
        await sleep(1500);
        assert.deepEqual(newWindows(before), [], `${chords.join(', ')} opened no window`);
      }
      key('Escape');
    });
  } finally {
    bus.stop();
  }
});
