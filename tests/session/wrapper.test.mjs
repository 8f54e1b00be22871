// The session script: it ends with the kiosk's own status although cage always ends with 0,
// never lets cage switch virtual terminals, and stops cage with SIGHUP (cage aborts on SIGTERM).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { folderOf, runSession, sessionScript, sessionUid, work } from './lib/session.mjs';
import { waitFor } from '../../scripts/lib/webdriver.mjs';

test('the session ends with the program\'s own status, through a real headless cage', async () => {
  const cases = [
    { what: 'the invigilator\'s exit', program: ['true'], code: 0 },
    { what: 'a failed start of the kiosk', program: ['sh', '-c', 'exit 1'], code: 1 },
    { what: 'SIGABRT (a crash)', program: ['sh', '-c', 'kill -ABRT $$'], code: 134 },
    { what: 'SIGSEGV', program: ['sh', '-c', 'kill -SEGV $$'], code: 139 },
    { what: 'SIGKILL', program: ['sh', '-c', 'kill -KILL $$'], code: 137 },
    { what: 'a program that is not there', program: ['/nonexistent/QuorvaneExam'], code: 127 },
  ];
  for (const { what, program, code } of cases) {
    const ended = await runSession(program);
    assert.deepEqual({ code: ended.code, signal: ended.signal }, { code, signal: null }, `${what}: ${ended.stderr}`);
  }
});

test('when cage cannot start, the session fails and says so', async () => {
  const runtimeDir = folderOf(sessionUid, 'runtime');
  const cases = [
    { what: 'an unknown backend', env: { WLR_BACKENDS: 'none-such' } },
    { what: 'no runtime folder', env: { XDG_RUNTIME_DIR: '', TMPDIR: runtimeDir } },
  ];
  for (const { what, env } of cases) {
    const ended = await runSession(['true'], { env, runtimeDir });
    assert.notEqual(ended.code, 0, what);
    assert.match(ended.stderr, /cage ended with status \d+ before the kiosk ran/, what);
  }
});

// A stand-in for cage that writes down its arguments and the signals it gets, runs its
// program, and ends like cage does (0), or waits for a signal when told to.
function fakeCage(mode) {
  const folder = fs.mkdtempSync(path.join(work, 'fake-cage-'));
  fs.chmodSync(folder, 0o755);
  const log = path.join(folder, 'log');
  fs.writeFileSync(path.join(folder, 'cage'), `#!/bin/sh
echo "args $*" >>'${log}'
trap 'echo HUP >>"${log}"; exit 129' HUP
trap 'echo TERM >>"${log}"; exit 143' TERM
while [ "$1" != -- ]; do shift; done; shift
${mode === 'wait' ? 'echo ready >>"' + log + '"; while :; do sleep 0.1; done' : '"$@"; exit 0'}
`, { mode: 0o755 });
  return { folder, log: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '') };
}

function startScript(cage, program, extraEnv = {}) {
  const child = spawn(sessionScript, program, {
    env: { PATH: `${cage.folder}:/usr/bin:/bin`, TMPDIR: work, ...extraEnv },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, exited };
}

test('cage runs without VT switching (-s) and with decorations off (-d); automation and input methods never reach the kiosk', async () => {
  const cage = fakeCage('run');
  const seen = path.join(work, `env-${process.pid}`);
  const { exited } = startScript(cage, ['sh', '-c', `env >'${seen}'`],
    { QV_TEST_AUTOMATION: '1', WEBKIT_INSPECTOR_SERVER: '127.0.0.1:9', WEBKIT_INSPECTOR_HTTP_SERVER: '127.0.0.1:9',
      GTK_IM_MODULE: 'ibus', XMODIFIERS: '@im=ibus', QT_IM_MODULE: 'ibus', GTK_IM_MODULE_FILE: '/tmp/x' });
  assert.deepEqual(await exited, { code: 0, signal: null });
  const args = cage.log().match(/^args (.*) -- /m)[1].split(' ');
  assert.deepEqual(args, ['-d']);
  const env = fs.readFileSync(seen, 'utf8');
  assert.doesNotMatch(env, /QV_TEST_AUTOMATION|WEBKIT_INSPECTOR/);
  assert.match(env, /^GDK_BACKEND=wayland$/m);
  assert.match(env, /^GTK_IM_MODULE=gtk-im-context-simple$/m);
  assert.doesNotMatch(env, /XMODIFIERS|QT_IM_MODULE|GTK_IM_MODULE_FILE/);
});

test('a stop signal ends cage with SIGHUP, then the script with the same signal', async () => {
  for (const signal of ['SIGTERM', 'SIGHUP', 'SIGINT']) {
    const cage = fakeCage('wait');
    const { child, exited } = startScript(cage, ['true']);
    await waitFor(() => cage.log().includes('ready'), { what: 'the fake cage' });
    child.kill(signal);
    assert.deepEqual(await exited, { code: null, signal }, signal);
    assert.match(cage.log(), /^HUP$/m, signal);
    assert.doesNotMatch(cage.log(), /^TERM$/m, signal);
  }
});

test("under the service the session starts its user's own sound server, and ends it with the session", async () => {
  for (const underService of [true, false]) {
    const cage = fakeCage('run');
    const log = path.join(cage.folder, 'sound');
    fs.writeFileSync(path.join(cage.folder, 'pulseaudio'), `#!/bin/sh
echo "started $* in $XDG_RUNTIME_DIR" >>'${log}'
trap 'echo TERM >>"${log}"; exit 143' TERM
while :; do sleep 0.1; done
`, { mode: 0o755 });
    const runtime = fs.mkdtempSync(path.join(work, 'runtime-'));
    const { exited } = startScript(cage, ['sleep', '1'], underService ? { RUNTIME_DIRECTORY: runtime } : {});
    assert.deepEqual(await exited, { code: 0, signal: null });
    // The server's end is asked for before the script ends; it may log it just after.
    await new Promise((resolve) => setTimeout(resolve, 500));
    const seen = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
    if (underService) {
      assert.equal(seen, `started --daemonize=no --exit-idle-time=-1 --log-target=stderr in ${runtime}\nTERM\n`);
    } else {
      assert.equal(seen, '', 'no sound server outside the service');
    }
  }
});

test("under the service the session starts a message bus of its own before cage, which the kiosk and the screen reader use, and ends it with the session", async () => {
  for (const underService of [true, false]) {
    const cage = fakeCage('run');
    const seen = path.join(cage.folder, 'bus');
    const runtime = fs.mkdtempSync(path.join(work, 'runtime-'));
    // The program asks the bus for its id, as any client does first.
    const program = ['sh', '-c', `echo "$DBUS_SESSION_BUS_ADDRESS" >'${seen}'; ` +
      `dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId >>'${seen}' 2>&1 || true`];
    const { exited } = startScript(cage, program, underService ? { RUNTIME_DIRECTORY: runtime } : {});
    assert.deepEqual(await exited, { code: 0, signal: null });
    const [address, ...reply] = fs.readFileSync(seen, 'utf8').split('\n');
    if (underService) {
      assert.equal(address, `unix:path=${runtime}/bus`);
      assert.match(reply.join('\n'), /string "[0-9a-f]{32}"/, 'the bus answers');
      // The bus ends with the session: its socket no longer answers.
      await waitFor(() => {
        try {
          execFileSync('dbus-send', [`--bus=${address}`, '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.GetId'], { stdio: 'ignore' });
          return false;
        } catch {
          return true;
        }
      }, { what: 'the bus ended' });
    } else {
      assert.equal(address, '', 'no bus of its own outside the service');
    }
  }
});
