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
    system: ["snippetStartLine", "snippetEndLine"],
    user: ["projectName", "filePath", "symbolName", "explainTargetKind", "snippetStartLine", "snippetEndLine", "language", "codeSnippet", "fileContext"],
  },
  "selection-explain": { system: [], user: ["bookTitle", "sectionLabel", "sectionTitle", "selectedText"] },
  "selection-explain-deep": {
    system: [],
    user: ["bookTitle", "sectionLabel", "sectionTitle", "selectedText", "professional", "plainExplanation", "metaphor"],
  },
  "code-selection-explain": {
    system: [],
    user: ["projectName", "filePath", "language", "selectedText", "surroundingContext", "fileContext"],
  },
  "comprehension-summary": { system: ["outputLanguage", "digestHeading1", "digestHeading2", "digestHeading3"], user: ["language", "codeSnippet"] },
  "comprehension-topic-guide": { system: ["topicTitle"], user: ["topicTitle", "language", "codeSnippet"] },
  "comprehension-flow": { system: [], user: ["language", "codeSnippet"] },
  "comprehension-audit": { system: [], user: ["language", "codeSnippet"] },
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
    ["comprehension-summary", "System Prompt", "标题原样照写，顺序不变：\n\n{{digestHeading1}}\n"],
    ["comprehension-topic-guide", "System Prompt", "### 第 3 章：工程陷阱、并发安全与最佳实践"],
    ["comprehension-flow", "System Prompt", "### 🗺️ 主干调用脉络说明"],
    ["comprehension-audit", "System Prompt", "未发现高危边界缺陷"],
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
