// Read aloud's script, as the host runs it in its own world of a portal page: what it asks the
// engine's speech synthesis to say. The page's speech synthesis is replaced here by a recorder
// (in the kiosk no page script reaches the script's world).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { describe, it } from 'node:test';
import { promisify } from 'node:util';

import { PAGE_TOOL, browser, useBrowser } from '../lib/harness.mjs';

useBrowser();

const SCRIPT_TOOL = process.env.QV_SCRIPT_TOOL
  ?? path.resolve(path.dirname(PAGE_TOOL), '../events/qv_script_tool');

async function readScript(rate, volume) {
  const { stdout } = await promisify(execFile)(SCRIPT_TOOL, ['read', String(rate), String(volume)]);
  return stdout;
}

const PAGE = `<!doctype html><html lang="en-GB"><head><style>.gone { display: none } .unseen { visibility: hidden }</style></head>
<body>
<h1>Question 1</h1>
<p id="para">What is   seven
  times eight?</p>
<p class="gone">Hidden answer key</p>
<p class="unseen">Invisible hint</p>
<textarea id="answer">Fifty six</textarea>
<button id="next">Next question</button>
<script>const secret = 'script text';</script>
<div style="height: 3000px"></div>
<p>Far below the screen</p>
</body></html>`;

// Each case: what the page has selected or focused, and what is read.
const CASES = [
  ['a selection', () => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('para'));
    getSelection().addRange(range);
  }, 'What is seven times eight?'],
  ['a focused text field', () => document.getElementById('answer').focus(), 'Fifty six'],
  ['a focused button', () => document.getElementById('next').focus(), 'Next question'],
  ['nothing: the text on the screen', () => {}, 'Question 1 What is seven times eight? Next question'],
];

describe('read aloud', () => {
  for (const [name, prepare, expected] of CASES) {
    it(`reads ${name}`, async () => {
      const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
      try {
        await page.setContent(PAGE);
        await page.evaluate(() => {
          window.spoken = [];
          window.cancelled = 0;
          Object.defineProperty(window, 'speechSynthesis', {
            value: {
              speak: (u) => window.spoken.push({ text: u.text, rate: u.rate, volume: u.volume, lang: u.lang }),
              cancel: () => { window.cancelled += 1; },
            },
          });
        });
        await page.evaluate(prepare);
        await page.evaluate(await readScript(125, 50));
        assert.deepEqual(await page.evaluate(() => window.spoken),
          [{ text: expected, rate: 1.25, volume: 0.5, lang: 'en-GB' }]);
        assert.equal(await page.evaluate(() => window.cancelled), 1, 'what spoke before stops first');
      } finally {
        await page.close();
      }
    });
  }
});
