// Prompt templates are Markdown assets under /prompts/v1: a system and a user section, each one
// fenced block with double-brace placeholders. They are fetched afresh on every use.

export const PROMPT_VERSIONS = {
  architecture: "architecture-v2",
  chapter: "chapter-v2",
  adjacent: "adjacent-v1",
  frontmatter: "book-frontmatter-v2",
  projectMap: "project-map-v3",
} as const;

export type PromptTemplateName =
  | "architecture-analysis"
  | "topic-book-analysis"
  | "chapter-write"
  | "adjacent-polish"
  | "book-frontmatter"
  | "project-map-analysis"
  | "four-layer-explain"
  | "selection-explain"
  | "selection-explain-deep"
  | "code-selection-explain"
  | "comprehension-summary"
  | "comprehension-topic-guide"
  | "comprehension-flow"
  | "comprehension-audit";

type PromptSectionName = "System Prompt" | "User Prompt";

function templateLoadError(name: string): Error {
  return new Error(`Failed to load prompt template: ${name}`);
}

// The shell answers an unknown asset path with the application page, so HTML is a missing template.
function looksLikeHtml(text: string, contentType: string | null): boolean {
  if (contentType?.toLowerCase().includes("text/html")) return true;
  return /^\s*<(!doctype|html|head|body|script)\b/i.test(text);
}

/** The template's text, from the page's own origin. */
export async function loadPromptTemplate(
  name: string,
  fetchImpl: (input: string) => Promise<Response> = (input) => globalThis.fetch(input),
): Promise<string> {
  let response: Response;
  let text: string;
  try {
    response = await fetchImpl(`/prompts/v1/${name}.md`);
    if (!response.ok) throw templateLoadError(name);
    text = await response.text();
  } catch {
    throw templateLoadError(name);
  }
  if (looksLikeHtml(text, response.headers.get("content-type"))) throw templateLoadError(name);
  return text;
}

const FENCE_LINE = /^[ \t]*```(.*)$/;

/** The trimmed content of a section's fenced block; nested tagged blocks stay inside it. */
export function extractPromptSection(template: string, section: PromptSectionName | string): string {
  const text = template.replace(/\r\n/g, "\n");
  const heading = text.indexOf(`## ${section}`);
  if (heading < 0) return "";
  const lines = text.slice(heading).split("\n").slice(1);
  const opening = lines.findIndex((line) => FENCE_LINE.test(line));
  if (opening < 0) return "";
  const content: string[] = [];
  let nested = 0;
  for (const line of lines.slice(opening + 1)) {
    const fence = FENCE_LINE.exec(line);
    if (fence) {
      const tag = (fence[1] ?? "").trim();
      if (tag) nested++;
      else if (nested > 0) nested--;
      else break;
    }
    content.push(line);
  }
  return content.join("\n").trim();
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/**
 * Fills the placeholders of every key of `values` in one pass over the template: inserted text
 * (source code, a reader's selection, a model answer) is never scanned again, so a value that
 * contains "{{language}}" reaches the model as it stands. Placeholders without a value stay.
 */
export function fillTemplate(template: string, values: Record<string, string | number>): string {
  const keys = Object.keys(values);
  if (keys.length === 0) return template;
  const pattern = new RegExp(`\\{\\{(${keys.map(escapeRegExp).join("|")})\\}\\}`, "g");
  return template.replace(pattern, (_match, key: string) => String(values[key]));
}

/** A filled system prompt followed by its version tag after one blank line. */
export function appendPromptVersion(system: string, tag: string): string {
  return `${system}\n\n${tag}`;
}

interface PreparedPrompt {
  system: string;
  prompt: string;
}

/** Load, extract both sections, fill both with the same values, and append the tag when given. */
export async function preparePrompt(
  name: PromptTemplateName,
  values: Record<string, string | number>,
  versionTag?: string,
): Promise<PreparedPrompt> {
  const template = await loadPromptTemplate(name);
  const system = fillTemplate(extractPromptSection(template, "System Prompt"), values);
  const prompt = fillTemplate(extractPromptSection(template, "User Prompt"), values);
  return { system: versionTag ? appendPromptVersion(system, versionTag) : system, prompt };
}
