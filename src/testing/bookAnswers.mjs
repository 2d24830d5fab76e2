// Answers of a stand-in model for whole book runs: the request's own prompts say which step asks
// (outline, chapter, fact repair, edge polish, front matter, the three project representations,
// a follow-up question), and each step gets a well-formed answer. Plain JavaScript so that Vitest,
// the window tests and the benchmarks share it.

/** The step a request belongs to, read from its prompts. */
export function bookStepOf(request) {
  const messages = Array.isArray(request.body?.messages) ? request.body.messages : [];
  const text = (role) =>
    messages
      .filter((message) => message.role === role)
      .map((message) => (typeof message.content === "string" ? message.content : JSON.stringify(message.content)))
      .join("\n");
  const system = text("system");
  const user = text("user");
  if (system.includes("chapter-v2")) return "chapter";
  if (user.startsWith("你是一位极其严谨的开源代码技术图书校对专家")) return "repair";
  if (system.includes("adjacent-v1")) return "polish";
  if (system.includes("book-frontmatter-v2")) return "frontmatter";
  if (system.includes("认知地图")) return "projectMap";
  if (system.includes("读者在阅读一本讲解源码的技术书时选中了一段文字")) return "selection";
  if (system.includes("专题技术专著")) return "topicOutline";
  if (system.includes("【表现 01")) return "brief";
  if (system.includes("【表现 02") || system.includes("[Representation 02")) return "paragraphs";
  if (system.includes("核心领域主题") || system.includes("core domain topics")) return "topics";
  if (system.startsWith("你是一位首席代码架构师")) return "followUp";
  return "outline";
}

/** The user prompt of a recorded request. */
export function userPromptOf(request) {
  const messages = Array.isArray(request.body?.messages) ? request.body.messages : [];
  return messages.find((message) => message.role === "user")?.content ?? "";
}

/** A chapter of several paragraphs with one fact marker per citation given, and a diagram when given. */
export function chapterText(label, citations, diagram = undefined) {
  const facts = citations.map((citation) => `[FACT:${citation}]`).join(" ");
  return [
    `${label} opens by placing this part of the project in context and naming the files it reads. ${facts}`,
    `The second paragraph of ${label} explains the design choice behind the entry point and why it is small.`,
    "## How it works",
    ...(diagram ? ["```mermaid\n" + diagram.trim() + "\n```"] : []),
    `The body of ${label} walks through the functions one by one, with the reasons each one exists. ${facts}`,
    `A further paragraph of ${label} covers the edge cases and what happens when input is missing.`,
    `${label} closes by pointing at what the next chapter builds on top of this one.`,
  ].join("\n\n");
}

export const FRONT_MATTER_ANSWER = {
  prefaceMd: "# Preface\n\nWritten by the stand-in model.",
  prerequisitesAppendixMd: "# Prerequisites\n\nNone.",
  readingPath: [],
  glossaryAppendixMd: "# Glossary\n\nNo terms.",
  aboutProjectMd: "# About\n\nA fixture project.",
};

/** An explanation of a passage the reader selected: the three views the reader shows. */
export const SELECTION_ANSWER = {
  professional: "The passage names the entry point and the order in which the program **starts** its steps.",
  plainExplanation: "Put simply: the program begins in one place and calls each numbered step in turn.",
  metaphor: "Like a conductor giving each section of an orchestra its cue, one after the other.",
};

/** The project name and the excerpted files a representation request names, in prompt order. */
function representationContext(request) {
  const prompt = userPromptOf(request);
  const name = /(?:项目名称|Project name): ([^\n]*)/.exec(prompt)?.[1]?.trim() || "project";
  const files = [...prompt.matchAll(/^### (?:源码文件|Source file): (.+) \((?:\d+ 行|摘要|\d+ lines|excerpt)\)$/gm)].map((match) => match[1]);
  // A prompt framed in English asks for an answer without Chinese.
  return { name, files: files.length ? files : ["README.md"], english: prompt.includes("Project name: ") };
}

/** The system prompt of a recorded request. */
function systemPromptOf(request) {
  const messages = Array.isArray(request.body?.messages) ? request.body.messages : [];
  return messages.filter((message) => message.role === "system").map((message) => String(message.content)).join("\n");
}

/** Every "### …" heading the prompt quotes for the answer to copy, in prompt order. */
function quotedHeadings(system) {
  return [...system.matchAll(/"(###[^"]+)"/g)].map((match) => match[1]);
}

const DIMENSIONS = [
  ["function", "入口与功能", "entry and features"],
  ["workflow", "数据与时序", "data and timing"],
  ["structure", "架构与解耦", "architecture"],
  ["boundary", "边界与防御", "boundaries"],
  ["primitive", "底层与原语", "primitives"],
];
const TOPIC_TAGS = ["核心引擎", "状态动力", "通信中枢", "安全边界"];

/** Sentences under the quoted headings, in the answer's language. */
function sections(headings, sentences) {
  return headings.flatMap((heading, i) => [heading, sentences[i % sentences.length]]).join("\n\n");
}

/**
 * The model's answer to one representation call (`step` from `bookStepOf`), citing the files the
 * request excerpted, written as the prompt asks: its quoted headings, its title form and its tags,
 * in English when the prompt is framed in English. Titles carry the word "模型" (or "Model") so a
 * test can tell them from the local tiers.
 */
export function representationAnswer(step, request) {
  const { name, files, english } = representationContext(request);
  const system = systemPromptOf(request);
  const headings = quotedHeadings(system);
  const file = (i) => files[i % files.length];
  if (step === "brief" && english) {
    return {
      title: `${name} · Model overview`,
      headline: `${name} turns input into results with a few small modules.`,
      analogy: "Like an assembly line: each station does one thing and passes it on.",
      problemSolved: "It gathers scattered steps into one flow that can be tested on its own, behind a single entry point.",
      functionalSummary: `${name} reads its arguments at the entry point, hands them to the core and writes the result back.`,
      structuralSummary: `The code has an entry, a core and helpers; the entry lives in ${file(0)}.`,
      coreFunctions: files.slice(0, 3).map((path, i) => ({
        name: `Feature ${i + 1}`, description: `One processing step carried by ${path}.`, whyNeeded: "Without it the flow stops here.", keyFiles: [path],
      })),
      codebaseModules: files.slice(0, 2).map((path, i) => ({
        name: `Module ${i + 1}`, description: `The code around ${path}.`, whyNeeded: "It keeps duties apart.", keyFiles: [path], keySymbols: [`symbol${i + 1}`],
      })),
      workflowSteps: [
        { step: 1, title: "Read input", description: "The entry parses the arguments." },
        { step: 2, title: "Process", description: "The core computes." },
        { step: 3, title: "Output", description: "The result goes back to the caller." },
      ],
      keyFeatures: ["A single entry", "A testable core"],
      architectureLayers: ["Entry layer", "Core layer"],
      techBase: "",
      boundarySafeguards: ["Returns at once on empty input"],
    };
  }
  if (step === "brief") {
    return {
      title: `${name} · 模型概览`,
      headline: `${name} 用几个小模块把输入变成结果。`,
      analogy: "像一条装配线：每个工位只做一件事，再交给下一个。",
      problemSolved: "把分散的步骤收拢成一个可以单独测试的流程，调用方只需要一个入口。",
      functionalSummary: `${name} 从入口读取参数，交给核心模块处理，再把结果写回调用方。`,
      structuralSummary: `代码分为入口、核心与工具三部分，入口在 ${file(0)}。`,
      coreFunctions: files.slice(0, 3).map((path, i) => ({
        name: `功能 ${i + 1}`,
        description: `${path} 承担的一步处理。`,
        whyNeeded: "没有它，流程会断在这一步。",
        keyFiles: [path],
      })),
      codebaseModules: files.slice(0, 2).map((path, i) => ({
        name: `模块 ${i + 1}`,
        description: `围绕 ${path} 的代码。`,
        whyNeeded: "把职责分开。",
        keyFiles: [path],
        keySymbols: [`symbol${i + 1}`],
      })),
      workflowSteps: [
        { step: 1, title: "读取输入", description: "入口解析参数。" },
        { step: 2, title: "处理", description: "核心模块完成计算。" },
        { step: 3, title: "输出", description: "结果返回调用方。" },
      ],
      keyFeatures: ["单一入口", "可测试的核心"],
      architectureLayers: ["入口层", "核心层"],
      techBase: "",
      boundarySafeguards: ["输入为空时直接返回"],
    };
  }
  if (step === "paragraphs") {
    // The title form the prompt asks for ("Paragraph {n} · "), else the Chinese one.
    const titleForm = /Each title is "([^"]*\{n\}[^"]*) · "/.exec(system)?.[1];
    return {
      paragraphs: DIMENSIONS.map(([dimension, theme, englishTheme], i) => ({
        id: `p${i + 1}`,
        index: i + 1,
        title: titleForm ? `${titleForm.replace("{n}", String(i + 1))} · Model perspective: ${englishTheme}` : `第 ${i + 1} 段 · 模型透视：${theme}`,
        dimension,
        content: english
          ? sections(headings, [`The ${englishTheme} of ${name} starts in ${file(i)}. [FACT:${file(i)}:1-2]`, "Each step handles its own data.", "Calls happen in order without shared mutable state.", "Simplicity first, at the cost of a little repetition."])
          : sections(headings, [`${name} 的${theme}从 ${file(i)} 开始。 [FACT:${file(i)}:1-2]`, "每一步只处理自己的数据。", "调用按顺序发生，没有共享的可变状态。", "简单优先，代价是少量重复。"]),
        keyFiles: [file(i)],
        keySymbols: [`step${i + 1}`],
        factAnchors: [{ path: file(i), startLine: 2, endLine: 3, label: english ? "model anchor" : "模型锚点" }],
      })),
    };
  }
  if (step === "topics") {
    // The tags the prompt offers as examples, in the prompt's language.
    const offered = /for example ([^)]+)\)/.exec(system)?.[1]?.split(", ");
    const tags = english && offered ? [offered[1], offered[5], offered[2], offered[6]] : TOPIC_TAGS;
    return {
      topics: tags.map((tag, i) => ({
        id: `topic-${i + 1}`,
        title: english ? `Model Topic ${i + 1}` : `模型主题 ${i + 1} (Model Topic ${i + 1})`,
        tag,
        architectureRole: english ? `Concern ${i + 1} of ${name}` : `${name} 的第 ${i + 1} 个关注点`,
        description: english
          ? sections(headings, [`Built around ${file(i)}.`, "Runs in order.", "Kept simple."])
          : sections(headings, [`围绕 ${file(i)}。`, "按顺序执行。", "保持简单。"]),
        sourceFiles: [file(i)],
        complexityScore: 2 + (i % 4),
        entrySymbol: `entry${i + 1}`,
        minChaptersNeeded: 3 + i,
      })),
    };
  }
  return undefined;
}

/**
 * A responder for `server.respond("chat", …)`: every chapter cites `citations` (valid ones by
 * default) and draws `diagram` (mermaid source) when given, polish answers keep the edges, the
 * front matter is a fixed object, a selected passage gets SELECTION_ANSWER, and the project map is
 * `projectMap` when given (else refused).
 */
export function bookResponder({ citations = ["src/main.rs:1-3"], frontMatter = FRONT_MATTER_ANSWER, diagram = undefined, projectMap = undefined } = {}) {
  return (request) => {
    const step = bookStepOf(request);
    if (step === "chapter") {
      const label = /【当前章节】([^\n]*)/.exec(userPromptOf(request))?.[1]?.trim() || "This chapter";
      return { kind: "text", text: chapterText(label, citations, diagram) };
    }
    if (step === "polish") return { kind: "text", text: JSON.stringify({ refinedOpening: "", refinedClosing: "" }) };
    if (step === "selection") return { kind: "text", text: JSON.stringify(SELECTION_ANSWER) };
    if (step === "projectMap" && projectMap) return { kind: "text", text: JSON.stringify(projectMap) };
    // Otherwise the project map is not this stand-in's business: it refuses, and a run logs that
    // and still succeeds.
    if (step === "projectMap") return { kind: "status", status: 400, body: '{"error":{"message":"no map here"}}' };
    if (step === "frontmatter") {
      return { kind: "text", text: JSON.stringify({ ...frontMatter, readingPath: frontMatter.readingPath }) };
    }
    const representation = representationAnswer(step, request);
    if (representation) return { kind: "text", text: JSON.stringify(representation) };
    return undefined;
  };
}
