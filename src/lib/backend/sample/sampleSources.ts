// The three source files of the sample project. Each comment line carries both languages as
// "中文 || English"; picking one side keeps every line number identical, so the fact markers of
// every sample language point at the same code.

import reactiveText from "./sources/reactive.ts.txt?raw";
import vnodeText from "./sources/vnode.ts.txt?raw";
import rendererText from "./sources/renderer.ts.txt?raw";

export const SAMPLE_REACTIVE_PATH = "packages/reactivity/src/reactive.ts";
export const SAMPLE_VNODE_PATH = "packages/runtime-core/src/vnode.ts";
export const SAMPLE_RENDERER_PATH = "packages/runtime-core/src/renderer.ts";

export const SAMPLE_FILE_PATHS: readonly string[] = [SAMPLE_REACTIVE_PATH, SAMPLE_VNODE_PATH, SAMPLE_RENDERER_PATH];

const bilingualSources: Record<string, string> = {
  [SAMPLE_REACTIVE_PATH]: reactiveText,
  [SAMPLE_VNODE_PATH]: vnodeText,
  [SAMPLE_RENDERER_PATH]: rendererText,
};

const BILINGUAL_COMMENT = /^(.*?\/\/ )(.*?) \|\| (.*)$/;

function pickCommentLanguage(text: string, language: "zh" | "en"): string {
  return text
    .split("\n")
    .map((line) => {
      const match = BILINGUAL_COMMENT.exec(line);
      if (!match) return line;
      return (match[1] ?? "") + (language === "zh" ? match[2] : match[3]);
    })
    .join("\n");
}

/** The sample file's text with comments in the given language, or undefined for any other path. */
export function sampleSourceText(path: string, language: "zh" | "en"): string | undefined {
  const text = bilingualSources[path];
  return text === undefined ? undefined : pickCommentLanguage(text.replace(/\n$/, ""), language);
}

/** Lines of a text as the back end counts them: split at line breaks. */
export function countLines(text: string): number {
  return text.split("\n").length;
}
