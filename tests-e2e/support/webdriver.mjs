// A small client of the W3C WebDriver protocol over HTTP, enough to drive the application window.
// Every request has a time limit, so a stuck driver fails the test instead of hanging it.

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? "error"} (HTTP ${status}): ${value?.message ?? JSON.stringify(value)}`);
    this.code = value?.error;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities, timeoutMs = 30_000) {
    const value = await request(base, "POST", "/session", { capabilities }, timeoutMs);
    return new Session(base, value.sessionId);
  }

  command(method, path, body, timeoutMs = 20_000) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  title() {
    return this.command("GET", "/title");
  }
  url() {
    return this.command("GET", "/url");
  }
  navigate(url) {
    return this.command("POST", "/url", { url });
  }
  execute(script, ...args) {
    return this.command("POST", "/execute/sync", { script, args });
  }
  // `script` receives its arguments and a final `done` callback.
  executeAsync(script, ...args) {
    return this.command("POST", "/execute/async", { script, args });
  }
  async find(css) {
    const value = await this.command("POST", "/element", { using: "css selector", value: css });
    return value[ELEMENT];
  }
  click(element) {
    return this.command("POST", `/element/${element}/click`, {});
  }
  text(element) {
    return this.command("GET", `/element/${element}/text`);
  }
  // A real pointer click at a point of the viewport: lands on whatever is drawn there, also on an
  // element that is replaced while the click is on its way.
  async clickAt(x, y) {
    await this.pressAt(x, y);
    await this.releasePress();
  }
  // The two halves of that click, so a test can change the page while the button is down.
  pressAt(x, y) {
    return this.pointer([{ type: "pointerMove", origin: "viewport", x, y }, { type: "pointerDown", button: 0 }]);
  }
  async releasePress() {
    await this.pointer([{ type: "pointerUp", button: 0 }]);
    await this.command("DELETE", "/actions");
  }
  pointer(actions) {
    return this.command("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
  }
  // Clicks an element with a modifier key held, through the driver's input actions.
  async clickWith(element, key) {
    await this.command("POST", "/actions", {
      actions: [
        { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "pause", duration: 0 },
          { type: "pause", duration: 0 }, { type: "keyUp", value: key }] },
        { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
          { type: "pointerMove", origin: { [ELEMENT]: element }, x: 0, y: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
          { type: "pause", duration: 0 },
        ] },
      ],
    });
    await this.command("DELETE", "/actions");
  }
  windowHandle() {
    return this.command("GET", "/window");
  }
  windowHandles() {
    return this.command("GET", "/window/handles");
  }
  switchTo(handle) {
    return this.command("POST", "/window", { handle });
  }
  alertText() {
    return this.command("GET", "/alert/text");
  }
  dismissAlert() {
    return this.command("POST", "/alert/dismiss", {});
  }
  acceptAlert() {
    return this.command("POST", "/alert/accept", {});
  }
  async screenshot() {
    return Buffer.from(await this.command("GET", "/screenshot"), "base64");
  }
  close() {
    return request(this.base, "DELETE", `/session/${this.id}`, undefined, 10_000);
  }
}

async function request(base, method, path, body, timeoutMs) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await response.text();
  const parsed = text ? JSON.parse(text) : {};
  if (!response.ok) throw new WebDriverError(response.status, parsed.value);
  return parsed.value;
}

// Polls `probe` until it returns something other than undefined/false, or fails after `timeoutMs`.
export async function waitFor(probe, { timeoutMs = 10_000, intervalMs = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last !== undefined && last !== false && last !== null) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}
