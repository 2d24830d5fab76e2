// The workspace's chapter list and the run count chapters by one rule: a chapter the run still has
// to write is never shown as done, whatever the outline's own status says.

import { describe, expect, it } from "vitest";
import { isChapterWritten, pendingChapters } from "../../lib/pipeline";
import type { LoadedChapter, OutlineChapter } from "../../types";
import { chapterStatusLabel } from "./BookWorkspace";

const t = (_key: string, fallback: string) => fallback;
const chapter = (status?: string): OutlineChapter => ({ id: "c2", order: 2, title: "Two", summary: "S", keyFiles: [], ...(status ? { status } : {}) }) as OutlineChapter;
const saved = (id: string, order: number, text: string): LoadedChapter => ({ id, order, title: "", fileName: "", content: text });

describe("a chapter's badge agrees with the run", () => {
  // [case, outline status, saved chapters, written, label]
  it.each<[string, string | undefined, LoadedChapter[], boolean, string]>([
    ["100 characters under its id", "completed", [saved("c2", 2, "x".repeat(100))], true, "已完成"],
    ["99 characters, the outline saying completed", "completed", [saved("c2", 2, "x".repeat(99))], false, "待生成"],
    ["100 characters padded to 104 by blanks is still 100", "completed", [saved("c2", 2, `  ${"x".repeat(100)}  `)], true, "已完成"],
    ["99 characters padded by blanks", "completed", [saved("c2", 2, `  ${"x".repeat(99)}  `)], false, "待生成"],
    ["a long text saved under another id at its order", "pending", [saved("old", 2, "x".repeat(500))], true, "已完成"],
    ["a long text of another chapter", "completed", [saved("c1", 1, "x".repeat(500))], false, "待生成"],
    ["nothing saved, outline failed", "failed", [], false, "失败"],
    ["nothing saved, no status", undefined, [], false, "待生成"],
  ])("%s", (_case, status, chapters, written, label) => {
    const outlineChapter = chapter(status);
    expect(isChapterWritten(outlineChapter, chapters)).toBe(written);
    const pending = pendingChapters({ bookTitle: "B", summary: "S", chapters: [outlineChapter] } as never, { chapters });
    expect(pending.length === 0).toBe(written);
    expect(chapterStatusLabel(t, outlineChapter.status, { current: false, written: isChapterWritten(outlineChapter, chapters) })).toBe(label);
  });

  it("the chapter being written reads as such", () => {
    expect(chapterStatusLabel(t, "completed", { current: true, written: true })).toBe("生成中");
  });
});
