// The one Shiki highlighter of the page. Shiki, its WebAssembly regex engine, the two themes and
// every grammar are loaded lazily: nothing is fetched until the first highlight, and a grammar only
// when a file of that language is shown.

import type { HighlighterCore, ThemedToken } from "shiki/core";
import { escapeHtml, escapedLines } from "./escape";
import { shikiLanguageFor } from "./languageIds";

type HighlightTheme = "dark" | "light";

const GRAMMARS: Record<string, () => Promise<unknown>> = {
  typescript: () => import("@shikijs/langs/typescript"),
  javascript: () => import("@shikijs/langs/javascript"),
  java: () => import("@shikijs/langs/java"),
  rust: () => import("@shikijs/langs/rust"),
  c: () => import("@shikijs/langs/c"),
  cpp: () => import("@shikijs/langs/cpp"),
  python: () => import("@shikijs/langs/python"),
  go: () => import("@shikijs/langs/go"),
  csharp: () => import("@shikijs/langs/csharp"),
  kotlin: () => import("@shikijs/langs/kotlin"),
  swift: () => import("@shikijs/langs/swift"),
  php: () => import("@shikijs/langs/php"),
  ruby: () => import("@shikijs/langs/ruby"),
  dart: () => import("@shikijs/langs/dart"),
  scala: () => import("@shikijs/langs/scala"),
  lua: () => import("@shikijs/langs/lua"),
  vue: () => import("@shikijs/langs/vue"),
  svelte: () => import("@shikijs/langs/svelte"),
  json: () => import("@shikijs/langs/json"),
  markdown: () => import("@shikijs/langs/markdown"),
  html: () => import("@shikijs/langs/html"),
  css: () => import("@shikijs/langs/css"),
  shellscript: () => import("@shikijs/langs/shellscript"),
};

let creating: Promise<HighlighterCore> | null = null;
const loadingGrammars = new Map<string, Promise<void>>();

/** Shared by every caller; a failed creation is forgotten so the next call tries again. */
function getShikiHighlighter(): Promise<HighlighterCore> {
  creating ??= (async () => {
    const [{ createHighlighterCore }, { createOnigurumaEngine }] = await Promise.all([import("shiki/core"), import("shiki/engine/oniguruma")]);
    return createHighlighterCore({
      themes: [import("@shikijs/themes/github-dark"), import("@shikijs/themes/github-light")],
      langs: [],
      engine: createOnigurumaEngine(import("shiki/wasm")),
    });
  })().catch((error: unknown) => {
    creating = null;
    console.warn("[Shiki] Failed to initialize highlighter, falling back to Prism:", error);
    throw error;
  });
  return creating;
}

async function ensureGrammar(highlighter: HighlighterCore, id: string): Promise<boolean> {
  if (highlighter.getLoadedLanguages().includes(id)) return true;
  const loader = GRAMMARS[id];
  if (!loader) return false;
  let loading = loadingGrammars.get(id);
  if (!loading) {
    loading = loader()
      .then((module) => highlighter.loadLanguage((module as { default: Parameters<HighlighterCore["loadLanguage"]>[0] }).default))
      .finally(() => loadingGrammars.delete(id));
    loadingGrammars.set(id, loading);
  }
  try {
    await loading;
    return true;
  } catch {
    return false;
  }
}

const FONT_ITALIC = 1;
const FONT_BOLD = 2;
const FONT_UNDERLINE = 4;

function tokenHtml(token: ThemedToken): string {
  const style: string[] = [];
  if (token.color) style.push(`color:${token.color}`);
  const fontStyle = token.fontStyle ?? 0;
  if (fontStyle > 0 && fontStyle & FONT_ITALIC) style.push("font-style:italic");
  if (fontStyle > 0 && fontStyle & FONT_BOLD) style.push("font-weight:bold");
  if (fontStyle > 0 && fontStyle & FONT_UNDERLINE) style.push("text-decoration:underline");
  // Token colours come from our own bundled themes; the text is escaped, so model-written code never becomes markup.
  return `<span style="${escapeHtml(style.join(";"))}">${escapeHtml(token.content)}</span>`;
}

interface HighlightOptions {
  /** Called once with the first lines' HTML while the rest is still being tokenised. */
  onFirstLines?: (lines: string[]) => void;
  /** Stops tokenising (the answer is then null); for callers whose input has changed. */
  signal?: AbortSignal;
}

// Lines per tokenising step. Between steps the page gets the main thread back, so a large file
// never freezes the window, and the first screen is coloured long before the end of the file.
const CHUNK_LINES = 400;
// The first step covers a screen, so the first colours come early.
const FIRST_LINES = 100;
const yieldToPage = () => new Promise<void>((resume) => setTimeout(resume, 0));

/**
 * One HTML string per line, or null when highlighting failed (callers fall back to Prism). Lines of
 * languages without a grammar come back escaped.
 */
export async function highlightSourceLines(
  code: string,
  language: string | null | undefined,
  filePath: string | null | undefined,
  theme: HighlightTheme,
  options: HighlightOptions = {},
): Promise<string[] | null> {
  if (code === "") return [];
  const id = shikiLanguageFor(language, filePath);
  if (id === "text") return escapedLines(code);
  try {
    const highlighter = await getShikiHighlighter();
    if (!(await ensureGrammar(highlighter, id))) return escapedLines(code);
    const lines = code.split("\n");
    const out: string[] = [];
    let grammarState: ReturnType<HighlighterCore["getLastGrammarState"]> | undefined;
    for (let start = 0, size = FIRST_LINES; start < lines.length; start += size, size = CHUNK_LINES) {
      if (options.signal?.aborted) return null;
      const chunk = lines.slice(start, start + size).join("\n");
      const result = highlighter.codeToTokens(chunk, {
        lang: id,
        theme: theme === "light" ? "github-light" : "github-dark",
        grammarState,
        // The first line also pays for compiling the grammar's expressions; on a busy machine the
        // default half second cut lines off uncoloured. Minified one-line files are left plain.
        tokenizeTimeLimit: 5000,
        tokenizeMaxLineLength: 5000,
      });
      grammarState = result.grammarState;
      for (const tokens of result.tokens) out.push(tokens.length === 0 ? " " : tokens.map(tokenHtml).join(""));
      if (start + size < lines.length) {
        if (start === 0) options.onFirstLines?.(out.slice());
        await yieldToPage();
      }
    }
    return out;
  } catch (error) {
    console.warn("[Shiki] Highlighting error, falling back to Prism:", error);
    return null;
  }
}
