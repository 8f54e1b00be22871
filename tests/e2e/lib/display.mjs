// A display of its own for a test that needs a screen of another size than the suite's: an
// Xvfb that picks a free display number itself (-displayfd), ended by its pid. With it come
// the real mouse and keyboard (xdotool) and screenshots (ImageMagick) on that display.
import { execFileSync, spawn } from 'node:child_process';

export async function startDisplay(width, height) {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  let log = '';
  child.stderr.on('data', (chunk) => { log += chunk; });
  const number = await new Promise((resolve, reject) => {
    let out = '';
    child.stdio[3].on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.trim());
    });
    exited.then((code) => reject(new Error(`Xvfb ended with ${code} before it was ready: ${log}`)));
  });
  const display = `:${number}`;
  const run = (file, args) => execFileSync(file, args.map(String), {
    encoding: 'utf8', env: { ...process.env, DISPLAY: display },
  });
  return {
    display,
    // A click of the left button at [x, y] (screen pixels), as a hand makes it.
    click: async ([x, y]) => {
      run('xdotool', ['mousemove', x, y]);
      await new Promise((resolve) => setTimeout(resolve, 100));
      run('xdotool', ['click', 1]);
    },
    type: (text) => run('xdotool', ['type', '--delay', 50, text]),
    key: (...keys) => run('xdotool', ['key', ...keys]),
    screenshot: (file) => run('import', ['-window', 'root', file]),
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
