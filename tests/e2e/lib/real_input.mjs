// What a person does with the mouse, sent as real X input (xdotool) to the test display, and
// what appears on it. WebDriver's own clicks do not open what a real click opens (the print
// dialog, for one), so escapes are tried with these.
import { execFileSync } from 'node:child_process';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The bar view is 48 px high across the top of the screen; the portal view lies below it.
export const BAR_HEIGHT = 48;

function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
}

// Whether a mapped window shows anything on the screen: the toolkit's own helper windows
// (drag and drop, input) are mapped at 1x1 outside the screen.
function onScreen(id) {
  try {
    const g = Object.fromEntries(xdotool('getwindowgeometry', '--shell', id).trim().split('\n')
      .map((line) => line.split('=')).map(([k, v]) => [k, Number(v)]));
    return g.WIDTH > 1 && g.HEIGHT > 1 && g.X + g.WIDTH > 0 && g.Y + g.HEIGHT > 0;
  } catch {
    return false;  // gone meanwhile
  }
}

// The visible windows on the display that show something on the screen, by id.
export function visibleWindows() {
  let ids;
  try {
    ids = xdotool('search', '--onlyvisible', '--name', '.*').split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool ends with 1 when it finds none
  }
  return ids.filter(onScreen);
}

// Visible windows that are not in `before`, with their names.
export function newWindows(before) {
  return visibleWindows().filter((id) => !before.includes(id)).map((id) => {
    try { return `${id} "${xdotool('getwindowname', id).trim()}"`; } catch { return id; }
  });
}

// The middle of the element `css` in the portal view, in screen pixels. `frame` is the css of
// a frame that holds it.
export async function screenPoint(session, css, { frame } = {}) {
  let offset = [0, 0];
  if (frame) {
    offset = await session.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
      return [r.x, r.y];`, frame);
    const element = await session.find(frame);
    await session.call('POST', '/frame', { id: { [ELEMENT]: element } });
  }
  try {
    const [x, y] = await session.execute(`const e = document.querySelector(arguments[0]);
      e.scrollIntoView({ block: 'center' });
      const r = e.getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];`, css);
    return [Math.round(offset[0] + x), Math.round(offset[1] + y + BAR_HEIGHT)];
  } finally {
    if (frame) await session.call('POST', '/frame/parent', {});
  }
}

// The middles of the bar's buttons, in screen pixels (the bar lies at the top left of the
// screen): Home and Invigilator of the idle row, the PIN field and Unlock of the PIN row, Exit
// app of the unlocked menu. Each row is shown in turn for the measure and the bar is left as
// it was; nothing reaches the host.
export async function barPoints(bar) {
  const points = await bar.execute(`const rows = ['idle', 'pin', 'menu'].map((id) => document.getElementById(id));
    const hidden = rows.map((row) => row.hidden);
    const measure = { idle: { home: '#home', invig: '#invig' }, pin: { pinInput: '#pinInput', unlock: '#pin [type=submit]' },
      menu: { exit: '#exit' } };
    const points = {};
    try {
      for (const row of rows) {
        rows.forEach((other) => { other.hidden = other !== row; });
        for (const [name, css] of Object.entries(measure[row.id])) {
          const r = document.querySelector(css).getBoundingClientRect();
          points[name] = r.width > 0 && r.height > 0 ? [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)] : null;
        }
      }
    } finally {
      rows.forEach((row, i) => { row.hidden = hidden[i]; });
    }
    return points;`);
  for (const [name, point] of Object.entries(points)) {
    if (!point || point[1] >= BAR_HEIGHT) throw new Error(`the bar's ${name} is not on the screen: ${JSON.stringify(point)}`);
  }
  return points;
}

// The colours of a column of the screen: `height` pixels down from [x, y], as [r, g, b].
export function screenColumn([x, y], height) {
  const text = execFileSync('import', ['-window', 'root', '-crop', `1x${height}+${x}+${y}`, 'txt:-'],
    { encoding: 'utf8' });
  return [...text.matchAll(/\((\d+),(\d+),(\d+)/g)].map((m) => [Number(m[1]), Number(m[2]), Number(m[3])]);
}

// Waits until a list the kiosk shows (a <select>'s) is on the screen with a row selected: the
// toolkit's selection colour (blue) somewhere in the column below `at`. Keys sent before the
// list is there go to the page, as in any browser.
export async function waitForSelectedRow(at, what = 'the list') {
  const end = Date.now() + 20000;
  for (;;) {
    if (screenColumn(at, 400).some(([r, g, b]) => b > 200 && r < 100 && g > 100 && g < 170)) return;
    if (Date.now() > end) throw new Error(`${what} did not show`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export async function click([x, y]) {
  xdotool('mousemove', x, y);
  await sleep(100);
  xdotool('click', 1);
}

// Presses at `from`, moves in steps to `to` and lets go there, as a hand drags.
export async function drag(from, to) {
  xdotool('mousemove', from[0], from[1]);
  await sleep(100);
  xdotool('mousedown', 1);
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from[0] + ((to[0] - from[0]) * i) / steps);
    const y = Math.round(from[1] + ((to[1] - from[1]) * i) / steps);
    xdotool('mousemove', x, y);
    await sleep(50);
  }
  await sleep(200);
  xdotool('mouseup', 1);
}

export function key(...chord) {
  xdotool('key', ...chord);
}

export function type(text) {
  xdotool('type', '--delay', 50, text);
}

// The invigilator at the bar with the keyboard: a click on the bar's empty middle, Tab past
// the volume (−, the level, +) and Home to Invigilator, the PIN, Return; once unlocked, Tab reaches
// Exit app, the first button of the menu, and Return presses it.
export async function exitWithPin(pin) {
  await click([640, BAR_HEIGHT / 2]);
  await sleep(300);
  key('Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Return');
  await sleep(500);
  type(pin);
  key('Return');
  await sleep(1000);
  key('Tab', 'Return');
}
