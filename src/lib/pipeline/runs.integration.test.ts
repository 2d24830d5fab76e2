// Whole runs against the real back end (through the dispatcher tool) and the stand-in model over
// HTTP: chapter files, merged book, published copy, generation state and book status are read
// back from disk.

import { readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { expect, it, vi } from "vitest";
import { bookResponder, bookStepOf, FRONT_MATTER_ANSWER, userPromptOf } from "../../testing/bookAnswers.mjs";
import type { RecordedRequest } from "../../testing/modelServer.mjs";
import { setUpModelAndBackend } from "../../testing/modelAndBackend";
import { describeWithRealBackend } from "../../testing/realBackend";
import type { BookSummary, LoadedBook } from "../../types";
import { detectIncrementalChanges, loadBook, saveBookOutline, saveChapter } from "../backend/wrappers";
import { OUTSIDE_TREE_REASON, PREVIOUS_TAIL_HEADER, validateFacts } from "./chapter";
import { runFullBook, runIncremental, type GenerationProgress } from "./runs";

const SOURCE_FILES: Record<string, string> = {
  "src/main.rs": Array.from({ length: 30 }, (_, i) => `fn step_${i}() -> u32 { ${i} }`).join("\n") + "\n",
  "src/lib.rs": Array.from({ length: 30 }, (_, i) => `pub const VALUE_${i}: u32 = ${i};`).join("\n") + "\n",
  "src/util.rs": Array.from({ length: 30 }, (_, i) => `pub fn helper_${i}() {}`).join("\n") + "\n",
};

const env = setUpModelAndBackend();

async function makeBook(chapterCount: number, meta: Record<string, unknown> = {}): Promise<BookSummary> {
  const source = await env.backend.makeSourceTree("project", SOURCE_FILES);
  const files = Object.keys(SOURCE_FILES);
  const chapters = Array.from({ length: chapterCount }, (_, i) => ({
    id: `c${i + 1}`,
    order: i + 1,
    title: `Part ${i + 1}`,
    summary: `Summary of part ${i + 1}.`,
    keyFiles: [files[i % files.length]!],
    status: "pending",
  }));
  const summary = {
    id: "fixture-book",
    title: "Fixture Book",
    projectName: "project",
    sourcePath: source,
    sourceHash: "hash-1",
    version: 1,
    status: "draft",
    chapterCount,
    completedChapterCount: 0,
  };
  const fullMeta = {
    ...summary,
    depthMode: "standard",
    readerProfile: "experienced",
    tokenStrategy: "unlimited",
    bookLanguage: "zh-CN",
    techStack: ["Rust"],
    ...meta,
  };
  const saved = await saveBookOutline(source, fullMeta, { bookTitle: "Fixture Book", summary: "A small book.", chapters }, { terms: [] });
  return { ...summary, updatedAt: "", bookPath: saved.bookPath };
}

const chapterRequests = () => env.server.requests.filter((request) => bookStepOf(request) === "chapter");
const stepsOf = (requests: RecordedRequest[]) => requests.map(bookStepOf);
const readJson = async (path: string) => JSON.parse(await readFile(path, "utf8"));

describeWithRealBackend("book runs over the real back end", () => {
  vi.setConfig({ testTimeout: 240_000 });

  it("a full run writes every chapter, the merged book, the published copy and the final records", async () => {
    env.server.respond("chat", bookResponder());
    const summary = await makeBook(3);
    const progress: GenerationProgress[] = [];
    const result = await runFullBook(summary, { onProgress: (value) => progress.push(value) });

    // After the merge the project map is refreshed; the stand-in refuses it, the run still succeeds.
    expect(stepsOf(env.server.requests)).toEqual(["chapter", "polish", "chapter", "polish", "chapter", "polish", "frontmatter", "projectMap", "projectMap"]);
    const chapterFiles = (await readdir(join(summary.bookPath, "chapters"))).sort();
    expect(chapterFiles).toHaveLength(3);
    expect(result).toEqual({ fullBookPath: join(summary.bookPath, "full-book.md"), completedCount: 3, cancelled: false });
    const fullBook = await readFile(result.fullBookPath, "utf8");
    expect(fullBook).toContain("Written by the stand-in model.");
    expect(fullBook).toContain("第 3 章 Part 3 opens");
    // The published copy and the index that names it, inside the source tree's hidden folder.
    const published = join(summary.sourcePath, ".lanternfly", "books");
    const index: { id: string; fileName: string; title: string }[] = await readJson(join(published, "index.json"));
    const entry = index.find((candidate) => candidate.id === summary.id);
    expect(entry).toMatchObject({ title: "Fixture Book" });
    expect(await readFile(join(published, entry!.fileName), "utf8")).toBe(fullBook);
    const state = await readJson(join(summary.bookPath, "state.json"));
    expect(state).toMatchObject({ phase: "done", currentChapterId: null, completedChapterIds: ["c1", "c2", "c3"], cancelled: false });
    expect((await readJson(join(summary.bookPath, "meta.json"))).status).toBe("completed");
    expect(progress[0]).toMatchObject({ phase: "writing", completedCount: 0, totalCount: 3, messageKey: "pipeline.startWritingChapters" });
    expect(progress.at(-1)).toMatchObject({ phase: "done", completedCount: 3, totalCount: 3 });
    expect(progress.map((value) => value.phase)).toContain("adjacentPolish");
  });

  it("resuming after chapter 1 writes chapters 2 and 3 only, and chapter 2 sees the last 900 characters of chapter 1", async () => {
    env.server.respond("chat", bookResponder());
    const summary = await makeBook(3);
    const first = `${"x".repeat(4000)}${"END-OF-ONE-".repeat(100)}`;
    await saveChapter(summary.bookPath, "c1", 1, "Part 1", first);
    const progress: GenerationProgress[] = [];
    await runFullBook(summary, { onProgress: (value) => progress.push(value) });

    const chapters = chapterRequests();
    expect(chapters).toHaveLength(2);
    expect(userPromptOf(chapters[0]!)).toContain("【当前章节】第 2 章 Part 2");
    expect(userPromptOf(chapters[1]!)).toContain("【当前章节】第 3 章 Part 3");
    const book = await loadBook(summary.bookPath, "zh-CN");
    const savedFirst = book.chapters.find((chapter) => chapter.id === "c1")!.content;
    expect(userPromptOf(chapters[0]!)).toContain(`${PREVIOUS_TAIL_HEADER}\n${savedFirst.slice(-900)}`);
    expect(userPromptOf(chapters[0]!)).not.toContain(savedFirst.slice(-901));
    expect(progress[0]).toMatchObject({ completedCount: 1, totalCount: 3 });
  });

  it("within a run each chapter follows the text saved just before it, and the book is read whole only at the start", async () => {
    env.server.respond("chat", bookResponder());
    const summary = await makeBook(3);
    await runFullBook(summary);

    expect(env.backend.calls.filter((call) => call.command === "load_book_command")).toHaveLength(1);
    const saved = (await loadBook(summary.bookPath, "zh-CN")).chapters;
    const chapters = chapterRequests();
    expect(chapters).toHaveLength(3);
    for (const [index, request] of chapters.entries()) {
      const previous = saved.find((chapter) => chapter.order === index);
      if (!previous) expect(userPromptOf(request)).not.toContain(PREVIOUS_TAIL_HEADER);
      else expect(userPromptOf(request)).toContain(`${PREVIOUS_TAIL_HEADER}\n${previous.content.slice(-900)}`);
    }
  });

  it.each<[string, string, string[]]>([
    ["standard depth with unlimited tokens repairs once at temperature 0.1", "unlimited", ["chapter", "repair"]],
    ["the economical strategy never repairs", "economical", ["chapter"]],
  ])("%s", async (_name, tokenStrategy, expected) => {
    // Line 99 does not exist in a 30-line file.
    env.server.respond("chat", bookResponder({ citations: ["src/main.rs:1-3", "src/main.rs:99-100"] }));
    const summary = await makeBook(1, { tokenStrategy });
    await runFullBook(summary);
    const firstChapter = env.server.requests.slice(0, expected.length);
    expect(stepsOf(firstChapter)).toEqual(expected);
    expect(bookStepOf(env.server.requests[expected.length]!)).toBe("polish");
    if (expected.includes("repair")) {
      expect(env.server.requests[1]!.body?.temperature).toBe(0.1);
      expect(env.server.requests[1]!.body?.max_tokens).toBe(8192);
    }
    expect(env.server.requests[0]!.body?.temperature).toBe(0.4);
    expect(env.server.requests[0]!.body?.max_tokens).toBe(tokenStrategy === "economical" ? 4096 : 8192);
  });

  // A repaired chapter moves the bad marker onto real lines and carries a tag, so the saved text
  // shows which version was kept.
  const repaired = (text: string) => `${text.replaceAll("src/main.rs:99-100", "src/main.rs:4-5")}\n\nRepaired-by-stand-in.`;
  it.each<[string, (text: string) => { text: string; finishReason?: string }, boolean]>([
    ["a repair of exactly 500 characters is ignored", () => ({ text: `Repaired-by-stand-in.${"r".repeat(479)}` }), false],
    ["a repair cut off at the output cap is ignored", (text) => ({ text: repaired(text), finishReason: "length" }), false],
    ["a repair shorter than 80% of the chapter is ignored", (text) => ({ text: repaired(text.slice(0, Math.floor(text.length * 0.7))) }), false],
    ["a complete repair with fewer invalid markers is kept", (text) => ({ text: repaired(text) }), true],
  ])("%s", async (_name, repair, kept) => {
    const responder = bookResponder({ citations: ["src/main.rs:1-3", "src/main.rs:99-100"] });
    let chapter = "";
    env.server.respond("chat", (request) => {
      if (bookStepOf(request) === "repair") return { kind: "text", ...repair(chapter) };
      const answer = responder(request);
      if (bookStepOf(request) === "chapter" && answer?.kind === "text") chapter = answer.text;
      return answer;
    });
    const summary = await makeBook(1);
    await runFullBook(summary);
    expect(stepsOf(env.server.requests.slice(0, 2))).toEqual(["chapter", "repair"]);
    const saved = (await loadBook(summary.bookPath, "zh-CN")).chapters[0]!.content;
    expect(saved.includes("Repaired-by-stand-in.")).toBe(kept);
    expect(saved.includes("src/main.rs:99-100")).toBe(!kept);
  });

  it("cancelling mid-chapter sends no further request, records phase cancelled, and a later run resumes", async () => {
    const responder = bookResponder();
    env.server.respond("chat", (request) => {
      if (bookStepOf(request) === "chapter" && userPromptOf(request).includes("【当前章节】第 2 章")) return { kind: "text", text: "late", delayMs: 30_000 };
      return responder(request);
    });
    const summary = await makeBook(3);
    const controller = new AbortController();
    const run = runFullBook(summary, { signal: controller.signal });
    await env.server.requestsReceived(3, 200_000);
    controller.abort();
    await expect(run).rejects.toMatchObject({ name: "AbortError" });
    await env.server.connectionClosed(env.server.requests[2]!);
    expect(env.server.requests).toHaveLength(3);
    const state = await readJson(join(summary.bookPath, "state.json"));
    expect(state).toMatchObject({ phase: "cancelled", currentChapterId: null, cancelled: true, completedChapterIds: ["c1"] });
    expect((await readJson(join(summary.bookPath, "meta.json"))).status).toBe("cancelled");

    env.server.reset();
    env.server.respond("chat", bookResponder());
    await runFullBook(summary);
    expect(chapterRequests().map((request) => /【当前章节】(第 \d 章)/.exec(userPromptOf(request))?.[1])).toEqual(["第 2 章", "第 3 章"]);
    expect((await readJson(join(summary.bookPath, "meta.json"))).status).toBe("completed");
  });

  it("a model failure records phase failed with the chapter, status failed, and a later run resumes", async () => {
    const responder = bookResponder();
    env.server.respond("chat", (request) =>
      bookStepOf(request) === "chapter" && userPromptOf(request).includes("【当前章节】第 2 章")
        ? { kind: "status", status: 400, body: '{"error":{"message":"model refused"}}' }
        : responder(request),
    );
    const summary = await makeBook(3);
    const failure = await runFullBook(summary).then(
      () => undefined,
      (error: unknown) => error as Error,
    );
    expect(failure?.message).toMatch(/^第 2 章（Part 2）撰写失败：/);
    expect(chapterRequests()).toHaveLength(4);
    const state = await readJson(join(summary.bookPath, "state.json"));
    expect(state).toMatchObject({ phase: "failed", currentChapterId: null, failedChapterIds: ["c2"], completedChapterIds: ["c1"] });
    expect((await readJson(join(summary.bookPath, "meta.json"))).status).toBe("failed");

    env.server.reset();
    env.server.respond("chat", bookResponder());
    await runFullBook(summary);
    expect(chapterRequests()).toHaveLength(2);
    expect(await readJson(join(summary.bookPath, "state.json"))).toMatchObject({ phase: "done" });
  });

  it("three empty answers end the run with the chapter failure whose cause names the empty answers", async () => {
    env.server.respond("chat", (request) => (bookStepOf(request) === "chapter" ? { kind: "text", text: "  " } : undefined));
    const summary = await makeBook(1);
    await expect(runFullBook(summary)).rejects.toThrow("第 1 章（Part 1）撰写失败：模型多次返回空内容");
    expect(chapterRequests()).toHaveLength(3);
  });

  it("an incremental run over one changed chapter updates it, the source hash and the time, and keeps the reading path", async () => {
    env.server.respond("chat", bookResponder());
    const summary = await makeBook(5);
    await runFullBook(summary);
    const before = await loadBook(summary.bookPath, "zh-CN");
    env.server.reset();
    env.server.respond(
      "chat",
      bookResponder({ citations: ["src/lib.rs:2-4"], frontMatter: { ...FRONT_MATTER_ANSWER, readingPath: ["c5", "c1", "c2", "c3", "c4"] } }),
    );
    await runIncremental(summary, ["c3"], "hash-2");

    expect(stepsOf(env.server.requests)).toEqual(["chapter", "polish", "frontmatter"]);
    expect(userPromptOf(chapterRequests()[0]!)).toContain(`${PREVIOUS_TAIL_HEADER}\n${before.chapters.find((c) => c.id === "c2")!.content.slice(-900)}`);
    const after: LoadedBook = await loadBook(summary.bookPath, "zh-CN");
    expect(after.chapters.find((c) => c.id === "c3")!.content).toContain("src/lib.rs");
    expect(after.chapters.find((c) => c.id === "c2")!.content).toBe(before.chapters.find((c) => c.id === "c2")!.content);
    // The update stores a new source hash, which the back end records as the change check's own
    // fingerprint of the tree: the check then finds the book and the tree alike.
    const check = await detectIncrementalChanges(summary.bookPath, summary.sourcePath);
    expect(after.meta.sourceHash).toMatch(/^[0-9a-f]{64}$/);
    expect(check).toMatchObject({ oldSourceHash: after.meta.sourceHash, newSourceHash: after.meta.sourceHash, sourceChanged: false, changedFiles: [] });
    expect(Date.parse(after.meta.lastIncrementalAt ?? "")).toBeGreaterThan(Date.now() - 60_000);
    expect(after.outline.readingPath).toEqual(["c5", "c1", "c2", "c3", "c4"]);
    expect(after.state).toMatchObject({ phase: "done", completedChapterIds: ["c1", "c2", "c4", "c5", "c3"] });
    expect(after.meta.status).toBe("completed");
  });

  it("cancelling an incremental run during the polish keeps the chapter's old text and records phase cancelled", async () => {
    env.server.respond("chat", bookResponder());
    const summary = await makeBook(2);
    await runFullBook(summary, { refreshProject: null });
    const before = await loadBook(summary.bookPath, "zh-CN");
    env.server.reset();
    const responder = bookResponder({ citations: ["src/lib.rs:2-4"] });
    env.server.respond("chat", (request) => (bookStepOf(request) === "polish" ? { kind: "text", text: "{}", delayMs: 30_000 } : responder(request)));
    const controller = new AbortController();
    const run = runIncremental(summary, ["c2"], "hash-2", { signal: controller.signal });
    await env.server.requestsReceived(2, 200_000);
    expect(stepsOf(env.server.requests)).toEqual(["chapter", "polish"]);
    controller.abort();
    await expect(run).rejects.toMatchObject({ name: "AbortError" });

    const after = await loadBook(summary.bookPath, "zh-CN");
    expect(after.chapters.find((c) => c.id === "c2")!.content).toBe(before.chapters.find((c) => c.id === "c2")!.content);
    expect(after.state).toMatchObject({ phase: "cancelled", currentChapterId: null, cancelled: true, completedChapterIds: ["c1"] });
    expect(after.meta).toMatchObject({ status: "cancelled", sourceHash: before.meta.sourceHash });
  });

  it("refuses fact markers that point outside the tree before the back end reads them", async () => {
    const summary = await makeBook(1);
    const content =
      "Real [FACT:src/main.rs:1-2]. Secret [FACT:/etc/passwd:1-2]. Up [FACT:../other/x.rs:3-4]. Gone [FACT:src/main.rs:90-95]. " +
      "Written loosely [fact: .\\..\\up.rs#L9-L7]. No marker at all [FACT:/etc/shadow].";
    const validation = await validateFacts(summary.sourcePath, content, "zh-CN");
    const sent = env.backend.calls.find((call) => call.command === "validate_chapter_facts_command")?.args?.chapterMarkdown as string;
    expect(sent).not.toContain("/etc/passwd");
    expect(sent).not.toContain("../other");
    expect(validation.valid.map((marker) => marker.raw)).toEqual(["[FACT:src/main.rs:1-2]"]);
    expect(validation.invalid.map((issue) => [issue.marker.raw, issue.reason === OUTSIDE_TREE_REASON])).toEqual([
      ["[FACT:src/main.rs:90-95]", false],
      ["[FACT:/etc/passwd:1-2]", true],
      ["[FACT:../other/x.rs:3-4]", true],
      ["[FACT: .\\..\\up.rs#L9-L7]", true],
    ]);
    // A refused marker reads as the back end would read it: every "./" gone, "\\" as "/", lines in order.
    expect(validation.invalid[3]!.marker).toMatchObject({ path: "../up.rs", startLine: 7, endLine: 9 });
  });

  it("refuses model-written key files outside the tree before slicing", async () => {
    env.server.respond("chat", bookResponder());
    const summary = await makeBook(1);
    const outlinePath = join(summary.bookPath, "outline.json");
    const outline = await readJson(outlinePath);
    outline.chapters[0].keyFiles = ["/etc/passwd", "../outside.rs", "src/main.rs"];
    await writeFile(outlinePath, JSON.stringify(outline));
    await runFullBook(summary);
    const slice = env.backend.calls.find((call) => call.command === "slice_chapter_sources_command");
    expect(slice?.args?.keyFiles).toEqual(["src/main.rs"]);
  });
});

