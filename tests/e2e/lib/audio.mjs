// A private sound server for a test, and an ear on its output.
//
//   const audio = await startAudio();
//   audio.env                       environment for a program whose sound the test hears
//                                   (PULSE_SERVER; merge it into the kiosk's env)
//   await audio.record(seconds)     what the output played in that time: { rms, peak }, each
//                                   0..1 (16-bit samples, mono, 16 kHz); silence is 0, 0
//   const ear = audio.listen()      starts listening to the output;
//   await ear.stop()                then gives the loudness (rms, 0..1) of each tenth of a
//                                   second it heard
//   soundSeconds(frames, floor)     how long the sound of those tenths lasted: from the first
//                                   to the last one louder than `floor`, in seconds
//   await audio.stop()              ends the server (by its pid) and removes its folder
//
// The server is PulseAudio (Debian's pulseaudio package, started with -n: no configuration of
// the machine or the user is read) in a folder of its own, with one null sink as the default
// output; the test reads the sink's monitor with parec (pulseaudio-utils). Nothing of another
// sound server on the machine is touched. Engines that speak PulseAudio (WebKitGTK's
// GStreamer, speech synthesis) play into it when PULSE_SERVER names its socket.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The loudness of 16-bit little-endian samples.
export function loudness(buffer) {
  const count = Math.floor(buffer.length / 2);
  if (count === 0) return { rms: 0, peak: 0 };
  let sum = 0;
  let peak = 0;
  for (let i = 0; i < count; i++) {
    const v = buffer.readInt16LE(i * 2) / 32768;
    sum += v * v;
    peak = Math.max(peak, Math.abs(v));
  }
  return { rms: Math.sqrt(sum / count), peak };
}

// From the first to the last tenth of a second louder than `floor`, in seconds.
export function soundSeconds(frames, floor) {
  const first = frames.findIndex((rms) => rms > floor);
  if (first < 0) return 0;
  const last = frames.findLastIndex((rms) => rms > floor);
  return (last - first + 1) / 10;
}

// The mean loudness of the tenths louder than `floor`.
export function meanLoudness(frames, floor) {
  const loud = frames.filter((rms) => rms > floor);
  return loud.length === 0 ? 0 : loud.reduce((a, b) => a + b, 0) / loud.length;
}

export async function startAudio() {
  const folder = mkdtempSync(join(tmpdir(), 'qv-audio-'));
  const socket = join(folder, 'native');
  const server = `unix:${socket}`;
  const base = { ...process.env, HOME: folder, XDG_RUNTIME_DIR: folder, XDG_CONFIG_HOME: folder };
  delete base.DBUS_SESSION_BUS_ADDRESS;
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1',
    '--use-pid-file=no', '--disable-shm=yes', '--log-target=stderr',
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '-L', 'module-null-sink sink_name=qv_test rate=48000',
  ], { env: base, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let log = '';
  child.stderr.on('data', (chunk) => { log = (log + chunk).slice(-4000); });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const clientEnv = { ...base, PULSE_SERVER: server };
  for (let i = 0; ; i++) {
    if (existsSync(socket)) {
      try { execFileSync('pactl', ['info'], { env: clientEnv, stdio: 'ignore' }); break; } catch { /* not yet */ }
    }
    if (child.exitCode !== null || i > 100) {
      throw new Error(`the sound server did not start: ${log}`);
    }
    await sleep(100);
  }
  execFileSync('pactl', ['set-default-sink', 'qv_test'], { env: clientEnv });
  const parec = () => spawn('parec', ['--device=qv_test.monitor', '--format=s16le', '--rate=16000',
    '--channels=1', '--raw', '--latency-msec=50'], { env: clientEnv, stdio: ['ignore', 'pipe', 'ignore'] });
  return {
    env: { PULSE_SERVER: server },
    listen() {
      const ear = parec();
      const chunks = [];
      ear.stdout.on('data', (chunk) => chunks.push(chunk));
      const done = new Promise((resolve) => ear.once('exit', resolve));
      return {
        async stop() {
          ear.kill('SIGTERM');
          await done;
          const all = Buffer.concat(chunks);
          const tenth = 1600 * 2;
          const frames = [];
          for (let at = 0; at + tenth <= all.length; at += tenth) frames.push(loudness(all.subarray(at, at + tenth)).rms);
          return frames;
        },
      };
    },
    async record(seconds) {
      const ear = parec();
      const chunks = [];
      ear.stdout.on('data', (chunk) => chunks.push(chunk));
      const done = new Promise((resolve) => ear.once('exit', resolve));
      await sleep(seconds * 1000);
      ear.kill('SIGTERM');
      await done;
      return loudness(Buffer.concat(chunks));
    },
    async stop() {
      if (child.exitCode === null) {
        try { process.kill(child.pid, 'SIGTERM'); } catch { /* gone */ }
        await Promise.race([exited, sleep(3000)]);
        if (child.exitCode === null) { try { process.kill(child.pid, 'SIGKILL'); } catch { /* gone */ } }
      }
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
