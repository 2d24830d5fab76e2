import { describe, expect, it } from "vitest";
import type { OutlineChapter } from "../../types";
import {
  addCustomChapter,
  addKeyFile,
  deleteChapter,
  moveChapter,
  removeKeyFile,
  setBookTitle,
  type EditableDraft,
} from "./outlineEdits";

function chapter(id: string, order: number, keyFiles: string[] = []): OutlineChapter {
  return { id, order, title: `T${id}`, summary: "", keyFiles };
}

function draft(...ids: string[]): EditableDraft {
  const chapters = ids.map((id, index) => chapter(id, index + 1, ["src/a.ts"]));
  return {
    meta: { id: "b", title: "Book", projectName: "p", sourcePath: "/p", sourceHash: "h", version: 1, status: "draft", chapterCount: chapters.length, completedChapterCount: 0 },
    outline: { bookTitle: "Book", summary: "", chapters },
    glossary: { terms: [] },
  };
}

const shape = (value: EditableDraft) => value.outline.chapters.map((entry) => `${entry.order}:${entry.id}`).join(" ");

describe("outline editing rules", () => {
  it.each([
    ["moves the middle chapter up", ["a", "b", "c"], "b", -1, "1:b 2:a 3:c"],
    ["moves the middle chapter down", ["a", "b", "c"], "b", 1, "1:a 2:c 3:b"],
    ["leaves the first chapter where it is when moved up", ["a", "b", "c"], "a", -1, "1:a 2:b 3:c"],
    ["leaves the last chapter where it is when moved down", ["a", "b", "c"], "c", 1, "1:a 2:b 3:c"],
  ] as const)("%s", (_, ids, id, direction, expected) => {
    expect(shape(moveChapter(draft(...ids), id, direction))).toBe(expected);
  });

  it.each([
    ["deletes and renumbers", ["a", "b", "c"], "a", "2", "1:b 2:c"],
    ["refuses to delete the last remaining chapter", ["a"], "a", "1", "1:a"],
    ["ignores an unknown chapter", ["a", "b"], "zz", "2", "1:a 2:b"],
  ] as const)("%s", (_, ids, id, count, expected) => {
    const result = deleteChapter(draft(...ids), id);
    expect(shape(result)).toBe(expected);
    expect(String(result.meta.chapterCount)).toBe(count);
  });

  it.each([
    ["adds a trimmed new path", "  src/b.ts  ", ["src/a.ts", "src/b.ts"]],
    ["ignores a path already listed", "src/a.ts", ["src/a.ts"]],
    ["ignores only blanks", "   ", ["src/a.ts"]],
  ])("key files: %s", (_, path, expected) => {
    const base = draft("a", "b");
    const result = addKeyFile(base, "a", path);
    expect(result.outline.chapters[0]!.keyFiles).toEqual(expected);
    expect(result.outline.chapters[1]!.keyFiles).toEqual(["src/a.ts"]);
    if (expected.length === 1) expect(result).toBe(base);
  });

  it("removes a key file from one chapter only", () => {
    const result = removeKeyFile(draft("a", "b"), "b", "src/a.ts");
    expect(result.outline.chapters.map((entry) => entry.keyFiles)).toEqual([["src/a.ts"], []]);
  });

  it("a renamed book with an added chapter carries the new title and count into its metadata", () => {
    const now = Date.UTC(2026, 0, 1);
    const result = addCustomChapter(setBookTitle(draft("a", "b"), "Renamed"), (order) => `第 ${order} 章`, now);
    expect(result.meta.title).toBe("Renamed");
    expect(result.outline.bookTitle).toBe("Renamed");
    expect(result.meta.chapterCount).toBe(3);
    expect(result.outline.chapters[2]).toEqual({
      id: `ch-custom-${now.toString(36)}`,
      order: 3,
      title: "第 3 章: ",
      summary: "",
      keyFiles: [],
      dependsOn: [],
      estimatedInputTokens: 30000,
      estimatedOutputTokens: 5000,
      estimatedDurationMinutes: 4,
      status: "pending",
    });
  });
});
