// The project-map window in the real application: opened by its label from the main window, it
// shows a stored map's bands, cards, tabs and a legend whose dots stand out in both themes, draws
// its diagrams in both themes, refuses to generate without a key, and a chapter jump opens the
// reader window at the chapter the step resolves to; a map built from a scan lists a module's own
// files before a vendored copy's. One application launch for the whole file.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { KEYRING_NEEDED, keyringUnlocked, launchApp } from "./support/app.mjs";
import { bundleForPage, sourceModule } from "./support/page-bundle.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { makeEngineProject, windowHelpers } from "./support/windows.mjs";

const BOOK_ID = "engine-book";

// A model-written map as the window finds it stored: three modules in two layers and one module in
// none, a learning path whose second step names no chapter, and two located key functions.
function storedMap(diagrams) {
  const modules = [
    { id: "mod-entry", title: "程序入口", summary: "程序从 main 启动。", coreFocus: "main 如何调起引擎", whyExists: "把启动与业务分开。", keyTakeaway: "一切从 main 开始。", keyFiles: ["src/main.rs"], dependsOn: [], order: 1 },
    { id: "mod-engine", title: "引擎", summary: "驱动节拍循环。", coreFocus: "run 的循环", keyFiles: ["src/engine.rs"], dependsOn: ["mod-entry"], order: 2 },
    { id: "mod-store", title: "存储", summary: "按键查值。", coreFocus: "lookup", keyFiles: ["src/store.rs"], dependsOn: ["mod-engine"], order: 3 },
    { id: "模块-日志", title: "日志", summary: "记录运行。", coreFocus: "日志", keyFiles: [], dependsOn: ["mod-engine"], order: 4 },
  ];
  const layers = [
    { id: "layer-entry", name: "入口层", description: "启动与参数", moduleIds: ["mod-entry"] },
    { id: "layer-core", name: "核心层", description: "循环与存储", moduleIds: ["mod-engine", "mod-store"] },
  ];
  const learningPath = [
    { id: "step-1", title: "入口与启动", kind: "entry", reason: "先看 main", chapterId: "ch-01" },
    { id: "step-2", title: "引擎", kind: "module", whyFirst: "循环是核心", afterReading: "知道一拍做什么", filePath: "src/engine.rs", startLine: 1, endLine: 6 },
  ];
  return {
    version: 1,
    builtAt: "2026-01-01T00:00:00.000Z",
    mapSource: "ai",
    promptVersion: "project-map-v3",
    language: "zh-CN",
    overview: { projectName: "engine", bookTitle: "engine 项目地图", summary: "一个节拍引擎。", oneLiner: "用一个循环驱动一切的小引擎。", problemSolved: "演示最小的运行循环。", techStack: ["Rust"] },
    layers,
    modules,
    learningPath,
    conceptDistribution: [],
    keyFunctions: [
      { name: "run", kind: "function", filePath: "src/engine.rs", startLine: 1, endLine: 6, chapterIds: [], factCount: 0, significance: "循环本体。" },
      { name: "lookup", kind: "function", filePath: "src/store.rs", startLine: 1, endLine: 4, chapterIds: [], factCount: 0 },
    ],
    diagrams: diagrams({ layers, modules, learningPath }),
  };
}

describe("the project-map window", { timeout: 180_000 }, () => {
  let app;
  let project;
  let bookPath;
  let mainHandle;
  let mapHandle;
  const labels = {};

  const { call, exists, clickText, switchToLabel, shoot, useTheme, saveEngineBook } = windowHelpers(() => app.session);
  const texts = (css) => app.session.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())", css);

  // The contrast (WCAG ratio) of each legend dot against what lies behind it: the dot's fill and its
  // edge, each laid over the backgrounds below, the more visible of the two.
  const legendDotContrast = () =>
    app.session.execute(`
      const rgba = (text) => { const [r, g, b, a = 1] = text.match(/[\\d.]+/g).map(Number); return [r, g, b, a]; };
      const over = (top, below) => [0, 1, 2].map((i) => top[i] * top[3] + below[i] * (1 - top[3])).concat(1);
      const behind = (element) => {
        const layers = [];
        for (let node = element; node; node = node.parentElement) {
          const colour = rgba(getComputedStyle(node).backgroundColor);
          if (colour[3] > 0) layers.push(colour);
          if (colour[3] === 1) break;
        }
        return layers.reverse().reduce((below, top) => over(top, below), [255, 255, 255, 1]);
      };
      const luminance = (colour) => { const [r, g, b] = colour.slice(0, 3).map((c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; }); return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
      const ratio = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((m, n) => n - m); return (x + 0.05) / (y + 0.05); };
      return [...document.querySelectorAll("[data-testid=pm-legend] i")].map((dot) => {
        const style = getComputedStyle(dot);
        const page = behind(dot.parentElement);
        const fill = over(rgba(style.backgroundColor), page);
        const edge = over(rgba(style.borderTopColor), fill);
        return Number(Math.max(ratio(fill, page), ratio(edge, page)).toFixed(2));
      });`);

  // Tabs switch on the pointer going down, so they get the driver's real click.
  async function selectTab(name) {
    await app.session.click(await app.session.find(`[role=tab][data-tab="${name}"]`));
    await waitFor(() => exists(`[role=tab][data-tab="${name}"][data-state=active]`), { what: `the ${name} tab` });
    await app.session.execute("document.querySelector('[role=tablist]').scrollIntoView({ block: 'start' })");
  }

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    project = makeEngineProject("lanternfly-map-project-");
    app = await launchApp();
    [mainHandle] = await app.session.windowHandles();
    await app.session.execute(
      await bundleForPage(
        `import * as windows from ${sourceModule("src/lib/windows/index.ts")};
         import { buildMapDiagrams } from ${sourceModule("src/lib/projectMap/diagrams.ts")};
         window.__windows = windows;
         window.__diagrams = (map) => buildMapDiagrams(map.layers, map.modules, map.learningPath);`,
      ),
    );
    // The map window opens in Chinese and dark: every window of the page shares that storage.
    bookPath = await saveEngineBook(project, BOOK_ID);
    const map = storedMap(() => ({}));
    map.diagrams = await call("(map) => Promise.resolve(window.__diagrams(map))", map);
    await call("(project, map, book) => shell.invoke('save_project_map_command', { sourcePath: project, bookPath: book, map })", project, map, bookPath);
    labels.map = await app.session.execute("return window.__windows.projectMapWindowLabel(arguments[0])", BOOK_ID);
    labels.reader = await app.session.execute("return window.__windows.readerWindowLabel(arguments[0])", BOOK_ID);
  });

  after(async () => {
    await app?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  test("opens by its label and shows the stored map's bands, cards and tabs", async () => {
    await call(
      "(params) => window.__windows.openProjectMapWindow(params)",
      { bookId: BOOK_ID, sourcePath: project, projectName: "engine", bookPath },
    );
    mapHandle = await switchToLabel(labels.map);
    await waitFor(() => exists("[data-testid=project-map-view]"), { what: "the map view", timeoutMs: 20_000 });

    assert.deepEqual(await texts(".pm-band > header > span:first-child"), ["入口层", "核心层", "其他模块"]);
    assert.deepEqual(await texts("[role=tab]"), ["理解顺序", "依赖图", "数据流", "关键符号"]);
    assert.equal((await texts("[data-testid=project-map-source]"))[0], "来源：AI 深度解读");
    assert.equal(await exists("[data-testid=project-map-mismatch]"), false);

    // Selecting the engine lights its upstream (the entry) and downstream (store, log) modules.
    await app.session.execute("document.querySelector('.pm-node[data-module-id=\"mod-engine\"]').click()");
    const states = await app.session.execute(
      `return Object.fromEntries([...document.querySelectorAll(".pm-node")].map((n) =>
         [n.dataset.moduleId, ["is-selected", "is-upstream", "is-downstream", "is-dim"].filter((c) => n.classList.contains(c)).join()]))`,
    );
    assert.deepEqual(states, { "mod-entry": "is-upstream", "mod-engine": "is-selected", "mod-store": "is-downstream", "模块-日志": "is-downstream" });
    // The legend's dots (upstream, current, downstream) stand out from the page as non-text
    // marks must (3:1) in both themes.
    for (const theme of ["dark", "light"]) {
      await useTheme(theme);
      const contrast = await legendDotContrast();
      assert.equal(contrast.length, 3);
      assert.ok(contrast.every((value) => value >= 3), `${theme}: ${contrast.join(", ")}`);
      await shoot(`project-map-${theme}-zh-CN`);
    }
  });

  test("draws the dependency and data-flow diagrams in both themes", async () => {
    await app.session.switchTo(mapHandle);
    for (const name of ["dependencies", "dataflow"]) {
      await selectTab(name);
      for (const theme of ["light", "dark"]) {
        await useTheme(theme);
        await waitFor(() => exists(".mermaid-wrapper svg"), { what: `the ${name} diagram`, timeoutMs: 30_000 });
        await app.session.execute("document.querySelector('.mermaid-wrapper').scrollIntoView({ block: 'center' })");
        const nodes = await app.session.execute("return document.querySelectorAll('.mermaid-wrapper svg .node').length");
        // Four modules, the non-ASCII one included, each its own node.
        assert.equal(nodes, 4, `${name} nodes`);
        await shoot(`project-map-${name}-${theme}-zh-CN`);
      }
    }
  });

  test("generating without a configured key shows the banner and keeps the map", async () => {
    await app.session.switchTo(mapHandle);
    await app.session.execute("document.querySelector('[data-testid=project-map-generate]').click()");
    const banner = await waitFor(
      async () => (await texts("[data-testid=project-map-error]"))[0],
      { what: "the key banner", timeoutMs: 15_000 },
    );
    assert.equal(banner, "请先在设置页配置 AI 模型 API Key，才能 AI 生成项目地图。");
    assert.equal(await exists("[data-testid=project-map-view]"), true);
  });

  test("a step's chapter jump opens the reader at the chapter the step resolves to", async () => {
    await app.session.switchTo(mapHandle);
    await selectTab("path");
    await waitFor(() => exists('[data-step-id="step-2"] button'), { what: "the reading order" });
    await app.session.execute("document.querySelector('[data-step-id=\"step-2\"] button').click()");
    assert.equal(await clickText('[data-step-id="step-2"] button', "在书中查看相关章节"), true);

    const readerHandle = await switchToLabel(labels.reader);
    const url = new URL(await app.session.url());
    assert.equal(url.searchParams.get("view"), "reader");
    assert.equal(url.searchParams.get("bookId"), BOOK_ID);
    assert.equal(url.searchParams.get("bookPath"), bookPath);
    // "引擎" names no chapter by id; its title lies inside the chapter title "引擎循环".
    assert.equal(url.searchParams.get("sectionId"), "ch-02");
    const shown = await waitFor(
      () => app.session.execute("return document.querySelector('article[data-section-id]')?.getAttribute('data-section-id') ?? null"),
      { what: "the reader's chapter", timeoutMs: 20_000 },
    );
    assert.equal(shown, "ch-02");
    await app.session.switchTo(mapHandle);
    assert.equal(await exists("[data-testid=project-map-error]"), false);
    await app.session.switchTo(readerHandle);
  });

  test("a map built from a scan lists a module's own files before a vendored library's", async () => {
    // Vendored C sources under deps/, which sort before the project's own src/ files.
    mkdirSync(join(project, "deps/alloc/src"), { recursive: true });
    for (const name of "abcdefghijklmn") {
      writeFileSync(join(project, `deps/alloc/src/${name}.c`), `int ${name}(void) { return 0; }\n`);
    }
    writeFileSync(join(project, "src/server.c"), "void serve(void) {\n}\n");
    await app.session.switchTo(mapHandle);
    const map = await call("(project) => shell.invoke('generate_project_map_command', { sourcePath: project })", project);
    assert.equal(map.mapSource, "scan-heuristic");
    await call("(project, map, book) => shell.invoke('save_project_map_command', { sourcePath: project, bookPath: book, map })", project, map, bookPath);
    const src = map.modules.find((module) => module.title === "src");
    assert.ok(src, map.modules.map((module) => module.id).join(", "));
    const card = `.pm-node[data-module-id="${src.id}"]`;
    // The page shown before carries a mark until the reloaded one replaces it: its own map may have
    // a card of the same module.
    await app.session.execute("window.__beforeReload = true; location.reload();");
    await waitFor(
      () => app.session.execute("return window.__beforeReload === undefined && document.querySelector(arguments[0]) !== null", card),
      { what: "the src module of the scan map in the reloaded page", timeoutMs: 20_000 },
    );

    await app.session.execute("document.querySelector(arguments[0]).click()", card);
    await waitFor(() => exists(`[data-testid=pm-inspector][data-module-id="${src.id}"]`), { what: "the src module's details" });
    const files = await texts("[data-testid=pm-inspector] li button");
    assert.deepEqual(
      files.slice(0, 5),
      ["src/engine.rs", "src/main.rs", "src/server.c", "src/store.rs", "deps/alloc/src/a.c"],
      files.join(", "),
    );
    assert.equal(files.length, 12);
    const band = await app.session.execute(
      "return document.querySelector(arguments[0]).closest('.pm-band').querySelector('header > span').textContent",
      card,
    );
    assert.equal(band, "源码核心层");
    for (const theme of ["dark", "light"]) {
      await useTheme(theme);
      await shoot(`project-map-scan-${theme}-zh-CN`);
    }
  });
});
