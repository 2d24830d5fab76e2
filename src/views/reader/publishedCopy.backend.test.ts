// The reader's "published" card rests on this check: the source tree holds this book's entry in
// the published index and the file it names. The copy is published by the real back end's merge.

import { readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { hasPublishedCopy } from "./publishedCopy";

let backend: RealBackend;
let source: string;
let bookPath: string;

const PUBLISHED = () => join(source, ".lanternfly", "books");

async function mergeBook() {
  await backend.invoke("merge_full_book_command", {
    bookPath,
    prefaceMd: "# 前言\n\n序。",
    prerequisitesAppendixMd: "",
    glossaryAppendixMd: "",
    aboutProjectMd: "",
    readingPath: [],
  });
}

describeWithRealBackend("published copy with the real back end", () => {
  beforeEach(async () => {
    backend = await installRealBackend();
    source = await backend.makeSourceTree("sched", { "src/a.ts": "export const a = 1;\n" });
    const saved = (await backend.invoke("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "published-book", title: "调度器源码", sourcePath: source },
      outline: { bookTitle: "调度器源码", chapters: [{ id: "ch-01", order: 1, title: "一", keyFiles: [] }] },
      glossary: { terms: [] },
    })) as { bookPath: string };
    bookPath = saved.bookPath;
    await backend.invoke("save_chapter_command", { bookPath, chapterId: "ch-01", order: 1, title: "一", content: "调度器从队首取任务。".repeat(20) });
  });
  afterEach(async () => {
    await backend.cleanup();
  });

  it("claims a copy only after the merge published one, and only for this book", async () => {
    expect(await hasPublishedCopy(source, "published-book", "zh-CN")).toBe(false);
    await mergeBook();
    expect(await hasPublishedCopy(source, "published-book", "zh-CN")).toBe(true);
    expect(await hasPublishedCopy(source, "another-book", "zh-CN")).toBe(false);
    expect(await hasPublishedCopy(join(source, "src"), "published-book", "zh-CN")).toBe(false);
  });

  it.each([
    ["the published file is gone", async (entries: { id: string; fileName: string }[]) => rm(join(PUBLISHED(), entries[0]!.fileName))],
    ["the index is not JSON", async () => writeFile(join(PUBLISHED(), "index.json"), "{ broken")],
    ["the index is no list", async () => writeFile(join(PUBLISHED(), "index.json"), '{"id":"published-book"}')],
    ["the entry names a file outside the folder", async (entries: { id: string; fileName: string }[]) =>
      writeFile(join(PUBLISHED(), "index.json"), JSON.stringify([{ ...entries[0], fileName: "../../src/a.ts" }]))],
  ])("claims no copy when %s", async (_name, spoil) => {
    await mergeBook();
    const entries = JSON.parse(await readFile(join(PUBLISHED(), "index.json"), "utf8")) as { id: string; fileName: string }[];
    expect(entries.map((entry) => entry.id)).toEqual(["published-book"]);
    await spoil(entries);
    expect(await hasPublishedCopy(source, "published-book", "zh-CN")).toBe(false);
  });
});
