// The project workbench in the real main window, one application launch for the file: a fixture
// project picked from the home page shows the local tiers first and the stand-in model's tiers
// after its three calls; a tier link opens the source pane at the cited lines; a follow-up answer
// grows chunk by chunk; the representation window opens as a second window of the shell; and the
// project opened again shows the cached tiers without asking the model for them; an answer that is
// no JSON shows one sentence, its details folded, until a run succeeds; in English, the paragraphs
// and topics of a model that follows the prompts read without Chinese. Screenshots of the
// workbench and each tier in both themes go to test-results/project-views/.

import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KEYRING_NEEDED, keyringUnlocked, launchApp, repoRoot } from "./support/app.mjs";
import { bundleForPage, sourceModule } from "./support/page-bundle.mjs";
import { inPage } from "./support/page.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";
import { bookResponder, bookStepOf, userPromptOf } from "../src/testing/bookAnswers.mjs";
import { pictureOnFailure, savePicture, settle } from "./support/screens.mjs";

const SHOTS = join(repoRoot, "test-results", "project-views");
const REPRESENTATION_STEPS = ["brief", "paragraphs", "topics"];
const FOLLOW_UP_CHUNKS = ["计数器先读取", "当前值，", "再在同一个", "函数里加一并写回，", "没有别的写入者。"];
const QUESTION = "increment 为什么不需要锁？";
const TOPIC_OUTLINE = {
  bookTitle: "计数器专题",
  summary: "How the counter counts.",
  chapters: [
    { id: "ch-count", title: "计数的入口", summary: "Where counting starts.", keyFiles: ["src/core.ts"], dependsOn: [] },
    { id: "ch-store", title: "计数的存放", summary: "Where the counts live.", keyFiles: ["src/store.ts"], dependsOn: ["ch-count"] },
    { id: "ch-print", title: "计数的输出", summary: "How totals are printed.", keyFiles: ["src/util/format.ts"], dependsOn: ["ch-store"] },
  ],
  glossary: [],
};

const FILES = {
  "README.md": "# tally\n\nA tiny counter library: it counts events and prints the totals.\n",
  "package.json": JSON.stringify({ name: "tally", version: "1.0.0", description: "A tiny counter library" }, null, 2) + "\n",
  "src/index.ts": "import { increment } from './core';\nimport { format } from './util/format';\n\nexport function main() {\n  increment('start');\n  console.log(format());\n}\n",
  "src/core.ts": "import { store } from './store';\n\nexport function increment(name: string) {\n  store.set(name, (store.get(name) ?? 0) + 1);\n}\n",
  "src/store.ts": "export const store = new Map<string, number>();\n",
  "src/util/format.ts": "import { store } from '../store';\n\nexport function format() {\n  return [...store].map(([k, v]) => `${k}: ${v}`).join('\\n');\n}\n",
};

function makeProject(root) {
  const project = join(root, "tally");
  for (const [path, text] of Object.entries(FILES)) {
    mkdirSync(join(project, path, ".."), { recursive: true });
    writeFileSync(join(project, path), text);
  }
  return project;
}

// The shared book answers, the representation calls held back a little so the local tiers can be
// seen first, and a follow-up answer streamed in pieces with pauses between them.
function responder({ representationDelayMs }) {
  const book = bookResponder();
  return (request) => {
    const step = bookStepOf(request);
    if (step === "followUp") return { kind: "text", text: FOLLOW_UP_CHUNKS.join(""), chunks: FOLLOW_UP_CHUNKS, chunkDelayMs: 400 };
    const answer = book(request);
    return answer && REPRESENTATION_STEPS.includes(step) ? { ...answer, delayMs: representationDelayMs } : answer;
  };
}

describe("project views in the main window", { timeout: 180_000 }, () => {
  let app;
  let model;
  let root;
  let project;
  let mainHandle;

  const s = () => app.session;
  const exec = (script, ...args) => s().execute(script, ...args);
  const text = (css) => exec("return document.querySelector(arguments[0])?.textContent ?? null", css);
  const texts = (css) => exec("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", css);
  const exists = (css) => exec("return document.querySelector(arguments[0]) !== null", css);
  const click = (css) =>
    waitFor(async () => {
      await s().click(await s().find(css));
      return true;
    }, { what: css });
  const waitText = (css, pattern, what, timeoutMs = 20_000) =>
    waitFor(async () => {
      const value = await text(css);
      return value !== null && pattern.test(value) ? value : false;
    }, { what, timeoutMs });
  const useTheme = async (theme) => {
    await exec(`document.querySelectorAll(".theme-toggle-row button")[arguments[0]].click()`, theme === "dark" ? 0 : 1);
    await waitFor(async () => (await exec("return document.documentElement.dataset.theme")) === theme, { what: `the ${theme} theme` });
  };
  const shot = (name) => savePicture(s(), join(SHOTS, `${name}.png`));
  // The interface language, chosen with the sidebar's own control (the window starts in the
  // system's language).
  const chooseLanguage = async (label) => {
    await exec(`document.querySelector(".language-toggle-button").click()`);
    await waitFor(
      () => exec(`const hit = [...document.querySelectorAll("[role=option]")].find((el) => el.textContent.includes(arguments[0]));
                  if (!hit) return false; hit.click(); return true;`, label),
      { what: `the language ${label}` },
    );
  };
  const shotsInBothThemes = async (view, language = "zh-CN", inView = undefined) => {
    for (const theme of ["light", "dark"]) {
      await useTheme(theme);
      if (inView) await exec(`document.querySelector(arguments[0]).scrollIntoView({ block: "center" })`, inView);
      await shot(`${view}-${theme}-${language}`);
    }
  };
  const stepsAsked = () => model.requests.map(bookStepOf);

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    mkdirSync(SHOTS, { recursive: true });
    root = mkdtempSync(join(tmpdir(), "lanternfly-project-views-"));
    project = makeProject(root);
    const pickFile = join(root, "picked-folder");
    writeFileSync(pickFile, `${project}\n`);
    process.env.LANTERNFLY_AUTOMATION_PICK_FILE = pickFile;
    model = await startModelServer();
    app = await launchApp();
    [mainHandle] = await s().windowHandles();
    await waitFor(() => exists("[data-testid=onboarding-enter-home]"), { what: "the first-start guide", timeoutMs: 20_000 });
    await click("[data-testid=onboarding-enter-home]");
    await chooseLanguage("简体中文");
    await waitFor(async () => (await exec("return localStorage.getItem('lnf_ui_language')")) === "zh-CN", { what: "the Chinese interface" });
    const config = {
      activeProviderId: "custom",
      providers: { custom: { providerId: "custom", apiKey: "sk-stand-in-key", baseUrl: `${model.origin}/v1`, model: "stand-in-chat", customModels: [] } },
    };
    assert.deepEqual(await inPage(s(), "(config) => shell.invoke('set_llm_config', { config })", config), { value: null });
  });

  after(async () => {
    await app?.stop();
    await model?.close();
    delete process.env.LANTERNFLY_AUTOMATION_PICK_FILE;
    if (root) rmSync(root, { recursive: true, force: true });
  });

  afterEach(pictureOnFailure(s, SHOTS));

  test("a picked project shows the local tiers at once and the model's after its three calls", async () => {
    model.respond("chat", responder({ representationDelayMs: 3000 }));
    await click("[data-testid=home-open-local]");
    await waitFor(() => exists("[data-testid=workbench]"), { what: "the workbench", timeoutMs: 30_000 });
    // While the model is still thinking: the local brief, marked as a draft, and the run's progress.
    const localTitle = await waitText("[data-testid=brief-title]", /\S/, "the local brief");
    assert.doesNotMatch(localTitle, /模型/);
    assert.match(await text("[data-testid=ai-badge]"), /💡/);
    assert.equal(await exec("return document.querySelector('[data-testid=workbench-ai-trigger]').disabled"), true);
    await shotsInBothThemes("workbench-local-brief");

    await waitText("[data-testid=brief-title]", /^tally · 模型概览$/, "the model's brief", 30_000);
    assert.match(await text("[data-testid=ai-badge]"), /✨/);
    assert.match(await text("[data-testid=workbench-badge-topics]"), /4/);
    // Each tier was asked once, and the answer is cached under the tree's source hash.
    for (const step of REPRESENTATION_STEPS) assert.equal(stepsAsked().filter((asked) => asked === step).length, 1, step);
    const cached = JSON.parse(
      await exec("return Object.keys(localStorage).filter((k) => k.startsWith('lanternfly_rep_v4_')).map((k) => localStorage.getItem(k))[0] ?? 'null'"),
    );
    assert.equal(cached?.isAiGenerated, true);
    assert.equal(cached?.modelId, "stand-in-chat");
    assert.equal(cached?.brief.title, "tally · 模型概览");
    await shotsInBothThemes("workbench-brief");
    // Notices raised in Chinese read in English once the language changes.
    await waitText(".success-banner", /地图/, "the project map notice", 30_000);
    await chooseLanguage("English");
    const han = /[\u4e00-\u9fff]/;
    await waitText(".success-banner", /project map/i, "the notice in English");
    assert.doesNotMatch(await text(".success-banner"), han);
    assert.doesNotMatch(await text("[data-testid=ai-status]"), han);
    await shotsInBothThemes("workbench-brief", "en-US");
    await chooseLanguage("简体中文");
  });

  test("a fact anchor opens the source pane on its file with the cited lines marked", async () => {
    await click("[data-testid=workbench-tab-paragraphs]");
    await waitText("[data-testid=para-heading]", /模型透视/, "the model's first paragraph");
    assert.equal((await texts("[data-testid=para-toc]")).length, 5);
    const anchor = await text("[data-testid=fact-anchor]");
    assert.match(anchor, /:2-3/);
    // Where every scroller around the tiers stands: bringing the cited lines into view moves the
    // pane's own rows only, never the page under the reader (or under the next click).
    const outerScrolls = () =>
      exec(`const tier = document.querySelector("[data-testid=paragraphs-tier]");
            const tops = [document.scrollingElement.scrollTop];
            for (let el = tier; el; el = el.parentElement) tops.push(el.scrollTop);
            return tops;`);
    await click("[data-testid=fact-anchor]");  // (the click itself may scroll the anchor into view)
    const scrollsBefore = await outerScrolls();
    const path = await waitText("[data-testid=source-pane-path]", /\.ts$/, "the source pane");
    assert.ok(anchor.includes(path.split("/").pop()), `${anchor} names ${path}`);
    assert.match(await text("[data-testid=source-pane-range]"), /2~3/);
    const marked = await waitFor(async () => {
      const lines = await exec("return [...document.querySelectorAll('[data-testid=source-pane] .source-line.highlighted')].map((row) => row.dataset.line)");
      return lines.length ? lines : false;
    }, { what: "the marked lines" });
    assert.deepEqual(marked, ["2", "3"]);
    await waitFor(() => exec("return document.querySelector('[data-testid=source-pane] .source-viewer')?.dataset.engine === 'shiki'"), {
      what: "the pane's highlighted rows", timeoutMs: 20_000,
    });
    // The viewer scrolls its rows into view 60 and 240 ms after drawing them; the page must not have
    // moved once those have run, and nothing marks that they ran.
    await settle(s(), 400);
    assert.deepEqual(await outerScrolls(), scrollsBefore, "the page stays where it was");
    const lineTwo = FILES[path].split("\n")[1];
    assert.ok((await text("[data-testid=source-pane]")).includes(lineTwo.trim()), `the pane shows ${lineTwo}`);
    // A citation inside the paragraph's text is a link to its lines as well.
    const link = "[data-testid=paragraphs-tier] .markdown-render .fact-link";
    const linkText = await text(link);
    assert.match(linkText, /:1-2/);
    await click(link);
    await waitText("[data-testid=source-pane-range]", /1~2/, "the cited lines 1-2").catch(async (failure) => {
      const shown = await exec(`return { range: document.querySelector("[data-testid=source-pane-range]")?.textContent ?? null,
        path: document.querySelector("[data-testid=source-pane-path]")?.textContent ?? null,
        link: document.querySelector(arguments[0])?.outerHTML ?? null }`, link);
      throw new Error(`${failure.message}: after a click on ${linkText} the pane showed ${JSON.stringify(shown)}`);
    });
    await shotsInBothThemes("workbench-paragraphs");
  });

  test("a follow-up answer grows in the window chunk by chunk", async () => {
    // Every distinct answer text the page shows, recorded by the page itself as it changes.
    await exec(`
      window.__answers = [];
      const section = document.querySelector("[data-testid=follow-up]");
      new MutationObserver(() => {
        const shown = section.querySelector("[data-testid=follow-up-answer]")?.textContent ?? "";
        if (shown && window.__answers[window.__answers.length - 1]?.text !== shown) window.__answers.push({ text: shown, at: performance.now() });
      }).observe(section, { subtree: true, childList: true, characterData: true });`);
    await exec(
      `const input = document.querySelector("[data-testid=follow-up-input]");
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
       input.dispatchEvent(new Event("input", { bubbles: true }));`,
      QUESTION,
    );
    await click("[data-testid=follow-up-ask]");
    await waitText("[data-testid=follow-up-answer]", new RegExp(`^${FOLLOW_UP_CHUNKS.join("")}$`), "the whole answer", 20_000);
    const seen = await exec("return window.__answers");
    const whole = FOLLOW_UP_CHUNKS.join("");
    // Each chunk showed on its own: the texts grow through every chunk boundary, in order.
    const boundaries = FOLLOW_UP_CHUNKS.map((_, i) => FOLLOW_UP_CHUNKS.slice(0, i + 1).join(""));
    assert.deepEqual(seen.map((entry) => entry.text).filter((shown) => boundaries.includes(shown)), boundaries);
    for (let i = 1; i < seen.length; i++) assert.ok(seen[i].text.startsWith(seen[i - 1].text), `${seen[i].text} continues ${seen[i - 1].text}`);
    assert.ok(seen.at(-1).at - seen[0].at >= 1000, `the answer took ${seen.at(-1).at - seen[0].at} ms to arrive`);
    assert.equal(seen.at(-1).text, whole);
    const asked = model.requests.filter((request) => bookStepOf(request) === "followUp");
    assert.equal(asked.length, 1);
    assert.equal(asked[0].body.stream, true);
    assert.ok(userPromptOf(asked[0]).includes(QUESTION));
    await waitFor(() => exec("return !document.querySelector('[data-testid=follow-up-ask]').disabled"), { what: "the question to end" });
    await shotsInBothThemes("workbench-follow-up", "zh-CN", "[data-testid=follow-up-answer]");
  });

  test("the topics tier, a topic monograph planned from it, and the book tab", async () => {
    await click("[data-testid=workbench-tab-topics]");
    const titles = await waitFor(async () => {
      const listed = await texts("[data-testid=topic-toc]");
      return listed.length ? listed : false;
    }, { what: "the topics" });
    assert.equal(titles.length, 4);
    assert.ok(titles.every((title) => title.includes("模型主题")), titles.join(" | "));
    const topicFile = await exec("return document.querySelector('[data-testid=topic-file]').title");
    await click("[data-testid=topic-file]");
    await waitFor(async () => (await text("[data-testid=source-pane-path]")) === topicFile, { what: `the pane on ${topicFile}` });
    // A file link opens the file at its top.
    assert.match(await text("[data-testid=source-pane-range]"), /1~1/);
    await shotsInBothThemes("workbench-topics");
    // The connector chip collapses the pane and drops the highlight; the toggle brings back the file.
    await click("[data-testid=source-connector]");
    await waitFor(async () => !(await exists("[data-testid=source-pane]")), { what: "the pane to collapse" });
    await click("[data-testid=source-toggle]");
    await waitFor(() => exists("[data-testid=source-pane]"), { what: "the pane to open again" });
    assert.equal(await text("[data-testid=source-pane-path]"), topicFile);
    assert.equal(await exists("[data-testid=source-pane-range]"), false);
    // A topic's monograph button plans a topic outline with the topic's chapter count, shown for
    // review in the book tab.
    model.respond("chat", (request) => (bookStepOf(request) === "topicOutline" ? { kind: "text", text: JSON.stringify(TOPIC_OUTLINE) } : responder({ representationDelayMs: 0 })(request)));
    await click("[data-testid=generate-topic-book]");
    await waitFor(() => exists("[data-testid=outline-editor]"), { what: "the topic outline", timeoutMs: 30_000 });
    assert.equal(await exec("return document.querySelector('[data-testid=workbench-tab-book]').getAttribute('aria-selected')"), "true");
    assert.equal(await exec("return document.querySelector('[data-testid=subtab-topic]').getAttribute('aria-selected')"), "true");
    const planned = model.requests.filter((request) => bookStepOf(request) === "topicOutline").map(userPromptOf);
    assert.equal(planned.length, 1);
    assert.ok(planned[0].includes("模型主题 1 (Model Topic 1)") && planned[0].includes("约 3 章"), planned[0].slice(0, 400));
    await waitFor(() => exists(".complete-book-tab"), { what: "the book tab" });
    assert.equal(await exists("[data-testid=source-pane]"), false);
    assert.equal(await exists("[data-testid=source-toggle]"), false);
    await shotsInBothThemes("workbench-book");
  });

  test("the representation window opens as a second window of the shell, once per tier and project", async () => {
    await exec(await bundleForPage(`import * as windows from ${sourceModule("src/lib/windows/index.ts")}; window.__windows = windows;`));
    const label = await exec("return window.__windows.representationWindowLabel('paragraphs', arguments[0], 'tally')", project);
    await click("[data-testid=workbench-tab-paragraphs]");
    await click("[data-testid=open-standalone]");
    const handle = await waitFor(async () => {
      for (const candidate of await s().windowHandles()) {
        if (candidate === mainHandle) continue;
        await s().switchTo(candidate);
        if ((await exec("return window.__LANTERNFLY__?.window.currentLabel ?? null")) === label) return candidate;
      }
      return undefined;
    }, { what: `the window ${label}`, timeoutMs: 20_000 });
    await waitFor(() => exists("[data-testid=representation-window][data-tier=paragraphs] [data-testid=paragraphs-tier]"), { what: "the paragraphs page", timeoutMs: 20_000 });
    assert.equal(await exec("return new URLSearchParams(location.search).get('sourcePath')"), project);
    // The window scans the project itself and shows the local tier.
    assert.doesNotMatch(await text("[data-testid=para-heading]"), /模型/);
    assert.equal(await exists("[data-testid=open-standalone]"), false);
    await click("[data-testid=fact-anchor]");
    await waitText("[data-testid=source-pane-path]", /\S/, "the window's source pane");
    await shotsInBothThemes("representation-window-paragraphs");

    await s().switchTo(mainHandle);
    await click("[data-testid=open-standalone]");
    // The same opening again, after the click's: the shell handles window requests in the order they
    // come, so once this one is answered a window the click would have made exists.
    assert.equal(await exec("return window.__windows.openRepresentationWindow('paragraphs', arguments[0], 'tally').then(() => true)", project), true);
    assert.equal((await s().windowHandles()).length, 2);
    assert.ok((await s().windowHandles()).includes(handle));
  });

  test("the project opened again shows the cached tiers and asks the model only for its map", async () => {
    await s().switchTo(mainHandle);
    await click("[data-testid=workbench-close-project]");
    await waitFor(() => exists(".home-page"), { what: "the home page" });
    model.reset();
    model.respond("chat", responder({ representationDelayMs: 0 }));
    await click("[data-testid=home-open-local]");
    await waitFor(() => exists("[data-testid=workbench]"), { what: "the workbench", timeoutMs: 30_000 });
    await waitText("[data-testid=brief-title]", /^tally · 模型概览$/, "the cached brief");
    assert.match(await text("[data-testid=ai-badge]"), /✨/);
    // The map written after a scan still asks; it is the only thing that does.
    // The map is asked for after the tiers are shown, so its notice comes after any request the
    // opening made.
    await waitText(".success-banner", /地图/, "the project map notice", 30_000);
    const steps = stepsAsked();
    assert.ok(steps.length >= 1, "the map was asked for");
    assert.deepEqual([...new Set(steps)], ["projectMap"]);
  });

  test("an answer that is no JSON shows one sentence with its details folded, until a run succeeds", async () => {
    model.reset();
    model.respond("chat", () => ({ kind: "text", text: "Sure! Here is the overview: the project counts events." }));
    await click("[data-testid=workbench-ai-trigger]");
    await waitText("[data-testid=ai-status]", /^⚠️ 模型的回答无法读取/, "the short failure sentence", 60_000);
    assert.equal(await exec("return document.querySelector('[data-testid=ai-failure-details]')?.open"), false);
    assert.match(await text("[data-testid=ai-failure-details] pre"), /JSON/);
    // The page keeps what it showed before the failed run.
    assert.equal(await text("[data-testid=brief-title]"), "tally · 模型概览");
    await shotsInBothThemes("workbench-unreadable-answer", "zh-CN", "[data-testid=ai-bar]");
    await exec("document.querySelector('[data-testid=ai-failure-details]').open = true");
    await shot("workbench-unreadable-answer-details-dark-zh-CN");

    model.respond("chat", responder({ representationDelayMs: 0 }));
    await click("[data-testid=workbench-ai-trigger]");
    await waitFor(async () => !(await exists("[data-testid=ai-failure-details]")) && !/⚠️/.test((await text("[data-testid=ai-status]")) ?? "⚠️"), {
      what: "the failure cleared by a run that succeeds",
      timeoutMs: 60_000,
    });
  });

  test("in English the paragraphs and topics are asked for in English, and a model that follows the prompts shows no Chinese", async () => {
    const han = /[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]/u;
    await chooseLanguage("English");
    await waitFor(async () => (await exec("return localStorage.getItem('lnf_ui_language')")) === "en-US", { what: "the English interface" });
    model.reset();
    model.respond("chat", responder({ representationDelayMs: 0 }));
    await click("[data-testid=workbench-ai-trigger]");
    await click("[data-testid=workbench-tab-paragraphs]");
    await waitText("[data-testid=para-heading]", /Model perspective/, "the model's English paragraphs", 60_000);
    // Both prompts ask in English for English headings, titles and tags.
    const asked = model.requests.filter((request) => ["paragraphs", "topics"].includes(bookStepOf(request)));
    assert.equal(asked.length, 2);
    for (const request of asked) assert.doesNotMatch(JSON.stringify(request.body.messages), han, bookStepOf(request));

    const paragraphs = await text("[data-testid=paragraphs-tier]");
    assert.doesNotMatch(paragraphs, han, paragraphs);
    assert.match(paragraphs, /1\. Concept and Background \(Why is it needed\?\)/);
    assert.match(paragraphs, /4\. Design Essence and Trade-offs/);
    // The contents list the headings without their "Paragraph n ·" label.
    const contents = await texts("[data-testid=para-toc]");
    assert.equal(contents.length, 5);
    for (const entry of contents) {
      assert.match(entry, /Model perspective/);
      assert.doesNotMatch(entry, /Paragraph \d/);
    }
    await shotsInBothThemes("workbench-paragraphs", "en-US");

    await click("[data-testid=workbench-tab-topics]");
    await waitText("[data-testid=topics-tier]", /Model Topic 1/, "the model's English topics", 30_000);
    const topics = await text("[data-testid=topics-tier]");
    assert.doesNotMatch(topics, han, topics);
    assert.match(topics, /2\. Core Architecture and How It Works/);
    // The English tags are the fixed tags, shown with their colours' catalogue names.
    const tags = await exec("return [...document.querySelectorAll('[data-testid=topic-toc]')].map((entry) => entry.querySelector('span + span')?.textContent)");
    assert.deepEqual(tags, ["Core Engine", "State Driver", "Communication Hub", "Security Boundary"]);
    await shotsInBothThemes("workbench-topics", "en-US");
    await chooseLanguage("简体中文");
  });
});
