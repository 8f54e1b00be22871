// The Debian package: what it installs, with which modes and owners, its control data and
// conffiles, the unit as systemd reads it, and the system user it makes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  asSessionUser, deb, inRoot, installed, kioskBinary, otherUid, sessionScript, sessionUid, work,
} from './lib/session.mjs';

const unit = '/usr/lib/systemd/system/quorvane-exam.service';
const sh = (file, args, options = {}) => execFileSync(file, args, { encoding: 'utf8', ...options });

// "mode owner/group path" for each entry of the package, as dpkg-deb lists it.
function contents() {
  const entries = new Map();
  for (const line of sh('dpkg-deb', ['-c', deb]).trim().split('\n')) {
    const [mode, owner, , , , ...rest] = line.split(/\s+/);
    entries.set(rest.join(' ').replace(/^\.\//, '/').replace(/\/$/, '') || '/', `${mode} ${owner}`);
  }
  return entries;
}

test('the package installs the program, the session and its settings with the right modes and owners', () => {
  const expected = {
    '/usr/bin/QuorvaneExam': '-rwxr-xr-x root/root',
    // The web process module that signs the portal's requests when the school sets a key.
    '/usr/lib/quorvane-exam/web-extensions/libqv_request_hash.so': '-rw-r--r-- root/root',
    '/usr/libexec/quorvane-exam/quorvane-exam-session': '-rwxr-xr-x root/root',
    '/usr/lib/systemd/system/quorvane-exam.service': '-rw-r--r-- root/root',
    '/usr/lib/sysusers.d/quorvane-exam.conf': '-rw-r--r-- root/root',
    '/usr/share/wayland-sessions/quorvane-exam.desktop': '-rw-r--r-- root/root',
    '/usr/share/man/man1/QuorvaneExam.1.gz': '-rw-r--r-- root/root',
    '/etc/pam.d/quorvane-exam': '-rw-r--r-- root/root',
    '/etc/systemd/logind.conf.d/quorvane-exam.conf': '-rw-r--r-- root/root',
    '/etc/sysctl.d/90-quorvane-exam.conf': '-rw-r--r-- root/root',
    '/var/lib/Quorvane/Exam': 'drwxr-xr-x root/root',
  };
  const entries = contents();
  for (const [file, want] of Object.entries(expected)) assert.equal(entries.get(file), want, file);
  // Nothing else but the folders leading to these files.
  const files = [...entries].filter(([, mode]) => !mode.startsWith('d')).map(([file]) => file);
  assert.deepEqual(files.sort(), Object.keys(expected).filter((f) => !expected[f].startsWith('d')).sort());
  for (const [file, mode] of entries) assert.match(mode, / root\/root$/, file);
});

test('control fields: name, version, architecture, what the session needs, and the library dependencies', () => {
  const field = (name) => sh('dpkg-deb', ['-f', deb, name]).trim();
  assert.equal(field('Package'), 'quorvane-exam');
  assert.equal(field('Version'), '1.0.0');
  assert.equal(field('Architecture'), 'amd64');
  assert.equal(path.basename(deb), 'quorvane-exam_1.0.0_amd64.deb');
  const depends = field('Depends').split(/,\s*/).map((d) => d.split(' ')[0]);
  for (const needed of ['cage', 'xwayland', 'libpam-systemd', 'systemd', 'pulseaudio', 'gstreamer1.0-plugins-bad', 'gstreamer1.0-libav', 'libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libwayland-client0']) {
    assert.ok(depends.includes(needed), `Depends names ${needed}: ${depends.join(', ')}`);
  }
  assert.deepEqual(field('Recommends').split(/,\s*/), ['dbus-daemon', 'at-spi2-core', 'orca', 'hunspell-en-gb | hunspell-dictionary'], 'the screen reader and the spell checker');
  assert.match(field('Maintainer'), /^.+ <[^@\s]+@[^@\s]+>$/);
  assert.match(field('Description'), /^\S.*\n( \S.*\n| \.\n)+/);
});

test('conffiles are exactly the files under /etc, and the maintainer scripts are executable', () => {
  const control = fs.mkdtempSync(path.join(work, 'control-'));
  execFileSync('dpkg-deb', ['-e', deb, control]);
  const conffiles = fs.readFileSync(path.join(control, 'conffiles'), 'utf8').trim().split('\n').sort();
  const underEtc = [...contents()].filter(([f, m]) => f.startsWith('/etc/') && !m.startsWith('d')).map(([f]) => f).sort();
  assert.deepEqual(conffiles, underEtc);
  for (const script of ['postinst', 'prerm', 'postrm']) {
    assert.equal(fs.statSync(path.join(control, script)).mode & 0o777, 0o755, script);
    assert.equal(spawnSync('sh', ['-n', path.join(control, script)]).status, 0, `${script} parses`);
  }
});

test('systemd-analyze verify finds nothing to say about the unit, its program and its man page', () => {
  // It ends with 0 even on warnings: any output fails. Offline it needs the distribution's
  // units beside ours, so a scratch root gets both.
  const verifyRoot = fs.mkdtempSync(path.join(work, 'verify-'));
  fs.cpSync('/usr/lib/systemd/system', path.join(verifyRoot, 'usr/lib/systemd/system'), { recursive: true, verbatimSymlinks: true });
  // The package's files, and the system's program that the unit names.
  const files = [[unit, inRoot(unit)], ['/usr/libexec/quorvane-exam/quorvane-exam-session', sessionScript],
    ['/usr/bin/test', '/usr/bin/test']];
  for (const [file, from] of files) {
    fs.mkdirSync(path.join(verifyRoot, path.dirname(file)), { recursive: true });
    fs.copyFileSync(from, path.join(verifyRoot, file));
    fs.chmodSync(path.join(verifyRoot, file), fs.statSync(from).mode);
  }
  const result = spawnSync('systemd-analyze', ['verify', `--root=${verifyRoot}`, unit], {
    encoding: 'utf8', env: { ...process.env, MANPATH: inRoot('/usr/share/man') },
  });
  assert.equal(result.stdout + result.stderr, '');
  assert.equal(result.status, 0);
});

// The unit's settings as key -> [value...], in the order of the file.
function unitSettings() {
  const settings = new Map();
  for (const line of fs.readFileSync(inRoot(unit), 'utf8').split('\n')) {
    const m = line.match(/^(\w+)=(.*)$/);
    if (m) settings.set(m[1], [...(settings.get(m[1]) ?? []), m[2]]);
  }
  return settings;
}

test('the unit runs the session on tty1 as the system user, stops cage with SIGHUP, restarts only after a failure and hands tty1 back', () => {
  const settings = unitSettings();
  const one = (key) => (settings.get(key) ?? []).join(' ');
  assert.equal(one('User'), 'quorvane-exam');
  assert.equal(one('TTYPath'), '/dev/tty1');
  assert.equal(one('Conflicts'), 'getty@tty1.service');
  assert.equal(one('OnSuccess'), 'getty@tty1.service');
  assert.equal(one('OnFailure'), 'getty@tty1.service');
  assert.equal(one('Restart'), 'on-failure');
  assert.equal(one('KillSignal'), 'SIGHUP');
  assert.equal(one('PAMName'), 'quorvane-exam');
  assert.equal(one('ExecStart'), '/usr/libexec/quorvane-exam/quorvane-exam-session');
  assert.equal(one('ProtectSystem'), 'strict');
  // Offline, systemd's own judgement of the sandbox must at least see these as set.
  const security = sh('systemd-analyze', ['security', '--offline=true', `--root=${path.dirname(path.dirname(path.dirname(path.dirname(inRoot(unit)))))}`, unit], { stdio: ['ignore', 'pipe', 'pipe'] });
  for (const key of ['ProtectSystem=', 'ProtectHome=', 'PrivateTmp=', 'NoNewPrivileges=', 'User=/DynamicUser=']) {
    const row = security.split('\n').find((l) => l.includes(key));
    assert.ok(row && row.startsWith('✓'), `${key}: ${row}`);
  }
});

// The jobs of the first transaction at boot ("unit -> start"), as systemd itself computes it
// offline (`systemd --test`, which refuses root) from the distribution's units and the package's
// unit, with the login on tty1 enabled as Debian enables it and the session enabled or not.
// Also gives how systemd read the session's unit.
function bootTransaction({ sessionEnabled }) {
  const unitRoot = fs.mkdtempSync(path.join(work, 'boot-'));
  fs.cpSync('/usr/lib/systemd/system', path.join(unitRoot, 'usr/lib/systemd/system'), { recursive: true, verbatimSymlinks: true });
  fs.copyFileSync(inRoot(unit), path.join(unitRoot, unit));
  fs.mkdirSync(path.join(unitRoot, 'etc/systemd/system'), { recursive: true });
  const enable = ['getty@tty1.service', ...(sessionEnabled ? ['quorvane-exam.service'] : [])];
  execFileSync('systemctl', [`--root=${unitRoot}`, 'enable', ...enable], { stdio: 'pipe' });
  execFileSync('chmod', ['-R', 'a+rX', unitRoot]);
  const dump = sh('setpriv', [`--reuid=${otherUid}`, `--regid=${otherUid}`, '--clear-groups',
    '/usr/lib/systemd/systemd', '--test', '--system', '--unit=graphical.target', '--no-pager', '--log-target=null'], {
    env: { PATH: process.env.PATH, SYSTEMD_UNIT_PATH: ['etc/systemd/system', 'usr/lib/systemd/system'].map((d) => path.join(unitRoot, d)).join(':') },
    maxBuffer: 64 << 20,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // The transaction's jobs are listed last, one tab in; the units' own dumps nest theirs deeper.
  const jobs = [...dump.matchAll(/^\t\tAction: (\S+) -> (\w+)$/gm)].map((m) => `${m[1]} -> ${m[2]}`);
  const session = dump.slice(dump.indexOf('-> Unit quorvane-exam.service:'));
  const condition = session.match(/-> ExecCondition:\n\t+Command Line: (.*)\n/)?.[1];
  return { jobs, condition };
}

test('the session starts only on a computer that is set up; otherwise tty1 gets the login prompt back', () => {
  // At boot the session takes tty1 from the login prompt: the login's start leaves the first
  // transaction as soon as the session is enabled (Conflicts=). A session that does not run
  // must therefore end, not be skipped, for OnSuccess= to start the login again: the check is
  // an ExecCondition= (a no from it ends the unit as a success), never a Condition...= or
  // Assert...= in [Unit] (a skipped unit does not end, and tty1 would stay without a login).
  const before = bootTransaction({ sessionEnabled: false });
  assert.ok(before.jobs.includes('getty@tty1.service -> start'), before.jobs.join(', '));
  const enabled = bootTransaction({ sessionEnabled: true });
  assert.ok(enabled.jobs.includes('quorvane-exam.service -> start'), enabled.jobs.join(', '));
  assert.ok(!enabled.jobs.some((job) => job.startsWith('getty@tty1.service ')), enabled.jobs.join(', '));

  const settings = unitSettings();
  const check = '/usr/bin/test -r /var/lib/Quorvane/Exam/config.json';
  assert.equal(enabled.condition, check, 'systemd reads the check as the session\'s ExecCondition');
  assert.deepEqual(settings.get('ExecCondition'), [check]);
  assert.deepEqual([...settings.keys()].filter((key) => /^(Condition|Assert)/.test(key)), []);
  assert.deepEqual(settings.get('OnSuccess'), ['getty@tty1.service']);

  // The check itself, as the session's user under the service's limits, on the package's
  // machine folder: 0 runs the session; 1 to 254 end it as a success (255 or a signal would
  // be a failure, and the unit would restart).
  const folder = inRoot('/var/lib/Quorvane/Exam');
  const config = path.join(folder, 'config.json');
  const [program, ...checkArgs] = check.split(' ');
  const runCheck = () => {
    const [file, args] = asSessionUser(sessionUid, [program, ...checkArgs.map((a) => (a.startsWith('/') ? inRoot(a) : a))]);
    const { status, signal } = spawnSync(file, args);
    return signal ?? status;
  };
  const verdict = (status) => (status === 0 ? 'runs' : status >= 1 && status <= 254 ? 'ends' : `fails (${status})`);
  assert.ok(!fs.existsSync(config));
  assert.equal(verdict(runCheck()), 'ends', 'not set up');
  const env = installed ? { PATH: process.env.PATH } : { PATH: process.env.PATH, ProgramData: inRoot('/var/lib') };
  execFileSync(kioskBinary, ['--configure', '--school', 'http://127.0.0.1:9', '--pin', '4821'], { env });
  try {
    assert.equal(verdict(runCheck()), 'runs', 'set up by --configure as root');
    // A setup the session's user cannot read would leave the kiosk on its setup page.
    fs.chmodSync(config, 0o600);
    assert.equal(verdict(runCheck()), 'ends', 'config.json unreadable to the session');
  } finally {
    fs.rmSync(config);
  }
});

test('systemd-sysusers makes a system user with no login shell and its home in the state folder', () => {
  let passwd;
  if (installed) {
    passwd = sh('getent', ['passwd', 'quorvane-exam']).trim();
    assert.equal(Number(passwd.split(':')[2]), sessionUid);
  } else {
    const sysRoot = fs.mkdtempSync(path.join(work, 'sysusers-'));
    fs.mkdirSync(path.join(sysRoot, 'etc'));
    execFileSync('systemd-sysusers', [`--root=${sysRoot}`, inRoot('/usr/lib/sysusers.d/quorvane-exam.conf')], { stdio: 'pipe' });
    passwd = fs.readFileSync(path.join(sysRoot, 'etc/passwd'), 'utf8').split('\n').find((l) => l.startsWith('quorvane-exam:'));
    const shadow = fs.readFileSync(path.join(sysRoot, 'etc/shadow'), 'utf8').split('\n').find((l) => l.startsWith('quorvane-exam:'));
    assert.match(shadow.split(':')[1], /^!/, 'no password can sign in');
  }
  const [name, , uid, gid, , home, shell] = passwd.split(':');
  assert.equal(name, 'quorvane-exam');
  assert.ok(Number(uid) > 0 && Number(uid) < 1000, `a system uid: ${uid}`);
  assert.ok(Number(gid) > 0 && Number(gid) < 1000, `a system gid: ${gid}`);
  assert.equal(home, '/var/lib/quorvane-exam');
  assert.equal(shell, '/usr/sbin/nologin');
});

test('the machine folder is root\'s: --configure by root writes it, the session user cannot', () => {
  const folder = inRoot('/var/lib/Quorvane/Exam');
  const stat = fs.statSync(folder);
  assert.equal(stat.uid, 0);
  assert.equal(stat.mode & 0o777, 0o755);
  const env = installed ? { PATH: process.env.PATH } : { PATH: process.env.PATH, ProgramData: inRoot('/var/lib') };
  const out = sh(kioskBinary, ['--configure', '--school', 'http://127.0.0.1:9', '--pin', '4821'], { env });
  assert.equal(out, 'This computer now opens http://127.0.0.1:9\n');
  assert.ok(fs.existsSync(path.join(folder, 'config.json')));
  const attempt = spawnSync('setpriv', [`--reuid=${sessionUid}`, `--regid=${sessionUid}`, '--clear-groups', 'sh', '-c',
    `cat '${folder}/config.json' >/dev/null && touch '${folder}/config.tmp'`], { encoding: 'utf8' });
  assert.notEqual(attempt.status, 0);
  assert.match(attempt.stderr, /Permission denied/);
  fs.rmSync(path.join(folder, 'config.json'));
});

test('the man page and the Wayland session file', () => {
  const page = sh('man', ['-l', inRoot('/usr/share/man/man1/QuorvaneExam.1.gz')], { env: { ...process.env, MANWIDTH: '100' } });
  for (const text of ['--configure', '--school', '--pin', '--version', '/var/lib/Quorvane/Exam/config.json', 'quorvane-exam.service', 'EXIT STATUS', 'Quorvane Exam 1.0.0']) {
    assert.ok(page.includes(text), `the man page mentions ${text}`);
  }
  assert.ok(!page.includes('@'), 'no placeholder is left');
  const desktop = fs.readFileSync(inRoot('/usr/share/wayland-sessions/quorvane-exam.desktop'), 'utf8');
  assert.match(desktop, /^\[Desktop Entry\]$/m);
  assert.match(desktop, /^Exec=\/usr\/libexec\/quorvane-exam\/quorvane-exam-session$/m);
  assert.equal(sh('desktop-file-validate', [inRoot('/usr/share/wayland-sessions/quorvane-exam.desktop')]), '');
});

test('the system settings: logind ignores the power keys and starts no other VT, SysRq is off', () => {
  const logind = fs.readFileSync(inRoot('/etc/systemd/logind.conf.d/quorvane-exam.conf'), 'utf8');
  for (const line of ['NAutoVTs=0', 'ReserveVT=0', 'HandlePowerKey=ignore', 'HandleSuspendKey=ignore', 'HandleHibernateKey=ignore', 'HandleRebootKey=ignore', 'HandleLidSwitch=ignore']) {
    assert.match(logind, new RegExp(`^${line}$`, 'm'));
  }
  assert.match(fs.readFileSync(inRoot('/etc/sysctl.d/90-quorvane-exam.conf'), 'utf8'), /^kernel\.sysrq = 0$/m);
  const pam = fs.readFileSync(inRoot('/etc/pam.d/quorvane-exam'), 'utf8');
  assert.match(pam, /^session\s+required\s+pam_systemd\.so$/m);
  assert.match(pam, /^auth\s+required\s+pam_deny\.so$/m);
  // Every module it names exists on this system.
  for (const module of new Set(pam.match(/pam_\w+\.so/g))) {
    assert.ok(fs.existsSync(`/usr/lib/x86_64-linux-gnu/security/${module}`) || fs.existsSync(`/lib/x86_64-linux-gnu/security/${module}`), module);
  }
});
