// A small WebDriver client over plain HTTP (node's fetch), enough to drive the kiosk's two
// views through WebKitWebDriver.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(command, value) {
    super(`${command}: ${value?.error ?? 'error'}: ${value?.message ?? JSON.stringify(value)}`);
    this.error = value?.error;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  // Opens a session on a driver that is attached to a running kiosk (WebKitWebDriver --target).
  static async start(driverUrl) {
    const response = await fetch(`${driverUrl}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: '/bin/true' } } } }),
    });
    const body = await response.json();
    if (!body.value?.sessionId) throw new WebDriverError('new session', body.value);
    return new Session(driverUrl, body.value.sessionId);
  }

  async call(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (json.value && json.value.error) throw new WebDriverError(`${method} ${path}`, json.value);
    return json.value;
  }

  handles() { return this.call('GET', '/window/handles'); }
  switchTo(handle) { return this.call('POST', '/window', { handle }); }
  url() { return this.call('GET', '/url'); }
  execute(script, ...args) { return this.call('POST', '/execute/sync', { script, args }); }
  screenshot() { return this.call('GET', '/screenshot'); }

  async find(css) {
    const value = await this.call('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT];
  }
  async click(css) { return this.call('POST', `/element/${await this.find(css)}/click`, {}); }

  // Real key events into the element; retried while the page is still settling.
  async type(css, text) {
    return waitFor(async () => {
      await this.call('POST', `/element/${await this.find(css)}/value`, { text });
      return true;
    }, { timeout: 5000, what: `typing into ${css}` });
  }

  // The element's text content, trimmed ('' when there is no such element).
  text(css) {
    return this.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : ''", css);
  }

  // Whether the element exists and takes up room on the page.
  displayed(css) {
    return this.execute(`const e = document.querySelector(arguments[0]);
      if (!e) return false;
      const style = getComputedStyle(e);
      return style.display !== 'none' && style.visibility !== 'hidden' && e.getClientRects().length > 0;`, css);
  }

  async delete() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE', signal: AbortSignal.timeout(3000) });
    } catch {
      // the kiosk may already be gone
    }
  }
}

// Calls `probe` until it gives a truthy value (which is returned) or the time runs out.
export async function waitFor(probe, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last?.message ?? JSON.stringify(last)})`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}
