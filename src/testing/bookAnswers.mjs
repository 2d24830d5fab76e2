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
  if (system.includes("【表现 01")) return "brief";
  if (system.includes("【表现 02")) return "paragraphs";
  if (system.includes("核心领域主题")) return "topics";
  if (system.startsWith("你是一位首席代码架构师")) return "followUp";
  return "outline";
}

/** The user prompt of a recorded request. */
export function userPromptOf(request) {
  const messages = Array.isArray(request.body?.messages) ? request.body.messages : [];
  return messages.find((message) => message.role === "user")?.content ?? "";
}

/** A chapter of several paragraphs with one fact marker per citation given. */
export function chapterText(label, citations) {
  const facts = citations.map((citation) => `[FACT:${citation}]`).join(" ");
  return [
    `${label} opens by placing this part of the project in context and naming the files it reads. ${facts}`,
    `The second paragraph of ${label} explains the design choice behind the entry point and why it is small.`,
    "## How it works",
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

/** The project name and the excerpted files a representation request names, in prompt order. */
function representationContext(request) {
  const prompt = userPromptOf(request);
  const name = /项目名称: ([^\n]*)/.exec(prompt)?.[1]?.trim() || "project";
  const files = [...prompt.matchAll(/^### 源码文件: (.+) \((?:\d+ 行|摘要)\)$/gm)].map((match) => match[1]);
  return { name, files: files.length ? files : ["README.md"] };
}

const DIMENSIONS = [
  ["function", "入口与功能"],
  ["workflow", "数据与时序"],
  ["structure", "架构与解耦"],
  ["boundary", "边界与防御"],
  ["primitive", "底层与原语"],
];
const TOPIC_TAGS = ["核心引擎", "状态动力", "通信中枢", "安全边界"];

/**
 * The model's answer to one representation call (`step` from `bookStepOf`), citing the files the
 * request excerpted. Titles carry the word "模型" so a test can tell them from the local tiers.
 */
export function representationAnswer(step, request) {
  const { name, files } = representationContext(request);
  const file = (i) => files[i % files.length];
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
    return {
      paragraphs: DIMENSIONS.map(([dimension, theme], i) => ({
        id: `p${i + 1}`,
        index: i + 1,
        title: `第 ${i + 1} 段 · 模型透视：${theme}`,
        dimension,
        content: [
          "### 🎯 一、概念本质与前置背景（为什么需要？）",
          `${name} 的${theme}从 ${file(i)} 开始。 [FACT:${file(i)}:1-2]`,
          "### 🔍 二、核心功能与机制全景",
          "每一步只处理自己的数据。",
          "### 🌐 三、运行时时序与关键代码调用",
          "调用按顺序发生，没有共享的可变状态。",
          "### 💡 四、架构设计精髓与权衡",
          "简单优先，代价是少量重复。",
        ].join("\n\n"),
        keyFiles: [file(i)],
        keySymbols: [`step${i + 1}`],
        factAnchors: [{ path: file(i), startLine: 2, endLine: 3, label: "模型锚点" }],
      })),
    };
  }
  if (step === "topics") {
    return {
      topics: TOPIC_TAGS.map((tag, i) => ({
        id: `topic-${i + 1}`,
        title: `模型主题 ${i + 1} (Model Topic ${i + 1})`,
        tag,
        architectureRole: `${name} 的第 ${i + 1} 个关注点`,
        description: `### 🎯 一、业务使命与核心定位\n\n围绕 ${file(i)}。\n\n### ⚙️ 二、核心架构与运行机理\n\n按顺序执行。\n\n### 💡 三、关键设计精髓\n\n保持简单。`,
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
 * default), polish answers keep the edges, the front matter is a fixed object.
 */
export function bookResponder({ citations = ["src/main.rs:1-3"], frontMatter = FRONT_MATTER_ANSWER } = {}) {
  return (request) => {
    const step = bookStepOf(request);
    if (step === "chapter") {
      const label = /【当前章节】([^\n]*)/.exec(userPromptOf(request))?.[1]?.trim() || "This chapter";
      return { kind: "text", text: chapterText(label, citations) };
    }
    if (step === "polish") return { kind: "text", text: JSON.stringify({ refinedOpening: "", refinedClosing: "" }) };
    // The project map after a finished book is not this stand-in's business: it refuses, and the
    // run logs that and still succeeds.
    if (step === "projectMap") return { kind: "status", status: 400, body: '{"error":{"message":"no map here"}}' };
    if (step === "frontmatter") {
      return { kind: "text", text: JSON.stringify({ ...frontMatter, readingPath: frontMatter.readingPath }) };
    }
    const representation = representationAnswer(step, request);
    if (representation) return { kind: "text", text: JSON.stringify(representation) };
    return undefined;
  };
}
