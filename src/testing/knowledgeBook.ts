// A book folder with a knowledge index, written straight to disk for the palette's tests and its
// benchmark: outline, glossary, cited facts, symbol links and a learning path.

import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";

export interface KnowledgeBookShape {
  chapters: number;
  facts: number;
  /** Symbols of the cited files; one per ten facts unless given. */
  links?: number;
  terms?: number;
  steps?: number;
}

async function writeJson(path: string, value: unknown): Promise<void> {
  await writeFile(path, JSON.stringify(value), "utf8");
}

/** Writes the book into `bookPath` (created) and returns it. */
export async function writeKnowledgeBook(bookPath: string, shape: KnowledgeBookShape): Promise<string> {
  const { chapters, facts } = shape;
  const links = shape.links ?? Math.max(1, Math.floor(facts / 10));
  const terms = shape.terms ?? 40;
  const steps = shape.steps ?? 12;
  await mkdir(join(bookPath, "knowledge"), { recursive: true });
  await mkdir(join(bookPath, "chapters"), { recursive: true });
  const chapterIds = Array.from({ length: chapters }, (_, i) => `c${i + 1}`);
  await writeJson(join(bookPath, "meta.json"), { id: "knowledge-book", title: "Knowledge Book", projectName: "demo", chapterCount: chapters, status: "completed" });
  await writeJson(join(bookPath, "outline.json"), {
    chapters: chapterIds.map((id, i) => ({ id, order: i + 1, title: `Chapter ${i + 1}: the dispatch loop`, summary: `How part ${i + 1} dispatches work`, keyFiles: [`src/module${i}/dispatch.rs`] })),
  });
  await writeJson(join(bookPath, "glossary.json"), {
    terms: Array.from({ length: terms }, (_, t) => ({ term: `dispatch term ${t}`, definition: `What dispatching means, part ${t}`, aliases: [`alias ${t}`], firstChapterId: chapterIds[t % chapters] })),
  });
  await writeJson(join(bookPath, "knowledge", "fact-map.json"), {
    facts: Array.from({ length: facts }, (_, f) => ({
      id: `${chapterIds[f % chapters]}-fact-${f}`,
      chapterId: chapterIds[f % chapters],
      chapterTitle: `Chapter ${(f % chapters) + 1}: the dispatch loop`,
      filePath: `src/module${f % 40}/file${f % 200}.rs`,
      startLine: (f % 300) + 1,
      endLine: (f % 300) + 9,
      paragraphId: `${chapterIds[f % chapters]}#block-${f}`,
      contextSnippet: `dispatch handler ${f} runs in the loop`,
    })),
  });
  await writeJson(join(bookPath, "knowledge", "book-links.json"), {
    links: Array.from({ length: links }, (_, s) => ({
      filePath: `src/module${s % 40}/file${s % 200}.rs`,
      name: `dispatch_handler_${s}`,
      kind: "function",
      startLine: (s % 300) + 1,
      endLine: (s % 300) + 13,
      chapterIds: [chapterIds[s % chapters]],
      factIds: [`${chapterIds[s % chapters]}-fact-${s}`],
    })),
  });
  await writeJson(join(bookPath, "project-map.json"), {
    modules: [],
    learningPath: Array.from({ length: steps }, (_, s) => ({ id: `s${s + 1}`, title: `Step ${s + 1}: follow a dispatch`, kind: "read", reason: "the loop starts here", keyConcepts: ["dispatch"] })),
  });
  return bookPath;
}
