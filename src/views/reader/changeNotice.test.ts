import { describe, expect, it } from "vitest";
import { changeNoticeFiles } from "./changeNotice";

const report = { changedFiles: ["src/a.c", "src/b.c", "lib/c.c", "lib/d.c"], affectedChapterIds: ["ch-1"] };
const chapter = (id: string, content: string) => ({ id, kind: "chapter", content });

describe("the files the change notice names", () => {
  it.each([
    ["an affected chapter citing none of them: the report's files", chapter("ch-1", "无引用。"), ["src/a.c", "src/b.c", "lib/c.c", "lib/d.c"]],
    ["an affected chapter citing one: that one", chapter("ch-1", "见 [FACT:src/b.c:3-4]。"), ["src/b.c"]],
    ["a chapter the report leaves out that cites two, in the report's order", chapter("ch-2", "[FACT:./lib/d.c:1] 与 [FACT:src\\a.c:2-3]"), ["src/a.c", "lib/d.c"]],
    ["a chapter citing only unchanged files", chapter("ch-2", "[FACT:src/z.c:1]"), null],
    ["a section that is no chapter", { id: "glossary", kind: "glossary", content: "[FACT:src/a.c:1]" }, null],
    ["no section", null, null],
  ] as const)("%s", (_name, section, expected) => {
    expect(changeNoticeFiles(report, section)).toEqual(expected);
  });

  it("names nothing without a report", () => {
    expect(changeNoticeFiles(null, chapter("ch-1", "[FACT:src/a.c:1]"))).toBeNull();
  });
});
