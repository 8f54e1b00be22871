// Benchmark: how long the invigilator takes to end the kiosk by hand under a portal page that
// floods the host with small messages (the flood page of the test portal), against the same on
// a plain test page, measured in one run.
//
// One measure: a fresh kiosk on the page; Invigilator, the PIN, Unlock and Exit app, clicked
// and typed for real at the bar (each click once the bar shows what it needs); the time from
// the first click to the end of the kiosk's process. The two kinds of run alternate, so that
// whatever else the machine does falls on both alike; a run that has not ended after 60 s
// counts as 60 s and is marked. Prints the median of each and the ratio flood/plain.
//
//   node bench/invigilator_flood.mjs   (run through scripts/bench-flood.sh; QV_BENCH_RUNS
//                                       sets the runs of each, 5 by default)
import {
  exitByHand, memoryGuard, showPressurePage, sleep, waitForPortalUrl, withKiosk,
} from '../tests/e2e/lib/flows.mjs';
import { barPoints } from '../tests/e2e/lib/real_input.mjs';
import { startOtherHost } from '../tests/e2e/lib/test_portal.mjs';

const runs = Number(process.env.QV_BENCH_RUNS ?? 5);
const LIMIT = 60000;
const pages = { plain: '/student/tests/101', flood: '/pressure/flood' };

async function measure(other, page) {
  let result;
  await withKiosk(other.origin, {}, async ({ kiosk, portal }) => {
    await waitForPortalUrl(kiosk, (u) => u.startsWith(portal.url), 'the portal');
    const points = await barPoints(await kiosk.bar());
    await showPressurePage(kiosk, portal, page);
    await sleep(2000);
    const guard = memoryGuard(kiosk, 2500);
    try {
      const { code, ms } = await exitByHand(kiosk, points, { limit: LIMIT });
      result = { ms, note: code === 0 ? '' : `exit code ${code}` };
    } catch (error) {
      result = { ms: LIMIT, note: guard.tripped ? 'stopped: memory' : `not ended: ${error.message}` };
    } finally {
      guard.stop();
    }
  });
  return result;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const other = await startOtherHost();
const times = { plain: [], flood: [] };
try {
  for (let i = 0; i < runs; i++) {
    for (const name of Object.keys(pages)) {
      const { ms, note } = await measure(other, pages[name]);
      times[name].push(ms);
      console.log(`  run ${i + 1} ${name.padEnd(5)} ${(ms / 1000).toFixed(2).padStart(6)} s${note ? `  (${note})` : ''}`);
    }
  }
} finally {
  await other.close();
}
console.log(`medians of ${runs} interleaved runs (first click on Invigilator -> the kiosk's process ended)`);
for (const name of Object.keys(pages)) console.log(`  ${name.padEnd(5)} ${(median(times[name]) / 1000).toFixed(2).padStart(6)} s`);
console.log(`ratio flood/plain: ${(median(times.flood) / median(times.plain)).toFixed(2)}` +
  (times.flood.includes(LIMIT) ? ` (at least: a flood run reached the ${LIMIT / 1000} s limit)` : ''));
