// The project-map window as the user meets it, on the built-in sample (answered in the page) and on
// a stored map of a real tree through the real back end.

import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { rm } from "node:fs/promises";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import {
  invokeCommand,
  SAMPLE_BOOK_ID,
  SAMPLE_BOOK_PATH,
  SAMPLE_SOURCE_PATH,
  saveProjectMap,
} from "../../lib/backendClient";
import { SAMPLE_CHAPTER_IDS } from "../../lib/backend/sample/sampleContent";
import { buildMapDiagrams } from "../../lib/projectMap";
import { createAppQueryClient } from "../../lib/query";
import { ThemeProvider } from "../../styles/theme";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import type { ProjectMap } from "../../types";
import { ProjectMapWindow } from "./ProjectMapWindow";

beforeAll(async () => {
  await initInterfaceLanguage();
});
beforeEach(async () => {
  await i18next.changeLanguage("zh-CN");
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderWindow(params: Parameters<typeof ProjectMapWindow>[0]["params"]) {
  return render(
    <ThemeProvider>
      <QueryClientProvider client={createAppQueryClient()}>
        <ProjectMapWindow params={params} />
      </QueryClientProvider>
    </ThemeProvider>,
  );
}

const moduleCard = (container: HTMLElement, id: string) => container.querySelector<HTMLElement>(`.pm-node[data-module-id="${id}"]`)!;
const stateOf = (card: HTMLElement) => ["is-selected", "is-upstream", "is-downstream", "is-dim"].filter((name) => card.classList.contains(name));

describe("the sample project's map", () => {
  const params = { bookId: SAMPLE_BOOK_ID, sourcePath: SAMPLE_SOURCE_PATH, bookPath: SAMPLE_BOOK_PATH, projectName: "vue3-core" };

  it("shows bands, chips, tabs and lights up a module's neighbours", { timeout: 20_000 }, async () => {
    const view = renderWindow(params);
    await screen.findByTestId("project-map-view", undefined, { timeout: 5000 });
    const { container } = view;
    expect([...container.querySelectorAll(".pm-band")].map((band) => band.getAttribute("data-band-id"))).toEqual([
      "layer-reactivity",
      "layer-runtime",
    ]);
    expect(screen.getByTestId("project-map-source").textContent).toBe("来源：扫描启发式");
    expect(screen.queryByTestId("project-map-mismatch")).toBeNull();
    expect(screen.getAllByRole("tab").map((tab) => tab.textContent)).toEqual(["理解顺序", "依赖图", "数据流", "关键符号"]);
    expect(screen.getByText("3 个模块")).toBeTruthy();
    expect(screen.getByText("点击任一模块查看职责、关键文件与依赖关系")).toBeTruthy();

    fireEvent.click(moduleCard(container, "vnode"));
    expect(stateOf(moduleCard(container, "vnode"))).toEqual(["is-selected"]);
    expect(stateOf(moduleCard(container, "renderer"))).toEqual(["is-downstream"]);
    expect(stateOf(moduleCard(container, "reactivity"))).toEqual(["is-dim"]);
    expect(screen.getByTestId("pm-legend").textContent).toContain("被它依赖");
    const inspector = screen.getByTestId("pm-inspector");
    expect(inspector.getAttribute("data-module-id")).toBe("vnode");
    expect(within(inspector).getByText("被依赖")).toBeTruthy();

    // A chip in the inspector selects that module; its dependencies become upstream.
    fireEvent.click(within(inspector).getAllByRole("button").find((button) => button.classList.contains("pm-chip"))!);
    expect(stateOf(moduleCard(container, "renderer"))).toEqual(["is-selected"]);
    expect(stateOf(moduleCard(container, "vnode"))).toEqual(["is-upstream"]);
    expect(stateOf(moduleCard(container, "reactivity"))).toEqual(["is-upstream"]);

    fireEvent.click(moduleCard(container, "renderer"));
    expect(stateOf(moduleCard(container, "renderer"))).toEqual([]);
    expect(screen.getByTestId("pm-inspector").classList.contains("pm-inspector-empty")).toBe(true);
  });

  it("opens one step at a time and jumps to the resolved chapter in the reader", { timeout: 20_000 }, async () => {
    const opened = vi.spyOn(window, "open").mockImplementation(() => null);
    const view = renderWindow(params);
    await screen.findByTestId("project-map-view", undefined, { timeout: 5000 });
    const steps = view.container.querySelectorAll<HTMLElement>("[data-step-id]");
    const header = (index: number) => steps[index]!.querySelector("button")!;
    fireEvent.click(header(0));
    expect(header(0).getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(header(1));
    expect(header(0).getAttribute("aria-expanded")).toBe("false");
    expect(header(1).getAttribute("aria-expanded")).toBe("true");
    expect(within(steps[1]!).getByText("为什么先读")).toBeTruthy();

    fireEvent.click(within(steps[1]!).getByText("在书中查看相关章节"));
    await waitFor(() => expect(opened).toHaveBeenCalled());
    const url = new URL(String(opened.mock.calls[0]![0]), "http://page/");
    expect(url.searchParams.get("view")).toBe("reader");
    expect(url.searchParams.get("bookId")).toBe(SAMPLE_BOOK_ID);
    expect(url.searchParams.get("sectionId")).toBe(SAMPLE_CHAPTER_IDS[1]);
    expect(screen.queryByTestId("project-map-error")).toBeNull();
  });

  it("offers no chapter jump in a window without a book", { timeout: 20_000 }, async () => {
    renderWindow({ bookId: "none", sourcePath: SAMPLE_SOURCE_PATH });
    await screen.findByTestId("project-map-view", undefined, { timeout: 5000 });
    expect(screen.queryByText("在书中查看相关章节")).toBeNull();
  });
});

function storedMap(fields: Partial<ProjectMap> = {}): ProjectMap {
  const modules = [
    { id: "mod-entry", title: "入口", summary: "程序从这里开始。", coreFocus: "main", keyFiles: ["src/main.rs"], dependsOn: [], order: 1 },
    { id: "mod-engine", title: "引擎", summary: "驱动节拍。", coreFocus: "run", keyFiles: ["src/engine.rs"], dependsOn: ["mod-entry"], order: 2 },
    { id: "mod-extra", title: "杂项", summary: "其余。", coreFocus: "x", keyFiles: [], dependsOn: [], order: 3 },
  ];
  const layers = [{ id: "layer-core", name: "核心层", description: "核心", moduleIds: ["mod-entry", "mod-engine"] }];
  const learningPath = [
    { id: "step-1", title: "入口", kind: "entry", reason: "先看入口" },
    { id: "step-2", title: "引擎", kind: "module" },
  ];
  return {
    version: 1,
    builtAt: "2026-01-01T00:00:00.000Z",
    mapSource: "ai",
    promptVersion: "project-map-v3",
    language: "en-US",
    overview: { projectName: "demo", bookTitle: "demo Project Map", summary: "A demo.", oneLiner: "A demo engine.", techStack: ["Rust"] },
    layers,
    modules,
    learningPath,
    conceptDistribution: [],
    keyFunctions: [{ name: "main", kind: "function", filePath: "src/main.rs", startLine: 1, endLine: 1, chapterIds: [], factCount: 0 }],
    diagrams: buildMapDiagrams(layers, modules, learningPath),
    ...fields,
  };
}

describeWithRealBackend("a stored map through the real back end", () => {
  let backend: RealBackend;
  let tree: string;
  beforeEach(async () => {
    backend = await installRealBackend();
    tree = await backend.makeSourceTree("demo", {
      "src/main.rs": "fn main() {\n    engine::run();\n}\n",
      "src/engine.rs": "pub fn run() {\n}\n",
    });
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  it("shows the stored map with its bands and the other-modules band, and the mismatch tag", async () => {
    await saveProjectMap(tree, storedMap());
    const view = renderWindow({ bookId: "demo-book", sourcePath: tree, projectName: "demo" });
    await screen.findByTestId("project-map-view", undefined, { timeout: 20_000 });
    expect([...view.container.querySelectorAll(".pm-band")].map((band) => band.querySelector("span")!.textContent)).toEqual([
      "核心层",
      "其他模块",
    ]);
    expect(screen.getByTestId("project-map-source").textContent).toContain("来源：AI 深度解读");
    expect(screen.getByTestId("project-map-mismatch").textContent).toBe("地图语言不一致");
    expect(screen.getByText("🌐 翻译地图")).toBeTruthy();
    // Key functions of a one-line span are not listed, so there is no symbols tab.
    expect(screen.getAllByRole("tab").map((tab) => tab.textContent)).toEqual(["理解顺序", "依赖图", "数据流"]);
    expect(screen.getByText("AI 重新生成")).toBeTruthy();
  }, 60_000);

  // Generating without a key is driven in the application window's road: the key status comes from
  // the session's keyring, which test files running beside this one may fill for a moment.
  it("shows the empty state without a banner for a tree that has no map", async () => {
    renderWindow({ bookId: "demo-book", sourcePath: tree });
    const empty = await screen.findByTestId("project-map-empty", undefined, { timeout: 20_000 });
    expect(screen.queryByTestId("project-map-error")).toBeNull();
    expect(within(empty).getByText("尚未生成项目地图")).toBeTruthy();
    expect(within(empty).getByRole("button", { name: "AI 生成项目地图" }).hasAttribute("disabled")).toBe(false);
  }, 60_000);

  it("shows why the book cannot be read instead of swallowing it", async () => {
    const saved = await invokeCommand<{ bookPath: string }>("save_book_outline_command", {
      sourcePath: tree,
      meta: { id: "demo-book", title: "Demo", sourcePath: tree },
      outline: { chapters: [{ id: "ch-01", order: 1, title: "入口", keyFiles: ["src/main.rs"] }] },
      glossary: { terms: [] },
    } as never);
    await saveProjectMap(tree, storedMap(), saved.bookPath);
    renderWindow({ bookId: "demo-book", sourcePath: tree, bookPath: saved.bookPath });
    await screen.findByTestId("project-map-view", undefined, { timeout: 20_000 });
    await rm(saved.bookPath, { recursive: true, force: true });
    fireEvent.click(screen.getByTestId("project-map-read-book"));
    const banner = await screen.findByTestId("project-map-error", undefined, { timeout: 20_000 });
    expect(banner.textContent).not.toBe("");
    expect(banner.textContent).toContain(saved.bookPath);
  }, 60_000);
});
