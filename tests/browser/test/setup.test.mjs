// The setup page: the form that sends school and PIN to the host, and shows its refusals.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { ORIGIN, browser, messages, openKiosk, useBrowser } from '../lib/harness.mjs';

const XSS = '<img src=x onerror="window.pwned=1"><b>bold</b>';

useBrowser();

async function openSetup(state = {}, path = '/connect') {
  const kiosk = await openKiosk(browser, { state });
  await kiosk.page.goto(`${ORIGIN}${path}`);
  return kiosk;
}

function fields(page) {
  return page.evaluate(() => ({
    school: document.getElementById('school').value,
    pin: document.getElementById('pin').value,
    confirm: document.getElementById('confirm').value,
    errHidden: document.getElementById('err').hidden,
    err: document.getElementById('err').textContent,
    focus: document.activeElement.id,
  }));
}

describe('setup page', () => {
  it('is what /connect shows before setup, with an empty school field that has the focus',
    async () => {
      const kiosk = await openSetup({}, '/connect');
      const { page } = kiosk;
      try {
        assert.equal(page.url(), `${ORIGIN}/connect`);
        assert.equal(await page.textContent('h1'), 'Set up this computer');
        assert.equal(await page.textContent('form > p:first-of-type'),
          "Done once by an invigilator or the school's IT person. "
          + "Candidates will only ever see your school's portal.");
        assert.deepEqual(await fields(page), {
          school: '', pin: '', confirm: '', errHidden: true, err: '', focus: 'school',
        });
        assert.equal(await page.textContent('label[for=pin]'), 'Invigilator PIN');
        assert.equal(await page.textContent('label[for=confirm]'), 'Repeat PIN');
        assert.equal(await page.textContent('p.note'), '4\u201312 digits. Needed to close the app '
          + 'or change the school, so keep it from candidates.');
        assert.equal(await page.textContent('button[type=submit]'), 'Save and open the portal');
        const form = await page.evaluate(() => {
          const f = document.getElementById('f');
          const attrs = (id) => {
            const e = document.getElementById(id);
            return [e.type, e.required, e.inputMode, e.maxLength];
          };
          return {
            autocomplete: f.getAttribute('autocomplete'),
            school: attrs('school'), pin: attrs('pin'), confirm: attrs('confirm'),
          };
        });
        assert.deepEqual(form, {
          autocomplete: 'off',
          school: ['text', true, '', -1],
          pin: ['password', true, 'numeric', 12],
          confirm: ['password', true, 'numeric', 12],
        });
      } finally {
        await kiosk.close();
      }
    });

  it('shows in its hint the domain that school labels are shortened by', async () => {
    const kiosk = await openSetup();
    let domain;
    try {
      const hint = await kiosk.page.textContent('label[for=school]');
      const match = /^School code or web address \u2014 e\.g\. kings for kings\.(.+)$/.exec(hint);
      assert.ok(match, hint);
      domain = match[1];
      assert.equal(await kiosk.page.textContent('label[for=school] small b'), 'kings');
    } finally {
      await kiosk.close();
    }
    const again = await openSetup(
      { portal: `https://kings.${domain}`, setup_permitted: true }, '/setup');
    try {
      assert.equal(await again.page.inputValue('#school'), 'kings');
    } finally {
      await again.close();
    }
  });

  it('once set up, is not found unless the host opened it for a change of school', async () => {
    const kiosk = await openKiosk(browser, { state: { portal: 'https://portal.example.org' } });
    try {
      const response = await kiosk.page.goto(`${ORIGIN}/setup`);
      assert.equal(response.status(), 404);
      assert.equal(await kiosk.page.textContent('body'), 'not found');
    } finally {
      await kiosk.close();
    }
  });

  it('has an optional sign-in hosts field after the PINs, sent as typed', async () => {
    const kiosk = await openSetup();
    const { page } = kiosk;
    try {
      assert.equal(await page.textContent('label[for=sign-in]'), 'Sign-in hosts \u2014 optional: '
        + 'where the portal sends candidates to sign in, e.g. login.example.org');
      assert.deepEqual(await page.evaluate(() => {
        const e = document.getElementById('sign-in');
        return [e.type, e.required, e.value];
      }), ['text', false, '']);
      await page.fill('#school', 'kings');
      await page.fill('#pin', '1234');
      await page.fill('#confirm', '1234');
      await page.press('#confirm', 'Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'sign-in');
      await page.keyboard.type(' login.example.org, mfa.example.net ');
      await page.keyboard.press('Enter');
      assert.deepEqual(await messages(page), [{
        kind: 'setup', school: 'kings', pin: '1234', confirm: '1234',
        sign_in: ' login.example.org, mfa.example.net ',
      }]);
    } finally {
      await kiosk.close();
    }
  });

  it('starts with the current school and sign-in hosts when the host opens it to change school',
    async () => {
      const kiosk = await openSetup({
        portal: 'https://portal.example.org', setup_permitted: true,
        sign_in: ['https://login.example.org', 'https://mfa.example.net'],
      }, '/setup');
      try {
        assert.equal(await kiosk.page.inputValue('#sign-in'),
          'https://login.example.org https://mfa.example.net');
      } finally {
        await kiosk.close();
      }
    });

  it('starts with the current school when the host opens it to change school', async () => {
    const kiosk = await openSetup(
      { portal: 'https://portal.example.org', setup_permitted: true }, '/setup');
    try {
      assert.equal((await fields(kiosk.page)).school, 'portal.example.org');
    } finally {
      await kiosk.close();
    }
  });

  it('lets the browser stop a submit with an empty field, and sends nothing', async () => {
    const kiosk = await openSetup();
    const { page } = kiosk;
    try {
      const steps = [
        [async () => {}, 'school'],
        [() => page.fill('#school', 'kings'), 'pin'],
        [() => page.fill('#pin', '1234'), 'confirm'],
        [async () => { await page.fill('#confirm', '1234'); await page.fill('#pin', ''); }, 'pin'],
      ];
      for (const [fill, empty] of steps) {
        await fill();
        await page.click('button[type=submit]');
        assert.equal(await page.evaluate(() => document.activeElement.id), empty);
        assert.equal(await page.evaluate((id) => document.getElementById(id).validity.valueMissing,
          empty), true);
      }
      assert.deepEqual(await messages(page), []);
      assert.equal(page.url(), `${ORIGIN}/connect`);
    } finally {
      await kiosk.close();
    }
  });

  it('sends the three values as typed, untrimmed, and keeps them', async () => {
    const kiosk = await openSetup();
    const { page } = kiosk;
    try {
      await page.fill('#school', '  Kings \t');
      await page.fill('#pin', ' 12 ');
      await page.fill('#confirm', '12');
      await page.press('#confirm', 'Enter');
      assert.deepEqual(await messages(page),
        [{ kind: 'setup', school: '  Kings \t', pin: ' 12 ', confirm: '12', sign_in: '' }]);
      assert.deepEqual(await fields(page), {
        school: '  Kings \t', pin: ' 12 ', confirm: '12', errHidden: true, err: '',
        focus: 'confirm',
      });
      assert.equal(await page.isEnabled('button[type=submit]'), true);
      assert.equal(page.url(), `${ORIGIN}/connect`);
    } finally {
      await kiosk.close();
    }
  });

  it('takes at most 12 characters in either PIN field', async () => {
    const kiosk = await openSetup();
    try {
      await kiosk.page.type('#pin', '1234567890123');
      await kiosk.page.type('#confirm', '9876543210987');
      const { pin, confirm } = await fields(kiosk.page);
      assert.deepEqual([pin, confirm], ['123456789012', '987654321098']);
    } finally {
      await kiosk.close();
    }
  });

  it('shows a refusal, hides it on the next submit before sending, and keeps the fields',
    async () => {
      const kiosk = await openSetup();
      const { page } = kiosk;
      try {
        await page.fill('#school', 'kings');
        await page.fill('#pin', '12');
        await page.fill('#confirm', '12');
        await page.click('button[type=submit]');
        const refusal = 'The PIN must be 4 to 12 digits.\n"quoted" \\ back';
        await page.evaluate((text) => window.setupError(text), refusal);
        const shown = await fields(page);
        assert.equal(shown.errHidden, false);
        assert.equal(shown.err, refusal);
        assert.deepEqual([shown.school, shown.pin, shown.confirm], ['kings', '12', '12']);
        const box = await page.evaluate(() => {
          const s = getComputedStyle(document.getElementById('err'));
          return [s.display, s.backgroundColor, s.color];
        });
        assert.deepEqual(box, ['block', 'rgb(253, 236, 234)', 'rgb(138, 28, 11)']);

        await page.evaluate(() => {
          window.__qvOnPost = () => {
            window.errHiddenWhenSent = document.getElementById('err').hidden;
          };
        });
        await page.click('button[type=submit]');
        assert.equal(await page.evaluate(() => window.errHiddenWhenSent), true);
        assert.equal((await messages(page)).length, 2);
        // Success shows only as other pages being loaded: the error stays hidden.
        assert.equal((await fields(page)).errHidden, true);
      } finally {
        await kiosk.close();
      }
    });

  it('shows markup in a refusal and in the school label as plain characters', async () => {
    const portal = `https://x${XSS}</script><script>window.pwned=2</script>&amp;`;
    const kiosk = await openSetup({ portal, setup_permitted: true }, '/setup');
    const { page } = kiosk;
    try {
      assert.equal(await page.inputValue('#school'), portal.slice('https://'.length));
      await page.evaluate((text) => window.setupError(text), XSS);
      assert.equal(await page.textContent('#err'), XSS);
      await page.waitForTimeout(100);
      assert.deepEqual(await page.evaluate(() => ({
        pwned: window.pwned,
        images: document.images.length,
        scripts: document.scripts.length,
        inErr: document.getElementById('err').children.length,
      })), { pwned: undefined, images: 0, scripts: 1, inErr: 0 });
    } finally {
      await kiosk.close();
    }
  });

  it('is served for any method', async () => {
    const kiosk = await openSetup({}, '/setup');
    try {
      const answer = await kiosk.page.evaluate(async () => {
        const response = await fetch('/setup?x=1', { method: 'POST', body: 'a=b' });
        return [response.status, response.headers.get('cache-control'), await response.text()];
      });
      assert.equal(answer[0], 200);
      assert.equal(answer[1], 'no-store');
      assert.ok(answer[2].includes('<form id="f"'));
      assert.equal(kiosk.answers.at(-1).method, 'POST');
    } finally {
      await kiosk.close();
    }
  });
});
