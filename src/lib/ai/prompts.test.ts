import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  appendPromptVersion,
  extractPromptSection,
  fillTemplate,
  loadPromptTemplate,
  preparePrompt,
  PROMPT_VERSIONS,
  type PromptTemplateName,
} from "./prompts";
import { BOOK_LANGUAGES, type BookLanguage } from "../generation/settings";
import { representationPromptTexts, type RepresentationPromptTexts } from "../representations/promptTexts";
import { askPerspectiveQuestion, comprehensionPrompts } from "../representations/streaming";
import { buildFourLayerFileContext, explainCodeSelection, explainFourLayer, explainSelection, explainSelectionDeeper } from "../explanations/explain";
import { languageProfile } from "../generation/languageProfiles";
import type { AdaptiveParagraphItem } from "../analyzers";
import type { FileKnowledge } from "../../types";

// The explanation and follow-up calls below reach a stand-in model that records what it was asked.
const asked = vi.hoisted(() => [] as { system: string; prompt: string }[]);
vi.mock("./structured", () => ({
  generateStructured: async (request: { system: string; prompt: string }) => {
    asked.push({ system: request.system, prompt: request.prompt });
    return { architectureContext: "a", responsibility: "r", codeDeepDive: "c", designRationale: "d", lineByLine: [], professional: "p", plainExplanation: "e", metaphor: "m", deepDive: "x" };
  },
}));
vi.mock("./resolveModel", () => ({ resolveModel: async () => () => "stand-in" }));
vi.mock("ai", async (importOriginal) => ({
  ...(await importOriginal<typeof import("ai")>()),
  streamText: (request: { system: string; prompt: string }) => {
    asked.push({ system: request.system, prompt: request.prompt });
    return { textStream: (async function* () {})() };
  },
}));

const FENCE = "```";

const template = [
  "# demo · v1",
  "",
  "## System Prompt",
  "",
  `${FENCE}`,
  "You explain {{projectName}}.",
  `${FENCE}`,
  "",
  "## User Prompt",
  "",
  `${FENCE}markdown`,
  "Code:",
  `${FENCE}{{language}}`,
  "{{codeSnippet}}",
  `${FENCE}`,
  "Context after the snippet: {{fileContext}}",
  `  ${FENCE}mermaid`,
  "flowchart TD",
  `\t${FENCE}  `,
  "Tail line.",
  `${FENCE}`,
  "",
  "trailing prose that is not part of any section",
].join("\n");

describe("extractPromptSection", () => {
  it("takes the system block", () => {
    expect(extractPromptSection(template, "System Prompt")).toBe("You explain {{projectName}}.");
  });

  it("keeps nested tagged blocks and the lines after them", () => {
    expect(extractPromptSection(template, "User Prompt")).toBe(
      ["Code:", `${FENCE}{{language}}`, "{{codeSnippet}}", FENCE, "Context after the snippet: {{fileContext}}", `  ${FENCE}mermaid`, "flowchart TD", `\t${FENCE}  `, "Tail line."].join("\n"),
    );
  });

  it("reads CR LF templates exactly like LF ones", () => {
    const crlf = template.replace(/\n/g, "\r\n");
    for (const section of ["System Prompt", "User Prompt"]) {
      expect(extractPromptSection(crlf, section)).toBe(extractPromptSection(template, section));
    }
  });

  it.each([
    ["a missing section", "## System Prompt\n```\nx\n```", "User Prompt", ""],
    ["a heading without a block", "## User Prompt\n\nno fence here", "User Prompt", ""],
    ["an unclosed block runs to the end", "## User Prompt\n```\nline one\nline two\n", "User Prompt", "line one\nline two"],
  ])("%s", (_name, text, section, expected) => {
    expect(extractPromptSection(text, section)).toBe(expected);
  });
});

describe("fillTemplate", () => {
  it.each([
    ["every occurrence is filled", "{{a}} and {{a}}", { a: "x" }, "x and x"],
    ["a key without a value stays", "{{a}} {{b}}", { a: "1" }, "1 {{b}}"],
    ["$ patterns are inserted literally", "v={{a}}", { a: "$& $1 $$ $'" }, "v=$& $1 $$ $'"],
    ["backslashes are inserted literally", "{{a}}", { a: "C:\\path\\n" }, "C:\\path\\n"],
    ["numbers are written as text", "L{{start}}-L{{end}}", { start: 10, end: 25 }, "L10-L25"],
    ["single braces are literal", "L{num}: {{a}}", { a: "x" }, "L{num}: x"],
    ["regex characters in keys are safe", "{{a.b}} {{ab}}", { "a.b": "1", ab: "2" }, "1 2"],
    ["an empty map changes nothing", "{{a}}", {}, "{{a}}"],
  ])("%s", (_name, text, values, expected) => {
    expect(fillTemplate(text, values)).toBe(expected);
  });

  it("fills in one pass: inserted source code is never expanded again", () => {
    const code = 'printf("{{language}} {{projectName}}");';
    const filled = fillTemplate("```{{language}}\n{{codeSnippet}}\n```", {
      codeSnippet: code,
      language: "c",
      projectName: "demo",
    });
    expect(filled).toBe("```c\n" + code + "\n```");
  });

  it("the version tag follows one blank line", () => {
    expect(appendPromptVersion("system", PROMPT_VERSIONS.chapter)).toBe("system\n\nchapter-v2");
  });
});

// The placeholders of both sections of each template, as callers fill them.
const EXPECTED_PLACEHOLDERS: Record<PromptTemplateName, { system: string[]; user: string[] }> = {
  "architecture-analysis": {
    system: ["languageDirective", "outputLanguageName"],
    user: ["projectName", "techStack", "fileStats", "dependencySummary", "directoryTree", "coreFileSummaries", "maxChapters", "outputLanguageName", "depthModeOutlineGuide", "readerProfileOutlineGuide"],
  },
  "topic-book-analysis": {
    system: ["languageDirective", "maxChapters", "outputLanguageName"],
    user: ["topic", "projectName", "techStack", "localKnowledgeContext", "directoryTree", "coreFileSummaries", "maxChapters", "outputLanguageName", "depthModeOutlineGuide", "readerProfileOutlineGuide"],
  },
  "chapter-write": {
    system: ["languageDirective", "reviewSectionHeader", "referenceAnswerLabel"],
    user: ["bookTitle", "currentChapterLabel", "chapterSummary", "previousChapterSummary", "nextChapterTitle", "glossaryJson", "outputLanguageName", "coverageNote", "slicedSourceCode", "targetWordCount", "readerProfileGuide", "depthModeGuide"],
  },
  "adjacent-polish": {
    system: ["languageDirective"],
    user: ["chapterTitle", "prevSummary", "currentOpening", "nextSummary", "currentClosing"],
  },
  "book-frontmatter": {
    system: ["languageDirective", "prefaceDisclaimer", "prerequisitesHeader", "glossaryHeader", "definitionLabel", "plainExplanationLabel", "firstAppearedLabel"],
    user: ["bookTitle", "projectName", "techStack", "sourceHash", "readerProfile", "outputLanguageName", "chapterSummaries", "glossaryJson"],
  },
  "project-map-analysis": {
    system: ["outputLanguageName"],
    user: ["projectName", "techStack", "fileStats", "dependencySummary", "directoryTree", "coreFileSummaries", "slicedSourceCode", "bookContextBlock", "readerProfile", "depthMode", "outputLanguageName"],
  },
  "four-layer-explain": {
    system: ["snippetStartLine", "snippetEndLine", "outputLanguageRule"],
    user: ["projectName", "filePath", "symbolName", "explainTargetKind", "snippetStartLine", "snippetEndLine", "language", "codeSnippet", "fileContext"],
  },
  "selection-explain": { system: ["outputLanguage"], user: ["bookTitle", "sectionLabel", "sectionTitle", "selectedText"] },
  "selection-explain-deep": {
    system: ["outputLanguage"],
    user: ["bookTitle", "sectionLabel", "sectionTitle", "selectedText", "professional", "plainExplanation", "metaphor"],
  },
  "code-selection-explain": {
    system: ["outputLanguage"],
    user: ["projectName", "filePath", "language", "selectedText", "surroundingContext", "fileContext"],
  },
  "comprehension-summary": { system: ["outputLanguage", "digestHeading1", "digestHeading2", "digestHeading3"], user: ["language", "codeSnippet"] },
  "comprehension-topic-guide": {
    system: ["topicTitle", "outputLanguage", "guideTitlePrefix", "guideHeading1", "guideHeading2", "guideHeading3"],
    user: ["topicTitle", "language", "codeSnippet"],
  },
  "comprehension-flow": { system: ["flowHeading"], user: ["language", "codeSnippet"] },
  "comprehension-audit": {
    system: ["outputLanguage", "auditHeading1", "auditHeading2", "auditHeading3", "auditNothingFound"],
    user: ["language", "codeSnippet"],
  },
};

const TEMPLATE_DIR = join(process.cwd(), "public", "prompts", "v1");
const readTemplate = (name: string) => readFileSync(join(TEMPLATE_DIR, `${name}.md`), "utf8");
const placeholders = (text: string) => [...new Set([...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]))].sort();

describe("the fourteen templates", () => {
  it("are exactly the templates on disk", () => {
    const onDisk = readdirSync(TEMPLATE_DIR).filter((name) => name.endsWith(".md")).map((name) => name.slice(0, -3));
    expect(onDisk.sort()).toEqual(Object.keys(EXPECTED_PLACEHOLDERS).sort());
  });

  it.each(Object.entries(EXPECTED_PLACEHOLDERS))("%s has the expected placeholders in each section", (name, expected) => {
    const text = readTemplate(name);
    expect(placeholders(extractPromptSection(text, "System Prompt"))).toEqual([...expected.system].sort());
    expect(placeholders(extractPromptSection(text, "User Prompt"))).toEqual([...expected.user].sort());
    // Nothing outside the two sections looks like a placeholder the caller would have to fill.
    expect(placeholders(text)).toEqual([...new Set([...expected.system, ...expected.user])].sort());
  });

  it.each([
    ["architecture-analysis", "System Prompt", "你是资深技术作者兼软件架构师。"],
    ["architecture-analysis", "User Prompt", "请严格输出 JSON 对象。"],
    ["chapter-write", "System Prompt", "[FACT:相对路径:起始行-结束行]"],
    ["chapter-write", "System Prompt", "StateA --> StateB : event_or_func() [guard_condition]"],
    ["chapter-write", "System Prompt", "## {{reviewSectionHeader}}"],
    ["adjacent-polish", "User Prompt", "请严格输出 JSON 对象。"],
    ["book-frontmatter", "System Prompt", "# {{prerequisitesHeader}}"],
    ["book-frontmatter", "System Prompt", '"{{definitionLabel}}"、"{{plainExplanationLabel}}" 和 "{{firstAppearedLabel}}"'],
    ["chapter-write", "System Prompt", '正文以 "**{{referenceAnswerLabel}}**" 开头'],
    ["project-map-analysis", "System Prompt", "认知地图"],
    ["four-layer-explain", "System Prompt", "你是 Lanternfly 源码架构解读导师"],
    ["selection-explain", "User Prompt", '"""\n{{selectedText}}\n"""'],
    ["selection-explain", "System Prompt", "三个字段都是{{outputLanguage}} Markdown 字符串"],
    ["code-selection-explain", "System Prompt", "三个字段都是{{outputLanguage}} Markdown 字符串"],
    ["selection-explain-deep", "System Prompt", "deepDive：{{outputLanguage}} Markdown，300–600 字"],
    ["four-layer-explain", "System Prompt", '级别的标题。{{outputLanguageRule}}\n'],
    ["comprehension-summary", "System Prompt", "标题原样照写，顺序不变：\n\n{{digestHeading1}}\n"],
    ["comprehension-topic-guide", "System Prompt", '以一级标题 "{{guideTitlePrefix}}{{topicTitle}}" 开头'],
    ["comprehension-topic-guide", "System Prompt", "章标题原样照写：\n\n{{guideHeading1}}\n"],
    ["comprehension-flow", "System Prompt", '图之后写一个小节 "{{flowHeading}}"'],
    ["comprehension-audit", "System Prompt", '就写"{{auditNothingFound}}"'],
    ["comprehension-audit", "System Prompt", "标题原样照写，顺序不变：\n\n{{auditHeading1}}\n"],
  ])("%s %s contains %j", (name, section, text) => {
    expect(extractPromptSection(readTemplate(name), section)).toContain(text);
  });

  it.each([
    ["chapter-write", "System Prompt", "输出 Markdown 正文，不要输出 JSON。"],
    ["selection-explain-deep", "System Prompt", "不要输出 JSON 以外的内容。"],
  ])("%s %s ends with %j", (name, section, ending) => {
    expect(extractPromptSection(readTemplate(name), section).endsWith(ending)).toBe(true);
  });

  it("four-layer-explain keeps item 6 directly before the requirements, so a fragment caller can replace it", () => {
    const system = extractPromptSection(readTemplate("four-layer-explain"), "System Prompt");
    const start = system.indexOf("6. **按句解释");
    const end = system.indexOf("要求：", start);
    expect(start).toBeGreaterThan(0);
    expect(end).toBeGreaterThan(start);
    expect(system.slice(start, end)).toContain("lineByLine");
  });
});

describe("the code-comprehension prompts ask for headings in the answer's language", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  type Mode = Parameters<typeof comprehensionPrompts>[0]["mode"];
  type Source = "template" | "built-in";
  const MODES: readonly Mode[] = ["summary", "topic_guide", "flow_map", "audit"];
  const SOURCES: readonly Source[] = ["template", "built-in"];
  const CASES = SOURCES.flatMap((source) => MODES.map((mode) => [source, mode] as const));

  // The template from disk, or none, so that the built-in copy is used.
  const serve = (source: Source) => {
    vi.stubGlobal("fetch", async (url: string) =>
      source === "template" ? new Response(readFileSync(join(process.cwd(), "public", url), "utf8")) : new Response("", { status: 404 }),
    );
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  };
  const render = (mode: Mode, outputLanguage?: string) => comprehensionPrompts({ codeSnippet: "fn run() {}", language: "rust", mode, outputLanguage });

  // The headings each prompt asks the model to copy, in order; the built-in topic guide and flow name none.
  const REQUIRED: Record<Mode, Record<Source, (texts: RepresentationPromptTexts) => readonly string[]>> = {
    summary: { template: (t) => t.digestHeadings, "built-in": (t) => t.digestHeadings },
    topic_guide: { template: (t) => [t.guideTitlePrefix + t.defaultTopicTitle, ...t.guideHeadings], "built-in": () => [] },
    flow_map: { template: (t) => [t.flowHeading], "built-in": () => [] },
    audit: { template: (t) => t.auditHeadings, "built-in": (t) => t.auditHeadings },
  };
  // Every heading a prompt demands: a Markdown heading line, or a heading quoted in a sentence.
  const demandedHeadings = (system: string) =>
    [...system.matchAll(/^(#{1,6} .+)$|"(#{1,6} [^"]+)"/gm)].map((match) => match[1] ?? match[2]!);
  const HAN = /[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]/u;

  // The Simplified Chinese prompts as they read before their headings came from the language tables.
  const ZH_CN: Record<string, { system: string; prompt: string }> = JSON.parse(
    readFileSync(join(process.cwd(), "src", "lib", "ai", "fixtures", "comprehension-zh-CN.json"), "utf8"),
  );

  it.each(CASES)("zh-CN: the %s %s prompt keeps its wording exactly", async (source, mode) => {
    serve(source);
    for (const language of [undefined, "zh-CN"]) expect(await render(mode, language)).toEqual(ZH_CN[`${source} ${mode}`]);
  });

  it.each(CASES)("en-US: the %s %s prompt demands English headings only", async (source, mode) => {
    serve(source);
    const { system } = await render(mode, "en-US");
    const demanded = demandedHeadings(system);
    expect(demanded).toEqual(REQUIRED[mode][source](representationPromptTexts("en-US")));
    for (const heading of demanded) expect(heading).not.toMatch(HAN);
    expect(system).not.toContain("{{");
    if (mode === "audit" && source === "template") expect(system).toContain('"No high-risk boundary defects found"');
  });

  const everyCase = BOOK_LANGUAGES.flatMap((language) => CASES.map(([source, mode]) => [language, source, mode] as const));
  it.each(everyCase)("%s: the %s %s prompt demands that language's headings", async (language: BookLanguage, source, mode) => {
    serve(source);
    const { system } = await render(mode, language);
    expect(demandedHeadings(system)).toEqual(REQUIRED[mode][source](representationPromptTexts(language)));
    if (!["zh-CN", "zh-TW", "ja-JP"].includes(language)) expect(demandedHeadings(system).join("\n")).not.toMatch(HAN);
  });

  it("a topic guide on a named topic is titled with it", async () => {
    serve("template");
    const { system } = await comprehensionPrompts({ codeSnippet: "fn run() {}", mode: "topic_guide", topicTitle: "Scheduler", outputLanguage: "en-US" });
    expect(system).toContain('"# 🗺️ Topic overview: Scheduler"');
    expect(system).not.toContain(representationPromptTexts("en-US").defaultTopicTitle);
  });
});

describe("the explanation and follow-up prompts ask for the answer in the output language", () => {
  afterEach(() => vi.unstubAllGlobals());

  const SNIPPET = "export function schedule(queue: Task[]) {\n  const next = queue.shift();\n  return next?.run();\n}";
  const FACTS = [{ startLine: 11, endLine: 14, chapterId: "c1", chapterTitle: "调度", contextSnippet: "取队首运行" }] as FileKnowledge["facts"];
  const PARAGRAPH: AdaptiveParagraphItem = {
    id: "p1", index: 1, title: "第 1 段 · 调度", dimension: "function", content: "调度循环。", keyFiles: ["src/sched.ts"], keySymbols: ["schedule"], factAnchors: [],
  };
  const section = { bookTitle: "调度", sectionLabel: "第 1 章", sectionTitle: "队列" };
  // Each call as its caller makes it, in `outputLanguage`; the names key the Simplified Chinese fixture.
  const CALLS: Record<string, (outputLanguage?: string) => Promise<unknown>> = {
    "four-layer function": (outputLanguage) =>
      explainFourLayer({
        projectName: "sched", filePath: "src/sched.ts", symbolName: "schedule", language: "typescript", codeSnippet: SNIPPET, snippetStartLine: 11, snippetEndLine: 14,
        fileContext: buildFourLayerFileContext("src/sched.ts", 15, 1, FACTS, { startLine: 11, endLine: 14 }), outputLanguage,
      }),
    "four-layer fragment": (outputLanguage) =>
      explainFourLayer({ filePath: "src/sched.ts", codeSnippet: SNIPPET, snippetStartLine: 12, snippetEndLine: 13, includeLineByLine: false, outputLanguage }),
    "code selection": (outputLanguage) =>
      explainCodeSelection({ projectName: "sched", filePath: "src/sched.ts", language: "typescript", selectedText: "queue.shift()", surroundingContext: SNIPPET, outputLanguage }),
    selection: (outputLanguage) => explainSelection({ ...section, selectedText: "调度器每次取出队首的任务。", outputLanguage }),
    "selection deeper": (outputLanguage) =>
      explainSelectionDeeper({ ...section, selectedText: " 调度器每次取出队首的任务。 ", professional: "P", plainExplanation: "E", outputLanguage }),
    "follow-up": (outputLanguage) => askPerspectiveQuestion({ paragraph: PARAGRAPH, question: "为什么用队列？", projectName: "sched", outputLanguage }),
  };
  const NAMES = Object.keys(CALLS);

  /** The one request the call made of the model. */
  const request = async (name: string, outputLanguage?: string) => {
    vi.stubGlobal("fetch", async (url: string) => new Response(readFileSync(join(process.cwd(), "public", url), "utf8")));
    asked.length = 0;
    await CALLS[name]!(outputLanguage);
    expect(asked).toHaveLength(1);
    return asked[0]!;
  };

  // The Simplified Chinese prompts as they read before they named an output language.
  const ZH_CN: Record<string, { system: string; prompt: string }> = JSON.parse(
    readFileSync(join(process.cwd(), "src", "lib", "ai", "fixtures", "explain-zh-CN.json"), "utf8"),
  );

  it("the fixture holds every call", () => {
    expect(Object.keys(ZH_CN).sort()).toEqual([...NAMES].sort());
  });

  it.each(NAMES)("zh-CN: the %s prompt keeps its wording exactly", async (name) => {
    for (const language of [undefined, "zh-CN"]) expect(await request(name, language)).toEqual(ZH_CN[name]);
  });

  it.each(NAMES)("en-US: the %s prompt asks for English and never for Chinese", async (name) => {
    const { system, prompt } = await request(name, "en-US");
    // Named in the prompt's own instructions, then once more in the language's own words.
    expect(system).toContain(languageProfile("en-US").outputLanguageName);
    expect(system.endsWith(`\n\n${languageProfile("en-US").languageDirective}`)).toBe(true);
    expect(`${system}\n${prompt}`).not.toContain("中文");
    expect(system).not.toContain("{{");
  });

  const everyCall = BOOK_LANGUAGES.filter((language) => language !== "zh-CN").flatMap((language) => NAMES.map((name) => [language, name] as const));
  it.each(everyCall)("%s: the %s prompt names that language", async (language, name) => {
    const { system } = await request(name, language);
    expect(system).toContain(languageProfile(language).outputLanguageName);
    expect(system).not.toMatch(/(?<!繁體)中文 Markdown/);
  });
});

function answer(body: string, init: ResponseInit = {}): Promise<Response> {
  return Promise.resolve(new Response(body, init));
}

describe("loadPromptTemplate", () => {
  it("fetches the template from the page's own origin", async () => {
    const requested: string[] = [];
    const text = await loadPromptTemplate("chapter-write", (input) => {
      requested.push(input);
      return answer(readTemplate("chapter-write"), { headers: { "content-type": "text/markdown" } });
    });
    expect(requested).toEqual(["/prompts/v1/chapter-write.md"]);
    expect(extractPromptSection(text, "System Prompt")).toContain("{{reviewSectionHeader}}");
  });

  it.each([
    ["a 404", () => answer("missing", { status: 404 })],
    ["the application page instead of a template", () => answer("<!doctype html><html><body>app</body></html>")],
    ["an HTML content type", () => answer("# looks like markdown", { headers: { "content-type": "text/html; charset=utf-8" } })],
    ["a network failure", () => Promise.reject(new TypeError("Load failed"))],
  ])("fails on %s", async (_name, fetchImpl) => {
    await expect(loadPromptTemplate("nope", fetchImpl)).rejects.toThrow("Failed to load prompt template: nope");
  });
});

describe("preparePrompt", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("loads, extracts, fills both sections with the same values and appends the tag to the system prompt", async () => {
    vi.stubGlobal("fetch", async (input: string) => new Response(readTemplate(input.replace("/prompts/v1/", "").replace(".md", ""))));
    const values = { languageDirective: "LANG", reviewSectionHeader: "REVIEW", slicedSourceCode: "L1: const x = '{{bookTitle}}';", bookTitle: "Book" };
    const { system, prompt } = await preparePrompt("chapter-write", values, PROMPT_VERSIONS.chapter);
    expect(system.startsWith("你是资深技术作者")).toBe(true);
    expect(system).toContain("LANG");
    expect(system).toContain("## REVIEW");
    expect(system.endsWith("输出 Markdown 正文，不要输出 JSON。\n\nchapter-v2")).toBe(true);
    expect(prompt).toContain("请撰写《Book》的这一章。");
    expect(prompt).toContain("L1: const x = '{{bookTitle}}';");
    expect(prompt).toContain("{{coverageNote}}");
  });
});
