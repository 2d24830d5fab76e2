// Pictures of a view in both themes and in Simplified Chinese and English, switched the way a user
// switches them: the main window through its sidebar's language switcher, a secondary window by
// starting again (each window reads the stored language when it starts), and the theme through
// the page's own dark/light switch. Each picture's visible text is checked for catalogue keys
// shown raw, which is what a missing catalogue entry looks like.

import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { repoRoot } from "./app.mjs";
import { useTheme } from "./driving.mjs";
import { waitFor } from "./webdriver.mjs";

export const SHOT_LANGUAGES = [
  { code: "zh-CN", nativeName: "简体中文" },
  { code: "en-US", nativeName: "English" },
];
const THEMES = ["dark", "light"];

// The catalogue's namespaces ("reader", "settings", …), read from the reference table.
const namespaces = [
  ...new Set(
    [...readFileSync(join(repoRoot, "src/i18n/locales/zh-CN.ts"), "utf8").matchAll(/^\s*"([A-Za-z]+)\.[\w.]+":/gm)].map((match) => match[1]),
  ),
];
const RAW_KEY = new RegExp(`(?<![\\w./-])(?:${namespaces.join("|")})\\.[A-Za-z][\\w]*(?:\\.[\\w]+)*`, "g");
const FILE_NAME = /\.(json|md|rs|ts|tsx|js|mjs|epub|png|html|css|txt|toml|lock|ya?ml)$/i;

/** The texts in `text` that look like catalogue keys ("reader.noteTitle"), file names excepted. */
export function rawCatalogueKeys(text) {
  return [...new Set([...text.matchAll(RAW_KEY)].map((match) => match[0]).filter((key) => !FILE_NAME.test(key)))];
}

const visibleText = (session) =>
  session.execute(
    `const placeholders = [...document.querySelectorAll("[placeholder]")].map((el) => el.getAttribute("placeholder"));
     return [document.body.innerText, ...placeholders].join("\\n");`,
  );

const storedLanguage = (session) => session.execute("return localStorage.getItem('lnf_ui_language')");

// The page is still once its fonts have loaded, every transition and finite animation has finished
// (spinners run for ever and are not waited for) and two animation frames have painted, as the
// window can hand out a frame painted before the last change; a change those frames started is
// waited for in turn. A caller proving that something did not happen after the paint may ask for a
// further `ms` of quiet, since nothing marks it.
export const settle = (session, ms = 0) =>
  session.execute(
    `const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
     const moving = () =>
       (document.getAnimations?.() ?? []).filter(
         (animation) => animation.playState === "running" && Number.isFinite(animation.effect?.getComputedTiming().endTime ?? Infinity),
       );
     return (async () => {
       await document.fonts.ready;
       do {
         await Promise.all(moving().map((animation) => animation.finished.catch(() => undefined)));
         await frames();
       } while (moving().length > 0);
       if (arguments[0] > 0) await new Promise((done) => setTimeout(done, arguments[0]));
     })();`,
    ms,
  );

/** Writes a picture of the session's current window to `file`, once the page has settled. */
export async function savePicture(session, file) {
  mkdirSync(dirname(file), { recursive: true });
  await settle(session);
  writeFileSync(file, await session.screenshot());
}

/**
 * An `afterEach` hook that leaves a picture of the window under `directory` when a step fails, to
 * see what the user would have seen. It takes the picture at once: a hung page must not hang it.
 */
export function pictureOnFailure(session, directory) {
  return async (context) => {
    if (context.passed !== false && !context.error) return;
    const name = `failed-${context.name.slice(0, 40).replace(/[^a-z0-9]+/gi, "-")}.png`;
    await session()
      .screenshot()
      .then((png) => {
        mkdirSync(directory, { recursive: true });
        writeFileSync(join(directory, name), png);
      })
      .catch(() => undefined);
  };
}

// Chooses the interface language with the main window's sidebar switcher, from the page's script
// (an open dialog holds the pointer).
export async function chooseLanguageInMainWindow(session, { code, nativeName }) {
  if ((await storedLanguage(session)) === code) return;
  await session.execute("document.querySelector('.language-toggle-button').click()");
  await waitFor(
    () =>
      session.execute(
        `const option = [...document.querySelectorAll("[role=option]")].find((el) => el.textContent.includes(arguments[0]));
         if (!option) return false; option.click(); return true;`,
        nativeName,
      ),
    { what: `the ${nativeName} option` },
  );
  await waitFor(async () => (await storedLanguage(session)) === code, { what: `the ${code} interface` });
}

// Starts a secondary window again in `code`: the stored choice is what a window reads at its start.
async function restartWindowIn(session, code, ready) {
  // The old page carries a mark until the new one replaces it.
  await session.execute("localStorage.setItem('lnf_ui_language', arguments[0]); window.__restarting = true; location.reload();", code);
  await waitFor(
    () =>
      session.execute(
        "return window.__restarting === undefined && document.readyState === 'complete' && document.querySelector(arguments[0]) !== null",
        ready,
      ),
    { what: `${ready} after the window started in ${code}`, timeoutMs: 30_000 },
  );
}

/**
 * Makes `photograph(view, options)` for the pictures of one road under test-results/<folder>.
 * Options: `ready`, a selector that marks a secondary window as started (leave it out for the
 * main window); `prepare`, what brings the view back after a secondary window starts again (its
 * state is gone then); `check`, what else to assert in each theme and language ({ theme, language }).
 * The window is left in Simplified Chinese and the dark theme.
 */
export function photographer(session, folder) {
  const directory = join(repoRoot, "test-results", folder);
  mkdirSync(directory, { recursive: true });
  const taken = [];
  async function photograph(view, { ready = undefined, prepare = async () => undefined, check = async () => undefined } = {}) {
    const s = session();
    for (const language of SHOT_LANGUAGES) {
      if (ready === undefined) await chooseLanguageInMainWindow(s, language);
      else if ((await storedLanguage(s)) !== language.code) {
        await restartWindowIn(s, language.code, ready);
        await prepare();
      }
      for (const theme of THEMES) {
        await useTheme(s, theme);
        await check({ theme, language: language.code });
        const file = join(directory, `${view}-${theme}-${language.code}.png`);
        await savePicture(s, file);
        taken.push(file);
        const raw = rawCatalogueKeys(await visibleText(s));
        if (raw.length > 0) throw new Error(`${view} (${theme}, ${language.code}) shows catalogue keys: ${raw.join(", ")}`);
      }
    }
    // Back to where the road reads its texts.
    if (ready === undefined) await chooseLanguageInMainWindow(s, SHOT_LANGUAGES[0]);
    else {
      await restartWindowIn(s, SHOT_LANGUAGES[0].code, ready);
      await prepare();
    }
    await useTheme(s, "dark");
  }
  return { photograph, taken, directory };
}
