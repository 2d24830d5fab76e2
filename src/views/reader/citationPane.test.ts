import { describe, expect, it } from "vitest";
import type { SourceFileView, SourceSnippet } from "../../types";
import { citationPane, type PaneRead } from "./citationPane";

const citation = { path: "src/sched.ts", startLine: 2, endLine: 3 };
// The back end moved the citation onto its symbol's lines and cut the range to the file.
const lines: SourceSnippet = { path: "src/sched.ts", startLine: 4, endLine: 5, content: "take()\nrun()", language: "typescript" };
const file: SourceFileView = { path: "src/sched.ts", content: "a\nb\nc\ntake()\nrun()", totalLines: 5, language: "ts-file", symbols: [] };
const FAILED = "无法加载源码片段。";

type Case = [name: string, snippet: PaneRead<SourceSnippet>, whole: PaneRead<SourceFileView>, expected: Record<string, unknown>];

describe("citationPane", () => {
  const cases: Case[] = [
    ["nothing answered yet", {}, {}, { label: "src/sched.ts:2-3", snippet: "", fileContent: null, language: "", loadingFile: true }],
    ["the lines answered, the file still loading", { data: lines }, {}, { label: "src/sched.ts:4-5", snippet: "4: take()\n5: run()", fileContent: null, language: "typescript", loadingFile: true }],
    ["both answered: the file's language wins", { data: lines }, { data: file }, { label: "src/sched.ts:4-5", fileContent: file.content, totalLines: 5, language: "ts-file", loadingFile: false }],
    ["the lines failed", { failure: "no such file" }, {}, { label: "src/sched.ts:2-3", snippet: `${FAILED}\nno such file`, loadingFile: true }],
    ["the file failed: the lines stay alone", { data: lines }, { failure: "too large" }, { snippet: "4: take()\n5: run()", fileContent: null, totalLines: 0, loadingFile: false }],
    ["the file answered before the lines", {}, { data: file }, { label: "src/sched.ts:2-3", snippet: "", fileContent: file.content, language: "ts-file", loadingFile: false }],
  ];
  it.each(cases)("%s", (_name, snippet, whole, expected) => {
    const highlight = { startLine: 2, endLine: 3 };
    const pane = citationPane(citation, highlight, snippet, whole, FAILED);
    expect(pane).toMatchObject(expected);
    // The highlight is always the lines the chapter cited, whatever the back end moved them to.
    expect(pane.highlight).toBe(highlight);
  });
});
