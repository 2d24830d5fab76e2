// The project views over a real scan: tier links open the source pane at the matched lines, the
// workbench takes a cached model answer without asking the model, a model run replaces the local
// tiers, and the privacy claim follows the configured provider.

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { generateAdaptiveParagraphs, generateProjectTopics, extractProjectBrief, type AdaptiveParagraphItem, type ProjectBrief } from "../../lib/analyzers";
import { scanProject } from "../../lib/backend/wrappers";
import { QueryProvider } from "../../components/query";
import { writeRepresentationCache } from "../../lib/storage/representationCache";
import { generateAiRepresentation } from "../../lib/representations";
import { bookResponder, bookStepOf } from "../../testing/bookAnswers.mjs";
import { startModelServer, type ModelServer, type RecordedRequest } from "../../testing/modelServer.mjs";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import type { ProjectScanResult } from "../../types";
import { AdaptiveParagraphsTier } from "./AdaptiveParagraphsTier";
import { ProjectBriefTier } from "./ProjectBriefTier";
import { ProjectTopicsTier } from "./ProjectTopicsTier";
import { splitParagraphTitle, topicShortTitle } from "./tierStyle";
import { UnifiedWorkbench } from "./UnifiedWorkbench";
import { ThemeProvider } from "../../styles/theme";
import { RepresentationWindow } from "./RepresentationWindow";

const TREE = {
  "apps/web/src/util.ts": Array.from({ length: 40 }, (_, i) => `export const value${i + 1} = ${i + 1};`).join("\n") + "\n",
  "apps/web/src/main.ts": "import { value1 } from './util';\nconsole.log(value1);\n",
  "apps/web/src/store/state.ts": "export const state = { count: 0 };\n",
};

beforeAll(async () => {
  // The page's layout engine scrolls the cited lines into view; the test document has no layout.
  if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => undefined;
  await initInterfaceLanguage();
  await i18next.changeLanguage("zh-CN");
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("tier text rules", () => {
  it.each([
    ["第 3 段 · 分层架构划分与核心模块解耦", { toc: "分层架构划分与核心模块解耦", eyebrow: "第 3 段", heading: "分层架构划分与核心模块解耦" }],
    ["第12段·紧凑", { toc: "紧凑", eyebrow: "", heading: "第12段·紧凑" }],
    ["Plain title", { toc: "Plain title", eyebrow: "", heading: "Plain title" }],
  ])("paragraph title %s", (title, parts) => expect(splitParagraphTitle(title)).toEqual(parts));

  it.each([
    ["核心引擎 (Core Engine)", "核心引擎"],
    ["Loop(no blank)", "Loop(no blank)"],
  ])("topic %s is mastered as %s", (title, short) => expect(topicShortTitle(title)).toBe(short));
});

const paragraph = (id: string, title: string, content: string): AdaptiveParagraphItem => ({
  id, index: Number(id.slice(1)), title, dimension: "structure", content, keyFiles: [], keySymbols: [], factAnchors: [],
});

describe("tier views without a back end", () => {
  it("the table of contents shows titles without the paragraph prefix; previous/next move through them", () => {
    const paragraphs = [paragraph("p1", "第 1 段 · 入口", "一"), paragraph("p2", "第 2 段 · 分层", "二")];
    render(<AdaptiveParagraphsTier paragraphs={paragraphs} onNavigate={() => undefined} />);
    expect(screen.getAllByTestId("para-toc").map((b) => b.textContent)).toEqual([expect.stringContaining("入口"), expect.stringContaining("分层")]);
    expect(screen.getAllByTestId("para-toc")[0]?.textContent).not.toContain("第 1 段");
    expect(screen.getByTestId("para-heading").textContent).toBe("入口");
    fireEvent.click(screen.getByTestId("para-next"));
    expect(screen.getByTestId("para-heading").textContent).toBe("分层");
    expect(screen.queryByText("暂无可用的透视段落分析。")).toBeNull();
  });

  it("a topic with minimum 2 and complexity 5 plans 7 chapters and offers its short title", () => {
    const calls: unknown[][] = [];
    const topic = { id: "t", title: "引擎 (Engine)", tag: "核心引擎", architectureRole: "role", description: "d", sourceFiles: ["src/a.ts"], complexityScore: 5, entrySymbol: "run", minChaptersNeeded: 2 };
    render(<ProjectTopicsTier topics={[topic]} onNavigate={() => undefined} onGenerateTopicBook={(...args) => calls.push(args)} />);
    expect(screen.getByTestId("topic-complexity").textContent).toContain("5/5");
    expect(screen.getByTestId("topic-complexity").textContent).toContain("7");
    expect(screen.getByText(/「引擎」/)).toBeTruthy();
    fireEvent.click(screen.getByTestId("generate-topic-book"));
    expect(calls).toEqual([["引擎 (Engine)", ["src/a.ts"], 7]]);
  });

  it("a brief without core functions lists its features, without steps shows the pipeline line", () => {
    const scan = { projectName: "x", sourcePath: "/x", sourceHash: "h", fileCount: 1, totalLines: 12345, languages: [], techStack: [], coreModules: [], entryFiles: [], sourceFiles: ["a.go"], directoryTree: "", dependencySummary: "", coreFileSummaries: [], scannedAt: "" } as ProjectScanResult;
    const brief: ProjectBrief = { ...extractProjectBrief(scan), coreFunctions: [], keyFeatures: ["特性甲", "特性乙"], workflowSteps: [], dataPipelineFlow: "读 ➔ 写" };
    render(<ProjectBriefTier brief={brief} onNavigate={() => undefined} />);
    expect(screen.getByText("特性甲")).toBeTruthy();
    expect(screen.getByTestId("brief-pipeline").textContent).toBe("读 ➔ 写");
  });
});

const systemOf = (request: RecordedRequest) =>
  ((request.body?.messages as { role: string; content: string }[] | undefined) ?? []).find((m) => m.role === "system")?.content ?? "";

describeWithRealBackend("project views on a real tree", () => {
  let backend: RealBackend;
  let model: ModelServer;
  let scan: ProjectScanResult;
  beforeAll(async () => {
    model = await startModelServer();
  });
  afterAll(() => model.close());
  beforeEach(async () => {
    model.reset();
    backend = await installRealBackend();
    await backend.useModel(`${model.origin}/v1`, "stand-in-chat");
    scan = await scanProject(await backend.makeSourceTree("mono", TREE), "zh-CN");
  }, 60_000);
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  it("a tier link to src/util.ts opens the listed apps/web/src/util.ts at the cited lines", async () => {
    writeRepresentationCache(scan.sourcePath, scan.sourceHash, {
      brief: extractProjectBrief(scan), topics: generateProjectTopics(scan), generatedAt: "", isAiGenerated: true, modelId: "stand-in-chat",
      paragraphs: [{ ...generateAdaptiveParagraphs(scan)[0]!, factAnchors: [{ path: "src/util.ts", startLine: 12, endLine: 14, label: "values" }] }],
    });
    render(<QueryProvider><UnifiedWorkbench scan={scan} bookTab={<div data-testid="book-tab-content" />} /></QueryProvider>);
    fireEvent.click(screen.getByTestId("workbench-tab-paragraphs"));
    fireEvent.click(screen.getByTestId("fact-anchor"));
    await waitFor(() => expect(screen.getByTestId("source-pane-path").textContent).toBe("apps/web/src/util.ts"), { timeout: 20_000 });
    expect(screen.getByTestId("source-pane-range").textContent).toContain("12~14");
    await waitFor(() => expect(screen.getByTestId("source-pane").textContent).toContain("value13 = 13"), { timeout: 20_000 });
    // The book tab hides the pane and its toggle; coming back keeps the file.
    fireEvent.click(screen.getByTestId("workbench-tab-book"));
    expect(screen.queryByTestId("source-pane")).toBeNull();
    expect(screen.queryByTestId("source-toggle")).toBeNull();
    expect(screen.getByTestId("book-tab-content")).toBeTruthy();
    fireEvent.click(screen.getByTestId("workbench-tab-paragraphs"));
    expect(screen.getByTestId("source-pane-path").textContent).toBe("apps/web/src/util.ts");
    // A cached answer is shown as the model's, and no model request is made.
    expect(screen.getByTestId("ai-badge").textContent).toContain("AI");
    expect(model.requests).toHaveLength(0);
  }, 60_000);

  it.each([
    ["en-US", "\n4. 用English (US)作答。"],
    ["zh-CN", "\n3. 使用清晰简洁的 Markdown。"],
  ])("a follow-up question asked in %s asks for the answer in that language", async (language, named) => {
    model.setDefault("chat", { kind: "text", text: "", chunks: ["Because."] });
    await act(() => i18next.changeLanguage(language));
    try {
      render(<AdaptiveParagraphsTier paragraphs={generateAdaptiveParagraphs(scan)} onNavigate={() => undefined} projectName="mono" />);
      fireEvent.change(screen.getByTestId("follow-up-input"), { target: { value: "Why a queue?" } });
      fireEvent.click(screen.getByTestId("follow-up-ask"));
      await waitFor(() => expect(screen.getByTestId("follow-up-answer").textContent).toContain("Because."), { timeout: 20_000 });
      const system = systemOf(model.requests[0]!);
      // The instructions name the language; a language other than the prompt's own follows them in its own words.
      expect(system).toContain(named);
      if (language === "zh-CN") expect(system.endsWith(named)).toBe(true);
      else expect(system).not.toContain("中文");
    } finally {
      await act(() => i18next.changeLanguage("zh-CN"));
    }
  }, 60_000);

  it("without a cache entry the local tiers show first and the model's replace them", async () => {
    model.respond("chat", (request) => {
      const system = systemOf(request);
      if (system.includes("表现 01")) return { kind: "text", text: JSON.stringify({ title: "模型标题", headline: "h" }) };
      if (system.includes("表现 02")) return { kind: "status", status: 400, body: "{\"error\":{\"message\":\"no\"}}" };
      return { kind: "text", text: JSON.stringify({ topics: [1, 2, 3, 4].map((n) => ({ title: `主题${n}`, tag: "核心引擎", architectureRole: "r", description: "d" })) }) };
    });
    render(<QueryProvider><UnifiedWorkbench scan={scan} draftKey={null} bookTab={<div />} /></QueryProvider>);
    expect(screen.getByTestId("ai-badge").textContent).toContain("草稿");
    const localTopics = generateProjectTopics(scan).length;
    expect(screen.getByTestId("workbench-badge-topics").textContent).toContain(String(localTopics));
    await waitFor(() => expect(screen.getByTestId("brief-title").textContent).toBe("模型标题"), { timeout: 30_000 });
    expect(screen.getByTestId("workbench-badge-topics").textContent).toContain("4");
    expect(screen.getByTestId("ai-badge").textContent).toContain("AI");
    // Each tier was asked; the refused paragraphs fell back to the local ones.
    const asked = new Set(model.requests.map((r) => (systemOf(r).includes("表现 01") ? "brief" : systemOf(r).includes("表现 02") ? "paragraphs" : "topics")));
    expect([...asked].sort()).toEqual(["brief", "paragraphs", "topics"]);
    fireEvent.click(screen.getByTestId("workbench-tab-paragraphs"));
    expect(screen.getByTestId("para-heading").textContent).toBe(splitParagraphTitle(generateAdaptiveParagraphs(scan)[0]!.title).heading);
    // The refused tier is named, not passed off as the model's.
    expect(screen.getByTestId("ai-status").textContent).toBe(`⚠️ ${i18next.t("representation.aiTiersKeptLocal", { tiers: i18next.t("representation.tabParagraphs") })}`);
    expect(screen.getByTestId("ai-failure-details").textContent).toContain("no");
  }, 60_000);

  it("the details of a tier kept local read in the interface language", async () => {
    // The brief's answer is empty; the other tiers are answered.
    model.respond("chat", (request) => {
      const system = systemOf(request);
      if (system.includes("表现 01") || system.includes("Tier 01")) return { kind: "text", text: "" };
      return bookResponder()(request);
    });
    await act(() => i18next.changeLanguage("en-US"));
    try {
      render(<QueryProvider><UnifiedWorkbench scan={scan} draftKey={null} bookTab={<div />} /></QueryProvider>);
      const details = await screen.findByTestId("ai-failure-details", {}, { timeout: 30_000 });
      // The model client's own failure (an empty answer, both ways of asking), worded by the catalogue.
      expect(details.textContent).toContain("The structured JSON answer could not be read.");
      expect(details.textContent).not.toMatch(/\p{Script=Han}/u);
    } finally {
      await act(() => i18next.changeLanguage("zh-CN"));
    }
  }, 60_000);

  it("an answer that is no JSON shows one short sentence, the details behind a disclosure, until a run succeeds", async () => {
    model.respond("chat", () => ({ kind: "text", text: "Sure! Here is the overview you asked for: the project is a web app." }));
    render(<QueryProvider><UnifiedWorkbench scan={scan} draftKey={null} bookTab={<div />} /></QueryProvider>);
    const unreadable = `⚠️ ${i18next.t("representation.aiAnswerUnreadable")}`;
    await waitFor(() => expect(screen.getByTestId("ai-status").textContent).toBe(unreadable), { timeout: 30_000 });
    const details = screen.getByTestId("ai-failure-details");
    expect(details.tagName).toBe("DETAILS");
    expect(details.hasAttribute("open")).toBe(false);
    expect(details.textContent).toContain("JSON");
    // The page keeps the local version.
    expect(screen.getByTestId("ai-badge").textContent).toContain("草稿");

    model.respond("chat", bookResponder());
    fireEvent.click(screen.getByTestId("workbench-ai-trigger"));
    await waitFor(() => expect(screen.getByTestId("brief-title").textContent).toBe("mono · 模型概览"), { timeout: 30_000 });
    expect(screen.getByTestId("ai-status").textContent).not.toContain("⚠️");
    expect(screen.queryByTestId("ai-failure-details")).toBeNull();
  }, 90_000);

  it("the shared stand-in answers each representation call with a tier the schemas accept", async () => {
    model.respond("chat", bookResponder());
    const result = await generateAiRepresentation({ scan, bookLanguage: "zh-CN" });
    expect(result.localTiers).toEqual([]);
    expect(result.brief.title).toBe("mono · 模型概览");
    expect(result.paragraphs).toHaveLength(5);
    expect(result.topics).toHaveLength(4);
    expect(scan.sourceFiles).toContain(result.paragraphs[0]!.factAnchors[0]!.path);
    expect(model.requests.map(bookStepOf).sort()).toEqual(["brief", "paragraphs", "topics"]);
  }, 60_000);

  it("an outline draft arriving while the brief shows switches to the book tab", async () => {
    writeRepresentationCache(scan.sourcePath, scan.sourceHash, {
      brief: extractProjectBrief(scan), paragraphs: generateAdaptiveParagraphs(scan), topics: generateProjectTopics(scan), generatedAt: "", isAiGenerated: true,
    });
    const view = render(<QueryProvider><UnifiedWorkbench scan={scan} draftKey={null} bookTab={<div data-testid="book-tab-content" />} /></QueryProvider>);
    expect(screen.getByTestId("brief-tier")).toBeTruthy();
    view.rerender(<QueryProvider><UnifiedWorkbench scan={scan} draftKey={{ outline: 1 }} bookTab={<div data-testid="book-tab-content" />} /></QueryProvider>);
    expect(screen.getByTestId("book-tab-content")).toBeTruthy();
  }, 30_000);

  it.each([
    ["a loopback model", true],
    ["a remote model", false],
  ])("the privacy pill with %s", async (_, local) => {
    if (!local) await backend.useModel("https://models.example.com/v1", "remote-chat");
    writeRepresentationCache(scan.sourcePath, scan.sourceHash, {
      brief: extractProjectBrief(scan), paragraphs: generateAdaptiveParagraphs(scan), topics: generateProjectTopics(scan), generatedAt: "", isAiGenerated: true,
    });
    render(<QueryProvider><UnifiedWorkbench scan={scan} bookTab={<div />} /></QueryProvider>);
    const expected = local ? i18next.t("workbench.securityPill") : i18next.t("workbench.securityPillRemote");
    await waitFor(() => expect(screen.getByTestId("privacy-pill").textContent).toBe(expected), { timeout: 20_000 });
  }, 30_000);

  it.each([
    ["paragraphs", "paragraphs-tier"],
    ["topics", "topics-tier"],
  ] as const)("the representation window scans the project and shows the local %s", async (tier, testId) => {
    render(<ThemeProvider><QueryProvider><RepresentationWindow params={{ tier, sourcePath: scan.sourcePath, projectName: "mono" }} /></QueryProvider></ThemeProvider>);
    await waitFor(() => expect(screen.getByTestId(testId)).toBeTruthy(), { timeout: 20_000 });
    expect(screen.queryByTestId("open-standalone")).toBeNull();
    expect(screen.queryByTestId("ai-trigger")).toBeNull();
    expect(screen.queryByTestId("generate-topic-book")).toBeNull();
    const link = screen.queryAllByTestId(tier === "paragraphs" ? "fact-anchor" : "topic-file")[0];
    expect(link).toBeTruthy();
    fireEvent.click(link!);
    await waitFor(() => expect(screen.getByTestId("source-pane-path").textContent).toMatch(/^apps\/web\/src\//), { timeout: 20_000 });
  }, 30_000);

  it("a representation window for a missing folder says the project could not be loaded", async () => {
    render(<ThemeProvider><QueryProvider><RepresentationWindow params={{ tier: "topics", sourcePath: `${scan.sourcePath}-missing`, projectName: "gone" }} /></QueryProvider></ThemeProvider>);
    expect(screen.getByText("正在分析工程源文件...")).toBeTruthy();
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("无法载入项目数据，请确认项目路径是否有效。"), { timeout: 20_000 });
    expect(screen.queryByTestId("topics-tier")).toBeNull();
    await act(() => i18next.changeLanguage("en-US"));
    try {
      expect(screen.getByRole("alert").textContent).toBe("Could not load the project data. Check that the project path is valid.");
    } finally {
      await act(() => i18next.changeLanguage("zh-CN"));
    }
  }, 30_000);
});
