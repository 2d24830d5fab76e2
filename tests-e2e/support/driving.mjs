// Small verbs for driving the application's pages through a WebDriver session: reading the page,
// real pointer clicks, clicks on buttons by their text, typing into React-controlled fields, and
// finding a secondary window by its label.

import { waitFor } from "./webdriver.mjs";

export const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// `session` is a function answering the current session, so a restarted application is followed.
export function driving(session) {
  const exec = (script, ...args) => session().execute(script, ...args);
  const text = (css) => exec("return document.querySelector(arguments[0])?.textContent ?? null", css);
  const texts = (css) => exec("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())", css);
  const exists = (css) => exec("return document.querySelector(arguments[0]) !== null", css);
  // A real pointer click; retried while the element is still being laid out or animated in.
  const click = (css) =>
    waitFor(async () => {
      await session().click(await session().find(css));
      return true;
    }, { what: css });
  // Clicks the enabled element under `scope` whose text contains `label`, from the page's script
  // (for buttons without a test id, and while an open dialog holds the pointer).
  const clickText = (label, scope = "button", timeoutMs = 10_000) =>
    waitFor(
      () =>
        exec(
          `const hit = [...document.querySelectorAll(arguments[0])].find((el) => el.textContent.includes(arguments[1]) && !el.disabled);
           if (!hit) return false; hit.click(); return true;`,
          scope,
          label,
        ),
      { what: `an element ${scope} reading ${label}`, timeoutMs },
    );
  // Waits until the element is there and enabled: a form may hold its fields until what it shows
  // is read.
  const waitEnabled = (css, timeoutMs = 30_000) =>
    waitFor(() => exec("return document.querySelector(arguments[0])?.matches(':enabled') === true", css), { what: `${css} to take input`, timeoutMs });
  // Sets a React-controlled field the way typing does.
  const type = async (css, value) => {
    await waitEnabled(css);
    await exec(
      `const el = document.querySelector(arguments[0]);
       const proto = el.tagName === "TEXTAREA" ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[1]);
       el.dispatchEvent(new Event("input", { bubbles: true }));`,
      css,
      value,
    );
  };
  const waitText = (css, pattern, what, timeoutMs = 20_000) =>
    waitFor(async () => {
      const value = await text(css);
      return value !== null && pattern.test(value) ? value : false;
    }, { what, timeoutMs });
  const waitGone = (css, what, timeoutMs = 10_000) => waitFor(async () => !(await exists(css)), { what, timeoutMs });
  return { exec, text, texts, exists, click, clickText, waitEnabled, type, waitText, waitGone };
}

// Switches the session to the window whose page carries `label`, once its page has loaded.
export async function switchToLabel(session, label, timeoutMs = 20_000) {
  const handle = await waitFor(
    async () => {
      for (const candidate of await session.windowHandles()) {
        await session.switchTo(candidate);
        if ((await session.execute("return window.__LANTERNFLY__?.window.currentLabel ?? null")) === label) return candidate;
      }
      return undefined;
    },
    { what: `window ${label}`, timeoutMs },
  );
  await waitFor(() => session.execute("return document.readyState === 'complete'"), { what: "page load" });
  return handle;
}

// Chooses a theme with the page's own dark/light switch (dark first, light second).
export async function useTheme(session, theme) {
  await session.execute("document.querySelectorAll('.theme-toggle-row button')[arguments[0]].click()", theme === "dark" ? 0 : 1);
  await waitFor(() => session.execute("return document.documentElement.getAttribute('data-theme') === arguments[0]", theme), {
    what: `the ${theme} theme`,
  });
}

// The line numbers of the highlighted source rows under `scope` that lie wholly inside the visible
// part of whichever area scrolls them (the window when none does); null while none is built.
export function highlightedRowsInView(session, scope) {
  return session.execute(
    `const rows = [...document.querySelectorAll(arguments[0] + " .source-line.highlighted")];
     if (rows.length === 0) return null;
     let scroller = rows[0].parentElement;
     while (scroller && !(scroller.scrollHeight > scroller.clientHeight && /(auto|scroll)/.test(getComputedStyle(scroller).overflowY))) scroller = scroller.parentElement;
     const box = scroller ? scroller.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
     return rows.filter((row) => { const r = row.getBoundingClientRect(); return r.top >= box.top - 1 && r.bottom <= box.bottom + 1; }).map((row) => Number(row.dataset.line));`,
    scope,
  );
}
