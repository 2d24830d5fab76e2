import { describe, expect, it } from "vitest";
import { changeNoticeFiles } from "./changeNotice";

const report = { changedFiles: ["src/a.c", "src/b.c", "lib/c.c", "lib/d.c", "src/main.rs"] };
const chapter = (content: string) => ({ kind: "chapter", content });

describe("the files the change notice names", () => {
  it.each([
    ["a chapter citing one changed file and listing none", chapter("见 [FACT:src/b.c:3-4]。"), [], ["src/b.c"]],
    ["a chapter listing one and citing none", chapter("无引用。"), ["lib/c.c"], ["lib/c.c"]],
    ["a chapter citing two, in the report's order", chapter("[FACT:./lib/d.c:1] 与 [FACT:src\\a.c:2-3]"), [], ["src/a.c", "lib/d.c"]],
    ["listed and cited files together, each once", chapter("[FACT:src/a.c:1]"), ["src/a.c", "lib/d.c"], ["src/a.c", "lib/d.c"]],
    ["a key file written without its folder", chapter(""), ["c.c"], ["lib/c.c"]],
    ["a key file written with a leading ./ and backslashes", chapter(""), [".\\src\\b.c"], ["src/b.c"]],
    ["a key file whose name only ends like a changed one", chapter(""), ["domain.rs", "b.c.bak"], null],
    ["a chapter citing and listing only unchanged files", chapter("[FACT:src/z.c:1]"), ["src/y.c"], null],
    // Affected in the change check only through a chapter it builds on: none of its own files changed.
    ["a chapter whose own files are all unchanged", chapter("只讲概念。"), ["docs/intro.md"], null],
    ["a section that is no chapter", { kind: "glossary", content: "[FACT:src/a.c:1]" }, ["src/a.c"], null],
    ["no section", null, ["src/a.c"], null],
  ] as const)("%s", (_name, section, keyFiles, expected) => {
    expect(changeNoticeFiles(report, section, keyFiles)).toEqual(expected);
  });

  it("names nothing without a report", () => {
    expect(changeNoticeFiles(null, chapter("[FACT:src/a.c:1]"), ["src/a.c"])).toBeNull();
  });
});
