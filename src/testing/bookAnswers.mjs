// Answers of a stand-in model for whole book runs: the request's own prompts say which step asks
// (outline, chapter, fact repair, edge polish, front matter), and each step gets a well-formed
// answer. Plain JavaScript so that Vitest, the window tests and the benchmarks share it.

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
    return undefined;
  };
}
